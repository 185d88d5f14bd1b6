// The journal file: where it lives, that it gives back exactly the bytes of
// every name, its size, that any damage, another format version or another
// directory is told apart and renames nothing, and that a journal being
// replaced is never seen in part.
#include "journal_fixture.h"

#include "batch/BatchJournal.h"
#include "batch/JournalFiles.h"
#include "batch/JournalUndo.h"
#include "batch/StatePruning.h"
#include "listing/Listing.h"
#include "listing/MaskList.h"
#include "filelist_fixture.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <ctime>
#include <fcntl.h>
#include <algorithm>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace marv::test {
namespace {

// The bytes the writer makes of `record`, read back from a folder of their own.
std::string journalBytesOf(const BatchRecord& record)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp")
                         + "/marv-journal-bytes.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return {};
    const std::string path = folder + "/record.journal";
    writeJournal(path, record);
    std::string bytes = readFile(path).value_or(std::string());
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
    return bytes;
}

// The directory's entries in the order it gives them.
std::vector<std::string> listInDirectoryOrder()
{
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(".")) {
        while (const dirent* entry = ::readdir(directory))
            names.emplace_back(entry->d_name);
        ::closedir(directory);
    }
    return names;
}

// ---- Where the journal lives ------------------------------------------------

struct LocationCase {
    const char* xdgStateHome;
    const char* home;
    const char* folder;
};

