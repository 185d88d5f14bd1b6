// The step log and the repair of renames a killed process left half-way:
// each row lays out what a kill at one point of one rename leaves on disk,
// with the log that process had written (in this version's format under
// this version's name, and in the first format under the first name), and
// checks what the repair makes of it and what it tells.
#include "batch/BatchJournal.h"
#include "batch/StepLog.h"
#include "batch/StepRepair.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {
namespace {

struct Inode {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

Inode inodeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

enum class LogVersion { First, Second };

// Where the current directory's logs are, and what the head of a log made
// there says, as this version names and writes them.
struct LogPlaceHere {
    std::string prefix; // up to the process's part
    StepLogPlace place;
};

LogPlaceHere logPlaceHere(const std::string& state)
{
    const JournalHere here = journalHere(state);
    return {stepLogPrefixFor(state, stateKeyFor(here.directory, here.volume, here.stability), here.directory.device,
                             here.directory.inode),
            {here.directory, here.volume}};
}

// Steps as a killed process wrote them, in its directory `dir`.
class DeadLog {
public:
    explicit DeadLog(const std::string& state) : m_state(state) { }

    void add(RenameStep step, const std::string& from, const std::string& to, const std::string& temporary = {},
             Inode placeholder = {}, std::int64_t recordedAt = 0)
    {
        m_bytes += encodeStepRecord({step, from, to, temporary, placeholder.device, placeholder.inode, recordedAt});
    }
    void cutLastBytes(std::size_t count) { m_bytes.resize(m_bytes.size() - count); }

    // Written for the current directory, as process 99 would have.
    std::string write(LogVersion version = LogVersion::Second) const
    {
        if (version == LogVersion::Second) {
            const LogPlaceHere here = logPlaceHere(m_state);
            return writeAs(here.prefix + "99-1.steps", here.place);
        }
        struct stat here {};
        EXPECT_EQ(::stat(".", &here), 0);
        const std::string path = stepLogPrefixFor(m_state, here.st_dev, here.st_ino) + "99-1.steps";
        std::string head = "MARVSTEP";
        head += std::string("\x01\0\0\0", 4);
        test::writeFile(path, head + m_bytes);
        return path;
    }

