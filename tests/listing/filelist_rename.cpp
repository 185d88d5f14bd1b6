// The rename run over the file list: the snapshot it works from, the
// directory entered after every rename, the one listing at its end, and
// what the list shows when it fails.
#include "filelist_fixture.h"

#include "batch/ListedBatch.h"
#include "listing/FileList.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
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
    // The step is stored before the hook runs, so afterRename gets 1 for the first rename. The
    // process directory is also noted before the hook can change the disk.
    void renamed(const std::string& listedName, const std::string& newName) override
    {
        steps.push_back(listedName + " -> " + newName);
        directories.push_back(processDirectory());
        if (afterRename)
            afterRename(int(steps.size()));
    }
    // Keeps names and code as one string, such as "a1 -> a2: " followed by the code, so a test can
    // compare the whole report at once. A later failure would overwrite an earlier one.
    void failed(const std::string& listedName, const std::string& newName, const marv::RenameResult& result) override
    {
        failure = listedName + " -> " + newName + ": " + std::to_string(result.code);
    }

    Names steps;
    Names directories;
    std::string failure;
    // Empty unless a test sets it, hence the check in renamed(). What it throws passes through the
    // run that called the observer.
    std::function<void(int renamedSoFar)> afterRename;
};

// Fixture for runs inside one scratch directory: start() fills and lists it, run() does the
// renames, and the tests then compare the recorder, the list, the disk and the two signal
// counters.
class RenameRun : public testing::Test {
protected:
    // The callbacks are attached last, after the directory and mask are set, so that rereads and
    // busy hold what the run causes and not the listings made here. The files must exist before
    // setDirectory() for the first listing to find them.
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
        // Only EInOutError is turned into a code; another exception leaves run() and fails the
        // test. The message is checked here too, so that every failing run in this fixture also
        // proves its text belongs to its code.
        try {
            (void)runListedBatch(list, RenameRequest { search, replacement, lower }, &recorder); // nothing stops it
        } catch (const marv::EInOutError& error) {
            EXPECT_EQ(error.message(), marv::ioErrorText(error.code()));
            return error.code();
        }
        return 0;
    }

    // The list shows what a fresh listing of its directory gives.
    void expectListMatchesDirectory()
    {
        // A second list is built with the same directory and mask. The explicit reread() makes the
        // comparison independent of whether the two setters found anything to change and listed by
        // themselves.
        FileList fresh;
        fresh.setDirectory(list.directory());
        fresh.setMask(list.mask());
        fresh.reread();
        EXPECT_EQ(list.entries(), fresh.entries());
    }

    // Declared before the list so that it is constructed first and destroyed last: the directory
    // outlives the list working in it.
    ScratchDirectory dir;
    FileList list;
    StepRecorder recorder;
    // Counts calls of entriesChanged since start(); the tests take one call as one new listing.
    int rereads = 0;
    // The busy signals in order of arrival, true for on and false for off.
    std::vector<bool> busy;
};

// The snapshot is b.txt, c.txt. The first rename creates d.txt, which a live reading of the
// directory could offer as a third name. Two steps prove that it does not. c.txt has no "b" in it,
// yet its unchanged name is still reported as a step.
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

// One run and its expected end. The steps include names that stay as they are, and a file matched
// by two mask parts appears twice in the listed names.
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

// GoogleTest finds this by argument type and prints the description in place of the raw bytes of
// the struct.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.what; }

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one RenameRun already has.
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
    // One reported step is enough for a new listing at the end, even if the run then fails or the
    // name stayed the same. Without a step there is nothing new to show and no listing.
    EXPECT_EQ(rereads, c.steps.empty() ? 0 : 1);
    EXPECT_EQ(processDirectory(), dir.path());
}

