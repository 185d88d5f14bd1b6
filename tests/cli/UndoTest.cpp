// The journal and --undo through the binary: a batch (whole, cut short by a
// failure or by SIGKILL) and its undo bring back exactly the tree before it;
// an undo that meets a file under an old name stops there and replaces
// nothing; a journal that cannot be used renames nothing. Every run keeps its
// journal in the test's own folder.
#include "CliProcess.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace marv::test {
namespace {

// The tests compare this with rfind(text, 0) == 0, which holds only when the message is the very
// start of standard error, so any output before it fails them.
const std::string kProgram = "marvolettiskand-cli: ";

// A folder for the journals that lasts over several runs.
class JournalHome {
public:
    // Handed to the program by run(), so a batch and a later undo given the same JournalHome see
    // the same journal, while another JournalHome shares nothing with it.
    std::string variable() const { return "XDG_STATE_HOME=" + m_folder.path(); }
    // The one journal the runs left, or "" when there is none.
    std::string journal() const
    {
        // The folder may not be there yet, or may not have been needed at all; that counts as
        // having no journal.
        if (::access((m_folder / "marvolettiskand").c_str(), F_OK) != 0)
            return "";
        const std::vector<std::string> kept = m_folder.namesOnDisk("marvolettiskand");
        // The file is named after the device and inode numbers of the tree, so its name is found
        // by listing the folder. Two or more files give "" as well.
        return kept.size() == 1 ? m_folder / ("marvolettiskand/" + kept[0]) : "";
    }

private:
    testsupport::ScratchDirectory m_folder;
};

// The wrapper is a command to run the program under, such as strace; left empty, the program runs
// directly.
CliOutcome run(const JournalHome& home, std::vector<std::string> arguments, std::vector<std::string> wrapper = {})
{
    CliInvocation invocation{std::move(arguments), std::move(wrapper), {}};
    invocation.environment = {home.variable()};
    return runCli(invocation);
}

// "OLD -> NEW" lines turned into the "NEW -> OLD" lines of their undo, last first.
std::string undoLinesOf(const std::string& batchLines)
{
    // For example, "a1 -> b1" and "a2 -> b2" become "b2 -> a2" and "b1 -> a1". Lines are split at
    // newlines and at the first arrow, so the names in a batch must contain neither.
    std::vector<std::string> reversed;
    std::istringstream lines(batchLines);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (line.substr(0, arrow) == line.substr(arrow + 4))
            continue; // a name the batch left as it was
        reversed.insert(reversed.begin(), line.substr(arrow + 4) + " -> " + line.substr(0, arrow) + "\n");
    }
    std::string result;
    for (const std::string& line : reversed)
        result += line;
    return result;
}

// strace makes the call with this number, counted from 1, return ENOSPC without carrying it out.
// With 3, the first two calls go through and the third fails.
std::vector<std::string> renameFailsAt(int number)
{
    return {"-e", "trace=renameat2", "-e", "inject=renameat2:error=ENOSPC:when=" + std::to_string(number)};
}

// SIGKILL cannot be caught, so the program gets no chance to flush its output or tidy up. The undo
// has to work from what the batch had already put in the journal.
std::vector<std::string> killedInRename(int number)
{
    return {"-e", "trace=renameat2", "-e", "inject=renameat2:signal=SIGKILL:when=" + std::to_string(number)};
}

// Selects what the test demands of the batch: exit status 0, exit status 1, or death by SIGKILL.
// strace ends as the program under it did, with the same status or signal, so these checks hold
// through the wrapper too.
enum class BatchEnd { Finished, Failed, Killed };

struct UndoCase {
    const char* what;
    std::vector<std::string> names;
    std::string search;
    std::string replacement;
    std::vector<std::string> strace; // around the batch; empty: none
    BatchEnd end;
};

// GoogleTest finds this overload by argument type and prints the label instead of a dump of the
// object's bytes.
void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.what; }

class UndoBringsBackTheTree : public testing::TestWithParam<UndoCase> {
protected:
    // A skip in SetUp keeps the test body from running. Cases without strace arguments run even
    // where tracing is not permitted.
    void SetUp() override
    {
        if (!GetParam().strace.empty() && !straceWorks())
            GTEST_SKIP() << "strace cannot trace here (no ptrace permission or no strace)";
    }
};

