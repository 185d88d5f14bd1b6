// The command line itself: options, usage errors, help and version, what a
// plain batch prints and leaves behind, and how names are shown.
#include "CliProcess.h"
#include "ScratchTree.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace marv::test {
namespace {

const std::string kTryHelp = "Try 'marvolettiskand-cli --help' for more information.\n";

// `message` leaves out the program name before it and the help hint after it; the loop adds both.
struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
};

// No case names a folder, so each one runs in the test's own working directory. Add here just
// arguments that must be refused: a line the program accepted would rename files there.
TEST(CommandLineUsage, ErrorsExitWithTwoAndPointToHelp)
{
    // An option that needs an argument takes the next word: in {"--case", "a", "b"} the 'a' is
    // read as the mode, and the message names it. In "-lx" the known letter l passes and x is
    // reported. An escape byte in an operand comes back as the four characters \x1b, so that it
    // does not reach the terminal.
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
        // The rules: RE2's own words for a bad expression or replacement, nothing renamed.
        {{"-E", "(a", "b"}, "invalid regular expression: missing ): (a"},
        {{"-Ei", "a**", "b"}, "invalid regular expression: bad repetition operator: **"},
        {{"--regex", "(a)", "\\2"},
         "invalid replacement: Rewrite schema requests 2 matches, but the regexp only has 1 parenthesized "
         "subexpressions."},
        {{"-E", "(\x1b", "b"}, "invalid regular expression: missing ): (\\x1b"},
        {{"--case=camel", "a", "b"}, "invalid argument 'camel' for '--case' (lower, upper or title)"},
        {{"--case", "a", "b"}, "invalid argument 'a' for '--case' (lower, upper or title)"},
        {{"--number=1,x", "a", "b"}, "invalid argument '1,x' for '--number' (START[,STEP[,WIDTH]], WIDTH at most 255)"},
        {{"--number=1,1,0", "a", "b"}, "invalid argument '1,1,0' for '--number' (START[,STEP[,WIDTH]], WIDTH at most 255)"},
        {{"--number=1,", "a", "b"}, "invalid argument '1,' for '--number' (START[,STEP[,WIDTH]], WIDTH at most 255)"},
        {{"--number=1,1,256", "a", "b"}, "invalid argument '1,1,256' for '--number' (START[,STEP[,WIDTH]], WIDTH at most 255)"},
        {{"--undo", "-E"}, "--undo cannot be used with --regex"},
        {{"--undo", "--number=3"}, "--undo cannot be used with --number"},
    };
    for (const UsageCase& usage : cases) {
        SCOPED_TRACE(usage.message);
        const CliOutcome outcome = runCli(usage.arguments);
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.out, "");
        // Standard error is compared whole, so a second complaint or a missing hint fails the case
        // as well.
        EXPECT_EQ(outcome.err, "marvolettiskand-cli: " + usage.message + "\n" + kTryHelp);
    }
}