    // Written at `path` with a head that names `place`.
    std::string writeAs(const std::string& path, const StepLogPlace& place) const
    {
        test::writeFile(path, encodeStepLogHead(place) + m_bytes);
        return path;
    }

private:
    std::string m_state;
    std::string m_bytes;
};

// What becomes of the log: it goes once nothing it describes is left to put
// right, and stays while a file is still under a temporary name.
enum class LogAfter { Removed, Kept };

struct RepairCase {
    const char* name;
    // Lays out the directory (the current one) and writes the log's steps.
    std::function<void(const std::string& dir, DeadLog& log)> killedAt;
    const char* after;                  // describeDirectory() once repaired
    std::vector<std::string> notes;     // "+" repaired, "-" left alone, then the start of the text
    LogAfter logAfter = LogAfter::Removed;
};

void empty(const std::string& path)
{
    test::writeFile(path, "");
}

void ageBy(const std::string& path, int seconds)
{
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const struct timespec times[2] = {{info.st_mtim.tv_sec - seconds, 0}, {info.st_mtim.tv_sec - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Repair : public ::testing::TestWithParam<std::tuple<RepairCase, LogVersion>> {
protected:
    test::ScratchDirectory dir;
    test::ScratchDirectory state;
    test::CurrentDirectoryScope inside{dir.path()};
};

TEST_P(Repair, PutsRightWhatTheKillLeftAndNothingElse)
{
    const RepairCase& c = std::get<0>(GetParam());
    DeadLog log(state.path());
    c.killedAt(dir.path(), log);
    const std::string logPath = log.write(std::get<1>(GetParam()));

    const std::vector<RepairNote> notes = repairInterruptedRenames(state.path());

    EXPECT_EQ(test::describeDirectory(dir.path()), c.after);
    ASSERT_EQ(notes.size(), c.notes.size()) << (notes.empty() ? "" : notes[0].text());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const char sign = notes[i].outcome == RepairOutcome::Repaired ? '+' : '-';
        EXPECT_EQ(std::string(1, sign) + notes[i].text().substr(0, c.notes[i].size() - 1), c.notes[i]);
    }
    EXPECT_EQ(test::readFile(logPath).has_value(), c.logAfter == LogAfter::Kept)
        << "the log goes once nothing is left to put right, and only then";
}

const RepairCase kRepairCases[] = {
    // Placeholder fallback: a -> b.
    RepairCase{"placeholder_made_and_recorded",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         empty(d + "/b");
         log.add(RenameStep::ReserveName, "a", "b", {}, {}, nowNs());
         log.add(RenameStep::NameReserved, "a", "b", {}, inodeOf(d + "/b"));
     },
     "a=A", {"+removed the empty file b left by an interrupted rename of a"}},
    RepairCase{"placeholder_made_not_yet_recorded",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         log.add(RenameStep::ReserveName, "a", "b", {}, {}, nowNs());
         empty(d + "/b");
     },
     "a=A", {"+removed the empty file b"}},
    // Someone wrote into the placeholder before the repair came: it is
    // theirs now, and the repair says it kept it.
    RepairCase{"placeholder_written_to_since",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         log.add(RenameStep::ReserveName, "a", "b", {}, {}, nowNs());
         test::writeFile(d + "/b", "notes");
     },
     "a=A b=notes", {"-b was the empty file an interrupted rename of a made, but has been written to since"},
     LogAfter::Kept},
    // A driver that stamps with a coarse clock, to FAT's 2 seconds: made
    // 1.4 ms after a record at an even second, the file reads 2 seconds
    // before it (fusefat, seen under load).
    RepairCase{"placeholder_stamped_by_a_coarse_clock",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         const std::int64_t evenSecond = nowNs() / 2'000'000'000 * 2;
         log.add(RenameStep::ReserveName, "a", "b", {}, {}, evenSecond * 1'000'000'000 + 1'400'000);
         empty(d + "/b");
         const struct timespec stamped[2] = {{evenSecond - 2, 0}, {evenSecond - 2, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, (d + "/b").c_str(), stamped, 0), 0);
     },
     "a=A", {"+removed the empty file b"}},
    RepairCase{"someones_old_empty_file_in_the_way",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         empty(d + "/b");
         ageBy(d + "/b", 3600);
         log.add(RenameStep::ReserveName, "a", "b", {}, {}, nowNs());
     },
     "a=A b=", {}},
    RepairCase{"placeholder_replaced_by_another_empty_file",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         empty(d + "/b");
         log.add(RenameStep::ReserveName, "a", "b", {}, {}, nowNs());
         log.add(RenameStep::NameReserved, "a", "b", {}, inodeOf(d + "/b"));
         empty(d + "/other"); // made while b still holds its inode number
         ASSERT_EQ(::rename((d + "/other").c_str(), (d + "/b").c_str()), 0);
     },
     "a=A b=", {"-b is not the empty file an interrupted rename of a made"}},
    RepairCase{"rename_over_the_placeholder_done",
     [](const std::string& d, DeadLog& log) {
         empty(d + "/b");
         log.add(RenameStep::ReserveName, "a", "b", {}, {}, nowNs());
         log.add(RenameStep::NameReserved, "a", "b", {}, inodeOf(d + "/b"));
         test::writeFile(d + "/a", "");
         ASSERT_EQ(::rename((d + "/a").c_str(), (d + "/b").c_str()), 0);
     },
     "b=", {}},
    // Link fallback: a -> b.
    RepairCase{"linked_not_unlinked",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         log.add(RenameStep::LinkThenUnlink, "a", "b");
         ASSERT_EQ(::link((d + "/a").c_str(), (d + "/b").c_str()), 0);
     },
     "a=A", {"+removed the second name b of a"}},
    RepairCase{"link_never_made_and_b_is_another_file",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         test::writeFile(d + "/b", "B");
         log.add(RenameStep::LinkThenUnlink, "a", "b");
     },
     "a=A b=B", {"-b is not a second name of a"}},
    RepairCase{"unlink_done",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/b", "A");
         log.add(RenameStep::LinkThenUnlink, "a", "b");
     },
     "b=A", {}},
    // Change of letter case: A -> a through T.
    RepairCase{"on_the_temporary_name",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/A~renaming-99-0", "A");
         log.add(RenameStep::ViaTemporaryName, "A", "a", "A~renaming-99-0");
     },
     "A=A", {"+gave A~renaming-99-0 its name back: A"}},
    RepairCase{"on_the_temporary_name_whose_name_is_taken",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/A~renaming-99-0", "A");
         test::writeFile(d + "/A", "someone else's");
         log.add(RenameStep::ViaTemporaryName, "A", "a", "A~renaming-99-0");
     },
     "A=someone else's A~renaming-99-0=A",
     {"-A~renaming-99-0 holds the file that was A, whose name cannot be given back: I/O error 183."},
     LogAfter::Kept},
    // The second step's placeholder stands at the new name when the file is
    // on the temporary name: it goes first, then the file gets its name back.
    RepairCase{"second_step_reserved_its_name",
     [](const std::string& d, DeadLog& log) {
         log.add(RenameStep::ViaTemporaryName, "A", "a", "A~renaming-99-0");
         empty(d + "/A~renaming-99-0");
         log.add(RenameStep::ReserveName, "A", "A~renaming-99-0", {}, {}, nowNs());
         log.add(RenameStep::NameReserved, "A", "A~renaming-99-0", {}, inodeOf(d + "/A~renaming-99-0"));
         test::writeFile(d + "/A", "A");
         ASSERT_EQ(::rename((d + "/A").c_str(), (d + "/A~renaming-99-0").c_str()), 0);
         empty(d + "/a");
         log.add(RenameStep::ReserveName, "A~renaming-99-0", "a", {}, {}, nowNs());
         log.add(RenameStep::NameReserved, "A~renaming-99-0", "a", {}, inodeOf(d + "/a"));
     },
     "A=A", {"+removed the empty file a", "+gave A~renaming-99-0 its name back: A"}},
    // A case change writes its first two records in one write. Cut short by
    // the kill, the first one stands alone, and the file was never moved.
    RepairCase{"case_change_killed_in_its_first_write",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/A", "A");
         log.add(RenameStep::ViaTemporaryName, "A", "a", "A~renaming-99-0");
         log.add(RenameStep::ReserveName, "A", "A~renaming-99-0", {}, {}, nowNs());
         log.cutLastBytes(9);
     },
     "A=A", {}},
    // Both records whole, the first placeholder made, its inode not yet
    // recorded: the placeholder goes, and the file keeps its name.
    RepairCase{"case_change_first_placeholder_not_yet_recorded",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/A", "A");
         log.add(RenameStep::ViaTemporaryName, "A", "a", "A~renaming-99-0");
         log.add(RenameStep::ReserveName, "A", "A~renaming-99-0", {}, {}, nowNs());
         empty(d + "/A~renaming-99-0");
     },
     "A=A", {"+removed the empty file A~renaming-99-0"}},
    // A write cut short by the kill ends the log: the record before it counts.
    RepairCase{"last_record_cut_short",
     [](const std::string& d, DeadLog& log) {
         test::writeFile(d + "/a", "A");
         ASSERT_EQ(::link((d + "/a").c_str(), (d + "/b").c_str()), 0);
         log.add(RenameStep::LinkThenUnlink, "a", "b");
         log.add(RenameStep::LinkThenUnlink, "c", "d");
         log.cutLastBytes(3);
     },
     "a=A", {"+removed the second name b of a"}},
};

