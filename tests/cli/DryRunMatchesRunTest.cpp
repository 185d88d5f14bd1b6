// A dry run must predict the real batch exactly: the same renames in the same
// order, the same stop with the same message, the same exit status, and it
// must leave its own tree untouched.
#include "CliProcess.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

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

struct Scenario {
    const char* title;
    std::vector<TreeEntry> entries;
    std::vector<std::string> options; // before SEARCH and REPLACE
    std::string search;
    std::string replacement;
    int exitStatus;
    std::size_t renamesDone;
    std::string failure; // what stderr must hold after "marvolettiskand-cli: ", empty for none
};

const std::string kLongName(200, 'a');

const Scenario kScenarios[] = {
    {"collision with another file", {{"a1.txt"}, {"a2.txt"}}, {}, "1", "2", 1, 0,
     "a1.txt -> a2.txt: I/O error 183. (File exists)\n"},
    {"chain that does not come back", {{"b.txt"}, {"c.txt"}}, {}, "b", "d", 0, 2, ""},
    {"collision with an earlier rename of the batch", {{"a1"}, {"a11"}, {"z"}}, {}, "1", "", 1, 1,
     "a11 -> a: I/O error 183. (File exists)\n"},
    {"name listed twice, renamed by its first entry", {{"a.txt"}}, {"-m", "*.txt;*.txt"}, "a", "b", 1, 1,
     "a.txt -> b.txt: File not found. (No such file or directory)\n"},
    {"name listed twice, left as it is", {{"a.txt"}, {"b.txt"}}, {"-m", "*.txt;*.txt"}, "q", "z", 0, 4, ""},
    {"empty new name", {{"abc"}, {"abd"}}, {}, "abc", "", 1, 0, "abc -> : Invalid filename."},
    {"slash in the new name", {{"abc"}}, {}, "b", "x/", 1, 0, "abc -> ax/c: Invalid filename."},
    {"new name \"..\"", {{"a"}, {"x.."}}, {}, "x", "", 1, 1, "x.. -> ..: Invalid filename."},
    {"name longer than the file system takes", {{"0"}, {kLongName}}, {}, "a", "aa", 1, 1,
     kLongName + " -> " + kLongName + kLongName + ": I/O error 206. (File name too long)\n"},
    // The new name of 5000 bytes is built, and shown, only as far as 4096.
    {"new path longer than the system takes", {{kLongName}}, {}, "a", std::string(25, 'a'), 1, 0,
     kLongName + " -> " + std::string(4096, 'a') + ": I/O error 206. (File name too long)\n"},
    {"change of letter case only", {{"README.TXT"}, {"Notes.txt"}}, {"-l"}, "x", "y", 0, 2, ""},
    {"change of letter case onto another file", {{"README.TXT"}, {"readme.txt"}}, {"-l"}, "x", "y", 1, 0,
     "README.TXT -> readme.txt: I/O error 183. (File exists)\n"},
    {"failure at the third of five", {{"n1"}, {"n2"}, {"n3"}, {"n4"}, {"n5"}, {"m3"}}, {}, "n", "m", 1, 3,
     "n3 -> m3: I/O error 183. (File exists)\n"},
    {"target taken by a directory", {{"sub", EntryKind::Directory}, {"xsub"}}, {}, "x", "", 1, 0,
     "xsub -> sub: I/O error 183. (File exists)\n"},
    {"target taken by a hidden file", {{".hidden"}, {"x.hidden"}}, {}, "x", "", 1, 0,
     "x.hidden -> .hidden: I/O error 183. (File exists)\n"},
    {"dangling links and files together", {{"l1", EntryKind::DanglingLink}, {"f1"}, {"d1", EntryKind::Directory}},
     {}, "1", "2", 0, 2, ""},
    {"mask narrows the batch", {{"x.txt"}, {"x.doc"}, {"x.jpg"}}, {"-m", "*.txt;*.doc"}, "x", "y", 0, 2, ""},
};

void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.title;
}

class DryRunMatchesRun : public testing::TestWithParam<Scenario> { };

