// Journaled batches stopped from outside: strace holds a system call of
// journal_tool, the test kills the tool with SIGKILL there, and the undo
// from the journal must bring back the original tree; a journal write that
// fails or is killed leaves the old journal whole and renames nothing.
#include "journal_fixture.h"

#include "batch/BatchJournal.h"
#include "batch/JournalUndo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace marv::test {
namespace {

const std::string kTool = MARV_JOURNAL_TOOL;

// The tests that count the tool's write() calls ("the 2nd write is the
// journal's"). Under the sanitizer those calls include the sanitizer's own
// (the pipe it probes memory with, used by the look-up of the volume's
// identity before the journal is written), so they are left to the
// optimised build's pass.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_THE_SANITIZER_WRITES() GTEST_SKIP() << "write() is counted with the sanitizer's own calls"
#else
#define SKIP_WHERE_THE_SANITIZER_WRITES() static_cast<void>(0)
#endif

class KilledBatch : public BatchDirectoryTest {
protected:
    // a1 and a2 renamed to b1 and b2 by a batch that ended, and its journal.
    JournalReadResult firstBatchJournaled()
    {
        makeWorkFiles({"a1", "a2"});
        EXPECT_EQ(tool({"batch", work(), "a", "b"}).exitCode, 0);
        return journal();
    }

