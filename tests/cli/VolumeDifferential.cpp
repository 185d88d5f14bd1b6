// The dry run against the real run on one mounted volume: generated batches
// (half of them with rename rules drawn at random, RandomRules.h), each played as `marvolettiskand-cli -n -0` on one tree and for real with
// `-v -0` on an identical tree. The two must print the same up to the stop,
// end with the same message and exit status, the dry run's tree must stay as
// it was and the real tree must be the plan applied. VolumeDifferentialTest
// runs this inside tests/core/case_volume.sh, which mounts the volume.
//
//   cli_volume_differential --seed 7 --batches 300     (in MARV_VOLUME_DIR)
//
// First it holds the volume's row of the table (volumes/VolumeRules.cpp) to
// what the volume does: whether case counts, and which way a rename goes.
//
// Exit 0 when every batch agreed, 1 with the seed, the batch and both
// outcomes on the first that did not (or the row that is wrong), 2 when the
// volume cannot be used.
#include "CliProcess.h"
#include "RandomRules.h"

#include "volumes/VolumeRules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marv::test {
namespace {

using Tree = std::map<std::string, std::string>; // name -> content (each file's first name)

// Pieces names are drawn from: refused bytes, letters of both cases inside
// and outside A-Z (one of them outside exFAT's up-case table), characters
// of 2, 3 and 4 UTF-8 bytes, a byte that is no UTF-8, a trailing dot, a space.
const std::vector<std::string> kPieces = {
    "IMG_", "img_", "Img", "1", "2", "a", "A", "b", "B", ".jpg", ".JPG", ".Jpg", "x", "X", "-", " ", ".",
    "\xc3\x84",         // Ä
    "\xc3\xa4",         // ä
    "\xce\xa3",         // Σ
    "\xcf\x83",         // σ
    "\xd0\x94",         // Д
    "\xd0\xb4",         // д
    "\xc2\xb5",         // µ, whose upper case exFAT does not know
    "\xce\x9c",         // Μ
    "\xe6\x97\xa5",     // a 3-byte character
    "\xf0\x9f\x98\x80", // a 4-byte one, two UTF-16 units
    ":", "|", "*", "?", "\\", "\"", "<", "\x01", "\x1f", "\x7f",
    "\xe9",             // no UTF-8
};

// Long names in bytes and in UTF-16 units: 200 "é" is 400 bytes but 200 units.
const std::vector<std::string> kLongRuns = {
    std::string(120, 'n'), std::string(250, 'n'),
};

std::string repeated(const std::string& unit, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

class Generator {
public:
    explicit Generator(unsigned long long seed) : m_random(seed) { }

    std::size_t below(std::size_t n) { return std::size_t(m_random() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    const std::string& piece() { return kPieces[below(kPieces.size())]; }

    std::string name()
    {
        if (chance(6))
            return repeated("\xc3\xa9", 100 + below(60)) + ".jpg"; // 204..322 bytes, 104..163 units
        if (chance(4))
            return repeated("\xf0\x9f\x98\x80", 60 + below(10)); // 240..276 bytes, 120..138 units
        if (chance(4))
            return kLongRuns[below(kLongRuns.size())];
        std::string out;
        const std::size_t parts = 1 + below(4);
        for (std::size_t i = 0; i < parts; ++i)
            out += piece();
        return out;
    }

    // A search text that occurs in one of the names most of the time.
    std::string search(const std::vector<std::string>& names)
    {
        if (!names.empty() && chance(80)) {
            const std::string& name = names[below(names.size())];
            const std::size_t start = below(name.size());
            return name.substr(start, 1 + below(std::min<std::size_t>(4, name.size() - start)));
        }
        return piece();
    }

    std::string replacement()
    {
        if (chance(20))
            return "";
        if (chance(5))
            return repeated("\xc3\xa9", 60 + below(80));
        std::string out = piece();
        if (chance(40))
            out += piece();
        return out;
    }

private:
    std::mt19937_64 m_random;
};

// Escaped; a long name shows its start and its length (the seed replays it whole).
std::string shown(const std::string& whole)
{
    const bool cut = whole.size() > 48;
    const std::string text = cut ? whole.substr(0, 24) : whole;
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    if (cut)
        out += "...(" + std::to_string(whole.size()) + " bytes, ends " + std::to_string((unsigned char)whole.back()) + ")";
    return out;
}

bool createFile(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    return ::close(fd) == 0 && written;
}

Tree readTree(const std::string& directory)
{
    Tree tree;
    DIR* dir = ::opendir(directory.c_str());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string content;
        const int fd = ::open((directory + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[1024];
        ssize_t got;
        while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            content.append(buffer, std::size_t(got));
        if (fd >= 0)
            ::close(fd);
        tree[name] = content;
    }
    if (dir)
        ::closedir(dir);
    return tree;
}

void removeTree(const std::string& directory)
{
    for (const auto& [name, content] : readTree(directory))
        ::unlink((directory + "/" + name).c_str());
    ::rmdir(directory.c_str());
}

std::vector<std::pair<std::string, std::string>> nulPairs(const std::string& text, bool& wellFormed)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    wellFormed = start == text.size() && fields.size() % 2 == 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        pairs.emplace_back(fields[i], fields[i + 1]);
    return pairs;
}

// The tree after the reported renames. A name already renamed by its first
// entry (listed twice) stays where that entry put it.
Tree planApplied(Tree tree, const std::vector<std::pair<std::string, std::string>>& pairs, std::string& problem)
{
    for (const auto& [from, to] : pairs) {
        if (from == to)
            continue;
        auto node = tree.extract(from);
        if (node.empty()) {
            if (tree.count(to) == 0)
                problem = "the plan renames " + shown(from) + ", which is not there";
            continue;
        }
        if (tree.count(to) != 0)
            problem = "the plan renames onto " + shown(to) + ", which is taken";
        node.key() = to;
        tree.insert(std::move(node));
    }
    return tree;
}

std::string describe(const Tree& tree)
{
    std::string out;
    for (const auto& [name, content] : tree)
        out += "  " + shown(name) + " (" + shown(content) + ")\n";
    return out;
}

struct Batch {
    std::vector<std::string> options;
    std::string search;
    std::string replacement;
};

std::vector<std::string> argumentsFor(const Batch& batch, const std::string& directory, const char* mode)
{
    std::vector<std::string> words{"-C", directory, mode, "-0"};
    words.insert(words.end(), batch.options.begin(), batch.options.end());
    words.push_back("--");
    words.push_back(batch.search);
    words.push_back(batch.replacement);
    return words;
}

std::string commandLine(const Batch& batch)
{
    std::string out = "marvolettiskand-cli";
    for (const std::string& word : argumentsFor(batch, "DIR", "-n"))
        out += " '" + shown(word) + "'";
    return out;
}

const char* nameOf(RenameWay way)
{
    switch (way) {
    case RenameWay::NoReplaceFlag:
        return "the no-replace flag";
    case RenameWay::LinkThenUnlink:
        return "link then unlink";
    case RenameWay::Placeholder:
        return "a placeholder";
    }
    return "?";
}

// Empty when the volume's row tells the truth about it, else what it gets wrong.
std::string rowProblem(const std::string& volume)
{
    const VolumeRules& rules = volumeRulesFor(volume);
    const std::string folder = volume + "/row-check";
    if (::mkdir(folder.c_str(), 0755) != 0 || !createFile(folder + "/Q", "") || !createFile(folder + "/a", ""))
        return "cannot make the row check's files";
    std::string problem;
    struct stat info {};
    const bool ignoresCase = ::lstat((folder + "/q").c_str(), &info) == 0;
    if (ignoresCase != (rules.caseRule == CaseRule::Insensitive))
        problem += std::string("the row says case ") + (ignoresCase ? "counts" : "is ignored") + "; ";
    RenameWay way = RenameWay::NoReplaceFlag;
    if (::renameat2(AT_FDCWD, (folder + "/a").c_str(), AT_FDCWD, (folder + "/b").c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL)
            return std::string("renameat2: ") + std::strerror(errno);
        way = ::link((folder + "/a").c_str(), (folder + "/c").c_str()) == 0 ? RenameWay::LinkThenUnlink
                                                                           : RenameWay::Placeholder;
    }
    if (way != rules.renameWay)
        problem += std::string("the row says ") + nameOf(rules.renameWay) + ", the volume takes " + nameOf(way) + "; ";
    removeTree(folder);
    return problem.empty() ? problem : std::string(rules.kind) + ": " + problem;
}

} // namespace
} // namespace marv::test

int main(int argc, char** argv)
{
    using namespace marv::test;
    unsigned long long seed = 1;
    int batches = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--batches") == 0)
            batches = std::atoi(argv[i + 1]);
    }
    const char* volume = std::getenv("MARV_VOLUME_DIR");
    if (volume == nullptr || ::access(volume, W_OK) != 0) {
        std::fprintf(stderr, "MARV_VOLUME_DIR names no writable volume\n");
        return 2;
    }

    if (const std::string problem = rowProblem(volume); !problem.empty()) {
        std::fprintf(stderr, "the volume's row is wrong: %s\n", problem.c_str());
        return 1;
    }

    Generator random(seed);
    // The rules have a stream of their own, so that a seed gives the same
    // names and texts as before they were drawn.
    std::mt19937_64 rules(seed ^ 0x5275'6c65'7321ull);
    int compared = 0, failedRuns = 0, renames = 0;
    for (int index = 0; index < batches; ++index) {
        const std::string planned = std::string(volume) + "/p" + std::to_string(index);
        const std::string real = std::string(volume) + "/r" + std::to_string(index);
        if (::mkdir(planned.c_str(), 0755) != 0 || ::mkdir(real.c_str(), 0755) != 0) {
            std::perror("mkdir");
            return 2;
        }
        // Names the volume refuses, or takes for one already there, are left out.
        std::vector<std::string> names;
        const std::size_t wanted = 2 + random.below(6);
        for (std::size_t i = 0; i < wanted; ++i) {
            const std::string name = random.name();
            if (!createFile(planned + "/" + name, name))
                continue;
            if (!createFile(real + "/" + name, name)) {
                std::fprintf(stderr, "seed %llu batch %d: %s made in one tree but not the other\n", seed, index,
                             shown(name).c_str());
                return 1;
            }
            names.push_back(name);
        }
        const Tree before = readTree(real);

        Batch batch;
        if (random.chance(15))
            batch.options.insert(batch.options.end(), {"-m", "*.jpg;*.JPG"}); // names listed twice
        else if (random.chance(10))
            batch.options.insert(batch.options.end(), {"-m", "*;*"});
        if (random.chance(40))
            batch.options.push_back("-l");
        batch.search = random.search(names);
        batch.replacement = random.replacement();
        if (batch.search.find('\0') != std::string::npos || batch.search.empty())
            batch.search = "x";
        if (rules() % 2 == 0) {
            DrawnRules drawn = drawRules(rules, batch.search, batch.replacement);
            batch.options.insert(batch.options.end(), drawn.options.begin(), drawn.options.end());
            batch.search = std::move(drawn.search);
            batch.replacement = std::move(drawn.replacement);
        }

        const CliOutcome dry = runCli(argumentsFor(batch, planned, "-n"));
        const CliOutcome run = runCli(argumentsFor(batch, real, "-v"));

        bool wellFormed = false;
        const auto pairs = nulPairs(run.out, wellFormed);
        std::string problem;
        if (dry.exitStatus != run.exitStatus)
            problem = "exit status " + std::to_string(dry.exitStatus) + " planned, " + std::to_string(run.exitStatus)
                      + " for real";
        else if (dry.out != run.out)
            problem = "the planned renames differ from the real ones";
        else if (dry.err != run.err)
            problem = "the messages differ";
        else if (run.exitStatus != 0 && run.exitStatus != 1)
            problem = "exit status " + std::to_string(run.exitStatus);
        else if (!wellFormed)
            problem = "standard output is no list of NUL-terminated pairs";
        const Tree after = readTree(real);
        const Tree expected = planApplied(before, pairs, problem);
        if (problem.empty() && readTree(planned) != before)
            problem = "the dry run changed its tree";
        if (problem.empty() && after != expected)
            problem = "the real tree is not the plan applied";

        if (!problem.empty()) {
            std::string report = "seed " + std::to_string(seed) + ", batch " + std::to_string(index) + ": " + problem
                                 + "\n" + commandLine(batch) + "\nbefore:\n" + describe(before)
                                 + "planned (exit " + std::to_string(dry.exitStatus) + "):\n";
            bool ignored = false;
            for (const auto& [from, to] : nulPairs(dry.out, ignored))
                report += "  " + shown(from) + " -> " + shown(to) + "\n";
            report += "  stderr: " + shown(dry.err) + "\nreal (exit " + std::to_string(run.exitStatus) + "):\n";
            for (const auto& [from, to] : pairs)
                report += "  " + shown(from) + " -> " + shown(to) + "\n";
            report += "  stderr: " + shown(run.err) + "\nreal tree after:\n" + describe(after) + "expected:\n"
                      + describe(expected);
            std::fputs(report.c_str(), stderr);
            return 1;
        }
        ++compared;
        failedRuns += run.exitStatus != 0;
        renames += int(pairs.size());
        removeTree(planned);
        removeTree(real);
    }
    std::printf("seed %llu: %d batches agreed (%d stopped by a failure, %d renames)\n", seed, compared, failedRuns,
                renames);
    return 0;
}