INSTANTIATE_TEST_SUITE_P(KilledAt, Repair,
                         ::testing::Combine(::testing::ValuesIn(kRepairCases),
                                            ::testing::Values(LogVersion::Second, LogVersion::First)),
                         [](const ::testing::TestParamInfo<std::tuple<RepairCase, LogVersion>>& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) == LogVersion::First ? "_version1" : "");
                         });

// The head of this version names where the renames were; a head cut short
// or changed, or of a later version, gives no records to act on.
TEST(StepLogHead, NamesThePlaceAndIsCheckedWhole)
{
    StepLogPlace place;
    place.directory = {2049, 131, true, 1700000000, 5};
    place.volume = {"C2A3-1F07", "/DCIM/100"};
    const std::string record = encodeStepRecord({RenameStep::LinkThenUnlink, "a", "b", {}, 0, 0, 0});
    const std::string head = encodeStepLogHead(place);
    const StepLogContents read = readStepLog(head + record);
    EXPECT_EQ(read.version, kStepLogVersion);
    EXPECT_EQ(read.headSize, head.size());
    EXPECT_EQ(read.place, place);
    EXPECT_EQ(read.steps.size(), 1u);

    std::string later = head;
    later[8] = 3;
    const struct {
        const char* what;
        std::string bytes;
        std::uint32_t version;
    } damaged[] = {
        {"cut in its head", head.substr(0, head.size() - 1), kStepLogVersion},
        {"a byte of the path changed", head.substr(0, head.size() - 5) + "X" + head.substr(head.size() - 4) + record,
         kStepLogVersion},
        {"a later version", later + record, 3},
        {"no step log", "MARVJRNL" + record, 0},
    };
    for (const auto& bytes : damaged) {
        const StepLogContents what = readStepLog(bytes.bytes);
        EXPECT_EQ(what.version, bytes.version) << bytes.what;
        EXPECT_TRUE(what.steps.empty()) << bytes.what;
    }
}