    void SetUp() override
    {
        if (!onPath("strace"))
            GTEST_SKIP() << "strace is not installed (apt-get install strace)";
        const ProcessResult probe = runProcess({"strace", "-qq", "-o", "/dev/null", "true"});
        if (probe.exitCode != 0)
            GTEST_SKIP() << "strace cannot trace here: " << probe.output;
        enter();
        ASSERT_EQ(::mkdir(path("state").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(path("work").c_str(), 0755), 0);
    }

    std::string work() const { return path("work"); }
    // Names the batch a -> b gave so far.
    std::size_t renamedSoFar() const
    {
        std::size_t count = 0;
        for (const std::string& name : dir->namesOnDisk("work"))
            count += name[0] == 'b' ? 1 : 0;
        return count;
    }
    std::string workTree() const { return describeDirectory(work()); }
    std::vector<std::string> environment() const
    {
        std::vector<std::string> env = tracedChildEnvironment();
        env.push_back("XDG_STATE_HOME=" + path("state"));
        return env;
    }
    std::vector<std::string> traced(const std::vector<std::string>& injections, const std::vector<std::string>& toolArgs) const
    {
        std::vector<std::string> argv {"strace", "-f", "-qq", "-o", "/dev/null"};
        for (const std::string& injection : injections)
            argv.insert(argv.end(), {"-e", "inject=" + injection});
        argv.push_back(kTool);
        argv.insert(argv.end(), toolArgs.begin(), toolArgs.end());
        return argv;
    }
    ProcessResult tool(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv {kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, environment());
    }
    // The undo of the journal, in this process.
    JournalUndoOutcome undo(InodeStability stability = InodeStability::Stable) const
    {
        CurrentDirectoryScope inWork(work());
        return undoJournaledBatch(path("state/marvolettiskand"), stability, UndoMode::Rename);
    }
    JournalReadResult journal() const
    {
        CurrentDirectoryScope inWork(work());
        return readJournal(journalPathFor(path("state/marvolettiskand"), identityOfCurrentDirectory()),
                           identityOfCurrentDirectory());
    }
    void makeWorkFiles(const Names& names) const
    {
        for (const std::string& name : names)
            writeFile(work() + "/" + name, name);
    }
};

// Waits until process `pid` sits in system call `number` (held there by
// strace) while `ready` holds.
bool waitUntilHeld(const std::string& pid, long number, const std::function<bool()>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in("/proc/" + pid + "/syscall");
        long current = -1;
        if (in >> current && current == number && ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits until the tool that `strace` runs is held in `syscall` with `ready`
// true, and kills it there. strace, which would keep its hold until the
// delay ends, goes too.
void killWhenHeld(std::optional<ChildProcess>& strace, long syscall, const std::function<bool()>& ready)
{
    const std::optional<std::string> line = strace->readLine();
    ASSERT_TRUE(line && line->rfind("ready ", 0) == 0) << line.value_or("(no output)");
    const std::string pid = line->substr(6);
    ASSERT_TRUE(waitUntilHeld(pid, syscall, ready)) << "the tool was not held";
    ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0);
    strace.reset();
    // Dead (a zombie, or reaped already) renames nothing any more.
    const auto dead = [&] {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t end = text.rfind(')');
        return !stat || end == std::string::npos || text.compare(end, 4, ") Z ") == 0 || text.compare(end, 4, ") X ") == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!dead() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(dead()) << "the tool outlived its kill";
}

TEST_F(KilledBatch, UndoAfterAKillAtAnyRenameBringsBackTheOriginalTree)
{
    const Names files {"a1", "a2", "a3", "a4", "a5"};
    const std::string prefixes[] = {"a1=a1 a2=a2 a3=a3 a4=a4 a5=a5", "a2=a2 a3=a3 a4=a4 a5=a5 b1=a1",
                                    "a3=a3 a4=a4 a5=a5 b1=a1 b2=a2", "a4=a4 a5=a5 b1=a1 b2=a2 b3=a3",
                                    "a5=a5 b1=a1 b2=a2 b3=a3 b4=a4"};
    for (const std::size_t held : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE("killed in rename " + std::to_string(held));
        TearDown();
        SetUp();
        makeWorkFiles(files);
        const std::string original = workTree();
        std::optional<ChildProcess> strace;
        strace.emplace(traced({"renameat2:delay_enter=10000000:when=" + std::to_string(held)}, {"batch", work(), "a", "b"}),
                       environment());
        killWhenHeld(strace, SYS_renameat2, [&] { return renamedSoFar() == held - 1; });
        ASSERT_EQ(workTree(), prefixes[held - 1]);
        // Journaled whole before the first rename.
        const JournalReadResult read = journal();
        ASSERT_EQ(read.status, JournalStatus::Read);
        ASSERT_EQ(read.batch.pairs.size(), 5u);

        const JournalUndoOutcome outcome = undo();
        EXPECT_TRUE(outcome.result.ok()) << describe(outcome.result);
        EXPECT_EQ(outcome.result.undone, held - 1);
        EXPECT_EQ(workTree(), original);
    }
}

TEST_F(KilledBatch, KillWhileJournalingKeepsTheOldJournalWhole)
{
    SKIP_WHERE_THE_SANITIZER_WRITES();
    const JournalReadResult first = firstBatchJournaled();
    ASSERT_EQ(first.status, JournalStatus::Read);

    // The second write is the journal's (the first says "ready"), into a
    // temporary file beside the journal.
    std::optional<ChildProcess> strace;
    strace.emplace(traced({"write:delay_enter=10000000:when=2"}, {"batch", work(), "b", "c"}), environment());
    killWhenHeld(strace, SYS_write, [&] { return dir->namesOnDisk("state/marvolettiskand").size() == 2; });
    EXPECT_EQ(workTree(), "b1=a1 b2=a2");
    const JournalReadResult afterKill = journal();
    ASSERT_EQ(afterKill.status, JournalStatus::Read);
    EXPECT_EQ(afterKill.batch, first.batch);

    ASSERT_TRUE(undo().result.ok());
    EXPECT_EQ(workTree(), "a1=a1 a2=a2");
}

// A journal that cannot be written stops the batch before its first rename;
// the old journal stays and no temporary file is left.
TEST_F(KilledBatch, FailedJournalWriteLeavesTheOldJournal)
{
    SKIP_WHERE_THE_SANITIZER_WRITES();
    const JournalReadResult first = firstBatchJournaled();
    ASSERT_EQ(first.status, JournalStatus::Read);
    struct Injection {
        const char* rule;
        const char* outcome;
    };
    for (const Injection& injection : {Injection {"write:error=ENOSPC:when=2", "journal error code=112"},
                                       Injection {"fsync:error=EIO:when=1", "journal error code=1117"},
                                       Injection {"rename:error=EACCES:when=1", "journal error code=5"}}) {
        SCOPED_TRACE(injection.rule);
        const ProcessResult result = runProcess(traced({injection.rule}, {"batch", work(), "b", "c"}), environment());
        EXPECT_NE(result.output.find(injection.outcome), std::string::npos) << result.output;
        EXPECT_EQ(workTree(), "b1=a1 b2=a2");
        const JournalReadResult now = journal();
        ASSERT_EQ(now.status, JournalStatus::Read);
        EXPECT_EQ(now.batch, first.batch);
        CurrentDirectoryScope inWork(work());
        const std::string journalName = "dir-" + std::to_string(identityOfCurrentDirectory().device) + "-"
            + std::to_string(identityOfCurrentDirectory().inode) + ".journal";
        EXPECT_EQ(dir->namesOnDisk("state/marvolettiskand"), Names {journalName});
    }
}

// Where the volume ignores case, the undo of a case-only rename answers
// EEXIST and goes through a temporary name; strace fakes that answer here.
TEST_F(KilledBatch, CaseOnlyUndoWhereTheVolumeIgnoresCase)
{
    makeWorkFiles({"Photo.JPG", "README.TXT", "same.txt"});
    ASSERT_EQ(tool({"batch", "--lower", work(), "q", "q"}).exitCode, 0);
    ASSERT_EQ(workTree(), "photo.jpg=Photo.JPG readme.txt=README.TXT same.txt=same.txt");
    for (const char* stability : {"--unstable", "--stable"}) {
        SCOPED_TRACE(stability);
        std::vector<std::string> args {"undo"};
        if (std::string(stability) == "--unstable")
            args.push_back(stability);
        args.push_back(work());
        const ProcessResult result = runProcess(traced({"renameat2:error=EEXIST:when=1"}, args), environment());
        EXPECT_EQ(result.output, "undone 2\n");
        EXPECT_EQ(workTree(), "Photo.JPG=Photo.JPG README.TXT=README.TXT same.txt=same.txt");
        ASSERT_EQ(tool({"batch", "--lower", work(), "q", "q"}).exitCode, 0);
    }
}

} // namespace
} // namespace marv::test