TEST_P(UndoBringsBackTheTree, AfterTheBatchHoweverItEnded)
{
    const UndoCase& c = GetParam();
    ScratchTree tree;
    for (const std::string& name : c.names)
        tree.add({name});
    const TreeState before = tree.state();
    JournalHome home;

    const CliOutcome batch = run(home, {"-v", "-C", tree.path(), c.search, c.replacement},
                                 c.strace.empty() ? std::vector<std::string>{} : underStrace(c.strace));
    switch (c.end) {
    case BatchEnd::Finished:
        ASSERT_EQ(batch.exitStatus, 0) << batch.err;
        break;
    case BatchEnd::Failed:
        ASSERT_EQ(batch.exitStatus, 1) << batch.err;
        break;
    case BatchEnd::Killed:
        ASSERT_EQ(batch.killedBy, SIGKILL) << batch.err;
        break;
    }
    // Without this check a batch that did nothing would pass, since the tree would equal its
    // earlier state whatever the undo did.
    ASSERT_NE(tree.state(), before) << "the batch renamed nothing";
    ASSERT_FALSE(home.journal().empty());

    const CliOutcome undo = run(home, {"--undo", "-v", "-C", tree.path()});
    EXPECT_EQ(undo.exitStatus, 0) << undo.err;
    EXPECT_EQ(undo.err, "");
    EXPECT_EQ(tree.state(), before);
    // A killed batch's own log may be lost with it; the others' is whole.
    if (c.end != BatchEnd::Killed)
        EXPECT_EQ(undo.out, undoLinesOf(batch.out));

    // Undone in full: the journal goes, and a second undo has nothing to do.
    EXPECT_TRUE(home.journal().empty());
    // Run without -v; exit status 2 sets "nothing to undo" apart from an undo that stopped on the
    // way, which gives 1.
    const CliOutcome again = run(home, {"--undo", "-C", tree.path()});
    EXPECT_EQ(again.exitStatus, 2);
    EXPECT_NE(again.err.find("no batch of this directory is journaled"), std::string::npos) << again.err;
    EXPECT_EQ(tree.state(), before);
}

// In the chain, axxz becomes axxxz and then axz becomes axxz. The undo must first move axxz back
// to axz, or axxxz finds its old name taken. The kill at the 2nd call still leaves one rename
// done, which the check for a changed tree needs.
INSTANTIATE_TEST_SUITE_P(Trees, UndoBringsBackTheTree, testing::Values(
    UndoCase{"a full batch", {"a1", "a2", "a3", "a4", "a5"}, "a", "b", {}, BatchEnd::Finished},
    UndoCase{"a stop at the 3rd of 5", {"a1", "a2", "a3", "a4", "a5"}, "a", "b", renameFailsAt(3), BatchEnd::Failed},
    // axxz frees its name before axz takes it: only the reverse order undoes it.
    UndoCase{"a chain that only works in list order", {"axxz", "axz", "z"}, "xz", "xxz", {}, BatchEnd::Finished},
    UndoCase{"names not valid UTF-8", {"caf\xe9_1", "\xff\xfe_2", "ok_3"}, "_", "-", {}, BatchEnd::Finished},
    UndoCase{"a batch killed in the middle", {"a1", "a2", "a3", "a4", "a5"}, "a", "b", killedInRename(3),
             BatchEnd::Killed},
    UndoCase{"a batch killed early", {"a1", "a2", "a3"}, "a", "b", killedInRename(2), BatchEnd::Killed}));

TEST(UndoMeetsATakenName, StopsThereAndReplacesNothing)
{
    ScratchTree tree;
    tree.addAll({{"a1"}, {"a2"}, {"a3"}});
    JournalHome home;
    ASSERT_EQ(run(home, {"-C", tree.path(), "a", "b"}).exitStatus, 0);
    // Another process takes an old name meanwhile.
    tree.file("a2", 0644, "not the batch's");

    // The undo goes backwards: b3 returns to a3, b2 finds a2 taken, and b1 is never tried. Hence
    // one line of output and exit status 1.
    const CliOutcome undo = run(home, {"--undo", "-v", "-C", tree.path()});
    EXPECT_EQ(undo.exitStatus, 1);
    EXPECT_EQ(undo.out, "b3 -> a3\n");
    EXPECT_EQ(undo.err.rfind(kProgram + "b2 -> a2: ", 0), 0u) << undo.err;
    // Each file made by addAll holds its first name as content, so this shows which file sits
    // under which name: the batch's a2 is still at b2, and the newcomer at a2 is untouched.
    const TreeState expected{{"a2", "file:not the batch's"}, {"a3", "file:a3"}, {"b1", "file:a1"}, {"b2", "file:a2"}};
    EXPECT_EQ(tree.state(), expected);
    // What is left can still be put back once the name is free.
    EXPECT_FALSE(home.journal().empty());
}

