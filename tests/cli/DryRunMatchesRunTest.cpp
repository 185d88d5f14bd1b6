// A dry run must predict the real batch exactly: the same renames in the same
// order, the same stop with the same message, the same exit status, and it
// must leave its own tree untouched.
#include "CliProcess.h"
#include "RandomRules.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace marv::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs parseNulPairs(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    EXPECT_EQ(start, text.size()) << "output does not end in NUL";
    EXPECT_EQ(fields.size() % 2, 0u) << "odd number of NUL-terminated fields";
    Pairs pairs;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        pairs.emplace_back(fields[i], fields[i + 1]);
    return pairs;
}

TreeState applied(TreeState state, const Pairs& pairs)
{
    for (const auto& [from, to] : pairs) {
        if (from == to)
            continue;
        auto node = state.extract(from);
        EXPECT_FALSE(node.empty()) << "plan renames a name that is not there: " << from;
        EXPECT_EQ(state.count(to), 0u) << "plan renames onto a name that is taken: " << to;
        node.key() = to;
        state.insert(std::move(node));
    }
    return state;
}

// What a row needs besides its tree; each needs root and is skipped where
// the machine cannot give it.
enum class Condition {
    None,
    Unprivileged,      // run as nobody: the directory refuses every rename
    ImmutableFile,     // chattr +i on `conditionTarget`: not even root may rename it
    FileMountedOnName, // a file bind-mounted over `conditionTarget`, in a mount namespace
    ReadOnlyMount,     // the tree bind-mounted read-only onto itself
    StickyDirectory,   // the tree sticky and everyone's (1777), run as nobody, who owns every
                       // entry but `conditionTarget`: only the others may move
    StickyOwnDirectory, // the tree sticky (1777) and nobody's, run as nobody, who owns no entry:
                        // the directory's owner may move them all
    AppendOnlyFile,    // chattr +a on `conditionTarget`: it may grow, not move
    AppendOnlyDirectory, // chattr +a on the tree: nothing in it may move, not even for root
};

struct Scenario {
    const char* title;
    std::vector<TreeEntry> entries;
    std::vector<std::string> options; // before SEARCH and REPLACE
    std::string search;
    std::string replacement;
    int exitStatus;
    std::size_t renamesDone;
    std::string failure; // what stderr must hold after "marvolettiskand-cli: ", empty for none
    Condition condition = Condition::None;
    std::string conditionTarget = {};
    // Where both trees are made: TMPDIR (ext4 on these machines), or another volume's folder.
    const char* volume = nullptr;
};

const std::string kLongName(200, 'a');

// `count` files named `letter` and four digits (five from 10,000 files),
// listed in that order: enough that the dry run asks about them on its
// helper threads while it lists, and from 16,384 that it plays them on
// threads of its own.
std::vector<TreeEntry> manyFiles(char letter, int count, std::vector<TreeEntry> more = {})
{
    std::vector<TreeEntry> entries;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%0*d", letter, count > 10000 ? 5 : 4, i);
        entries.push_back({name});
    }
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