// A log made in a folder of another volume that had this folder's device
// and inode numbers (FUSE roots are inode 1, device numbers are reused):
// found by those numbers, told, kept for its volume, and not obeyed, though
// what this folder holds matches its records.
TEST(RepairOfAnotherVolumesLog, DoesNothingAndKeepsIt)
{
    test::ScratchDirectory dir;
    test::ScratchDirectory state;
    test::CurrentDirectoryScope inside{dir.path()};
    test::writeFile(dir / "a", "A");
    empty(dir / "b");
    DeadLog log(state.path());
    log.add(RenameStep::ReserveName, "a", "b", {}, {}, nowNs());
    StepLogPlace elsewhere = logPlaceHere(state.path()).place;
    elsewhere.volume.uuid = "0123-ABCD";
    const std::string path = log.writeAs(stepLogPrefixFor(state.path(), "vol-0123-ABCD-path-00000000000000aa",
                                                          elsewhere.directory.device, elsewhere.directory.inode)
                                             + "99-1.steps",
                                         elsewhere);

    for (int run = 0; run < 2; ++run) {
        const std::vector<RepairNote> notes = repairInterruptedRenames(state.path());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].outcome, RepairOutcome::LeftAlone);
        EXPECT_EQ(notes[0].text().rfind("the step log " + path + " is of a folder on another volume (UUID 0123-ABCD; "
                                        "this folder's volume ", 0), 0u)
            << notes[0].text();
        EXPECT_NE(notes[0].text().find("nothing it records is done here, and it is kept for that volume"),
                  std::string::npos);
        EXPECT_EQ(test::describeDirectory(dir.path()), "a=A b=");
        EXPECT_TRUE(test::readFile(path).has_value()) << "kept for when its volume is back";
    }
}

