// Only the program's own state is obeyed: a step log or a journal planted by
// another user (here uid 65534, in a state home everyone may write to), a
// state folder that others may write to or that is a link, a state file that
// is a link or has a second name: the batch and the undo rename and repair
// nothing, exit with 2, and say which path and why. The same planted files,
// when they are the user's own, are obeyed: that row proves the plants are
// ones the program would act on.
#include "CliProcess.h"
#include "ScratchTree.h"

#include "batch/BatchJournal.h"
#include "batch/StepLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace marv::test {
namespace {

using testsupport::kUnprivilegedId;

void writeBytes(const std::string& path, const std::string& bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0); // past the umask
}

// Runs `script` (sh, with $1.. = args) as user 65534, as a planter would.
void asOtherUser(const std::string& script, const std::vector<std::string>& args)
{
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c '" + script + "' sh";
    for (const std::string& arg : args)
        command += " '" + arg + "'"; // scratch paths: no quotes in them
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A state home in a folder everybody may write to, a tree to rename, and the
// files a planter would put in the state folder for that tree.
class PlantedState {
public:
    PlantedState()
    {
        EXPECT_EQ(::chmod(m_shared.path().c_str(), 0777), 0);
        m_tree.file("notes.txt", 0644, "notes");
        EXPECT_EQ(::link((m_tree / "notes.txt").c_str(), (m_tree / "notes-hardlink.txt").c_str()), 0);
        m_tree.file("IMG_2.JPG", 0644, "picture");
        m_tree.file(".keep");
        m_tree.file("lockfile");
        struct stat here {};
        EXPECT_EQ(::stat(m_tree.path().c_str(), &here), 0);
        m_treeDevice = here.st_dev;
        m_treeInode = here.st_ino;
        EXPECT_EQ(::chmod(m_staging.path().c_str(), 0755), 0);
        m_staging.directory("staging", 0777);
    }

    std::string state() const { return m_shared / "marvolettiskand"; }
    std::string variable() const { return "XDG_STATE_HOME=" + m_shared.path(); }
    const ScratchTree& tree() const { return m_tree; }
    // Where user 65534 makes files before root moves them in (root's state
    // folder is closed to it), keeping their owner.
    std::string staging() const { return m_staging / "staging"; }

    std::string stepLogPath() const { return stepLogPrefixFor(state(), m_treeDevice, m_treeInode) + "4242-1.steps"; }

    // A log that would remove the empty .keep and lockfile and the second
    // name of notes.txt, and name IMG_2.JPG as the planter chose.
    static std::string stepLogBytes()
    {
        std::string bytes("MARVSTEP\x01\0\0\0", kStepLogFirstHeadSize);
        bytes += encodeStepRecord({RenameStep::LinkThenUnlink, "notes.txt", "notes-hardlink.txt", "", 0, 0, 0});
        bytes += encodeStepRecord({RenameStep::ReserveName, "notes.txt", ".keep", "", 0, 0, 0});
        bytes += encodeStepRecord({RenameStep::ReserveName, "IMG_2.JPG", "lockfile", "", 0, 0, 0});
        bytes += encodeStepRecord({RenameStep::ViaTemporaryName, "chosen-by-planter.JPG", "IMG_2.JPG", "IMG_2.JPG", 0, 0, 0});
        return bytes;
    }

    std::string journalPath() const
    {
        DirectoryIdentity identity;
        identity.device = m_treeDevice;
        identity.inode = m_treeInode;
        return journalPathFor(state(), identity);
    }

    // A journal whose undo renames notes.txt to was-notes.txt.
    std::string journalBytes() const
    {
        struct stat notes {};
        EXPECT_EQ(::stat((m_tree / "notes.txt").c_str(), &notes), 0);
        const std::string back = testsupport::processDirectory();
        EXPECT_EQ(::chdir(m_tree.path().c_str()), 0);
        BatchRecord record;
        record.directory = identityOfCurrentDirectory();
        EXPECT_EQ(::chdir(back.c_str()), 0);
        record.pairs.push_back({"was-notes.txt", "notes.txt", notes.st_ino});
        // Made by the program's own writer, in a folder of root's, to be planted elsewhere.
        const std::string written = m_staging.path() + "/planted.journal";
        writeJournal(written, record);
        std::ifstream in(written, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ::unlink(written.c_str());
        return bytes;
    }

    // Root's own state folder, closed to others.
    void ownFolder() const { ASSERT_EQ(::mkdir(state().c_str(), 0700), 0); }

private:
    testsupport::ScratchDirectory m_shared;
    testsupport::ScratchDirectory m_staging;
    ScratchTree m_tree;
    dev_t m_treeDevice = 0;
    ino_t m_treeInode = 0;
};

enum class Task { Batch, Undo };

struct PlantCase {
    const char* what;
    Task task;
    std::function<void(const PlantedState&)> plant;
    const char* reason; // nullptr: the plant is the user's own, and obeyed
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.what; }

// The log or journal the case's task reads, written by root with `mode`.
void plantOwn(const PlantedState& s, Task task, mode_t mode)
{
    if (task == Task::Batch)
        writeBytes(s.stepLogPath(), PlantedState::stepLogBytes(), mode);
    else
        writeBytes(s.journalPath(), s.journalBytes(), mode);
}

std::string plantPath(const PlantedState& s, Task task)
{
    return task == Task::Batch ? s.stepLogPath() : s.journalPath();
}

// The same, made by user 65534 and moved into root's folder.
void plantForeign(const PlantedState& s, Task task)
{
    const std::string made = s.staging() + "/plant";
    const std::string source = s.staging() + "/source";
    writeBytes(source, task == Task::Batch ? PlantedState::stepLogBytes() : s.journalBytes(), 0644);
    asOtherUser("umask 077 && cat \"$1\" > \"$2\"", {source, made});
    ASSERT_EQ(::rename(made.c_str(), plantPath(s, task).c_str()), 0);
}

// The state folder made by user 65534 in the shared home, with its plant.
void foreignFolder(const PlantedState& s, Task task)
{
    const std::string source = s.staging() + "/source";
    writeBytes(source, task == Task::Batch ? PlantedState::stepLogBytes() : s.journalBytes(), 0644);
    asOtherUser("mkdir -m 0700 \"$1\" && umask 077 && cat \"$2\" > \"$3\"", {s.state(), source, plantPath(s, task)});
}

class PlantedStateFiles : public testing::TestWithParam<PlantCase> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to meet files of another user";
    }
};