const Scenario kScenarios[] = {
    {"collision with another file", {{"a1.txt"}, {"a2.txt"}}, {}, "1", "2", 1, 0,
     "a1.txt -> a2.txt: I/O error 183. (File exists) A file named 'a2.txt' is already in this folder.\n"},
    {"chain that does not come back", {{"b.txt"}, {"c.txt"}}, {}, "b", "d", 0, 2, ""},
    {"collision with an earlier rename of the batch", {{"a1"}, {"a11"}, {"z"}}, {}, "1", "", 1, 1,
     "a11 -> a: I/O error 183. (File exists) A file named 'a' is already in this folder.\n"},
    {"name listed twice, renamed by its first entry", {{"a.txt"}}, {"-m", "*.txt;*.txt"}, "a", "b", 1, 1,
     "a.txt -> b.txt: File not found. (No such file or directory) There is no file named 'a.txt' in this "
     "folder any more.\n"},
    // Where case counts, the listed name finds nothing after the first entry.
    {"name listed twice, its case changed by its first entry", {{"A.txt"}}, {"-l", "-m", "*.txt;*.TXT"}, "q", "z", 1,
     1, "A.txt -> a.txt: File not found. (No such file or directory) There is no file named 'A.txt' in this "
        "folder any more.\n"},
    {"name listed twice, left as it is", {{"a.txt"}, {"b.txt"}}, {"-m", "*.txt;*.txt"}, "q", "z", 0, 4, ""},
    {"empty new name", {{"abc"}, {"abd"}}, {}, "abc", "", 1, 0, "abc -> : Invalid filename. The new name is empty.\n"},
    {"slash in the new name", {{"abc"}}, {}, "b", "x/", 1, 0, "abc -> ax/c: Invalid filename. A name may not hold '/': it would name a file in another folder.\n"},
    {"new name \"..\"", {{"a"}, {"x.."}}, {}, "x", "", 1, 1, "x.. -> ..: Invalid filename. '..' names a folder, not a file.\n"},
    {"name longer than the file system takes", {{"0"}, {kLongName}}, {}, "a", "aa", 1, 1,
     kLongName + " -> " + kLongName + kLongName + ": I/O error 206. (File name too long) The name is longer than this volume takes (255 bytes).\n"},
    // The new name of 5000 bytes is built, and shown, only as far as 4096.
    {"new path longer than the system takes", {{kLongName}}, {}, "a", std::string(25, 'a'), 1, 0,
     kLongName + " -> " + std::string(4096, 'a') + ": I/O error 206. (File name too long) The name is longer than this volume takes (255 bytes).\n"},
    {"change of letter case only", {{"README.TXT"}, {"Notes.txt"}}, {"-l"}, "x", "y", 0, 2, ""},
    {"change of letter case onto another file", {{"README.TXT"}, {"readme.txt"}}, {"-l"}, "x", "y", 1, 0,
     "README.TXT -> readme.txt: I/O error 183. (File exists) A file named 'readme.txt' is already in this folder.\n"},
    {"failure at the third of five", {{"n1"}, {"n2"}, {"n3"}, {"n4"}, {"n5"}, {"m3"}}, {}, "n", "m", 1, 3,
     "n3 -> m3: I/O error 183. (File exists) A file named 'm3' is already in this folder.\n"},
    {"target taken by a directory", {{"sub", EntryKind::Directory}, {"xsub"}}, {}, "x", "", 1, 0,
     "xsub -> sub: I/O error 183. (File exists) A file named 'sub' is already in this folder.\n"},
    {"target taken by a hidden file", {{".hidden"}, {"x.hidden"}}, {}, "x", "", 1, 0,
     "x.hidden -> .hidden: I/O error 183. (File exists) A file named '.hidden' is already in this folder.\n"},
    // The rename is done as asked; a note after the batch says the file left the list.
    {"new name that hides the file", {{"IMG.jpg"}, {"IMG_2.jpg"}}, {}, "IMG", "", 0, 2,
     "note: .jpg: a name that begins with '.' is hidden: the file leaves the list\n"},
    {"dangling links and files together", {{"l1", EntryKind::DanglingLink}, {"f1"}, {"d1", EntryKind::Directory}},
     {}, "1", "2", 0, 2, ""},
    {"mask narrows the batch", {{"x.txt"}, {"x.doc"}, {"x.jpg"}}, {"-m", "*.txt;*.doc"}, "x", "y", 0, 2, ""},
    {"directory without write permission", {{"a.txt"}, {"b.txt"}}, {}, "a", "c", 1, 0,
     "a.txt -> c.txt: File access denied. (Permission denied) You may not change names in this folder.\n", Condition::Unprivileged},
    {"immutable file", {{"f1"}, {"f2"}, {"f3"}}, {}, "f", "g", 1, 1,
     "f2 -> g2: File access denied. (Operation not permitted) The system does not let this file be renamed (it is "
     "protected, or it belongs to someone else in a shared folder).\n", Condition::ImmutableFile, "f2"},
    {"name with a file mounted on it", {{"b1"}, {"b2"}, {"b3"}}, {}, "b", "c", 1, 1,
     "b2 -> c2: I/O error 32. (Device or resource busy) The file or the new name is in use by the system (a "
     "mount point).\n", Condition::FileMountedOnName, "b2"},
    // A name left as it is still passes (nothing is asked of the disk); the
    // first real rename meets the read-only file system.
    {"read-only mount", {{"keep"}, {"r1"}, {"r2"}}, {}, "r", "s", 1, 1,
     "r1 -> s1: I/O error 19. (Read-only file system) This volume is read-only.\n", Condition::ReadOnlyMount},
    // The directory may be written, but another's file in it may not move.
    {"sticky directory, another's file", {{"s1"}, {"s2"}, {"s3"}}, {}, "s", "t", 1, 1,
     "s2 -> t2: File access denied. (Operation not permitted) The system does not let this file be renamed (it "
     "is protected, or it belongs to someone else in a shared folder).\n",
     Condition::StickyDirectory, "s2"},
    // The rows above on TMPDIR; the flags again on tmpfs, which keeps them
    // too (since Linux 6.0), so that its files are asked about as ext4's.
    {"immutable file on tmpfs", {{"f1"}, {"f2"}, {"f3"}}, {}, "f", "g", 1, 1,
     "f2 -> g2: File access denied. (Operation not permitted) The system does not let this file be renamed (it is "
     "protected, or it belongs to someone else in a shared folder).\n", Condition::ImmutableFile, "f2", "/dev/shm"},
    {"append-only file", {{"p1"}, {"p2"}, {"p3"}}, {}, "p", "q", 1, 2,
     "p3 -> q3: File access denied. (Operation not permitted) The system does not let this file be renamed (it is "
     "protected, or it belongs to someone else in a shared folder).\n", Condition::AppendOnlyFile, "p3"},
    {"append-only file on tmpfs", {{"p1"}, {"p2"}, {"p3"}}, {}, "p", "q", 1, 0,
     "p1 -> q1: File access denied. (Operation not permitted) The system does not let this file be renamed (it is "
     "protected, or it belongs to someone else in a shared folder).\n", Condition::AppendOnlyFile, "p1", "/dev/shm"},
    // The folder refuses each rename in it, though it may be written.
    {"append-only directory", {{"keep"}, {"d1"}, {"d2"}}, {}, "d", "e", 1, 0,
     "d1 -> e1: File access denied. (Operation not permitted) The system does not let this file be renamed (it is "
     "protected, or it belongs to someone else in a shared folder).\n", Condition::AppendOnlyDirectory},
    {"append-only directory on tmpfs", {{"keep"}, {"d1"}, {"d2"}}, {}, "d", "e", 1, 0,
     "d1 -> e1: File access denied. (Operation not permitted) The system does not let this file be renamed (it is "
     "protected, or it belongs to someone else in a shared folder).\n", Condition::AppendOnlyDirectory, {},
     "/dev/shm"},
    // Another's files in a sticky folder of the user's own all move.
    {"sticky directory of one's own, another's files", {{"o1"}, {"o2"}, {"o3"}}, {}, "o", "u", 0, 3, "",
     Condition::StickyOwnDirectory},
    {"sticky directory, another's file, on tmpfs", {{"s1"}, {"s2"}, {"s3"}}, {}, "s", "t", 1, 1,
     "s2 -> t2: File access denied. (Operation not permitted) The system does not let this file be renamed (it "
     "is protected, or it belongs to someone else in a shared folder).\n",
     Condition::StickyDirectory, "s2", "/dev/shm"},
    // The same among thousands, the refusing file far into the list.
    {"immutable file among 3000, on tmpfs", manyFiles('f', 3000), {}, "f", "g", 1, 2345,
     "f2345 -> g2345: File access denied. (Operation not permitted) The system does not let this file be renamed "
     "(it is protected, or it belongs to someone else in a shared folder).\n", Condition::ImmutableFile, "f2345",
     "/dev/shm"},
    {"sticky directory, another's file among 3000, on tmpfs", manyFiles('s', 3000), {}, "s", "t", 1, 1789,
     "s1789 -> t1789: File access denied. (Operation not permitted) The system does not let this file be renamed "
     "(it is protected, or it belongs to someone else in a shared folder).\n", Condition::StickyDirectory, "s1789",
     "/dev/shm"},
    // Long enough that the plan is made, played and printed on threads side by side.
    {"collision with another file among 20000, on tmpfs", manyFiles('f', 20000, {{"g17345"}}), {}, "f", "g", 1,
     17345, "f17345 -> g17345: I/O error 183. (File exists) A file named 'g17345' is already in this folder.\n",
     Condition::None, {}, "/dev/shm"},
    {"immutable file among 20000, on tmpfs", manyFiles('f', 20000), {}, "f", "g", 1, 18345,
     "f18345 -> g18345: File access denied. (Operation not permitted) The system does not let this file be renamed "
     "(it is protected, or it belongs to someone else in a shared folder).\n", Condition::ImmutableFile, "f18345",
     "/dev/shm"},
};

