// The dry run on a volume that ignores letter case (exFAT through
// exfat-fuse, in a mount namespace of its own): a name taken in other
// letter case, a change of case only (in A-Z and beyond), and a name listed
// twice whose first entry changed its case must come out as the real run
// has them, and as stated here. VolumeDifferentialTest adds generated batches.
#include "CliProcess.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace marv::test {
namespace {

struct CaseScenario {
    const char* title;
    std::vector<std::string> files;
    std::vector<std::string> arguments; // options, SEARCH, REPLACE
    int exitStatus;
    std::string failure; // start of stderr after the program name, empty for none
};

std::string times(const std::string& unit, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

const CaseScenario kCaseScenarios[] = {
    {"change of letter case only", {"README.TXT", "Notes.txt"}, {"-l", "x", "y"}, 0, ""},
    {"name taken in other letter case", {"x-b.txt", "B.txt"}, {"x-", ""}, 1,
     "x-b.txt -> b.txt: I/O error 183. (File exists) A file named 'b.txt' is already in this folder.\n"},
    // The second entry finds the file under exactly its new name: the same file.
    {"listed twice, first entry changed the case", {"A.TXT"}, {"-l", "-m", "*.txt;*.TXT", "q", "z"}, 0, ""},
    {"listed twice, lower-casing a batch", {"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"},
     {"-l", "-m", "*.jpg;*.JPG", "q", "z"}, 0, ""},
    {"change of case beyond A-Z", {"f\xc3\x84", "g\xce\xa3"}, {"-m", "*", "\xc3\x84", "\xc3\xa4"}, 0, ""},
    {"name taken beyond A-Z", {"x-\xc3\xa4", "\xc3\x84"}, {"-m", "*", "x-", ""}, 1,
     "x-\xc3\xa4 -> \xc3\xa4: I/O error 183. (File exists) A file named '\xc3\xa4' is already in this folder.\n"},
    {"name too long in bytes, not in UTF-16 units", {"e"}, {"-m", "*", "e", times("\xc3\xa9", 200)}, 0, ""},
    // The file is gone from the listed name: "not found" comes before "exists".
    {"listed twice, renamed by its first entry", {"IMG.jpg"}, {"-m", "*.jpg;*.JPG", "IMG", "x"}, 1,
     "IMG.jpg -> x.jpg: File not found. (No such file or directory) There is no file named 'IMG.jpg' in this "
     "folder any more.\n"},
    // exfat-fuse answers ENOENT for it; the reason comes from the volume's rules.
    {"a byte exFAT refuses", {"a1"}, {"1", ":"}, 1,
     "a1 -> a:: File not found. (No such file or directory) This volume does not accept ':' in names.\n"},
    {"a name too long in UTF-16 units", {"e"}, {"-m", "*", "e", times("\U0001F642", 128)}, 1,
     "e -> " + times("\U0001F642", 128)
         + ": I/O error 206. (File name too long) The name is longer than this volume takes (255 UTF-16 units).\n"},
    {"case-only change among plain renames", {"One.TXT", "two.txt", "TWO-2.txt"}, {"-l", "--", "-2", ""}, 1,
     "TWO-2.txt -> two.txt: I/O error 183. (File exists) A file named 'two.txt' is already in this folder.\n"},
};

std::string quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line != "." && line != "..")
            out.push_back(line);
    return out;
}

// The script that mounts a fresh exFAT image, plays every scenario on two
// copies and leaves the outputs in WORK. Exit 77: the volume cannot be had here.
std::string scriptFor(const std::string& work)
{
    std::string script = "set -u\n"
                         "work=" + quoted(work) + "\n"
                         "cli=" + quoted(MARV_CLI_PATH) + "\n"
                         "mnt=$work/mnt\n"
                         "mkdir \"$mnt\" || exit 77\n"
                         "truncate -s 8M \"$work/vol.img\" && mkfs.exfat \"$work/vol.img\" >/dev/null 2>&1 || exit 77\n"
                         "loop=$(losetup -f --show \"$work/vol.img\") || exit 77\n"
                         "cleanup() { fusermount -u \"$mnt\" 2>/dev/null || umount \"$mnt\" 2>/dev/null; losetup -d \"$loop\"; }\n"
                         "trap cleanup EXIT\n"
                         "mount.exfat-fuse \"$loop\" \"$mnt\" >/dev/null 2>&1 || exit 77\n";
    for (std::size_t i = 0; i < std::size(kCaseScenarios); ++i) {
        const CaseScenario& scenario = kCaseScenarios[i];
        const std::string n = std::to_string(i);
        std::string arguments;
        for (const std::string& word : scenario.arguments)
            arguments += " " + quoted(word);
        for (const char* copy : {"p", "r"}) {
            script += "mkdir \"$mnt/" + std::string(copy) + n + "\"\n";
            for (const std::string& file : scenario.files)
                script += "printf %s " + quoted(file) + " > \"$mnt/" + copy + n + "/\"" + quoted(file) + "\n";
        }
        script += "\"$cli\" -C \"$mnt/p" + n + "\" -n -0" + arguments + " >\"$work/" + n + ".dry.out\" 2>\"$work/" + n
                  + ".dry.err\"; echo $? >\"$work/" + n + ".dry.rc\"\n";
        script += "\"$cli\" -C \"$mnt/r" + n + "\" -v -0" + arguments + " >\"$work/" + n + ".run.out\" 2>\"$work/" + n
                  + ".run.err\"; echo $? >\"$work/" + n + ".run.rc\"\n";
        script += "LC_ALL=C ls -1a \"$mnt/p" + n + "\" >\"$work/" + n + ".p.ls\"\n";
        script += "LC_ALL=C ls -1a \"$mnt/r" + n + "\" >\"$work/" + n + ".r.ls\"\n";
    }
    return script;
}

TEST(DryRunOnCaseIgnoringVolume, MatchesTheRealRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount an exFAT image (unshare -m, losetup, exfat-fuse)";
    ScratchTree work;
    const bool finished = commandSucceeds({"unshare", "-m", "bash", "-c", scriptFor(work.path())});
    if (!finished && readFile(work.path() + "/0.run.rc").empty())
        GTEST_SKIP() << "no exFAT volume here: unshare, losetup, mkfs.exfat or exfat-fuse failed";

    for (std::size_t i = 0; i < std::size(kCaseScenarios); ++i) {
        const CaseScenario& scenario = kCaseScenarios[i];
        SCOPED_TRACE(scenario.title);
        const std::string base = work.path() + "/" + std::to_string(i);
        EXPECT_EQ(readFile(base + ".run.rc"), std::to_string(scenario.exitStatus) + "\n") << readFile(base + ".run.err");
        EXPECT_EQ(readFile(base + ".dry.rc"), readFile(base + ".run.rc"));
        EXPECT_EQ(readFile(base + ".dry.out"), readFile(base + ".run.out"));
        EXPECT_EQ(readFile(base + ".dry.err"), readFile(base + ".run.err"));
        const std::string err = readFile(base + ".run.err");
        if (scenario.failure.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(err.rfind("marvolettiskand-cli: " + scenario.failure, 0), 0u) << err;

        std::vector<std::string> original = scenario.files;
        std::sort(original.begin(), original.end());
        EXPECT_EQ(lines(readFile(base + ".p.ls")), original) << "the dry run changed the volume";
    }
}

} // namespace
} // namespace marv::test
