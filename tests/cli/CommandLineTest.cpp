// The command line itself: options, usage errors, help and version, what a
// plain batch prints and leaves behind, and how names are shown.
#include "CliProcess.h"
#include "ScratchTree.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace marv::test {
namespace {

const std::string kTryHelp = "Try 'marvolettiskand-cli --help' for more information.\n";

struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
};

TEST(CommandLineUsage, ErrorsExitWithTwoAndPointToHelp)
{
    const UsageCase cases[] = {
        {{}, "missing operands SEARCH and REPLACE"},
        {{"a"}, "missing operand REPLACE after 'a'"},
        {{"a", "b", "c"}, "extra operand 'c'"},
        {{"", "b"}, "the search text must not be empty"},
        {{"--bogus", "a", "b"}, "unrecognized option '--bogus'"},
        {{"-x", "a", "b"}, "invalid option -- 'x'"},
        {{"-lx", "a", "b"}, "invalid option -- 'x'"},
        {{"a", "b", "-C"}, "option requires an argument -- 'C'"},
        {{"a", "b", "--mask"}, "option '--mask' requires an argument"},
        {{"--dry-run=yes", "a", "b"}, "option '--dry-run' doesn't allow an argument"},
        {{"a\x1b[2J", "b", "c"}, "extra operand 'c'"},
        {{"a\x1b[2J"}, "missing operand REPLACE after 'a\\x1b[2J'"},
    };
    for (const UsageCase& usage : cases) {
        SCOPED_TRACE(usage.message);
        const CliOutcome outcome = runCli(usage.arguments);
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "marvolettiskand-cli: " + usage.message + "\n" + kTryHelp);
    }
}

