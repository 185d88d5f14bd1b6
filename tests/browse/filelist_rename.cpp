// The rename run over the file list: the snapshot it works from, the
// directory entered after every rename, the one listing at its end, and
// what the list shows when it fails.
#include "filelist_fixture.h"

#include "browse/FileList.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using marv::FileList;
using marv::LowerCase;
using marv::RenameRequest;
using marv::test::processDirectory;
using marv::test::ScratchDirectory;
using marv::test::sortedBytes;
using Names = std::vector<std::string>;

namespace {

// Records the run's steps and can act on the disk between two renames.
class StepRecorder : public marv::RenameObserver {
public:
    void renamed(const std::string& listedName, const std::string& newName) override
    {
        steps.push_back(listedName + " -> " + newName);
        directories.push_back(processDirectory());
        if (afterRename)
            afterRename(int(steps.size()));
    }
    void failed(const std::string& listedName, const std::string& newName, const marv::RenameResult& result) override
    {
        failure = listedName + " -> " + newName + ": " + std::to_string(result.code);
    }

    Names steps;
    Names directories;
    std::string failure;
    std::function<void(int renamedSoFar)> afterRename;
};

class RenameRun : public testing::Test {
protected:
    void start(const Names& files, const std::string& maskList = "*.*")
    {
        dir.files(files);
        list.setDirectory(dir.path());
        list.setMask(maskList);
        ASSERT_EQ(processDirectory(), dir.path());
        list.entriesChanged = [this] { ++rereads; };
        list.busyChanged = [this](bool on) { busy.push_back(on); };
    }

    // Runs and returns the code it failed with, 0 when it ran to its end.
    int run(const std::string& search, const std::string& replacement, LowerCase lower = LowerCase::Off)
    {
        try {
            list.runRename(RenameRequest { search, replacement, lower }, &recorder);
        } catch (const marv::EInOutError& error) {
            EXPECT_EQ(error.message(), marv::ioErrorText(error.code()));
            return error.code();
        }
        return 0;
    }

    // The list shows what a fresh listing of its directory gives.
    void expectListMatchesDirectory()
    {
        FileList fresh;
        fresh.setDirectory(list.directory());
        fresh.setMask(list.mask());
        fresh.reread();
        EXPECT_EQ(list.entries(), fresh.entries());
    }