TEST_P(DryRunMatchesRun, SamePlanSameStopSameMessage)
{
    const Scenario& scenario = GetParam();
    ScratchTree planned, real;
    planned.addAll(scenario.entries);
    real.addAll(scenario.entries);
    const TreeState before = real.state();

    auto arguments = [&](const std::string& directory, const char* mode) {
        std::vector<std::string> words{"-C", directory, mode, "-0"};
        words.insert(words.end(), scenario.options.begin(), scenario.options.end());
        words.push_back(scenario.search);
        words.push_back(scenario.replacement);
        return words;
    };
    const CliOutcome dry = runCli(arguments(planned.path(), "-n"));
    const CliOutcome run = runCli(arguments(real.path(), "-v"));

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

INSTANTIATE_TEST_SUITE_P(Scenarios, DryRunMatchesRun, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (const char* c = info.param.title; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// As a user without write permission: the directory refuses every rename.
TEST(DryRunMatchesRunUnprivileged, DirectoryWithoutWritePermission)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user with setpriv";
    ScratchTree planned, real;
    for (ScratchTree* tree : {&planned, &real}) {
        tree->addAll({{"a.txt"}, {"b.txt"}});
        ::chmod(tree->path().c_str(), 0755);
    }
    const std::vector<std::string> nobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const CliOutcome dry = runCli(CliInvocation{{"-C", planned.path(), "-n", "-0", "a", "c"}, nobody, "/"});
    const CliOutcome run = runCli(CliInvocation{{"-C", real.path(), "-v", "-0", "a", "c"}, nobody, "/"});

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "marvolettiskand-cli: a.txt -> c.txt: File access denied. (Permission denied)\n");
    EXPECT_EQ(dry.exitStatus, run.exitStatus);
    EXPECT_EQ(dry.out, run.out);
    EXPECT_EQ(dry.err, run.err);
    EXPECT_EQ(real.state().count("a.txt"), 1u);
}

struct DryAndReal {
    CliOutcome dry;
    CliOutcome run;
};

// The same batch as a dry run on one tree and for real on the other, each
// under its own wrapper.
DryAndReal playBoth(const ScratchTree& planned, const ScratchTree& real, const std::vector<std::string>& plannedWrapper,
                    const std::vector<std::string>& realWrapper, const std::string& search, const std::string& replacement)
{
    return {runCli(CliInvocation{{"-C", planned.path(), "-n", "-0", search, replacement}, plannedWrapper, {}}),
            runCli(CliInvocation{{"-C", real.path(), "-v", "-0", search, replacement}, realWrapper, {}})};
}

void expectSameOutcome(const DryAndReal& both)
{
    EXPECT_EQ(both.dry.exitStatus, both.run.exitStatus);
    EXPECT_EQ(both.dry.out, both.run.out);
    EXPECT_EQ(both.dry.err, both.run.err);
}

// chattr +i: not even root may rename the file.
TEST(DryRunMatchesRunPrivileged, ImmutableFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to set the immutable flag";
    ScratchTree planned, real;
    struct Unflag {
        std::vector<std::string> paths;
        ~Unflag()
        {
            for (const std::string& path : paths)
                commandSucceeds({"chattr", "-i", path});
        }
    } unflag;
    for (ScratchTree* tree : {&planned, &real}) {
        tree->addAll({{"f1"}, {"f2"}, {"f3"}});
        unflag.paths.push_back(tree->path() + "/f2");
        if (!commandSucceeds({"chattr", "+i", tree->path() + "/f2"}))
            GTEST_SKIP() << "the file system of " << tree->path() << " takes no immutable flag";
    }
    const DryAndReal both = playBoth(planned, real, {}, {}, "f", "g");
    EXPECT_EQ(both.run.exitStatus, 1);
    EXPECT_EQ(both.run.err, "marvolettiskand-cli: f2 -> g2: File access denied. (Operation not permitted)\n");
    EXPECT_EQ(parseNulPairs(both.run.out).size(), 1u);
    expectSameOutcome(both);
}

// A file bind-mounted over a listed name, in a mount namespace that lives as
// long as the program does.
TEST(DryRunMatchesRunPrivileged, NameWithAFileMountedOnIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to bind-mount in a mount namespace";
    ScratchTree planned, real, source;
    source.add({"cover"});
    planned.addAll({{"b1"}, {"b2"}, {"b3"}});
    real.addAll({{"b1"}, {"b2"}, {"b3"}});
    auto mountedOver = [&](const ScratchTree& tree) {
        return std::vector<std::string>{"unshare", "-m", "sh", "-c", "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                                        "sh", source.path() + "/cover", tree.path() + "/b2"};
    };
    if (!commandSucceeds({"unshare", "-m", "mount", "--bind", source.path() + "/cover", planned.path() + "/b3"}))
        GTEST_SKIP() << "cannot bind-mount in a mount namespace here";

    const DryAndReal both = playBoth(planned, real, mountedOver(planned), mountedOver(real), "b", "c");
    EXPECT_EQ(both.run.exitStatus, 1);
    EXPECT_EQ(both.run.err, "marvolettiskand-cli: b2 -> c2: I/O error 32. (Device or resource busy)\n");
    EXPECT_EQ(parseNulPairs(both.run.out).size(), 1u);
    expectSameOutcome(both);
}

// A read-only mount: a name left as it is still passes (nothing is asked
// of the disk), the first real rename meets the read-only file system.
TEST(DryRunMatchesRunPrivileged, ReadOnlyMount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount in a mount namespace";
    ScratchTree planned, real;
    planned.addAll({{"keep"}, {"r1"}, {"r2"}});
    real.addAll({{"keep"}, {"r1"}, {"r2"}});
    auto readOnly = [](const ScratchTree& tree) {
        return std::vector<std::string>{
            "unshare", "-m", "sh", "-c",
            "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"", "sh",
            tree.path()};
    };
    if (!commandSucceeds({"unshare", "-m", "sh", "-c", "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"",
                          "sh", planned.path()}))
        GTEST_SKIP() << "cannot make a read-only bind mount in a mount namespace here";

    const DryAndReal both = playBoth(planned, real, readOnly(planned), readOnly(real), "r", "s");
    EXPECT_EQ(both.run.exitStatus, 1);
    EXPECT_EQ(both.run.err, "marvolettiskand-cli: r1 -> s1: I/O error 19. (Read-only file system)\n");
    EXPECT_EQ(parseNulPairs(both.run.out).size(), 1u);
    expectSameOutcome(both);
}

} // namespace
} // namespace marv::test