// In "failure at the third of five", a3 would become b3, which exists, so the run stops with a4
// and a5 untouched and lists once. With "*.txt;*.TXT" the snapshot holds a.txt twice in a row: the
// first becomes b.txt, the second is no longer found, and z.txt is never reached. The new listing
// again shows both files twice. In the case that is not UTF-8, the replacement's "T" is lowered
// while the byte \xe9 passes through unchanged.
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

// Renaming a1 to a2 meets an existing file, so no step is done. The file "later" is on disk but
// not in the list, and its absence from the entries shows that no listing took place.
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

// The mask leaves out a.doc, the one file there. Were the run to work from the directory and not
// from the list, it would rename it.
TEST_F(RenameRun, AnEmptyListDoesNothing)
{
    start({ "a.doc" }, "*.txt");
    ASSERT_EQ(list.count(), 0);
    EXPECT_EQ(run("a", "b"), 0);
    EXPECT_TRUE(recorder.steps.empty());
    EXPECT_EQ(rereads, 0);
    EXPECT_TRUE(busy.empty());
}

// What happens to the listed directory's path before the run or between two
// of its renames, and how the run answers. The tree holds up/work (listed),
// up/other and elsewhere/work, each with k1 k2 k3, so that a rename that went
// astray would succeed and show. Nothing in the renames themselves tells of
// the change; the run must end right after the rename before it, never
// renaming in another directory, or go on where the path still leads to the
// listed directory.
struct PathChangeCase {
    const char* what;
    // Compared with the count the recorder hands to its hook, which starts at 1. A 0 therefore
    // never fires there and is handled before the run.
    int changedAfter;                      // renames done before the change; 0: before the run
    // A plain function pointer, so the lambdas in the table must not capture; the scratch
    // directory they act on is passed in.
    void (*change)(const ScratchDirectory&);
    int code;                              // the EInOutError code; 0: the run goes to its end
    const char* listedNowAt;               // where the listed directory is afterwards; null: removed
    const char* otherNowAt;                // where the directory put in its place (or beside it) is
};

void PrintTo(const PathChangeCase& c, std::ostream* out) { *out << c.what; }

// Throws a type the test's EInOutError handler does not catch, so a change that could not be made
// is not mistaken for the run's own answer.
void moveOrFail(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw std::runtime_error("rename " + from + ": " + std::strerror(errno));
}

// Not based on RenameRun, because the scratch directory and the list have to be made inside the
// unprivileged call.
class PathChangedAroundTheRun : public testing::TestWithParam<PathChangeCase> { };