void PrintTo(const LocationCase& c, std::ostream* os)
{
    *os << "XDG_STATE_HOME=" << (c.xdgStateHome ? c.xdgStateHome : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
}

class JournalLocation : public ::testing::TestWithParam<LocationCase> { };

TEST_P(JournalLocation, FollowsTheXdgRules)
{
    EXPECT_EQ(journalDirectoryFrom(GetParam().xdgStateHome, GetParam().home), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Environment, JournalLocation, ::testing::Values(
    LocationCase{"/var/state", "/home/u", "/var/state/marvolettiskand"},
    LocationCase{"/var/state/", "/home/u", "/var/state/marvolettiskand"},
    LocationCase{"/", "/home/u", "/marvolettiskand"},
    LocationCase{nullptr, "/home/u", "/home/u/.local/state/marvolettiskand"},
    LocationCase{"", "/home/u", "/home/u/.local/state/marvolettiskand"},
    // Relative values are ignored, as the XDG rules ask.
    LocationCase{"state", "/home/u", "/home/u/.local/state/marvolettiskand"},
    LocationCase{"./state", "/home/u/", "/home/u/.local/state/marvolettiskand"},
    LocationCase{nullptr, "/", "/.local/state/marvolettiskand"},
    LocationCase{nullptr, "home/u", ""},
    LocationCase{"", "", ""},
    LocationCase{nullptr, nullptr, ""}));

TEST(JournalLocation, NamedAfterTheDirectorysDeviceAndInode)
{
    DirectoryIdentity directory;
    directory.device = 2049;
    directory.inode = 131;
    EXPECT_EQ(journalPathFor("/s/marvolettiskand", directory), "/s/marvolettiskand/dir-2049-131.journal");
}

// ---- Contents -----------------------------------------------------------------

BatchRecord sampleRecord()
{
    BatchRecord record;
    record.directory = {0x0123456789abcdefull, 0xfedcba9876543210ull, true, -5, 999999999};
    record.pairs = {
        {"caf\xe9.jpg", "caf\xc3\xa9.jpg", 11},            // Latin-1 to UTF-8
        {"\xff\xfe\x80", "\x80\xfe\xff", 0xffffffffffffffffull},
        {"line\nbreak", "", 13},                            // an empty new name fails in the run, but is planned
        {std::string(255, 'n'), std::string(4000, 'm'), kUnknownInode},
        {"same", "same", 14},
    };
    return record;
}

// The same batch with the identity of the volume it ran on.
BatchRecord onAVolume(BatchRecord record)
{
    record.volume = {"C2A3-1F07", "/DCIM/caf\xe9"};
    return record;
}

class JournalFile : public BatchDirectoryTest {
protected:
    void SetUp() override
    {
        enter();
        ASSERT_EQ(::mkdir(path("state").c_str(), 0700), 0);
        journal = path("state/dir.journal");
    }
    std::string journal;
};

TEST_F(JournalFile, GivesBackEveryByteOfEveryName)
{
    BatchRecord record = sampleRecord();
    // One record larger than the chunks the plan is written in.
    record.pairs.push_back({"big", std::string(200000, 'g'), 15});
    writeJournal(journal, record);
    const JournalReadResult read = readJournal(journal, record.directory);
    ASSERT_EQ(read.status, JournalStatus::Read);
    EXPECT_EQ(read.batch, record);
}

TEST_F(JournalFile, GivesBackARecordedBatch)
{
    makeFiles({"caf\xe9 1", "\xff 1", "plain 1"});
    const BatchRecord record = recordBatch(NameList::of({"caf\xe9 1", "\xff 1", "plain 1"}), {"1", "2", LowerCase::On});
    writeJournal(journal, record);
    const JournalReadResult read = readJournal(journal, identityOfCurrentDirectory());
    ASSERT_EQ(read.status, JournalStatus::Read);
    EXPECT_EQ(read.batch, record);
    EXPECT_EQ(read.batch.pairs[0].newName, "caf\xe9 2");
}

// The window records from its packed list: each pair the listed name, its
// new name and the inode number lstat gives, a name listed twice and one no
// longer in the directory included.
TEST_F(JournalFile, RecordFromPackedNamesHoldsEveryPair)
{
    makeFiles({"caf\xe9 1", "plain 1", "Upper 1"});
    const Names names {"caf\xe9 1", "gone 1", "plain 1", "plain 1", "Upper 1"};
    const RenameRequest request {"1", "22", LowerCase::On};
    const BatchRecord record = recordBatch(NameList::of(names), request);
    EXPECT_EQ(record.directory, identityOfCurrentDirectory());
    ASSERT_EQ(record.pairs.size(), names.size());
    const char* const newNames[] = {"caf\xe9 22", "gone 22", "plain 22", "plain 22", "upper 22"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        struct stat info {};
        const std::uint64_t inode = ::lstat(names[i].c_str(), &info) == 0 ? std::uint64_t(info.st_ino) : kUnknownInode;
        EXPECT_EQ(record.pairs[i], (PlannedRename{names[i], newNames[i], inode})) << i;
    }
    EXPECT_EQ(record.pairs[1].inode, kUnknownInode);
    EXPECT_NE(record.pairs[2].inode, kUnknownInode);
}

// Each listed name's inode number comes from one pass over the directory,
// in whatever order it lists: the list's own order (each entry the next
// name), another order (a look-up per entry), and entries that are no
// listed name before, between and after them, few and many.
void checkListedInodes(std::size_t fileCount)
{
    Names files;
    for (std::size_t i = 0; i < fileCount; ++i)
        files.push_back("f" + std::to_string(1000 + i));
    for (const std::string& name : files)
        std::ofstream(name) << name;
    Names inDirectoryOrder;
    for (const std::string& name : listInDirectoryOrder())
        if (name.front() == 'f')
            inDirectoryOrder.push_back(name);
    ASSERT_EQ(inDirectoryOrder.size(), fileCount);
    const auto firstOf = [&](std::size_t count) { return Names(inDirectoryOrder.begin(), inDirectoryOrder.begin() + long(count)); };
    const auto reversed = [](Names names) { return Names(names.rbegin(), names.rend()); };
    const auto withRepeatsAndGaps = [&] {
        Names names;
        for (std::size_t i = 0; i < inDirectoryOrder.size(); i += 2) // every other file is no listed name
            names.insert(names.end(), i % 10 == 0 ? 2 : 1, inDirectoryOrder[i]);
        return names;
    };
    const struct {
        const char* what;
        Names names;
    } cases[] = {
        {"the directory's order, every file", inDirectoryOrder},
        {"the directory's order, the first ten", firstOf(10)},
        {"the directory's order, the last file only", {inDirectoryOrder.back()}},
        {"the directory's order, names listed twice in a row, gaps", withRepeatsAndGaps()},
        {"the other way round, every file", reversed(inDirectoryOrder)},
        {"the other way round, the first ten", reversed(firstOf(10))},
        {"names not in the directory among them", {"gone", inDirectoryOrder[3], "also gone", inDirectoryOrder[2]}},
        {"a name listed twice apart", {inDirectoryOrder[5], inDirectoryOrder[1], inDirectoryOrder[5]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint64_t> expected;
        for (const std::string& name : c.names) {
            struct stat info {};
            expected.push_back(::lstat(name.c_str(), &info) == 0 ? std::uint64_t(info.st_ino) : kUnknownInode);
        }
        EXPECT_EQ(listedInodes(NameList::of(c.names)), expected);
    }
}

// Each listed name's inode number comes from one pass over the directory,
// in whatever order it lists: the list's own order (each entry the next
// name), another order (a look-up per entry), and entries that are no
// listed name before, between and after them: fewer than the pass keeps
// aside before it makes its index, and more.
TEST_F(JournalFile, ListedInodesFollowTheNamesInAnyOrder)
{
    for (const std::size_t fileCount : {std::size_t(20), std::size_t(150)}) {
        SCOPED_TRACE(std::to_string(fileCount) + " files");
        const std::string folder = path("d" + std::to_string(fileCount));
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const CurrentDirectoryScope inFolder(folder);
        checkListedInodes(fileCount);
    }
}

// The command line's journal, written without a record in memory, is the
// journal of the record: from the packed names and inode numbers of the
// listing (the second mask part stands "plain 1" twice), as from packed
// names whose inode numbers are looked up.
TEST_F(JournalFile, BatchJournalIsTheRecordsJournal)
{
    const Names names {"caf\xe9 1", "plain 1", "plain 1", "Upper 1"};
    makeFiles(names);
    const RenameRequest request {"1", "22", LowerCase::On};
    const BatchRecord record = recordBatch(NameList::of(names), request);
    const struct {
        const char* from;
        std::function<std::string()> write;
    } ways[] = {
        {"inode numbers looked up", [&] {
             return writeBatchJournal(path("state"), NameList::of(names), listedInodes(NameList::of(names)), request);
         }},
        {"the listing", [&] {
             NameList listed;
             std::vector<std::uint64_t> inodes;
             listCurrentDirectoryInto(listed, inodes, splitMaskList("*;plain*"));
             EXPECT_EQ(listed, names);
             return writeBatchJournal(path("state"), listed, inodes, request);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.from);
        const std::string written = way.write();
        EXPECT_EQ(written, journalPathFor(path("state"), record.directory));
        EXPECT_EQ(readFile(written), journalBytesOf(record));
    }
}

// A batch in a directory on tmpfs does not wait for its journal's flush:
// the journal is whole for readers when writeBatchJournal returns, and the
// next batch's journal replaces it whole while that flush may still be
// under way, leaving no temporary file behind.
TEST(TmpfsBatchJournal, IsWholeAtOnceAndReplacedWhole)
{
    struct statfs shm {};
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    ScratchDirectory batchDir("/dev/shm");
    ScratchDirectory state;
    CurrentDirectoryScope inside(batchDir.path());
    Names names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("IMG_" + std::to_string(i) + ".JPG");
    for (const std::string& name : names)
        writeFile(batchDir.path() + "/" + name, name);
    const NameList listed = NameList::of(names);
    const std::vector<std::uint64_t> inodes = listedInodes(listed);
    std::string written;
    for (const RenameRequest& request : {RenameRequest {"IMG", "img", LowerCase::Off},
                                         RenameRequest {"IMG", "picture", LowerCase::On}}) {
        written = writeBatchJournal(state.path(), listed, inodes, request);
        EXPECT_EQ(readFile(written), journalBytesOf(recordBatch(listed, request))) << request.replacement;
    }
    EXPECT_EQ(state.namesOnDisk(), Names {written.substr(written.rfind('/') + 1)});
}

// Header, then per pair a fixed frame and the two names: nothing else.
TEST_F(JournalFile, IsTheHeaderThePairsFramesAndTheNames)
{
    struct SizeCase {
        const char* what;
        PlannedRenames pairs;
        std::size_t names;
    };
    const SizeCase cases[] = {
        {"no pairs", {}, 0},
        {"one", {{"a", "bb", 1}}, 3},
        {"long names", {{std::string(255, 'x'), std::string(1000, 'y'), 2}, {"c", "c", 3}}, 1257},
        {"sample", sampleRecord().pairs, 0},
    };
    for (const SizeCase& c : cases) {
        BatchRecord record;
        record.pairs = c.pairs;
        std::size_t names = 0;
        for (const PlannedRenameView pair : record.pairs)
            names += pair.listedName.size() + pair.newName.size();
        if (c.names != 0) {
            ASSERT_EQ(names, c.names) << c.what;
        }
        writeJournal(journal, record);
        struct stat info {};
        ASSERT_EQ(::stat(journal.c_str(), &info), 0);
        const std::size_t bound = kJournalHeaderSize + names + kJournalBytesPerPair * record.pairs.size();
        EXPECT_EQ(static_cast<std::size_t>(info.st_size), bound) << c.what;
        EXPECT_EQ(journalSize(record), bound) << c.what;
    }
    EXPECT_EQ(kJournalHeaderSize, 72u);
    EXPECT_EQ(kJournalBytesPerPair, 17u);
}

TEST_F(JournalFile, MakesMissingFoldersForTheUserAlone)
{
    ASSERT_EQ(::mkdir(path("shared").c_str(), 0755), 0);
    const std::string deep = path("shared/state/marvolettiskand/dir-1-2.journal");
    writeJournal(deep, sampleRecord());
    const std::pair<const char*, unsigned> modes[] = {
        {"shared", 0755u}, {"shared/state", 0700u}, {"shared/state/marvolettiskand", 0700u}};
    for (const auto& [folder, mode] : modes) {
        struct stat info {};
        ASSERT_EQ(::stat(path(folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << folder;
    }
    struct stat info {};
    ASSERT_EQ(::stat(deep.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// ---- Journals that cannot be used ---------------------------------------------

std::uint32_t crc(std::string_view bytes)
{
    return static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// An intact header of another version: its own CRC made again.
std::string withVersion(std::string bytes, std::uint32_t version)
{
    put32(bytes, 8, version);
    put32(bytes, 68, crc(std::string_view(bytes).substr(0, 68)));
    return bytes;
}

TEST(JournalChecks, VersionTwoCarriesTheVolumeAndVersionOneIsStillRead)
{
    for (const BatchRecord& record : {sampleRecord(), onAVolume(sampleRecord())}) {
        const std::string bytes = journalBytesOf(record);
        EXPECT_EQ(bytes.size(), journalSize(record));
        EXPECT_EQ(getLittleEndian(bytes, 8, 4), record.volume.uuid.empty() ? 1u : 2u);
        const JournalReadResult read = decodeJournal(bytes, record.directory);
        ASSERT_EQ(read.status, JournalStatus::Read) << record.volume.uuid;
        EXPECT_EQ(read.batch, record);
    }
}

TEST(JournalChecks, EveryChangedByteIsDamage)
{
  for (const BatchRecord& record : {sampleRecord(), onAVolume(sampleRecord())}) {
    SCOPED_TRACE(record.volume.uuid);
    const std::string intact = journalBytesOf(record);
    ASSERT_EQ(decodeJournal(intact, record.directory).status, JournalStatus::Read);
    for (std::size_t at = 0; at < intact.size(); ++at) {
        for (const unsigned char flip : {0x01, 0x80, 0xff}) {
            std::string damaged = intact;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            ASSERT_EQ(decodeJournal(damaged, record.directory).status, JournalStatus::Damaged)
                << "byte " << at << " ^ " << int(flip);
        }
    }
  }
}

TEST(JournalChecks, EveryCutIsDamage)
{
  for (const BatchRecord& record : {sampleRecord(), onAVolume(sampleRecord())}) {
    SCOPED_TRACE(record.volume.uuid);
    const std::string intact = journalBytesOf(record);
    for (std::size_t length = 0; length < intact.size(); ++length)
        ASSERT_EQ(decodeJournal(std::string_view(intact).substr(0, length), record.directory).status,
                  JournalStatus::Damaged)
            << "cut at " << length;
    EXPECT_EQ(decodeJournal(intact + '\0', record.directory).status, JournalStatus::Damaged);
    EXPECT_EQ(decodeJournal("a list of names\n", record.directory).status, JournalStatus::Damaged);
  }
}

TEST(JournalChecks, AnotherVersionIsToldApartFromDamage)
{
    const BatchRecord record = sampleRecord();
    for (const std::uint32_t version : {0u, kJournalVersion + 1, 0xffffffffu}) {
        const JournalReadResult read = decodeJournal(withVersion(journalBytesOf(record), version), record.directory);
        EXPECT_EQ(read.status, JournalStatus::OtherVersion) << version;
        EXPECT_EQ(read.version, version);
    }
    // A later header may be longer; it still proves itself whole first.
    std::string longer = journalBytesOf(record);
    longer.insert(68, 8, '\0');
    put32(longer, 8, kJournalVersion + 1);
    put32(longer, 12, 80);
    put32(longer, 76, crc(std::string_view(longer).substr(0, 76)));
    EXPECT_EQ(decodeJournal(longer, record.directory).status, JournalStatus::OtherVersion);
}

TEST(JournalChecks, AnotherDirectoryIsToldApart)
{
    const BatchRecord record = sampleRecord();
    const std::string bytes = journalBytesOf(record);
    const DirectoryIdentity ours = record.directory;
    struct DirectoryCase {
        const char* what;
        DirectoryIdentity expected;
        JournalStatus status;
    };
    DirectoryIdentity otherDevice = ours, otherInode = ours, bornLater = ours, noBirthTime = ours;
    otherDevice.device ^= 1;
    otherInode.inode ^= 1;
    bornLater.birthNanoseconds -= 1;
    noBirthTime.hasBirthTime = false;
    for (const DirectoryCase& c : {DirectoryCase{"the same", ours, JournalStatus::Read},
                                   DirectoryCase{"another device", otherDevice, JournalStatus::OtherDirectory},
                                   DirectoryCase{"another inode", otherInode, JournalStatus::OtherDirectory},
                                   DirectoryCase{"inode reused by a newer directory", bornLater, JournalStatus::OtherDirectory},
                                   DirectoryCase{"a volume without birth times", noBirthTime, JournalStatus::Read}})
        EXPECT_EQ(decodeJournal(bytes, c.expected).status, c.status) << c.what;
}

TEST_F(JournalFile, WhatIsNotAJournalFileIsDamage)
{
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); // would block a reader that waited for a writer
    EXPECT_EQ(readJournal(journal, {}).status, JournalStatus::Damaged);
    ASSERT_EQ(::unlink(journal.c_str()), 0);
    ASSERT_EQ(::mkdir(journal.c_str(), 0700), 0);
    EXPECT_EQ(readJournal(journal, {}).status, JournalStatus::Damaged);
    ASSERT_EQ(::rmdir(journal.c_str()), 0);
    writeJournal(path("state/real.journal"), sampleRecord());
    ASSERT_EQ(::symlink("real.journal", journal.c_str()), 0);
    // A link is refused with its reason: someone else may have put it there.
    const JournalReadResult link = readJournal(journal, sampleRecord().directory);
    EXPECT_EQ(link.status, JournalStatus::NotOurs);
    EXPECT_NE(english(link.refusal).find("is a symbolic link"), std::string::npos) << english(link.refusal);
}

TEST_F(JournalFile, MissingAndUnreadableAreToldApart)
{
    EXPECT_EQ(readJournal(journal, {}).status, JournalStatus::Missing);
    EXPECT_EQ(readJournal(path("no such folder/dir.journal"), {}).status, JournalStatus::Missing);
    writeJournal(journal, sampleRecord());
    ASSERT_EQ(::chmod(journal.c_str(), 0), 0);
    const std::string outcome = runUnprivileged([&]() -> std::string {
        const JournalReadResult read = readJournal(journal, sampleRecord().directory);
        if (read.status != JournalStatus::Unreadable || read.errnoValue != EACCES)
            return "status " + std::to_string(int(read.status)) + " errno " + std::to_string(read.errnoValue);
        return {};
    });
    EXPECT_EQ(outcome, "");
}

// The command line's undo: a journal that cannot be used renames nothing,
// and each kind of trouble has its own status and text.
class UnusableJournal : public JournalFile {
protected:
    void batchAndJournal()
    {
        ASSERT_EQ(::mkdir(path("work").c_str(), 0755), 0);
        workDirectory.emplace(path("work"));
        for (const char* name : {"a1", "a2"})
            writeFile(path(std::string("work/") + name), name);
        const BatchRecord record = recordBatch(NameList::of({"a1", "a2"}), {"a", "b", LowerCase::Off});
        journal = journalPathFor(path("state"), record.directory);
        writeJournal(journal, record);
        ASSERT_EQ(run({"a1", "a2"}, {"a", "b", LowerCase::Off}), 0);
    }
    std::optional<CurrentDirectoryScope> workDirectory;
};

TEST_F(UnusableJournal, RenamesNothing)
{
    struct Trouble {
        const char* what;
        std::function<void(const std::string& journal)> harm;
        JournalStatus status;
        const char* text;
    };
    const auto rewrite = [](const std::string& file, const std::function<void(std::string&)>& change) {
        std::string bytes = readFile(file).value();
        change(bytes);
        writeFile(file, bytes);
    };
    const Trouble troubles[] = {
        {"intact", [](const std::string&) { }, JournalStatus::Read, ""},
        {"none", [](const std::string& j) { ASSERT_EQ(::unlink(j.c_str()), 0); }, JournalStatus::Missing, "does not exist"},
        {"cut short", [](const std::string& j) { ASSERT_EQ(::truncate(j.c_str(), 80), 0); }, JournalStatus::Damaged, "is damaged"},
        {"a flipped byte", [&](const std::string& j) { rewrite(j, [](std::string& b) { b[b.size() - 2] ^= 0x20; }); },
         JournalStatus::Damaged, "is damaged"},
        {"another version", [&](const std::string& j) { rewrite(j, [](std::string& b) { b = withVersion(b, 7); }); },
         JournalStatus::OtherVersion, "format version 7"},
        {"another directory's",
         [&](const std::string& j) {
             BatchRecord other = sampleRecord();
             writeJournal(j, other);
         },
         JournalStatus::OtherDirectory, "belongs to another directory"},
        // Another volume that got this directory's device and inode numbers
        // (FUSE roots are inode 1, device numbers are reused).
        {"another volume's",
         [&](const std::string& j) {
             JournalReadResult read = readJournal(j, identityOfCurrentDirectory());
             ASSERT_EQ(read.status, JournalStatus::Read);
             read.batch.volume = {"0000-BAD0", "/"};
             ASSERT_EQ(::unlink(j.c_str()), 0);
             writeJournal(j, read.batch);
         },
         JournalStatus::OtherVolume, "on another volume (UUID 0000-BAD0"},
    };
    for (const Trouble& t : troubles) {
        SCOPED_TRACE(t.what);
        TearDown();
        SetUp();
        batchAndJournal();
        t.harm(journal);
        const std::string before = describeDirectory(path("work"));
        ASSERT_EQ(before, "b1=a1 b2=a2");
        const JournalUndoOutcome outcome = undoJournaledBatch(path("state"), InodeStability::Stable, UndoMode::Rename);
        EXPECT_EQ(outcome.journalPath, journal);
        EXPECT_EQ(outcome.journal.status, t.status);
        const std::string text = english(journalProblem(outcome.journal, journal));
        EXPECT_NE(text.find(t.text), std::string::npos) << text;
        if (t.status == JournalStatus::Read) {
            EXPECT_TRUE(outcome.result.ok());
            EXPECT_EQ(describeDirectory(path("work")), "a1=a1 a2=a2");
        } else {
            EXPECT_NE(text.find(journal), std::string::npos) << text;
            EXPECT_TRUE(outcome.plan.steps().empty());
            EXPECT_EQ(describeDirectory(path("work")), before);
        }
        workDirectory.reset();
    }
}

TEST_F(UnusableJournal, DryRunRenamesNothing)
{
    batchAndJournal();
    const JournalUndoOutcome outcome = undoJournaledBatch(path("state"), InodeStability::Stable, UndoMode::DryRun);
    ASSERT_EQ(outcome.journal.status, JournalStatus::Read);
    EXPECT_EQ(describe(outcome.plan), "a2<-b2 a1<-b1");
    EXPECT_EQ(outcome.result.undone, 0u);
    EXPECT_EQ(describeDirectory(path("work")), "b1=a1 b2=a2");
    workDirectory.reset();
}

// ---- Replacing a journal -------------------------------------------------------

// Readers racing a writer that replaces one large journal by another see
// one or the other whole, never a part; no temporary file stays behind.
TEST_F(JournalFile, StateStaysSmall)
{
    // Leftovers of killed writes go, unless their writer still holds them.
    writeFile(path("state/dir-1-2.journal.aBc123"), "cut short");
    writeFile(path("state/dir-1-3.journal.xYz789"), "being written");
    const int busy = ::open(path("state/dir-1-3.journal.xYz789").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    // More journals than the limit, each a second older than the one before.
    const BatchRecord record = sampleRecord();
    const std::size_t made = kMostJournals + 5;
    for (std::size_t i = 0; i < made; ++i) {
        const std::string name = path("state/dir-9-" + std::to_string(i) + ".journal");
        writeJournal(name, record);
        const struct timespec times[2] = {{1'000'000 + std::time_t(i), 0}, {1'000'000 + std::time_t(i), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    }
    writeJournal(journal, record);
    ::close(busy);
    const Names kept = dir->namesOnDisk("state");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "dir-1-2.journal.aBc123"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "dir-1-3.journal.xYz789"), 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "dir.journal"), 1);
    // The newest kMostJournals - 1 of the others stay, with the one just written.
    std::size_t others = 0;
    for (std::size_t i = 0; i < made; ++i) {
        const bool stays = std::count(kept.begin(), kept.end(), "dir-9-" + std::to_string(i) + ".journal") == 1;
        EXPECT_EQ(stays, i >= made - (kMostJournals - 1)) << i;
        others += stays ? 1 : 0;
    }
    EXPECT_EQ(others + 1, kMostJournals);
}

TEST_F(JournalFile, JournalOfADirectoryGoneGoes)
{
    ASSERT_EQ(::mkdir(path("gone").c_str(), 0755), 0);
    std::string goneJournal;
    {
        CurrentDirectoryScope inside(path("gone"));
        if (journalHere(path("state")).volume.uuid.empty())
            GTEST_SKIP() << "the scratch folder's volume has no UUID that can be read (tmpfs, overlay)";
        writeFile(path("gone/a1"), "a1");
        goneJournal = writeBatchJournal(path("state"), NameList::of({"a1"}), {1}, {"a", "b", LowerCase::Off});
    }
    ASSERT_EQ(::unlink(path("gone/a1").c_str()), 0);
    ASSERT_EQ(::rmdir(path("gone").c_str()), 0);
    writeJournal(journal, sampleRecord());
    EXPECT_NE(::access(goneJournal.c_str(), F_OK), 0) << goneJournal;
    EXPECT_EQ(::access(journal.c_str(), F_OK), 0);
}

TEST_F(JournalFile, ReplacementIsNeverSeenInPart)
{
    BatchRecord first = sampleRecord();
    BatchRecord second = sampleRecord();
    for (int i = 0; i < 20000; ++i) {
        first.pairs.push_back({"first " + std::to_string(i), "1st " + std::to_string(i), std::uint64_t(i + 1)});
        second.pairs.push_back({"second " + std::to_string(i), "2nd " + std::to_string(i), std::uint64_t(i + 2)});
    }
    writeJournal(journal, first);
    std::atomic<int> written {0};
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        for (int i = 0; i < 40; ++i) {
            writeJournal(journal, i % 2 == 0 ? second : first);
            ++written;
        }
        stop = true;
    });
    int reads = 0;
    std::string failure;
    while (!stop || reads == 0) {
        const JournalReadResult read = readJournal(journal, first.directory);
        ++reads;
        if (read.status != JournalStatus::Read) {
            failure = "status " + std::to_string(int(read.status)) + " after " + std::to_string(written) + " writes";
            break;
        }
        if (read.batch != first && read.batch != second) {
            failure = "a journal that was never written";
            break;
        }
    }
    writer.join();
    EXPECT_EQ(failure, "");
    EXPECT_GT(reads, 1);
    EXPECT_EQ(dir->namesOnDisk("state"), Names {"dir.journal"});
}

} // namespace
} // namespace marv::test