void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.title;
}

// Sets a row's condition up on one tree and takes it down again.
class ConditionOn {
public:
    ConditionOn(const Scenario& scenario, const ScratchTree& tree, const ScratchTree& cover)
        : m_scenario(scenario), m_tree(tree)
    {
        const std::string target = tree.path() + "/" + scenario.conditionTarget;
        switch (scenario.condition) {
        case Condition::None:
            break;
        case Condition::Unprivileged:
            ::chmod(tree.path().c_str(), 0755);
            m_invocationWrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            m_workingDirectory = "/";
            break;
        case Condition::StickyDirectory:
            ::chmod(tree.path().c_str(), 01777);
            for (const TreeEntry& entry : scenario.entries)
                if (entry.name != scenario.conditionTarget
                    && ::lchown((tree.path() + "/" + entry.name).c_str(), 65534, 65534) != 0)
                    m_unavailable = "cannot give " + entry.name + " to nobody";
            m_invocationWrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            m_workingDirectory = "/";
            break;
        case Condition::StickyOwnDirectory:
            ::chmod(tree.path().c_str(), 01777);
            if (::lchown(tree.path().c_str(), 65534, 65534) != 0)
                m_unavailable = "cannot give the tree to nobody";
            m_invocationWrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            m_workingDirectory = "/";
            break;
        case Condition::ImmutableFile:
            flag("i", target);
            break;
        case Condition::AppendOnlyFile:
            flag("a", target);
            break;
        case Condition::AppendOnlyDirectory:
            flag("a", tree.path());
            break;
        case Condition::FileMountedOnName:
            if (!commandSucceeds({"unshare", "-m", "mount", "--bind", cover.path() + "/cover", target}))
                m_unavailable = "cannot bind-mount in a mount namespace here";
            m_invocationWrapper = {"unshare", "-m", "sh", "-c", "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                                   "sh", cover.path() + "/cover", target};
            break;
        case Condition::ReadOnlyMount:
            if (!commandSucceeds({"unshare", "-m", "sh", "-c",
                                  "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"", "sh", tree.path()}))
                m_unavailable = "cannot make a read-only bind mount in a mount namespace here";
            m_invocationWrapper = {
                "unshare", "-m", "sh", "-c",
                "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"", "sh",
                tree.path()};
            break;
        }
    }
    ~ConditionOn()
    {
        // Before the tree goes: a flagged file or folder cannot be removed.
        if (!m_flagged.empty())
            commandSucceeds({"chattr", "-" + m_flag, m_flagged});
    }
    ConditionOn(const ConditionOn&) = delete;
    ConditionOn& operator=(const ConditionOn&) = delete;

    const std::string& unavailable() const { return m_unavailable; }
    void flag(const std::string& flag, const std::string& path)
    {
        if (commandSucceeds({"chattr", "+" + flag, path})) {
            m_flag = flag;
            m_flagged = path;
        } else {
            m_unavailable = "the file system of " + path + " takes no flag " + flag;
        }
    }
    CliInvocation invocation(std::vector<std::string> arguments) const
    {
        return CliInvocation{std::move(arguments), m_invocationWrapper, m_workingDirectory};
    }

private:
    const Scenario& m_scenario;
    const ScratchTree& m_tree;
    std::vector<std::string> m_invocationWrapper;
    std::string m_workingDirectory;
    std::string m_unavailable;
    std::string m_flag;    // chattr's letter for what was set on `m_flagged`
    std::string m_flagged; // empty: nothing to take off
};

class DryRunMatchesRun : public testing::TestWithParam<Scenario> { };

ScratchTree treeOn(const Scenario& scenario)
{
    return scenario.volume != nullptr ? ScratchTree(scenario.volume) : ScratchTree();
}

TEST_P(DryRunMatchesRun, SamePlanSameStopSameMessage)
{
    const Scenario& scenario = GetParam();
    if (scenario.condition != Condition::None && ::geteuid() != 0)
        GTEST_SKIP() << "needs root (setpriv, chattr, mount namespaces)";
    ScratchTree planned = treeOn(scenario), real = treeOn(scenario), cover;
    planned.addAll(scenario.entries);
    real.addAll(scenario.entries);
    cover.add({"cover"});
    const TreeState before = real.state();
    const ConditionOn plannedCondition(scenario, planned, cover);
    const ConditionOn realCondition(scenario, real, cover);
    if (!plannedCondition.unavailable().empty() || !realCondition.unavailable().empty())
        GTEST_SKIP() << plannedCondition.unavailable() << realCondition.unavailable();

    auto arguments = [&](const std::string& directory, const char* mode) {
        std::vector<std::string> words{"-C", directory, mode, "-0"};
        words.insert(words.end(), scenario.options.begin(), scenario.options.end());
        words.push_back(scenario.search);
        words.push_back(scenario.replacement);
        return words;
    };
    const CliOutcome dry = runCli(plannedCondition.invocation(arguments(planned.path(), "-n")));
    const CliOutcome run = runCli(realCondition.invocation(arguments(real.path(), "-v")));

    EXPECT_EQ(run.exitStatus, scenario.exitStatus) << run.err;
    EXPECT_EQ(dry.exitStatus, run.exitStatus);
    EXPECT_EQ(dry.out, run.out);
    EXPECT_EQ(dry.err, run.err);

    const Pairs done = parseNulPairs(run.out);
    EXPECT_EQ(done.size(), scenario.renamesDone);
    if (scenario.failure.empty())
        EXPECT_EQ(run.err, "");
    else
        EXPECT_EQ(run.err.rfind("marvolettiskand-cli: " + scenario.failure, 0), 0u) << run.err;

    EXPECT_EQ(planned.state(), before) << "the dry run changed the tree";
    EXPECT_EQ(real.state(), applied(before, done)) << "the tree does not show the renames reported";
}

// Each scenario again with rename rules drawn at random on top of its own:
// whatever the rule, the dry run prints, stops and ends as the real run.
TEST_P(DryRunMatchesRun, SameWithRulesDrawnAtRandom)
{
    const Scenario& scenario = GetParam();
    if (scenario.condition != Condition::None && ::geteuid() != 0)
        GTEST_SKIP() << "needs root (setpriv, chattr, mount namespaces)";
    const unsigned long long seed = std::random_device{}();
    std::mt19937_64 random(seed);
    // Two trees of 20,000 files take seconds to make (ten under the
    // sanitizers): one draw there, four elsewhere.
    const int draws = scenario.entries.size() > 10000 ? 1 : 4;
    for (int draw = 0; draw < draws; ++draw) {
        const DrawnRules rules = drawRules(random, scenario.search, scenario.replacement);
        std::string shown;
        for (const std::string& word : rules.options)
            shown += word + " ";
        SCOPED_TRACE("seed " + std::to_string(seed) + ", draw " + std::to_string(draw) + ": " + shown + "'" +
                     rules.search + "' '" + rules.replacement + "'");
        ScratchTree planned = treeOn(scenario), real = treeOn(scenario), cover;
        planned.addAll(scenario.entries);
        real.addAll(scenario.entries);
        cover.add({"cover"});
        const TreeState before = real.state();
        const ConditionOn plannedCondition(scenario, planned, cover);
        const ConditionOn realCondition(scenario, real, cover);
        if (!plannedCondition.unavailable().empty() || !realCondition.unavailable().empty())
            GTEST_SKIP() << plannedCondition.unavailable() << realCondition.unavailable();
        auto arguments = [&](const std::string& directory, const char* mode) {
            std::vector<std::string> words{"-C", directory, mode, "-0"};
            words.insert(words.end(), scenario.options.begin(), scenario.options.end());
            words.insert(words.end(), rules.options.begin(), rules.options.end());
            words.push_back("--");
            words.push_back(rules.search);
            words.push_back(rules.replacement);
            return words;
        };
        const CliOutcome dry = runCli(plannedCondition.invocation(arguments(planned.path(), "-n")));
        const CliOutcome run = runCli(realCondition.invocation(arguments(real.path(), "-v")));
        EXPECT_EQ(dry.exitStatus, run.exitStatus) << run.err;
        EXPECT_EQ(dry.out, run.out);
        EXPECT_EQ(dry.err, run.err);
        EXPECT_EQ(planned.state(), before) << "the dry run changed the tree";
        EXPECT_EQ(real.state(), applied(before, parseNulPairs(run.out)))
            << "the tree does not show the renames reported";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DryRunMatchesRun, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (const char* c = info.param.title; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The arrow form marks the rename that hides its file; -0 keeps its pairs bare.
TEST(DryRunOutput, MarksANewNameThatHidesTheFile)
{
    ScratchTree tree;
    tree.add({"IMG.jpg"});
    const CliOutcome arrows = runCli({"-C", tree.path(), "-n", "IMG", ""});
    EXPECT_EQ(arrows.out, "IMG.jpg -> .jpg (becomes hidden)\n");
    const CliOutcome pairs = runCli({"-C", tree.path(), "-n", "-0", "IMG", ""});
    EXPECT_EQ(pairs.out, std::string("IMG.jpg\0.jpg\0", 13));
    for (const CliOutcome* outcome : {&arrows, &pairs})
        EXPECT_EQ(outcome->err,
                  "marvolettiskand-cli: note: .jpg: a name that begins with '.' is hidden: the file leaves the list\n");
    EXPECT_EQ(tree.state().count("IMG.jpg"), 1u);
}

} // namespace
} // namespace marv::test