TEST(CommandLineUsage, HelpAndVersionInTheGnuForm)
{
    const CliOutcome help = runCli({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: marvolettiskand-cli [OPTION]... SEARCH REPLACE\n", 0), 0u);
    for (const char* line : {"  -C, --directory=DIR   work in DIR (default: the current directory)\n",
                             "  -m, --mask=LIST       mask list, as the window's filter field (default \"*.*\")\n",
                             "  -l, --lowercase       convert the new names to lower case\n",
                             "  -n, --dry-run         show what would happen; change nothing\n",
                             "  -v, --verbose         print each rename as it is done\n",
                             "      --help            display this help and exit\n",
                             "      --version         output version information and exit\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;

    const CliOutcome version = runCli({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "marvolettiskand-cli (Marvolettiskand) 1.0\n");
    EXPECT_NE(version.out.find("Copyright"), std::string::npos);

    // Help wins over a batch that is also asked for, and touches nothing.
    ScratchTree tree;
    tree.add({"a.txt"});
    EXPECT_EQ(runCli({"-C", tree.path(), "a", "b", "--help"}).exitStatus, 0);
    EXPECT_EQ(tree.state().count("a.txt"), 1u);
}

TEST(CommandLineDirectory, DirectoryThatCannotBeEnteredExitsWithTwo)
{
    ScratchTree tree;
    tree.add({"plain"});
    const CliOutcome missing = runCli({"-C", tree.path() + "/gone", "a", "b"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.err, "marvolettiskand-cli: cannot enter " + tree.path()
                               + "/gone: File not found. (No such file or directory)\n");

    const CliOutcome notADirectory = runCli({"-C", tree.path() + "/plain", "-n", "a", "b"});
    EXPECT_EQ(notADirectory.exitStatus, 2);
    EXPECT_EQ(notADirectory.err, "marvolettiskand-cli: cannot enter " + tree.path()
                                     + "/plain: Invalid filename. (Not a directory)\n");
    EXPECT_EQ(tree.state().count("plain"), 1u);

    const CliOutcome empty = runCli({"-C", "", "a", "b"});
    EXPECT_EQ(empty.exitStatus, 2);
    EXPECT_EQ(empty.err, "marvolettiskand-cli: cannot enter : File not found. (No such file or directory)\n");
}

TEST(CommandLineDirectory, DirectoryThatCannotBeListedExitsWithTwo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user with setpriv";
    ScratchTree tree;
    tree.add({"a.txt"});
    ::chmod(tree.path().c_str(), 0711); // may be entered, not read
    for (const char* mode : {"-n", "-v"}) {
        const CliOutcome outcome = runCli(CliInvocation{
            {"-C", tree.path(), mode, "a", "b"}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, "/"});
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "marvolettiskand-cli: cannot list " + tree.path()
                                   + ": File access denied. (Permission denied)\n");
    }
    EXPECT_EQ(tree.state().count("a.txt"), 1u);
}

TEST(CommandLineBatch, SilentOnSuccessAndRenamesInTheCurrentDirectory)
{
    ScratchTree tree;
    tree.addAll({{"IMG_0001.JPG"}, {"IMG_0002.JPG"}, {"notes.txt"}, {".IMG_hidden"}, {"IMG_dir", EntryKind::Directory}});
    const CliOutcome outcome = runCli(CliInvocation{{"IMG_", "img-"}, {}, tree.path()});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    const TreeState expected{{".IMG_hidden", "file:.IMG_hidden"},  {"IMG_dir", "dir"},
                             {"img-0001.JPG", "file:IMG_0001.JPG"}, {"img-0002.JPG", "file:IMG_0002.JPG"},
                             {"notes.txt", "file:notes.txt"}};
    EXPECT_EQ(tree.state(), expected);
}

TEST(CommandLineBatch, VerboseAndLowercaseAndMask)
{
    ScratchTree tree;
    tree.addAll({{"B_One.TXT"}, {"a_two.doc"}, {"C_three.JPG"}});
    const CliOutcome outcome =
        runCli({"-C", tree.path(), "--verbose", "--lowercase", "--mask=*.txt;*.DOC", "_", "-"});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "a_two.doc -> a-two.doc\nB_One.TXT -> b-one.txt\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(tree.state().count("C_three.JPG"), 1u);
    EXPECT_EQ(tree.state().count("b-one.txt"), 1u);
}

TEST(CommandLineBatch, FailureKeepsEarlierRenamesAndPrintsThemFirst)
{
    ScratchTree tree;
    tree.addAll({{"k1"}, {"k2"}, {"k3"}, {"x3"}});
    const CliOutcome outcome = runCli({"-C", tree.path(), "-v", "k", "x"});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "k1 -> x1\nk2 -> x2\n");
    EXPECT_EQ(outcome.err, "marvolettiskand-cli: k3 -> x3: I/O error 183. (File exists)\n");
    const TreeState expected{{"x1", "file:k1"}, {"x2", "file:k2"}, {"k3", "file:k3"}, {"x3", "file:x3"}};
    EXPECT_EQ(tree.state(), expected);
}

TEST(CommandLineOutput, NamesAreEscapedForTheTerminalAndRawWithNull)
{
    const std::vector<TreeEntry> names{{"a\nb.txt"}, {"back\\slash.txt"}, {"caf\xe9.txt"},
                                       {"d\xc3\xa9j\xc3\xa0.txt"}, {"esc\x1b[1m.txt"}, {"f\xc2\x9b" "2J.txt"}};
    ScratchTree tree;
    tree.addAll(names);

    const CliOutcome human = runCli({"-C", tree.path(), "-v", "zzz", "y"});
    EXPECT_EQ(human.exitStatus, 0);
    EXPECT_EQ(human.out, "a\\nb.txt -> a\\nb.txt\n"
                         "back\\\\slash.txt -> back\\\\slash.txt\n"
                         "caf\\xe9.txt -> caf\\xe9.txt\n"
                         "d\xc3\xa9j\xc3\xa0.txt -> d\xc3\xa9j\xc3\xa0.txt\n"
                         "esc\\x1b[1m.txt -> esc\\x1b[1m.txt\n"
                         "f\\u009b2J.txt -> f\\u009b2J.txt\n");

    const CliOutcome raw = runCli({"-C", tree.path(), "-n", "-0", "zzz", "y"});
    EXPECT_EQ(raw.exitStatus, 0);
    std::string expected;
    for (const TreeEntry& entry : names)
        expected += entry.name + '\0' + entry.name + '\0';
    EXPECT_EQ(raw.out, expected);
}

TEST(CommandLineOutput, FailureMessageEscapesNamesToo)
{
    ScratchTree tree;
    tree.addAll({{"new\nline1"}, {"new\nline2"}});
    for (const char* mode : {"-n", "-v"}) {
        const CliOutcome outcome = runCli({"-C", tree.path(), mode, "-0", "1", "2"});
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.err, "marvolettiskand-cli: new\\nline1 -> new\\nline2: I/O error 183. (File exists)\n");
    }
}

// Faults the model cannot foresee, injected into the real run with strace.
class CommandLineInjectedFault : public testing::Test {
protected:
    static std::vector<std::string> strace(const std::vector<std::string>& arguments)
    {
        return underStrace(arguments);
    }

    void SetUp() override
    {
        if (!straceWorks())
            GTEST_SKIP() << "strace cannot trace here (no ptrace permission or no strace)";
    }
};

TEST_F(CommandLineInjectedFault, FailedRenameInTheMiddleEndsTheBatch)
{
    ScratchTree tree;
    tree.addAll({{"p1"}, {"p2"}, {"p3"}, {"p4"}, {"p5"}});
    const CliOutcome outcome =
        runCli(CliInvocation{{"-C", tree.path(), "-v", "p", "q"},
                strace({"-e", "trace=renameat2", "-e", "inject=renameat2:error=ENOSPC:when=3"}),
                {}});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "p1 -> q1\np2 -> q2\n");
    EXPECT_EQ(outcome.err, "marvolettiskand-cli: p3 -> q3: " + displayText(ioErrorText(messageCodeFromErrno(ENOSPC)))
                               + " (" + std::strerror(ENOSPC) + ")\n");
    const TreeState expected{{"q1", "file:p1"}, {"q2", "file:p2"}, {"p3", "file:p3"}, {"p4", "file:p4"},
                             {"p5", "file:p5"}};
    EXPECT_EQ(tree.state(), expected);
}

TEST_F(CommandLineInjectedFault, DirectoryThatCannotBeReenteredAfterARenameEndsTheBatch)
{
    ScratchTree tree;
    tree.addAll({{"r1"}, {"r2"}, {"r3"}});
    // The first chdir enters the directory; the second is the re-read after
    // the first rename.
    const CliOutcome outcome = runCli(CliInvocation{{"-C", tree.path(), "-v", "r", "s"},
         strace({"-e", "trace=chdir", "-e", "inject=chdir:error=ENOENT:when=2"}),
         {}});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "r1 -> s1\n");
    EXPECT_EQ(outcome.err, "marvolettiskand-cli: cannot re-enter " + tree.path()
                               + ": File not found. (No such file or directory)\n");
    const TreeState expected{{"s1", "file:r1"}, {"r2", "file:r2"}, {"r3", "file:r3"}};
    EXPECT_EQ(tree.state(), expected);
}

// The directory moves away while the second rename is held: that rename
// still happens (the process works in the directory itself), and the re-read
// after it finds the path gone and ends the batch, as the window's would.
TEST_F(CommandLineInjectedFault, DirectoryMovedDuringTheBatchEndsItAtTheNextReread)
{
    ScratchTree tree;
    tree.addAll({{"t1"}, {"t2"}, {"t3"}});
    const std::string directory = tree.path() + "/work";
    const std::string movedTo = tree.path() + "/moved";
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
    for (const char* name : {"t1", "t2", "t3"})
        ASSERT_EQ(std::rename((tree.path() + "/" + name).c_str(), (directory + "/" + name).c_str()), 0);

    std::thread mover([&] {
        // Wait for the first rename, give the re-read after it time to pass,
        // then move the directory while the second rename is held.
        struct stat info {};
        for (int i = 0; i < 4000 && ::stat((directory + "/u1").c_str(), &info) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::rename(directory.c_str(), movedTo.c_str());
    });
    const CliOutcome outcome = runCli(CliInvocation{
        {"-C", directory, "-v", "t", "u"},
        strace({"-e", "trace=renameat2", "-e", "inject=renameat2:delay_enter=2500000:when=2"}),
        {}});
    mover.join();

    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "t1 -> u1\nt2 -> u2\n");
    EXPECT_EQ(outcome.err,
              "marvolettiskand-cli: cannot re-enter " + directory + ": File not found. (No such file or directory)\n");
    const TreeState expected{{"moved", "dir"}};
    EXPECT_EQ(tree.state(), expected);
    struct stat info {};
    EXPECT_EQ(::stat((movedTo + "/u2").c_str(), &info), 0);
    EXPECT_EQ(::stat((movedTo + "/t3").c_str(), &info), 0);
}

} // namespace
} // namespace marv::test