TEST_P(PathChangedAroundTheRun, NeverRenamesOutsideTheListedDirectory)
{
    const PathChangeCase c = GetParam();
    // Without root's privileges, so that taking a search right away counts.
    const std::string outcome = marv::test::runUnprivileged([&c]() -> std::string {
        // The checks in this function return a message at the first mismatch; an empty string
        // means they all held.
        ScratchDirectory dir;
        for (const char* tree : { "up/work", "up/other", "elsewhere/work" })
            dir.files({ std::string(tree) + "/k1", std::string(tree) + "/k2", std::string(tree) + "/k3" });
        dir.symlink(dir / "up/work", "via");
        FileList list;
        // Entered through a link, as a user may; the list holds the path the
        // system reports, which has no link in it.
        list.setDirectory(dir / "via");
        if (list.directory() != dir / "up/work")
            return "the list took the path " + list.directory();
        int rereads = 0;
        list.entriesChanged = [&] { ++rereads; };
        StepRecorder recorder;
        recorder.afterRename = [&](int renamedSoFar) {
            if (renamedSoFar == c.changedAfter)
                c.change(dir);
        };
        // Taken before any change or rename, so that a run that ends early can be held against it.
        const Names before = list.entries();
        if (c.changedAfter == 0)
            c.change(dir);
        int code = 0;
        try {
            (void)runListedBatch(list, RenameRequest { "k", "m", LowerCase::Off }, &recorder); // nothing stops it
        } catch (const marv::EInOutError& error) {
            code = error.code();
        }
        const std::string inDirectory = processDirectory();
        // Restores the rights that the "closed" cases took, so the names can be read below. "up"
        // comes before "up/work", since the inner path cannot be reached through a closed parent.
        // Results are ignored because some of these paths do not exist in a given case. The
        // process directory is read beforehand.
        for (const char* closable : { "up", "up/work", "up.old", "up.old/work" })
            ::chmod((dir / closable).c_str(), 0755);

        if (code != c.code)
            return "ended with code " + std::to_string(code);
        const bool endsEarly = c.code != 0;
        const Names renamed = endsEarly ? Names { "k1 -> m1", "k2 -> m2" } : Names { "k1 -> m1", "k2 -> m2", "k3 -> m3" };
        // An early end allows exactly the renames made before the change: none for 0, k1 and k2
        // for 2. A run that goes to its end has all three.
        const Names expectedSteps(renamed.begin(), renamed.begin() + (endsEarly ? c.changedAfter : 3));
        if (recorder.steps != expectedSteps)
            return "renames done: " + std::to_string(recorder.steps.size());
        // Had the third rename gone astray, this directory would hold m3 in place of k3.
        if (dir.namesOnDisk(c.otherNowAt) != Names { "k1", "k2", "k3" })
            return std::string("a name changed in ") + c.otherNowAt;
        // A removed directory has neither names nor a path to compare, so null skips both checks.
        if (c.listedNowAt) {
            const Names left = c.changedAfter == 0 ? Names { "k1", "k2", "k3" }
                              : endsEarly         ? Names { "k3", "m1", "m2" }
                                                  : Names { "m1", "m2", "m3" };
            if (dir.namesOnDisk(c.listedNowAt) != left)
                return "the listed directory holds other names";
            // The process stays in the directory it listed, never in the
            // one that took its place.
            if (inDirectory != dir / c.listedNowAt)
                return "the process is in " + inDirectory;
        }
        // After an early end the list still shows k1, k2, k3 although the disk may already hold m1
        // and m2. This differs from a rename that fails in an unchanged directory, where a step
        // done before leads to a new listing.
        if (endsEarly)
            return list.entries() == before && rereads == 0 ? "" : "the list changed";
        return list.entries() == Names { "m1", "m2", "m3" } && rereads == 1 ? "" : "the list was not listed again";
    });
    EXPECT_EQ(outcome, "");
}

// The three answers to a changed path: it leads to a different directory, it leads nowhere, or a
// directory on it may not be searched.
const int kReplaced = marv::ErrorCode::FileNotFound;
const int kGone = marv::messageCodeFromErrno(ENOENT);
const int kClosed = marv::messageCodeFromErrno(EACCES);