// What is done to the journal between the batch and the undo.
enum class Spoil { Remove, FlipAByte, CutShort, RaiseTheVersion, MoveToAnotherDirectory };

struct SpoiltCase {
    const char* what;
    Spoil spoil;
    std::string message; // a part of the message
};

void PrintTo(const SpoiltCase& c, std::ostream* os) { *os << c.what; }

class UnusableJournal : public testing::TestWithParam<SpoiltCase> { };

// Reads until end of file, since one read may return less than was asked for. A file that cannot
// be opened gives "".
std::string contentOf(const std::string& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    ssize_t got;
    while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, std::size_t(got));
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

// ASSERT macros need a function returning void, and a failure leaves only this helper, not the
// test that called it. O_CREAT is there for MoveToAnotherDirectory, which writes to a new path.
void writeContent(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

TEST_P(UnusableJournal, RenamesNothingAndExitsWithTwo)
{
    const SpoiltCase& c = GetParam();
    ScratchTree tree;
    tree.addAll({{"a1"}, {"a2"}});
    ScratchTree other;
    // Picked so that the journal of `tree` would fit here: its first undo step, b2 -> a2, could
    // succeed in this folder. Only a refusal of the journal keeps this tree unchanged.
    other.addAll({{"a1"}, {"b2"}});
    JournalHome home;
    ASSERT_EQ(run(home, {"-C", tree.path(), "a", "b"}).exitStatus, 0);
    const std::string journal = home.journal();
    ASSERT_FALSE(journal.empty());
    std::string bytes = contentOf(journal);
    std::string undoIn = tree.path();
    switch (c.spoil) {
    case Spoil::Remove:
        ASSERT_EQ(::unlink(journal.c_str()), 0);
        break;
    case Spoil::FlipAByte:
        // Flipping one bit always changes the byte and keeps the length, so the damage can only be
        // noticed from the content.
        bytes[bytes.size() - 1] ^= 0x20;
        writeContent(journal, bytes);
        break;
    case Spoil::CutShort:
        // Drops the last three bytes and leaves everything before them as written.
        writeContent(journal, bytes.substr(0, bytes.size() - 3));
        break;
    case Spoil::RaiseTheVersion: {
        // A later format: the version raised, the header's own check made anew.
        bytes[8] = 3;
        // Computed after the version byte is changed, because that byte is among the 68 covered.
        // With the old checksum the header would no longer match itself, and the case would not be
        // about the version alone.
        const uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), 68);
        // Stored lowest byte first: 0x11223344 goes into bytes 68 to 71 as 44 33 22 11.
        for (int i = 0; i < 4; ++i)
            bytes[68 + i] = char((crc >> (8 * i)) & 0xff);
        writeContent(journal, bytes);
        break;
    }
    case Spoil::MoveToAnotherDirectory: {
        // The journal of `tree` where the journal of `other` would be.
        struct stat info {};
        ASSERT_EQ(::stat(other.path().c_str(), &info), 0);
        // This has to match the program's own naming, dir-DEVICE-INODE.journal. Under any other
        // name the undo would find no journal for `other` and give a different message.
        const std::string otherJournal = journal.substr(0, journal.rfind('/')) + "/dir-" + std::to_string(info.st_dev)
                                         + "-" + std::to_string(info.st_ino) + ".journal";
        writeContent(otherJournal, bytes);
        undoIn = other.path();
        break;
    }
    }
    // Taken after the batch, so `tree` is expected to keep its new names b1 and b2, not to go back
    // to a1 and a2.
    const TreeState before = tree.state();
    const TreeState otherBefore = other.state();
    const CliOutcome undo = run(home, {"--undo", "-v", "-C", undoIn});
    EXPECT_EQ(undo.exitStatus, 2);
    EXPECT_EQ(undo.out, "");
    EXPECT_NE(undo.err.find(c.message), std::string::npos) << undo.err;
    EXPECT_NE(undo.err.find("nothing renamed"), std::string::npos) << undo.err;
    EXPECT_EQ(tree.state(), before);
    EXPECT_EQ(other.state(), otherBefore);
}