// A log of this folder made before its volume was mounted again: the device
// number in its head and its records is the one the volume had then. It is
// found by the folder's key, and a placeholder whose inode it recorded is
// told by that inode (on a volume that keeps inode numbers).
TEST(RepairAfterARemount, TellsThePlaceholderByItsInode)
{
    test::ScratchDirectory dir;
    test::ScratchDirectory state;
    test::CurrentDirectoryScope inside{dir.path()};
    const JournalHere here = journalHere(state.path());
    if (here.volume.uuid.empty() || here.stability != InodeStability::Stable)
        GTEST_SKIP() << "the scratch folder's volume has no UUID that can be read, or no stable inode numbers";
    test::writeFile(dir / "a", "A");
    empty(dir / "b");
    ageBy(dir / "b", 3600); // older than the record: only its inode can tell it
    Inode placeholder = inodeOf(dir / "b");
    const std::uint64_t before = here.directory.device + 1000;
    placeholder.device = before;
    DeadLog log(state.path());
    log.add(RenameStep::ReserveName, "a", "b", {}, {}, nowNs());
    log.add(RenameStep::NameReserved, "a", "b", {}, placeholder);
    StepLogPlace then{here.directory, here.volume};
    then.directory.device = before;
    const std::string key = stateKeyFor(here.directory, here.volume, here.stability);
    const std::string path
        = log.writeAs(stepLogPrefixFor(state.path(), key, before, here.directory.inode) + "99-1.steps", then);

    const std::vector<RepairNote> notes = repairInterruptedRenames(state.path());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text(), "removed the empty file b left by an interrupted rename of a");
    EXPECT_EQ(test::describeDirectory(dir.path()), "a=A");
    EXPECT_FALSE(test::readFile(path).has_value());
}

TEST(RepairOfAHugeLog, ReportsItDamagedWithoutReadingIt)
{
    // A sparse log far longer than the steps of one rename: it is not read
    // into memory, nothing is done, and it stays for a person to look at.
    test::ScratchDirectory dir;
    test::ScratchDirectory state;
    test::CurrentDirectoryScope inside{dir.path()};
    test::writeFile(dir.path() + "/a", "A");
    DeadLog log(state.path());
    log.add(RenameStep::LinkThenUnlink, "a", "b");
    const std::string logPath = log.write();
    ASSERT_EQ(::truncate(logPath.c_str(), 1536ll * 1024 * 1024), 0);
    const std::vector<RepairNote> notes = repairInterruptedRenames(state.path());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].outcome, RepairOutcome::LeftAlone);
    EXPECT_NE(notes[0].text().find("is longer (1610612736 bytes) than any rename could leave"), std::string::npos)
        << notes[0].text();
    EXPECT_EQ(::access(logPath.c_str(), F_OK), 0);
    EXPECT_EQ(test::describeDirectory(dir.path()), "a=A");
}

TEST(RepairOfALiveLog, LeavesTheLogAndTheDirectoryAlone)
{
    test::ScratchDirectory dir;
    test::ScratchDirectory state;
    test::CurrentDirectoryScope inside{dir.path()};
    test::writeFile(dir / "a", "A");
    ASSERT_EQ(::link((dir / "a").c_str(), (dir / "b").c_str()), 0);
    DeadLog log(state.path());
    log.add(RenameStep::LinkThenUnlink, "a", "b");
    const std::string path = log.write();
    // The lock of a process still at work.
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_TRUE(repairInterruptedRenames(state.path()).empty());
    EXPECT_EQ(test::describeDirectory(dir.path()), "a=A b=A");
    EXPECT_TRUE(test::readFile(path).has_value());
    ::close(held);
}