// Mode 0600 keeps read and write but takes the search right. With "up" closed, the process still
// stands in up/work, but the path to it can no longer be walked, and that alone must end the run.
INSTANTIATE_TEST_SUITE_P(Changes, PathChangedAroundTheRun, testing::Values(
    PathChangeCase { "the directory moved away", 2,
                     [](const ScratchDirectory& d) { moveOrFail(d / "up/work", d / "up/work.old"); },
                     kGone, "up/work.old", "up/other" },
    PathChangeCase { "the directory removed", 2,
                     [](const ScratchDirectory& d) { marv::testsupport::removeTree(d / "up/work"); },
                     kGone, nullptr, "up/other" },
    PathChangeCase { "the directory above moved", 2,
                     [](const ScratchDirectory& d) { moveOrFail(d / "up", d / "up.old"); },
                     kGone, "up.old/work", "up.old/other" },
    PathChangeCase { "the directory closed", 2,
                     [](const ScratchDirectory& d) { ::chmod((d / "up/work").c_str(), 0600); },
                     kClosed, "up/work", "up/other" },
    PathChangeCase { "the directory above closed", 2,
                     [](const ScratchDirectory& d) { ::chmod((d / "up").c_str(), 0600); },
                     kClosed, "up/work", "up/other" },
    PathChangeCase { "replaced by a link to another directory", 2,
                     [](const ScratchDirectory& d) {
                         // From here the old path resolves without error, and up/other has a k3 of
                         // its own. Only comparing the directory reached with the one listed tells
                         // them apart.
                         moveOrFail(d / "up/work", d / "up/work.old");
                         d.symlink(d / "up/other", "up/work");
                     },
                     kReplaced, "up/work.old", "up/other" },
    PathChangeCase { "replaced by another directory", 2,
                     [](const ScratchDirectory& d) {
                         // No link is involved this time: a real directory with the same names
                         // stands at the listed path.
                         moveOrFail(d / "up/work", d / "up/work.old");
                         moveOrFail(d / "up/other", d / "up/work");
                     },
                     kReplaced, "up/work.old", "up/work" },
    PathChangeCase { "exchanged with another directory in one step", 2,
                     [](const ScratchDirectory& d) {
                         // RENAME_EXCHANGE swaps the two atomically, so the path is never missing,
                         // not even for a moment. The file system must support the flag; otherwise
                         // the case throws.
                         if (::renameat2(AT_FDCWD, (d / "up/work").c_str(), AT_FDCWD, (d / "up/other").c_str(),
                                         RENAME_EXCHANGE) != 0)
                             throw std::runtime_error(std::string("RENAME_EXCHANGE: ") + std::strerror(errno));
                     },
                     kReplaced, "up/other", "up/work" },
    PathChangeCase { "the directory above replaced by a link", 2,
                     [](const ScratchDirectory& d) {
                         // The link replaces the parent, while elsewhere/work is a real directory.
                         // Looking only at the last part of the path would find no link.
                         moveOrFail(d / "up", d / "up.old");
                         d.symlink(d / "elsewhere", "up");
                     },
                     kReplaced, "up.old/work", "elsewhere/work" },
    PathChangeCase { "replaced by a link before the run", 0,
                     [](const ScratchDirectory& d) {
                         // The list has already entered the directory, so the very first rename
                         // must be held back: no step is expected and k1 keeps its name.
                         moveOrFail(d / "up/work", d / "up/work.old");
                         d.symlink(d / "up/other", "up/work");
                     },
                     kReplaced, "up/work.old", "up/other" },
    PathChangeCase { "moved away before the run", 0,
                     [](const ScratchDirectory& d) { moveOrFail(d / "up/work", d / "up/work.old"); },
                     kGone, "up/work.old", "up/other" },
    PathChangeCase { "moved away and back: still the listed directory", 2,
                     [](const ScratchDirectory& d) {
                         // Both moves happen between two renames, and the path ends at the same
                         // directory as before, so the run must go on and rename k3 as well.
                         moveOrFail(d / "up/work", d / "up/work.old");
                         moveOrFail(d / "up/work.old", d / "up/work");
                     },
                     0, "up/work", "up/other" },
    PathChangeCase { "the link it was entered through pointed elsewhere", 2,
                     [](const ScratchDirectory& d) {
                         // The list holds up/work and not "via", so the link no longer matters.
                         // elsewhere/work is checked because a run that followed the link again
                         // would rename there.
                         moveOrFail(d / "via", d / "via.old");
                         d.symlink(d / "elsewhere/work", "via");
                     },
                     0, "up/work", "elsewhere/work" }));

// 150 names are beyond the hundred after which a listing signals busy by itself. The run and its
// closing listing must still give a single on and off between them.
TEST_F(RenameRun, LongRunsKeepTheBusySignalOnOnce)
{
    Names files;
    // Counting from 1000 keeps the numbers at four digits, so IMG_1000.JPG sorts first and becomes
    // img-1000.JPG. The extension stays in capitals because lower-casing is off.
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

// n101 exists, so the very first rename fails. The signal had already come on by then and must go
// off although the run ends by an exception; with no step done, nothing is listed again.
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