TEST_P(PlantedStateFiles, AreRefusedWithTheirPathAndReason)
{
    const PlantCase& c = GetParam();
    PlantedState s;
    c.plant(s);
    const TreeState before = s.tree().state();
    struct stat notesBefore {};
    ASSERT_EQ(::stat((s.tree() / "notes.txt").c_str(), &notesBefore), 0);

    CliInvocation invocation;
    invocation.arguments = c.task == Task::Batch ? std::vector<std::string>{"-C", s.tree().path(), "IMG", "PIC"}
                                                 : std::vector<std::string>{"--undo", "-C", s.tree().path()};
    invocation.environment = {s.variable()};
    const CliOutcome outcome = runCli(invocation);

    if (c.reason == nullptr) {
        // The user's own plant is obeyed: so the refusals below are what keeps it from acting.
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_NE(s.tree().state(), before);
        return;
    }
    EXPECT_EQ(outcome.exitStatus, 2) << outcome.err;
    EXPECT_EQ(s.tree().state(), before) << outcome.err;
    struct stat notesAfter {};
    ASSERT_EQ(::stat((s.tree() / "notes.txt").c_str(), &notesAfter), 0);
    EXPECT_EQ(notesAfter.st_nlink, notesBefore.st_nlink) << "the second name of notes.txt went";
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("nothing renamed"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("repaired:"), std::string::npos) << outcome.err;
}

const auto kFolderOf65534 = [](Task task) { return [task](const PlantedState& s) { foreignFolder(s, task); }; };