// The log's life: made on the first step, locked while the process works,
// cut back when the rename is whole, gone when the process moves on; and
// what a process that dies in between leaves, read back.
TEST(StepLogFile, IsMadeOnTheFirstStepAndGoneWithNothingUnsettled)
{
    test::ScratchDirectory dir;
    test::ScratchDirectory other;
    test::ScratchDirectory state;
    std::string firstPath;
    {
        StepLog log(state / "made/on/demand");
        test::CurrentDirectoryScope inside{dir.path()};
        EXPECT_TRUE(log.path().empty());
        ASSERT_TRUE(log.record({RenameStep::LinkThenUnlink, "a", "b", {}, 0, 0, 0}).ok());
        firstPath = log.path();
        const std::optional<std::string> bytes = test::readFile(firstPath);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(decodeStepLog(*bytes), (std::vector<LoggedStep>{{RenameStep::LinkThenUnlink, 0, 0, 0, "a", "b", ""}}));
        const int probe = ::open(firstPath.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "locked while its process is at work";
        ::close(probe);

        const LogPlaceHere here = logPlaceHere(state / "made/on/demand");
        EXPECT_EQ(firstPath.rfind(here.prefix, 0), 0u) << firstPath << " is named by the directory's key and numbers";
        const StepLogContents written = readStepLog(*bytes);
        EXPECT_EQ(written.version, kStepLogVersion);
        EXPECT_EQ(written.place, here.place) << "the head names the directory and its volume";

        log.settled();
        EXPECT_EQ(test::readFile(firstPath)->size(), written.headSize) << "cut back to its head";
        EXPECT_TRUE(decodeStepLog(*test::readFile(firstPath)).empty());

        test::CurrentDirectoryScope elsewhere{other.path()};
        ASSERT_TRUE(log.record({RenameStep::ViaTemporaryName, "A", "a", "A~t", 0, 0, 0}).ok());
        EXPECT_FALSE(test::readFile(firstPath).has_value()) << "a settled log goes when the process moves on";
        EXPECT_NE(log.path(), firstPath);
        firstPath = log.path();
    }
    EXPECT_TRUE(test::readFile(firstPath).has_value()) << "an unsettled log stays for the repair";
}

// Two steps recorded together are two records of one write. The renames of
// one context share the directory its first step was recorded in; another
// context, or none, asks which directory it is in.
TEST(StepLogFile, PairsAreOneWriteAndEachContextAsksOnce)
{
    test::ScratchDirectory dir;
    test::ScratchDirectory other;
    test::ScratchDirectory state;
    StepLog log(state.path());
    const std::string dirPrefix = [&] {
        test::CurrentDirectoryScope inside{dir.path()};
        return logPlaceHere(state.path()).prefix;
    }();
    std::string dirLog;
    {
        test::CurrentDirectoryScope inside{dir.path()};
        ASSERT_TRUE(log.recordTogether({RenameStep::ViaTemporaryName, "A", "a", "A~t", 0, 0, 0, 7},
                                       {RenameStep::ReserveName, "A", "A~t", {}, 0, 0, 5, 7})
                        .ok());
        dirLog = log.path();
        EXPECT_EQ(decodeStepLog(*test::readFile(dirLog)),
                  (std::vector<LoggedStep>{{RenameStep::ViaTemporaryName, 0, 0, 0, "A", "a", "A~t"},
                                           {RenameStep::ReserveName, 0, 0, 5, "A", "A~t", ""}}));
        log.settled();
    }
    const struct {
        const char* where;
        std::uint64_t context;
        bool inDir;
    } steps[] = {
        {"another context elsewhere", 8, false},
        {"the first context again, back in its directory", 7, true},
        {"no context, elsewhere", 0, false},
    };
    for (const auto& step : steps) {
        test::CurrentDirectoryScope inside{step.inDir ? dir.path() : other.path()};
        ASSERT_TRUE(log.record({RenameStep::LinkThenUnlink, "b", "c", {}, 0, 0, 0, step.context}).ok()) << step.where;
        EXPECT_EQ(log.path().rfind(dirPrefix, 0) == 0, step.inDir) << step.where << ": " << log.path();
        log.settled();
    }
}

TEST(StepLogFile, WithoutAFolderRefusesEveryStep)
{
    StepLog log{std::string()};
    EXPECT_EQ(log.record({RenameStep::LinkThenUnlink, "a", "b", {}, 0, 0, 0}).error(), ENOENT);
}

} // namespace
} // namespace marv