TEST(CommandLineUsage, HelpAndVersionInTheGnuForm)
{
    const CliOutcome help = runCli({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: marvolettiskand-cli [OPTION]... SEARCH REPLACE\n", 0), 0u);
    // The option lines, made from the option table, whole and in place.
    const std::string optionLines =
        "no longer occurs. Names are compared byte for byte, letter case counting.\n"
        "\n"
        "  -C, --directory=DIR   work in DIR (default: the current directory)\n"
        "  -m, --mask=LIST       mask list, as the window's filter field (default \"*.*\")\n"
        "  -l, --lowercase       convert the new names to lower case\n"
        "  -E, --regex           read SEARCH as a regular expression (RE2's syntax);\n"
        "                          each match is replaced once, \\1..\\9 in REPLACE\n"
        "                          are its groups\n"
        "  -i, --ignore-case     ignore letter case in SEARCH\n"
        "      --case=MODE       give the new names the letter case MODE: lower,\n"
        "                          upper or title (capitalised words)\n"
        "      --number=FORM     number the names in list order (FORM: START[,STEP\n"
        "                          [,WIDTH]], default 1,1,1): each run of '#' in\n"
        "                          REPLACE becomes START + position * STEP, with at\n"
        "                          least WIDTH digits\n"
        "  -n, --dry-run         show what would happen; change nothing\n"
        "  -v, --verbose         print each rename as it is done\n"
        "  -0, --null            with -n or -v: print OLD NUL NEW NUL per name instead\n"
        "                          of \"OLD -> NEW\" lines\n"
        "      --undo            put back the last batch done in DIR (see below)\n"
        "      --no-journal      write no journal for this batch (it cannot be undone)\n"
        "  -h, --help            display this help and exit\n"
        "  -V, --version         output version information and exit\n"
        "\n"
        "LIST is split at every ';'";
    // The block starts with the last line of the paragraph before the options and ends with the
    // first words of the one after, so the blank lines around the table are checked too.
    EXPECT_NE(help.out.find(optionLines), std::string::npos) << help.out;

    const CliOutcome version = runCli({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, "marvolettiskand-cli (Marvolettiskand) 1.0\n"
                           "Copyright (C) 2026 the Marvolettiskand developers.\n"
                           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");

    // The short names, as perl rename, mmv, f2 and rnr take them, also
    // after other options.
    struct Alias {
        // `same` points at the outcome of the long option, held in `help` or `version` above; the
        // text is compared with that run and not written out again.
        std::vector<std::string> arguments;
        const CliOutcome* same;
    };
    // "-n -h" has no SEARCH and REPLACE, which would be a usage error by itself, so it shows that
    // help comes before the check for operands. "-lV" has the letter behind another one in the
    // same word.
    for (const Alias& alias : {Alias{{"-h"}, &help}, Alias{{"-V"}, &version}, Alias{{"-n", "-h"}, &help},
                               Alias{{"-lV"}, &version}}) {
        const CliOutcome outcome = runCli(alias.arguments);
        EXPECT_EQ(outcome.exitStatus, 0) << alias.arguments.back();
        EXPECT_EQ(outcome.out, alias.same->out) << alias.arguments.back();
        EXPECT_EQ(outcome.err, "") << alias.arguments.back();
    }

    // Help wins over a batch that is also asked for, and touches nothing.
    ScratchTree tree;
    tree.add({"a.txt"});
    // The operands are complete, so without --help this command would turn a.txt into b.txt.
    EXPECT_EQ(runCli({"-C", tree.path(), "a", "b", "--help"}).exitStatus, 0);
    EXPECT_EQ(tree.state().count("a.txt"), 1u);
}

// Help and version that cannot be written are said on standard error with
// the system's reason, and end with 1, as a batch's output that cannot be.
TEST(CommandLineUsage, HelpAndVersionThatCannotBeWrittenAreReported)
{
    for (const char* option : {"--help", "-h", "--version", "-V"}) {
        SCOPED_TRACE(option);
        // /dev/full opens like any other file and refuses each write with ENOSPC, so the failure
        // shows when the text is written out.
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        // Just standard output is handed over; the -1 leaves standard error on the pipe that
        // runCli reads, where the report is expected.
        const CliOutcome outcome = runCli(CliInvocation{{option}, {}, {}}, CliStreams{full, -1, {}});
        ::close(full);
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.err, "marvolettiskand-cli: write error: No space left on device\n");
    }
}

TEST(CommandLineDirectory, DirectoryThatCannotBeEnteredExitsWithTwo)
{
    ScratchTree tree;
    tree.add({"plain"});
    const CliOutcome missing = runCli({"-C", tree.path() + "/gone", "a", "b"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.err, "marvolettiskand-cli: cannot enter " + tree.path()
                               + "/gone: File not found. (No such file or directory)\n");

    // The same refusal under -n: a dry run also has to enter the directory, and it ends with 2 as
    // the real run does.
    const CliOutcome notADirectory = runCli({"-C", tree.path() + "/plain", "-n", "a", "b"});
    EXPECT_EQ(notADirectory.exitStatus, 2);
    EXPECT_EQ(notADirectory.err, "marvolettiskand-cli: cannot enter " + tree.path()
                                     + "/plain: Invalid filename. (Not a directory)\n");
    EXPECT_EQ(tree.state().count("plain"), 1u);

    // An empty DIR does not mean the current directory. It fails like a missing one, and the
    // message shows the empty path as nothing between "enter " and the colon.
    const CliOutcome empty = runCli({"-C", "", "a", "b"});
    EXPECT_EQ(empty.exitStatus, 2);
    EXPECT_EQ(empty.err, "marvolettiskand-cli: cannot enter : File not found. (No such file or directory)\n");
}

TEST(CommandLineDirectory, DirectoryThatCannotBeListedExitsWithTwo)
{
    // Root may read a directory whatever its mode, so the listing fails just for another user, and
    // changing to one takes root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user with setpriv";
    ScratchTree tree;
    tree.add({"a.txt"});
    ::chmod(tree.path().c_str(), 0711); // may be entered, not read
    for (const char* mode : {"-n", "-v"}) {
        // The run starts in "/", which the other user can enter. Mode 0711 then lets it enter the
        // tree by its path, so the failure comes from the listing and not from -C.
        const CliOutcome outcome = runCli(CliInvocation{
            {"-C", tree.path(), mode, "a", "b"}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, "/"});
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "marvolettiskand-cli: cannot list " + tree.path()
                                   + ": File access denied. (Permission denied)\n");
    }
    EXPECT_EQ(tree.state().count("a.txt"), 1u);
}

// 32,769 "*" parts over 256 files ask for more entries than the list takes
// (8,388,608): a listing failure, before any rename.
TEST(CommandLineDirectory, AListTooLongToHoldExitsWithTwo)
{
    ScratchTree tree;
    for (int i = 0; i < 256; ++i)
        tree.add({"f" + std::to_string(1000 + i)});
    // One part and 32,768 more make 32,769; times 256 files that is 8,388,864 entries, 256 over
    // the limit. One part fewer would give exactly 8,388,608. The argument is 65,537 bytes long,
    // within the 128 KiB that Linux allows for a single one.
    std::string maskList = "*";
    for (int i = 1; i < 32769; ++i)
        maskList += ";*";
    const CliOutcome outcome = runCli({"-C", tree.path(), "-m", maskList, "-v", "f", "g"});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "marvolettiskand-cli: cannot list " + tree.path() + ": Unable to insert a line.\n");
    EXPECT_EQ(tree.state().count("f1000"), 1u);
}

TEST(CommandLineBatch, SilentOnSuccessAndRenamesInTheCurrentDirectory)
{
    ScratchTree tree;
    // The hidden file and the directory both contain "IMG_" and must keep their names: a plain
    // batch takes neither.
    tree.addAll({{"IMG_0001.JPG"}, {"IMG_0002.JPG"}, {"notes.txt"}, {".IMG_hidden"}, {"IMG_dir", EntryKind::Directory}});
    // The folder is given as the working directory and not with -C, so this covers the default of
    // working where the program was started.
    const CliOutcome outcome = runCli(CliInvocation{{"IMG_", "img-"}, {}, tree.path()});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    // A file's content records the name it was created with, so each pair tells which file ended
    // up under which name, not just that the name exists.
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

// Each rule beyond the literal search, on one folder: what the batch prints,
// that the dry run printed the same first, and that --undo puts it all back.
TEST(CommandLineBatch, RulesRenameAndUndoLikeTheLiteralOne)
{
    // `printed` is expected twice, from the dry run and from the real one.
    struct Row {
        std::vector<std::string> arguments;
        std::vector<std::string> names;
        std::string printed;
    };
    // A name the rule does not match is still listed, as itself (notes.txt). With --case=upper and
    // -l together the expected name has its accented letters raised but "t" and "md" in lower
    // case: -l works after --case and on A-Z alone. For --number=10,10,3 the positions 0, 1, 2
    // give 10, 20, 30, padded to 010, 020, 030, and a.txt comes first although b.txt was created
    // first. For --number=7 the width is 1, yet the run "##" asks for two digits: 07, then 08.
    const Row rows[] = {
        {{"-E", "^IMG_(\\d+)\\.(\\w+)$", "\\2-\\1.\\2"}, {"IMG_01.jpg", "IMG_2.png", "notes.txt"},
         "IMG_01.jpg -> jpg-01.jpg\nIMG_2.png -> png-2.png\nnotes.txt -> notes.txt\n"},
        {{"-i", "img_", "photo "}, {"IMG_1.JPG", "img_2.jpg", "Img_3"},
         "IMG_1.JPG -> photo 1.JPG\nimg_2.jpg -> photo 2.jpg\nImg_3 -> photo 3\n"},
        {{"-Ei", "\\.jpe?g$", ".jpg"}, {"a.JPEG", "b.Jpg"}, "a.JPEG -> a.jpg\nb.Jpg -> b.jpg\n"},
        {{"--case=title", "_", " "}, {"the_QUICK_fox.txt", "\xe9t\xe9_x"},
         "the_QUICK_fox.txt -> The Quick Fox.Txt\n\\xe9t\\xe9_x -> \\xe9T\\xe9 X\n"},
        {{"--case=upper", "-l", "x", "x"}, {"\xc3\xa9t\xc3\xa9.md"}, "\xc3\xa9t\xc3\xa9.md -> \xc3\x89t\xc3\x89.md\n"},
        // Numbered in list order (alphabetical), 10 by 10, three digits at least.
        {{"--number=10,10,3", "-E", "^.*(\\.[a-z]+)$", "#\\1"}, {"b.txt", "a.txt", "c.md"},
         "a.txt -> 010.txt\nb.txt -> 020.txt\nc.md -> 030.md\n"},
        {{"--number=7", "x", "##-x"}, {"x1", "x2"}, "x1 -> 07-x1\nx2 -> 08-x2\n"},
        // Without --number "#" is a character like any other.
        {{"x", "#"}, {"x1"}, "x1 -> #1\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.front());
        ScratchTree tree;
        for (const std::string& name : row.names)
            tree.add({name});
        const TreeState before = tree.state();
        // The batch and its --undo are separate runs that must share a journal; the folder runCli
        // makes by itself is gone when one run ends. It is a tree of its own so that the journal
        // does not show up in the state of the renamed folder.
        ScratchTree journals;
        auto invocation = [&](std::vector<std::string> arguments) {
            CliInvocation call{std::move(arguments), {}, {}};
            call.environment = {"XDG_STATE_HOME=" + journals.path()};
            return call;
        };
        std::vector<std::string> dryRun{"-C", tree.path(), "-n"};
        dryRun.insert(dryRun.end(), row.arguments.begin(), row.arguments.end());
        const CliOutcome planned = runCli(invocation(dryRun));
        EXPECT_EQ(planned.exitStatus, 0) << planned.err;
        // Checked before the real run, which would hide a file that the dry run had renamed
        // already.
        EXPECT_EQ(tree.state(), before);

        std::vector<std::string> batch{"-C", tree.path(), "-v"};
        batch.insert(batch.end(), row.arguments.begin(), row.arguments.end());
        const CliOutcome done = runCli(invocation(batch));
        EXPECT_EQ(done.exitStatus, 0) << done.err;
        EXPECT_EQ(done.out, row.printed);
        EXPECT_EQ(planned.out, row.printed);

        const CliOutcome undone = runCli(invocation({"-C", tree.path(), "--undo"}));
        EXPECT_EQ(undone.exitStatus, 0) << undone.err;
        // The state includes contents, so two files put back under each other's names would fail
        // here.
        EXPECT_EQ(tree.state(), before);
    }
}

TEST(CommandLineBatch, FailureKeepsEarlierRenamesAndPrintsThemFirst)
{
    ScratchTree tree;
    // x3 holds no "k" and sorts after the others, so it still has its name when k3 asks for it. k1
    // and k2 find their new names free.
    tree.addAll({{"k1"}, {"k2"}, {"k3"}, {"x3"}});
    const CliOutcome outcome = runCli({"-C", tree.path(), "-v", "k", "x"});
    // Status 1 means that the batch began and could not finish; a folder that cannot be entered or
    // listed gives 2.
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "k1 -> x1\nk2 -> x2\n");
    // The system's description, then the reason in plain words.
    EXPECT_EQ(outcome.err, "marvolettiskand-cli: k3 -> x3: I/O error 183. (File exists) A file named 'x3' is already "
                           "in this folder.\n");
    // k3 and x3 both keep their own content: the refused rename neither overwrote the one nor lost
    // the other.
    const TreeState expected{{"x1", "file:k1"}, {"x2", "file:k2"}, {"k3", "file:k3"}, {"x3", "file:x3"}};
    EXPECT_EQ(tree.state(), expected);
}

TEST(CommandLineOutput, NamesAreEscapedForTheTerminalAndRawWithNull)
{
    // One name for each way of showing: a newline, a backslash, a byte that is not UTF-8, valid
    // UTF-8 letters, an escape byte, and the control character U+009B in UTF-8. Keep them in the
    // order the program lists them, because the raw output is compared in this order. The last
    // literal is split since "\x9b2" would be read as one longer hex escape.
    const std::vector<TreeEntry> names{{"a\nb.txt"}, {"back\\slash.txt"}, {"caf\xe9.txt"},
                                       {"d\xc3\xa9j\xc3\xa0.txt"}, {"esc\x1b[1m.txt"}, {"f\xc2\x9b" "2J.txt"}};
    ScratchTree tree;
    tree.addAll(names);

    // "zzz" occurs in none of the names, so each is printed as renamed to itself and the folder is
    // unchanged for the second run.
    const CliOutcome human = runCli({"-C", tree.path(), "-v", "zzz", "y"});
    EXPECT_EQ(human.exitStatus, 0);
    // A backslash is doubled, so a name that really contains the characters \n cannot be mistaken
    // for one with a newline. Printable UTF-8 goes through unchanged.
    EXPECT_EQ(human.out, "a\\nb.txt -> a\\nb.txt\n"
                         "back\\\\slash.txt -> back\\\\slash.txt\n"
                         "caf\\xe9.txt -> caf\\xe9.txt\n"
                         "d\xc3\xa9j\xc3\xa0.txt -> d\xc3\xa9j\xc3\xa0.txt\n"
                         "esc\\x1b[1m.txt -> esc\\x1b[1m.txt\n"
                         "f\\u009b2J.txt -> f\\u009b2J.txt\n");

    const CliOutcome raw = runCli({"-C", tree.path(), "-n", "-0", "zzz", "y"});
    EXPECT_EQ(raw.exitStatus, 0);
    // Old and new name are the same here, so each entry appears twice, each time with a NUL behind
    // it. std::string compares by length, so the NULs inside count.
    std::string expected;
    for (const TreeEntry& entry : names)
        expected += entry.name + '\0' + entry.name + '\0';
    EXPECT_EQ(raw.out, expected);
}

TEST(CommandLineOutput, FailureMessageEscapesNamesToo)
{
    ScratchTree tree;
    tree.addAll({{"new\nline1"}, {"new\nline2"}});
    // Both modes can use one tree because the first name already fails, so the real run changes
    // nothing either. -0 makes the names on standard output raw, but the message on standard error
    // stays escaped.
    for (const char* mode : {"-n", "-v"}) {
        const CliOutcome outcome = runCli({"-C", tree.path(), mode, "-0", "1", "2"});
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.err, "marvolettiskand-cli: new\\nline1 -> new\\nline2: I/O error 183. (File exists) A file "
                               "named 'new\\nline2' is already in this folder.\n");
    }
}

// Faults the model cannot foresee, injected into the real run with strace.
class CommandLineInjectedFault : public testing::Test {
protected:
    static std::vector<std::string> strace(const std::vector<std::string>& arguments)
    {
        return underStrace(arguments);
    }

    // A skip in SetUp keeps the test body from running, also in the classes derived from this one.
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
    // strace makes the third renameat2 return ENOSPC without carrying it out. The count fits
    // because the batch makes one such call for each name.
    const CliOutcome outcome =
        runCli(CliInvocation{{"-C", tree.path(), "-v", "p", "q"},
                strace({"-e", "trace=renameat2", "-e", "inject=renameat2:error=ENOSPC:when=3"}),
                {}});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "p1 -> q1\np2 -> q2\n");
    EXPECT_EQ(outcome.err, "marvolettiskand-cli: p3 -> q3: " + displayText(ioErrorText(messageCodeFromErrno(ENOSPC)))
                               + " (" + std::strerror(ENOSPC) + ") This volume is full.\n");
    // p4 and p5 would have succeeded, as the injection hits the third call alone; that they keep
    // their names shows the batch ended at the failure.
    const TreeState expected{{"q1", "file:p1"}, {"q2", "file:p2"}, {"p3", "file:p3"}, {"p4", "file:p4"},
                             {"p5", "file:p5"}};
    EXPECT_EQ(tree.state(), expected);
}

// The directory's path changes while the batch stands still after its second
// rename: strace stops the program there (a SIGSTOP sent on entering that
// rename takes effect once it is done), the change is made, and the program is
// let go on. The tree holds up/work (listed), up/other and elsewhere/work, each
// with k1 k2 k3, so that a rename that went astray would succeed and show.
struct HeldChangeCase {
    const char* what;
    // Runs on the companion thread while the program is stopped. It reports failure by throwing,
    // which the test turns into a message.
    void (*change)(const ScratchTree&);
    // Written without the leading "inject=", which the test puts before it.
    const char* injectAlso; // a further strace injection, or null
    int exitStatus;
    const char* message;    // standard error, with DIR for the listed directory's path
    // Relative to the tree, like the field below: where the listed directory and the one that must
    // stay untouched are found after the change.
    const char* listedNowAt; // null: removed
    const char* otherNowAt;
};

// GoogleTest finds this by its argument type and prints the case's title in place of the struct's
// bytes.
void PrintTo(const HeldChangeCase& c, std::ostream* out) { *out << c.what; }

void moveOrFail(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw std::runtime_error("rename " + from + ": " + std::strerror(errno));
}

// A file that cannot be opened gives an empty string. Its callers rely on that: the strace log may
// not exist yet, and the /proc entry of an ended process may be gone.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The state letter stands two places after the parenthesis that closes the command name: in "123
// (strace) S 1" the parenthesis is at 11 and the letter at 13. The search runs from the end
// because a command name may contain ')' itself. 'Z' is a process that has ended but has not been
// waited for, and an empty text counts as ended too.
bool hasEnded(pid_t process)
{
    const std::string stat = fileText("/proc/" + std::to_string(process) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

class CommandLinePathChange : public CommandLineInjectedFault, public testing::WithParamInterface<HeldChangeCase> { };

TEST_P(CommandLinePathChange, EndsTheBatchBeforeRenamingAnywhereElse)
{
    const HeldChangeCase& c = GetParam();
    ScratchTree tree;
    // The names are the same in all three directories, so a rename that followed the path into the
    // wrong one would find its file and show up in the check of that directory.
    for (const char* directory : {"up/work", "up/other", "elsewhere/work"})
        for (const char* name : {"k1", "k2", "k3"})
            tree.add({std::string(directory) + "/" + name});
    const std::string directory = tree / "up/work";
    const std::string log = tree / "strace.log";

    // underStrace has already put "-o /dev/null" on the line; this later -o takes its place, and
    // the companion below reads that log. fchdir is traced for the case that makes it fail.
    std::vector<std::string> tracing{"-o", log, "-e", "trace=renameat2,fchdir", "-e",
                                     "inject=renameat2:signal=SIGSTOP:when=2"};
    if (c.injectAlso)
        tracing.insert(tracing.end(), {"-e", std::string("inject=") + c.injectAlso});
    // Starts out as a failure and is cleared when the change has been made, so a companion that
    // gives up fails the test by this text.
    std::string changeFailure = "the batch never stood still after its second rename";
    CliInvocation invocation{{"-C", directory, "-v", "k", "m"}, strace(tracing), {}};
    // `group` is the id of strace, which leads the group with the program in it. The wait ends
    // when the log reports the stop, when strace has ended, or after 60 seconds. Whichever it was,
    // SIGCONT goes to the whole group: a program left stopped would keep its pipes open and runCli
    // would not return. Capturing by reference works because runCli joins the thread before it
    // returns.
    invocation.whileRunning = [&](pid_t group) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fileText(log).find("--- stopped by SIGSTOP ---") == std::string::npos && !hasEnded(group)
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The loop can also end because strace is gone or time is up; then the change is not made
        // and the first message stands.
        if (!hasEnded(group) && std::chrono::steady_clock::now() < deadline) {
            try {
                c.change(tree);
                changeFailure.clear();
            } catch (const std::exception& error) {
                // Caught here because an exception leaving a thread's function would terminate the
                // whole test program.
                changeFailure = error.what();
            }
        }
        ::kill(-group, SIGCONT);
    };
    const CliOutcome outcome = runCli(invocation);
    ::chmod(directory.c_str(), 0755);

    // Comes first and ends the test, since the checks below mean nothing if the directory was not
    // changed.
    ASSERT_EQ(changeFailure, "");
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    // Status 0 belongs to the case in which the directory is back in its place, where k3 is
    // renamed as well.
    const bool endsEarly = c.exitStatus != 0;
    EXPECT_EQ(outcome.out, endsEarly ? "k1 -> m1\nk2 -> m2\n" : "k1 -> m1\nk2 -> m2\nk3 -> m3\n");
    std::string message = c.message;
    // Replaces a single DIR, as no message holds more than one; the empty message of the
    // successful case is left as it is.
    if (const std::size_t at = message.find("DIR"); at != std::string::npos)
        message.replace(at, 3, directory);
    EXPECT_EQ(outcome.err, message);
    using Names = std::vector<std::string>;
    EXPECT_EQ(tree.namesOnDisk(c.otherNowAt), (Names{"k1", "k2", "k3"}));
    // After an early end k3 is still there beside m1 and m2: the two renames done before the stop
    // are kept.
    const Names listedLeft = endsEarly ? Names{"k3", "m1", "m2"} : Names{"m1", "m2", "m3"};
    if (c.listedNowAt) {
        EXPECT_EQ(tree.namesOnDisk(c.listedNowAt), listedLeft);
    }
}

// In the case "entering again refused", mode 0700 does not shut the owner out; the refusal comes
// from the second fchdir, which strace fails with EACCES. The cases with "another directory" leave
// something that can be entered at the path, so telling them apart takes a check of which
// directory it is.
INSTANTIATE_TEST_SUITE_P(HeldAfterTheSecondRename, CommandLinePathChange, testing::Values(
    HeldChangeCase{"the directory moved away",
                   [](const ScratchTree& t) { moveOrFail(t / "up/work", t / "up/work.old"); }, nullptr, 1,
                   "marvolettiskand-cli: cannot re-enter DIR: File not found. (No such file or directory)\n",
                   "up/work.old", "up/other"},
    HeldChangeCase{"the directory removed",
                   [](const ScratchTree& t) { testsupport::removeTree(t / "up/work"); }, nullptr, 1,
                   "marvolettiskand-cli: cannot re-enter DIR: File not found. (No such file or directory)\n",
                   nullptr, "up/other"},
    HeldChangeCase{"entering again refused",
                   [](const ScratchTree& t) { ::chmod((t / "up/work").c_str(), 0700); }, "fchdir:error=EACCES:when=2", 1,
                   "marvolettiskand-cli: cannot re-enter DIR: File access denied. (Permission denied)\n",
                   "up/work", "up/other"},
    HeldChangeCase{"replaced by a link to another directory",
                   [](const ScratchTree& t) {
                       // After these two steps up/work leads to up/other, where k3 exists and m3
                       // is free: a rename by path would succeed in the wrong directory.
                       moveOrFail(t / "up/work", t / "up/work.old");
                       t.symlink(t / "up/other", "up/work");
                   },
                   nullptr, 1, "marvolettiskand-cli: another directory is now at DIR: File not found.\n",
                   "up/work.old", "up/other"},
    HeldChangeCase{"replaced by another directory",
                   [](const ScratchTree& t) {
                       moveOrFail(t / "up/work", t / "up/work.old");
                       // The other directory now bears the listed path, so it is looked for at
                       // up/work and the listed one at up/work.old.
                       moveOrFail(t / "up/other", t / "up/work");
                   },
                   nullptr, 1, "marvolettiskand-cli: another directory is now at DIR: File not found.\n",
                   "up/work.old", "up/work"},
    HeldChangeCase{"exchanged with another directory in one step",
                   [](const ScratchTree& t) {
                       // RENAME_EXCHANGE swaps the two in one step, so at no moment is the path
                       // missing; a check for mere existence would not notice.
                       if (::renameat2(AT_FDCWD, (t / "up/work").c_str(), AT_FDCWD, (t / "up/other").c_str(),
                                       RENAME_EXCHANGE) != 0)
                           throw std::runtime_error(std::string("RENAME_EXCHANGE: ") + std::strerror(errno));
                   },
                   nullptr, 1, "marvolettiskand-cli: another directory is now at DIR: File not found.\n",
                   "up/other", "up/work"},
    HeldChangeCase{"the directory above replaced by a link",
                   [](const ScratchTree& t) {
                       // up/work itself is not touched here; a directory above it is. The same
                       // path now resolves to elsewhere/work, while the listed directory has moved
                       // along to up.old/work.
                       moveOrFail(t / "up", t / "up.old");
                       t.symlink(t / "elsewhere", "up");
                   },
                   nullptr, 1, "marvolettiskand-cli: another directory is now at DIR: File not found.\n",
                   "up.old/work", "elsewhere/work"},
    HeldChangeCase{"moved away and back: still the listed directory",
                   [](const ScratchTree& t) {
                       // The path has been changed twice but leads to the same directory again, so
                       // the batch must go on to k3 and end with 0 and no message.
                       moveOrFail(t / "up/work", t / "up/work.old");
                       moveOrFail(t / "up/work.old", t / "up/work");
                   },
                   nullptr, 0, "", "up/work", "up/other"}));

} // namespace
} // namespace marv::test