    ScratchDirectory dir;
    FileList list;
    StepRecorder recorder;
    int rereads = 0;
    std::vector<bool> busy;
};

TEST_F(RenameRun, WorksFromItsSnapshotAndListsOnceAtTheEnd)
{
    start({ "b.txt", "c.txt" });
    EXPECT_EQ(run("b", "d"), 0);
    // d.txt, the new name of b.txt, is not taken up a second time.
    EXPECT_EQ(recorder.steps, (Names { "b.txt -> d.txt", "c.txt -> c.txt" }));
    EXPECT_EQ(list.entries(), (Names { "c.txt", "d.txt" }));
    EXPECT_EQ(dir.namesOnDisk(), (Names { "c.txt", "d.txt" }));
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(recorder.directories, (Names { dir.path(), dir.path() }));
    EXPECT_EQ(processDirectory(), dir.path());
}

struct OutcomeCase {
    const char* what;
    Names files;
    std::string maskList;
    std::string search, replacement;
    LowerCase lower;
    std::int32_t code;   // 0: the run ends normally
    Names steps;         // the renames done, in order
    Names listed;        // the list afterwards
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.what; }

class Outcomes : public RenameRun, public testing::WithParamInterface<OutcomeCase> { };

TEST_P(Outcomes, LeaveTheListEqualToTheDirectory)
{
    const OutcomeCase& c = GetParam();
    start(c.files, c.maskList);
    const int code = run(c.search, c.replacement, c.lower);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(recorder.steps, c.steps);
    EXPECT_EQ(list.entries(), c.listed);
    expectListMatchesDirectory();
    EXPECT_EQ(rereads, c.steps.empty() ? 0 : 1);
    EXPECT_EQ(processDirectory(), dir.path());
}

INSTANTIATE_TEST_SUITE_P(Runs, Outcomes, testing::Values(
    OutcomeCase { "renamed names leave the mask", { "a.txt", "b.txt" }, "*.txt", ".txt", ".doc", LowerCase::Off, 0,
                  { "a.txt -> a.doc", "b.txt -> b.doc" }, {} },
    OutcomeCase { "lower-casing", { "README.TXT", "x.txt" }, "*.*", "zzz", "", LowerCase::On, 0,
                  { "README.TXT -> readme.txt", "x.txt -> x.txt" }, { "readme.txt", "x.txt" } },
    OutcomeCase { "failure at the third of five", { "a1", "a2", "a3", "a4", "a5", "b3" }, "*.*", "a", "b",
                  LowerCase::Off, marv::messageCodeFromErrno(EEXIST), { "a1 -> b1", "a2 -> b2" }, { "a3", "a4", "a5", "b1", "b2", "b3" } },
    OutcomeCase { "a name listed twice is gone the second time", { "a.txt", "z.txt" }, "*.txt;*.TXT", "a", "b",
                  LowerCase::Off, marv::ErrorCode::FileNotFound, { "a.txt -> b.txt" }, { "b.txt", "b.txt", "z.txt", "z.txt" } },
    OutcomeCase { "a name listed twice and left alone", { "a.txt" }, "*.txt;*.TXT", "q", "r", LowerCase::Off, 0,
                  { "a.txt -> a.txt", "a.txt -> a.txt" }, { "a.txt", "a.txt" } },
    OutcomeCase { "an empty new name stops the run", { "a", "keep", "z" }, "*.*", "keep", "", LowerCase::Off,
                  marv::ErrorCode::PathNotFound,
                  { "a -> a" }, { "a", "keep", "z" } },
    OutcomeCase { "a name too long stops the run", { "a", "b", "c" }, "*.*", "b", std::string(300, 'x'),
                  LowerCase::Off, marv::messageCodeFromErrno(ENAMETOOLONG), { "a -> a" }, { "a", "b", "c" } },
    OutcomeCase { "names that are not UTF-8", { "caf\xe9.txt", "\xff.txt" }, "*.*", ".txt", ".T\xe9", LowerCase::On, 0,
                  { "caf\xe9.txt -> caf\xe9.t\xe9", "\xff.txt -> \xff.t\xe9" }, { "caf\xe9.t\xe9", "\xff.t\xe9" } }));

TEST_F(RenameRun, AFirstRenameThatFailsLeavesTheListAsItWas)
{
    start({ "a1", "a2" });
    const Names before = list.entries();
    dir.file("later"); // a re-read would show it
    EXPECT_EQ(run("1", "2"), marv::messageCodeFromErrno(EEXIST));
    EXPECT_EQ(recorder.failure, "a1 -> a2: " + std::to_string(marv::messageCodeFromErrno(EEXIST)));
    EXPECT_EQ(list.entries(), before);
    EXPECT_EQ(rereads, 0);
    EXPECT_EQ(dir.namesOnDisk(), (Names { "a1", "a2", "later" }));
    EXPECT_EQ(processDirectory(), dir.path());
}

TEST_F(RenameRun, AnEmptyListDoesNothing)
{
    start({ "a.doc" }, "*.txt");
    ASSERT_EQ(list.count(), 0);
    EXPECT_EQ(run("a", "b"), 0);
    EXPECT_TRUE(recorder.steps.empty());
    EXPECT_EQ(rereads, 0);
    EXPECT_TRUE(busy.empty());
}

// The directory moves away after the first rename: entering it fails, which
// ends the run there with that failure, as a re-read's failure does.
TEST_F(RenameRun, ADirectoryGoneMidRunEndsItAfterThatRename)
{
    start({ "a1", "a2", "a3" });
    const std::string movedPath = dir.path() + ".moved";
    recorder.afterRename = [&](int renamedSoFar) {
        if (renamedSoFar == 1) {
            ASSERT_EQ(std::rename(dir.path().c_str(), movedPath.c_str()), 0);
        }
    };
    const Names before = list.entries();
    const int code = run("a", "b");
    const bool movedBack = std::rename(movedPath.c_str(), dir.path().c_str()) == 0;
    ASSERT_TRUE(movedBack);
    EXPECT_EQ(code, marv::messageCodeFromErrno(ENOENT));
    EXPECT_EQ(recorder.steps, Names { "a1 -> b1" });
    EXPECT_EQ(dir.namesOnDisk(), (Names { "a2", "a3", "b1" }));
    // The directory could not be listed at the end either: the list keeps
    // what it showed and is not reset.
    EXPECT_EQ(list.entries(), before);
    EXPECT_EQ(rereads, 0);
}

// Search right taken away between two renames, without root's privileges.
TEST(RenameRunPermissions, ADirectoryClosedMidRunEndsItWithAccessDenied)
{
    const std::string outcome = marv::test::runUnprivileged([]() -> std::string {
        ScratchDirectory dir;
        dir.directory("work");
        dir.files({ "work/x1", "work/x2", "work/x3" });
        const std::string work = dir / "work";
        FileList list;
        list.setDirectory(work);
        int rereads = 0;
        list.entriesChanged = [&] { ++rereads; };
        StepRecorder recorder;
        recorder.afterRename = [&](int renamedSoFar) {
            if (renamedSoFar == 2)
                ::chmod(work.c_str(), 0600);
        };
        const Names before = list.entries();
        int code = 0;
        try {
            list.runRename(RenameRequest { "x", "y", LowerCase::Off }, &recorder);
        } catch (const marv::EInOutError& error) {
            code = error.code();
        }
        ::chmod(work.c_str(), 0700);
        if (code != marv::messageCodeFromErrno(EACCES))
            return "ended with code " + std::to_string(code);
        if (recorder.steps != Names { "x1 -> y1", "x2 -> y2" })
            return "renames done: " + std::to_string(recorder.steps.size());
        if (dir.namesOnDisk("work") != Names { "x3", "y1", "y2" })
            return "the directory holds other names";
        return list.entries() == before && rereads == 0 ? "" : "the list changed without a listing";
    });
    EXPECT_EQ(outcome, "");
}

// The path broken later in the run, at the directory or a level above it,
// by a move or by taking the search right away. Nothing in the renames
// themselves tells of it; the run must still end right after that rename.
struct BrokenPathCase {
    const char* what;
    const char* movedFrom;   // relative to the scratch directory; null: no move
    const char* closed;      // given mode 0600 instead; null: none
    int error;
};

void PrintTo(const BrokenPathCase& c, std::ostream* out) { *out << c.what; }

class PathBrokenMidRun : public testing::TestWithParam<BrokenPathCase> { };

TEST_P(PathBrokenMidRun, EndsTheRunAfterTheRenameBeforeIt)
{
    const BrokenPathCase c = GetParam();
    const std::string outcome = marv::test::runUnprivileged([&c]() -> std::string {
        ScratchDirectory dir;
        dir.directory("up");
        dir.directory("up/work");
        dir.files({ "up/work/k1", "up/work/k2", "up/work/k3" });
        FileList list;
        list.setDirectory(dir / "up/work");
        int rereads = 0;
        list.entriesChanged = [&] { ++rereads; };
        StepRecorder recorder;
        const std::string from = c.movedFrom ? dir / c.movedFrom : std::string();
        const std::string closed = c.closed ? dir / c.closed : std::string();
        recorder.afterRename = [&](int renamedSoFar) {
            if (renamedSoFar != 2)
                return;
            if (!from.empty())
                std::rename(from.c_str(), (from + ".moved").c_str());
            if (!closed.empty())
                ::chmod(closed.c_str(), 0600);
        };
        const Names before = list.entries();
        int code = 0;
        try {
            list.runRename(RenameRequest { "k", "m", LowerCase::Off }, &recorder);
        } catch (const marv::EInOutError& error) {
            code = error.code();
        }
        if (!closed.empty())
            ::chmod(closed.c_str(), 0700);
        if (!from.empty() && std::rename((from + ".moved").c_str(), from.c_str()) != 0)
            return "could not move the directory back";
        if (code != marv::messageCodeFromErrno(c.error))
            return "ended with code " + std::to_string(code);
        if (recorder.steps != Names { "k1 -> m1", "k2 -> m2" })
            return "renames done: " + std::to_string(recorder.steps.size());
        if (dir.namesOnDisk("up/work") != Names { "k3", "m1", "m2" })
            return "the directory holds other names";
        return list.entries() == before && rereads == 0 ? "" : "the list changed without a listing";
    });
    EXPECT_EQ(outcome, "");
}

INSTANTIATE_TEST_SUITE_P(AfterTheSecondRename, PathBrokenMidRun, testing::Values(
    BrokenPathCase { "the directory moved", "up/work", nullptr, ENOENT },
    BrokenPathCase { "the directory above moved", "up", nullptr, ENOENT },
    BrokenPathCase { "the directory above closed", nullptr, "up", EACCES }));

TEST_F(RenameRun, LongRunsKeepTheBusySignalOnOnce)
{
    Names files;
    for (int i = 0; i < 150; ++i)
        files.push_back("IMG_" + std::to_string(1000 + i) + ".JPG");
    start(files);
    EXPECT_EQ(run("IMG_", "img-"), 0);
    EXPECT_EQ(busy, (std::vector<bool> { true, false }));
    EXPECT_EQ(rereads, 1);
    ASSERT_EQ(list.count(), 150);
    EXPECT_EQ(list.entry(0), "img-1000.JPG");
    expectListMatchesDirectory();
}

TEST_F(RenameRun, LongRunsTurnTheBusySignalOffWhenTheyFail)
{
    Names files;
    for (int i = 0; i < 150; ++i)
        files.push_back("n" + std::to_string(100 + i));
    start(files);
    busy.clear();
    EXPECT_EQ(run("n100", "n101"), marv::messageCodeFromErrno(EEXIST));
    EXPECT_EQ(busy, (std::vector<bool> { true, false }));
    EXPECT_EQ(rereads, 0);
}

} // namespace