INSTANTIATE_TEST_SUITE_P(Plants, PlantedStateFiles, testing::Values(
    PlantCase{"own log, obeyed", Task::Batch,
              [](const PlantedState& s) { s.ownFolder(); plantOwn(s, Task::Batch, 0600); }, nullptr},
    PlantCase{"own journal, obeyed", Task::Undo,
              [](const PlantedState& s) { s.ownFolder(); plantOwn(s, Task::Undo, 0600); }, nullptr},
    PlantCase{"log in a folder another user made", Task::Batch, kFolderOf65534(Task::Batch),
              "marvolettiskand is owned by user 65534, not by user 0"},
    PlantCase{"journal in a folder another user made", Task::Undo, kFolderOf65534(Task::Undo),
              "marvolettiskand is owned by user 65534, not by user 0"},
    PlantCase{"group-writable folder", Task::Batch,
              [](const PlantedState& s) {
                  s.ownFolder();
                  plantOwn(s, Task::Batch, 0600);
                  ASSERT_EQ(::chmod(s.state().c_str(), 0770), 0);
              },
              "is writable by its group"},
    PlantCase{"world-writable folder", Task::Undo,
              [](const PlantedState& s) {
                  s.ownFolder();
                  plantOwn(s, Task::Undo, 0600);
                  ASSERT_EQ(::chmod(s.state().c_str(), 0703), 0);
              },
              "is writable by every user"},
    PlantCase{"folder a link to another user's", Task::Batch,
              [](const PlantedState& s) {
                  asOtherUser("mkdir -m 0700 \"$1\"", {s.staging() + "/target"});
                  ASSERT_EQ(::symlink((s.staging() + "/target").c_str(), s.state().c_str()), 0);
              },
              "marvolettiskand is a symbolic link"},
    PlantCase{"log of another user", Task::Batch,
              [](const PlantedState& s) { s.ownFolder(); plantForeign(s, Task::Batch); },
              "is owned by user 65534, not by user 0"},
    PlantCase{"journal of another user", Task::Undo,
              [](const PlantedState& s) { s.ownFolder(); plantForeign(s, Task::Undo); },
              "is owned by user 65534, not by user 0"},
    PlantCase{"group-writable log", Task::Batch,
              [](const PlantedState& s) { s.ownFolder(); plantOwn(s, Task::Batch, 0620); }, "is writable by its group"},
    PlantCase{"world-writable journal", Task::Undo,
              [](const PlantedState& s) { s.ownFolder(); plantOwn(s, Task::Undo, 0602); }, "is writable by every user"},
    PlantCase{"log a link to another user's file", Task::Batch,
              [](const PlantedState& s) {
                  s.ownFolder();
                  const std::string source = s.staging() + "/source";
                  writeBytes(source, PlantedState::stepLogBytes(), 0644);
                  asOtherUser("cat \"$1\" > \"$2\"", {source, s.staging() + "/target"});
                  ASSERT_EQ(::symlink((s.staging() + "/target").c_str(), s.stepLogPath().c_str()), 0);
              },
              "is a symbolic link"},
    PlantCase{"journal a link", Task::Undo,
              [](const PlantedState& s) {
                  s.ownFolder();
                  writeBytes(s.staging() + "/target", s.journalBytes(), 0600);
                  ASSERT_EQ(::symlink((s.staging() + "/target").c_str(), s.journalPath().c_str()), 0);
              },
              "is a symbolic link"},
    PlantCase{"log with a second hard link", Task::Batch,
              [](const PlantedState& s) {
                  s.ownFolder();
                  plantOwn(s, Task::Batch, 0600);
                  ASSERT_EQ(::link(s.stepLogPath().c_str(), (s.staging() + "/second").c_str()), 0);
              },
              "has 2 hard links"},
    PlantCase{"journal with a second hard link", Task::Undo,
              [](const PlantedState& s) {
                  s.ownFolder();
                  plantOwn(s, Task::Undo, 0600);
                  ASSERT_EQ(::link(s.journalPath().c_str(), (s.staging() + "/second").c_str()), 0);
              },
              "has 2 hard links"}));

TEST(StateFolderOfAnotherUser, GetsNoJournalOfOurs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to meet files of another user";
    PlantedState s;
    asOtherUser("mkdir -m 0755 \"$1\"", {s.staging() + "/target"});
    ASSERT_EQ(::symlink((s.staging() + "/target").c_str(), s.state().c_str()), 0);
    CliInvocation invocation{{"-C", s.tree().path(), "IMG", "PIC"}, {}, {}};
    invocation.environment = {s.variable()};
    const CliOutcome outcome = runCli(invocation);
    EXPECT_EQ(outcome.exitStatus, 2) << outcome.err;
    EXPECT_EQ(::access((s.staging() + "/target/" + s.journalPath().substr(s.state().size() + 1)).c_str(), F_OK), -1)
        << "the journal went into the link's target";
}

} // namespace
} // namespace marv::test