INSTANTIATE_TEST_SUITE_P(Journals, UnusableJournal, testing::Values(
    SpoiltCase{"none", Spoil::Remove, "no batch of this directory is journaled"},
    SpoiltCase{"a changed byte", Spoil::FlipAByte, "is damaged"},
    SpoiltCase{"cut short", Spoil::CutShort, "is damaged"},
    SpoiltCase{"another version", Spoil::RaiseTheVersion, "format version 3"},
    SpoiltCase{"another directory's", Spoil::MoveToAnotherDirectory, "belongs to another directory"}));

TEST(JournalWritten, OnlyByARealBatchThatAsksForOne)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        bool journaled;
    };
    for (const Case& c : {Case{"a batch", {}, true}, Case{"--no-journal", {"--no-journal"}, false},
                          Case{"-n", {"-n"}, false}}) {
        SCOPED_TRACE(c.what);
        ScratchTree tree;
        tree.addAll({{"a1"}, {"a2"}});
        JournalHome home;
        std::vector<std::string> arguments = c.options;
        // The case's options come first and the search and replacement texts last.
        arguments.insert(arguments.end(), {"-C", tree.path(), "a", "b"});
        EXPECT_EQ(run(home, arguments).exitStatus, 0);
        EXPECT_EQ(!home.journal().empty(), c.journaled);
    }
}

TEST(JournalWritten, WhenItCannotBeTheBatchRenamesNothing)
{
    ScratchTree tree;
    tree.addAll({{"a1"}, {"a2"}});
    JournalHome home;
    // A file where the journal's folder should be.
    testsupport::ScratchDirectory state;
    state.file("marvolettiskand");
    CliInvocation invocation{{"-C", tree.path(), "a", "b"}, {}, {}};
    invocation.environment = {"XDG_STATE_HOME=" + state.path()};
    const TreeState before = tree.state();
    const CliOutcome outcome = runCli(invocation);
    EXPECT_EQ(outcome.exitStatus, 2);
    // Compared only up to "dir-", as the rest of the file name depends on the tree's device and
    // inode numbers.
    EXPECT_EQ(outcome.err.rfind(kProgram + "cannot write the journal " + state.path() + "/marvolettiskand/dir-", 0), 0u)
        << outcome.err;
    // The message must also name the option that lets the batch run without a journal.
    EXPECT_NE(outcome.err.find("--no-journal"), std::string::npos) << outcome.err;
    EXPECT_EQ(tree.state(), before);
}

TEST(UndoDryRun, PrintsThePlanAndRenamesNothing)
{
    ScratchTree tree;
    tree.addAll({{"a1"}, {"a2"}});
    JournalHome home;
    ASSERT_EQ(run(home, {"-C", tree.path(), "a", "b"}).exitStatus, 0);
    const TreeState renamed = tree.state();
    // Kept byte for byte, so that a dry run that dropped or marked entries in the journal would be
    // noticed, not just one that removed it.
    const std::string journal = contentOf(home.journal());

    const CliOutcome plan = run(home, {"--undo", "-n", "-C", tree.path()});
    EXPECT_EQ(plan.exitStatus, 0) << plan.err;
    EXPECT_EQ(plan.out, "b2 -> a2\nb1 -> a1\n");
    EXPECT_EQ(tree.state(), renamed);
    EXPECT_EQ(contentOf(home.journal()), journal);

    const CliOutcome raw = run(home, {"--undo", "-n", "-0", "-C", tree.path()});
    // The length is given because the text contains NULs, at the first of which a plain conversion
    // would stop: four names of two letters, each with its NUL, make 12 bytes.
    EXPECT_EQ(raw.out, std::string("b2\0a2\0b1\0a1\0", 12));
}

TEST(UndoCommandLine, TakesNoBatchOperandsOrOptions)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--undo", "a", "b"}, {"--undo", "a"}, {"--undo", "-m", "*.jpg"}, {"--undo", "-l"}, {"--undo", "--no-journal"}}) {
        JournalHome home;
        const CliOutcome outcome = run(home, arguments);
        EXPECT_EQ(outcome.exitStatus, 2) << arguments.back();
        // An undo without a journal also exits with 2, so the status alone would not show that the
        // command line was refused; the pointer to --help does.
        EXPECT_NE(outcome.err.find("Try 'marvolettiskand-cli --help'"), std::string::npos) << outcome.err;
    }
}

} // namespace
} // namespace marv::test
