#include "batch/BatchJournal.h"

#include "batch/JournalFiles.h"
#include "batch/StateOwnership.h"
#include "batch/StatePruning.h"

#include "core/RenameOperation.h"
#include "sys/CurrentDirectory.h"
#include "volumes/VolumeIdentity.h"
#include "volumes/VolumeRules.h"
#include "volumes/Volumes.h"
#include "core/Exception.h"
#include "core/FileDescriptor.h"
#include "core/NameRewrite.h"
#include "core/NameDisplay.h"
#include "core/NameRule.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <linux/magic.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace marv {

namespace {

constexpr char kMagic[8] = {'M', 'A', 'R', 'V', 'J', 'R', 'N', 'L'};
constexpr std::uint8_t kPlannedRenameKind = 1;
constexpr std::uint8_t kVolumeKind = 2;
constexpr std::size_t kRecordCrcSize = 4;
constexpr std::uint32_t kBirthTimeKnown = 1;
constexpr std::size_t kRecordFrameSize = 5;      // kind and body length
constexpr std::size_t kPlannedRenameFixed = 12;  // inode and listed name length
static_assert(kJournalBytesPerPair == kRecordFrameSize + kPlannedRenameFixed);

// Header offsets (see the header file).
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kHeaderSizeAt = 12;
constexpr std::size_t kDeviceAt = 16;
constexpr std::size_t kInodeAt = 24;
constexpr std::size_t kBirthSecondsAt = 32;
constexpr std::size_t kBirthNanosecondsAt = 40;
constexpr std::size_t kFlagsAt = 44;
constexpr std::size_t kRecordCountAt = 48;
constexpr std::size_t kPlanLengthAt = 56;
constexpr std::size_t kPlanCrcAt = 64;
constexpr std::size_t kHeaderCrcAt = 68;
static_assert(kHeaderCrcAt + 4 == kJournalHeaderSize);
// Where every version keeps the header's size, so that the header's own
// check can be made before its version is believed.
constexpr std::size_t kFixedPrefixSize = 16;

JournalReadResult withStatus(JournalStatus status)
{
    JournalReadResult result;
    result.status = status;
    return result;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}


// What the header says of the plan after it.
struct PlanSummary {
    std::uint64_t records = 0;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
};

// Encodes planned renames into a reused buffer and hands them on in chunks:
// a large batch's journal is never built whole in memory, whose first touch
// costs more than writing it.
class PlanEncoder {
public:
    using Sink = std::function<void(std::string_view chunk)>;
    explicit PlanEncoder(Sink sink) : m_sink(std::move(sink)) { m_chunk.reserve(kChunkSize); }

    void add(std::string_view listedName, std::string_view newName, std::uint64_t inode)
    {
        const std::size_t body = kPlannedRenameFixed + listedName.size() + newName.size();
        if (body > 0xffffffffu) // names are bounded far below; a length must fit its field
            throw Exception("A name is too long for the batch journal");
        if (m_chunk.size() + kRecordFrameSize + body > kChunkSize)
            flush();
        const std::size_t at = m_chunk.size();
        m_chunk.resize(at + kRecordFrameSize + body);
        char* out = m_chunk.data() + at;
        out[0] = static_cast<char>(kPlannedRenameKind);
        putLittleEndian(out + 1, body, 4);
        putLittleEndian(out + kRecordFrameSize, inode, 8);
        putLittleEndian(out + kRecordFrameSize + 8, listedName.size(), 4);
        char* names = out + kRecordFrameSize + kPlannedRenameFixed;
        std::memcpy(names, listedName.data(), listedName.size());
        std::memcpy(names + listedName.size(), newName.data(), newName.size());
        ++m_summary.records;
    }

    PlanSummary finish()
    {
        flush();
        return m_summary;
    }

private:
    static constexpr std::size_t kChunkSize = 64 * 1024;

    void flush()
    {
        if (m_chunk.empty())
            return;
        m_summary.crc = static_cast<std::uint32_t>(
            ::crc32_z(m_summary.crc, reinterpret_cast<const Bytef*>(m_chunk.data()), m_chunk.size()));
        m_summary.length += m_chunk.size();
        m_sink(m_chunk);
        m_chunk.clear();
    }

    Sink m_sink;
    std::string m_chunk;
    PlanSummary m_summary;
};

bool hasVolume(const VolumeIdentity& volume)
{
    return !volume.uuid.empty() || !volume.pathFromRoot.empty();
}

// The version-2 record of the volume, with its CRC; empty without one.
std::string volumeRecordFor(const VolumeIdentity& volume)
{
    if (!hasVolume(volume))
        return {};
    const std::size_t body = 4 + volume.uuid.size() + volume.pathFromRoot.size();
    std::string bytes(kRecordFrameSize + 4, '\0');
    bytes[0] = static_cast<char>(kVolumeKind);
    putLittleEndian(bytes.data() + 1, body, 4);
    putLittleEndian(bytes.data() + kRecordFrameSize, volume.uuid.size(), 4);
    bytes.append(volume.uuid).append(volume.pathFromRoot);
    char crc[kRecordCrcSize];
    putLittleEndian(crc, crc32Of(bytes), kRecordCrcSize);
    return bytes.append(crc, kRecordCrcSize);
}

// Reads the volume record that makes up all of `bytes`; false when it is not one.
bool decodeVolumeRecord(std::string_view bytes, VolumeIdentity& volume)
{
    if (bytes.size() < kRecordFrameSize + 4 + kRecordCrcSize || static_cast<std::uint8_t>(bytes[0]) != kVolumeKind)
        return false;
    const std::uint64_t body = getLittleEndian(bytes, 1, 4);
    if (body != bytes.size() - kRecordFrameSize - kRecordCrcSize)
        return false;
    const std::string_view record = bytes.substr(0, bytes.size() - kRecordCrcSize);
    if (crc32Of(record) != getLittleEndian(bytes, record.size(), kRecordCrcSize))
        return false;
    const std::uint64_t uuidLength = getLittleEndian(record, kRecordFrameSize, 4);
    if (uuidLength > body - 4)
        return false;
    volume.uuid = record.substr(kRecordFrameSize + 4, static_cast<std::size_t>(uuidLength));
    volume.pathFromRoot = record.substr(kRecordFrameSize + 4 + static_cast<std::size_t>(uuidLength));
    return true;
}

std::string headerFor(const DirectoryIdentity& directory, const PlanSummary& plan, std::uint32_t version)
{
    std::string bytes(kJournalHeaderSize, '\0');
    char* header = bytes.data();
    std::memcpy(header, kMagic, sizeof kMagic);
    putLittleEndian(header + kVersionAt, version, 4);
    putLittleEndian(header + kHeaderSizeAt, kJournalHeaderSize, 4);
    putLittleEndian(header + kDeviceAt, directory.device, 8);
    putLittleEndian(header + kInodeAt, directory.inode, 8);
    putLittleEndian(header + kBirthSecondsAt, directory.hasBirthTime ? static_cast<std::uint64_t>(directory.birthSeconds) : 0, 8);
    putLittleEndian(header + kBirthNanosecondsAt, directory.hasBirthTime ? directory.birthNanoseconds : 0, 4);
    putLittleEndian(header + kFlagsAt, directory.hasBirthTime ? kBirthTimeKnown : 0, 4);
    putLittleEndian(header + kRecordCountAt, plan.records, 8);
    putLittleEndian(header + kPlanLengthAt, plan.length, 8);
    putLittleEndian(header + kPlanCrcAt, plan.crc, 4);
    putLittleEndian(header + kHeaderCrcAt, crc32Of(std::string_view(bytes).substr(0, kHeaderCrcAt)), 4);
    return bytes;
}

// When a journal has to be on the disk.
enum class Durability {
    // Before writeJournalWith returns: the batch's renames may outlive a crash.
    BeforeTheRenames,
    // Readers see it whole at once; it reaches the disk on a thread of its
    // own, before the process ends. For a batch whose directory a crash takes
    // with it (tmpfs, ramfs): no rename of such a batch outlives a crash, so
    // none waits for the flush, which costs a big batch's journal on a disk
    // 13-54 ms, the most of what the journal costs.
    BeforeTheProcessEnds,
};

// Flushes journals to the disk behind the process's back, one after the
// other; the process's end waits for the last one (a static object's
// destructor, at exit()). A process killed meanwhile leaves the journal
// whole in the page cache, where the kernel writes it out as any file.
class BackgroundFlush {
public:
    BackgroundFlush() = default;
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;
    ~BackgroundFlush() { wait(); }

    // Takes `file`, already at its name in `folder`: flushes it, then the folder.
    void start(FileDescriptor file, std::string folder)
    {
        wait();
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_thread = std::thread([file = std::move(file), folder = std::move(folder)]() mutable {
            // Nobody is left to tell of a failure: the batch needs none of it.
            (void)::fsync(file.get());
            file.reset();
            const Result<FileDescriptor> folderFd
                = openFile(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folderFd)
                (void)::fsync(folderFd->get());
        });
    }

    void wait()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::thread m_thread;
};

BackgroundFlush& backgroundFlush()
{
    static BackgroundFlush flush;
    return flush;
}

// How durable the journal of a batch in the current directory has to be
// before its first rename: at once unless the directory's volume keeps
// nothing across a crash.
Durability durabilityForCurrentDirectory()
{
    struct statfs volume {};
    if (::statfs(".", &volume) != 0)
        return Durability::BeforeTheRenames;
    const auto type = static_cast<unsigned long>(volume.f_type);
    if (type == TMPFS_MAGIC || type == RAMFS_MAGIC)
        return Durability::BeforeTheProcessEnds;
    return Durability::BeforeTheRenames;
}

// Writes a journal at `path` atomically with the plan that `addPairs` gives
// the encoder (see writeJournal), durable as `durability` says.
template <typename AddPairs>
void writeJournalWith(const std::string& path, const DirectoryIdentity& directory, const VolumeIdentity& volume,
                      Durability durability, AddPairs addPairs)
{
    // One journal at a time: a flush still under way of an earlier one is
    // the old journal's, which the rename below replaces.
    backgroundFlush().wait();
    const std::string folder = parentOf(path);
    StateRefusal refused;
    if (const Result<void> made = makeStateFolder(folder, refused); !made)
        raiseInOutErrorFromErrno(made.error(), folder);
    if (refused)
        throw Exception(refused.text());
    pruneStateFolder(folder, path);
    std::string temporary = path + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid())
        raiseInOutErrorFromErrno(errno, path);
    const int fd = file.get();
    // Held until the rename (by a second descriptor, which outlives the
    // close below): a prune that can take it knows the writer died.
    static_cast<void>(::flock(fd, LOCK_EX));
    const FileDescriptor lockHolder(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    const auto failWith = [&](int error) {
        ::unlink(temporary.c_str());
        raiseInOutErrorFromErrno(error, path);
    };
    // The header goes in last, when the plan's length and CRC are known;
    // until the rename nobody reads this file.
    int error = ::lseek(fd, kJournalHeaderSize, SEEK_SET) < 0 ? errno : 0;
    PlanEncoder plan([&](std::string_view chunk) {
        if (error == 0)
            error = writeAll(fd, chunk).error();
    });
    try {
        addPairs(plan);
    } catch (...) {
        file.reset();
        ::unlink(temporary.c_str());
        throw;
    }
    const PlanSummary summary = plan.finish();
    const std::string volumeRecord = volumeRecordFor(volume);
    if (error == 0)
        error = writeAll(fd, volumeRecord).error();
    const std::string header = headerFor(directory, summary, volumeRecord.empty() ? kJournalFirstVersion : kJournalVersion);
    if (error == 0 && ::pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        error = errno != 0 ? errno : EIO;
    if (durability == Durability::BeforeTheProcessEnds) {
        if (error != 0)
            failWith(error);
        // Whole for every reader from the rename on; a crash before the
        // flush can leave the journal of a directory the crash took with it
        // damaged (its CRCs tell), never a part that reads as whole.
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            failWith(errno);
        backgroundFlush().start(std::move(file), folder);
        return;
    }
    // The flush before the rename: without it a crash of the machine can
    // leave the new name over a file whose bytes never reached the disk
    // (delayed allocation), and the old journal gone. The flush of the folder
    // after it makes the new name itself last before the batch renames its
    // first file, which is what the journal is for.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (const Result<void> closed = file.close(); !closed && error == 0)
        error = closed.error();
    if (error != 0)
        failWith(error);
    // Replacing is meant here: the old journal is ours, and rename() swaps it
    // for the new one in one step.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        failWith(errno);
    const Result<FileDescriptor> folderFd = openFile(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!folderFd)
        raiseInOutErrorFromErrno(folderFd.error(), folder);
    error = ::fsync(folderFd->get()) == 0 ? 0 : errno;
    // Some file systems cannot flush a folder; the journal itself is whole either way.
    if (error != 0 && error != EINVAL && error != EROFS)
        raiseInOutErrorFromErrno(error);
}

} // namespace

std::string journalDirectoryFrom(const char* xdgStateHome, const char* home)
{
    // A relative value is to be ignored: it would name another folder from
    // every working directory.
    const auto under = [](const char* base, const char* rest) {
        const std::string folder = withoutTrailingSlashes(base);
        return (folder == "/" ? "" : folder) + rest;
    };
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
        return under(xdgStateHome, "/marvolettiskand");
    if (home != nullptr && home[0] == '/')
        return under(home, "/.local/state/marvolettiskand");
    return {};
}

std::string journalDirectory()
{
    std::string folder = journalDirectoryFrom(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (!folder.empty())
        return folder;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        folder = journalDirectoryFrom(nullptr, found->pw_dir);
    if (folder.empty())
        throw Exception("There is no home directory to keep the journal in");
    return folder;
}

std::string journalDirectoryIfAny()
{
    try {
        return journalDirectory();
    } catch (const Exception&) {
        return {};
    }
}

std::string journalPathFor(const std::string& journalDirectory, const DirectoryIdentity& directory)
{
    return journalDirectory + "/dir-" + std::to_string(directory.device) + "-" + std::to_string(directory.inode)
        + ".journal";
}

namespace {

// 64 bits of a path, for a file name: the journal's own record of the path
// decides, so a collision only makes a journal be found and turned down.
std::string hashOfPath(const std::string& path)
{
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[static_cast<std::size_t>(i)] = kDigits[hash & 0xf];
    return hex;
}

// A UUID as a part of a file name: its letters, digits and dashes.
std::string fileNamePartOf(const std::string& uuid)
{
    std::string part = uuid;
    for (char& c : part)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
            c = '_';
    return part;
}

} // namespace

std::string stateKeyFor(const DirectoryIdentity& directory, const VolumeIdentity& volume, InodeStability stability)
{
    if (volume.uuid.empty())
        return "dir-" + std::to_string(directory.device) + "-" + std::to_string(directory.inode);
    const std::string within = stability == InodeStability::Stable ? "ino-" + std::to_string(directory.inode)
                                                                   : "path-" + hashOfPath(volume.pathFromRoot);
    return "vol-" + fileNamePartOf(volume.uuid) + "-" + within;
}

std::string journalPathFor(const std::string& journalDirectory, const DirectoryIdentity& directory,
                           const VolumeIdentity& volume, InodeStability stability)
{
    return journalDirectory + "/" + stateKeyFor(directory, volume, stability) + ".journal";
}

JournalHere journalHere(const std::string& journalDirectory)
{
    JournalHere here;
    here.directory = identityOfCurrentDirectory();
    const std::string path = currentDirectory();
    // One read of the mount table for both: each costs a parse of it.
    const std::vector<MountEntry> mounts = readMountEntries();
    here.volume = volumeIdentityOf(mounts, path);
    here.stability = volumeRulesFor(mounts, path, systemVolumeProbe()).inodes;
    here.path = journalPathFor(journalDirectory, here.directory, here.volume, here.stability);
    return here;
}

std::size_t journalSize(const BatchRecord& record)
{
    std::size_t size = kJournalHeaderSize;
    for (const PlannedRenameView pair : record.pairs)
        size += kJournalBytesPerPair + pair.listedName.size() + pair.newName.size();
    return size + volumeRecordFor(record.volume).size();
}

JournalReadResult decodeJournal(std::string_view bytes, const DirectoryIdentity& expected)
{
    if (bytes.size() < kFixedPrefixSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return withStatus(JournalStatus::Damaged);
    // The header proves itself whole before its version is believed, so a
    // changed byte in the version reads as damage, not as another version.
    const std::uint64_t headerSize = getLittleEndian(bytes, kHeaderSizeAt, 4);
    if (headerSize < kFixedPrefixSize + 4 || headerSize > bytes.size()
        || crc32Of(bytes.substr(0, headerSize - 4)) != getLittleEndian(bytes, headerSize - 4, 4))
        return withStatus(JournalStatus::Damaged);
    const auto version = static_cast<std::uint32_t>(getLittleEndian(bytes, kVersionAt, 4));
    if (version < kJournalFirstVersion || version > kJournalVersion) {
        JournalReadResult result = withStatus(JournalStatus::OtherVersion);
        result.version = version;
        return result;
    }
    if (headerSize != kJournalHeaderSize)
        return withStatus(JournalStatus::Damaged);

    const std::string_view afterHeader = bytes.substr(kJournalHeaderSize);
    const std::uint64_t planLength = getLittleEndian(bytes, kPlanLengthAt, 8);
    if (planLength > afterHeader.size() || (version == kJournalFirstVersion && planLength != afterHeader.size()))
        return withStatus(JournalStatus::Damaged);
    const std::string_view plan = afterHeader.substr(0, static_cast<std::size_t>(planLength));
    const std::uint32_t flags = static_cast<std::uint32_t>(getLittleEndian(bytes, kFlagsAt, 4));
    if (crc32Of(plan) != getLittleEndian(bytes, kPlanCrcAt, 4) || (flags & ~kBirthTimeKnown) != 0)
        return withStatus(JournalStatus::Damaged);

    JournalReadResult result = withStatus(JournalStatus::Read);
    if (version >= 2 && !decodeVolumeRecord(afterHeader.substr(plan.size()), result.batch.volume))
        return withStatus(JournalStatus::Damaged);
    DirectoryIdentity& directory = result.batch.directory;
    directory.device = getLittleEndian(bytes, kDeviceAt, 8);
    directory.inode = getLittleEndian(bytes, kInodeAt, 8);
    directory.hasBirthTime = (flags & kBirthTimeKnown) != 0;
    directory.birthSeconds = static_cast<std::int64_t>(getLittleEndian(bytes, kBirthSecondsAt, 8));
    directory.birthNanoseconds = static_cast<std::uint32_t>(getLittleEndian(bytes, kBirthNanosecondsAt, 4));

    // Each record at least frames a planned rename, so a count beyond that is
    // damage; checking first keeps a bad count from reserving memory.
    const std::uint64_t count = getLittleEndian(bytes, kRecordCountAt, 8);
    if (count > plan.size() / kJournalBytesPerPair)
        return withStatus(JournalStatus::Damaged);
    // The pairs hold the names' bytes and no more: the undo of a big batch
    // holds them beside the directory's model.
    const std::uint64_t nameBytes = plan.size() - count * kJournalBytesPerPair;
    if (nameBytes > std::numeric_limits<std::uint32_t>::max())
        return withStatus(JournalStatus::Damaged); // far beyond any list a batch takes
    result.batch.pairs.reserve(static_cast<std::size_t>(count), static_cast<std::size_t>(nameBytes));
    std::size_t at = 0;
    while (at < plan.size()) {
        if (plan.size() - at < kRecordFrameSize || static_cast<std::uint8_t>(plan[at]) != kPlannedRenameKind)
            return withStatus(JournalStatus::Damaged);
        const std::uint64_t bodyLength = getLittleEndian(plan, at + 1, 4);
        at += kRecordFrameSize;
        if (bodyLength < kPlannedRenameFixed || bodyLength > plan.size() - at)
            return withStatus(JournalStatus::Damaged);
        const std::string_view body = plan.substr(at, static_cast<std::size_t>(bodyLength));
        at += body.size();
        const std::uint64_t listedLength = getLittleEndian(body, 8, 4);
        if (listedLength > body.size() - kPlannedRenameFixed)
            return withStatus(JournalStatus::Damaged);
        const std::string_view listedName = body.substr(kPlannedRenameFixed, static_cast<std::size_t>(listedLength));
        // Listed names come from a directory listing; anything else was not
        // written by a batch.
        if (!isBareName(listedName) || result.batch.pairs.size() == count)
            return withStatus(JournalStatus::Damaged);
        result.batch.pairs.append(listedName, body.substr(kPlannedRenameFixed + listedName.size()),
                                  getLittleEndian(body, 0, 8));
    }
    if (result.batch.pairs.size() != count)
        return withStatus(JournalStatus::Damaged);

    if (result.batch.volume.uuid.empty() && !isSameDirectory(directory, expected)) {
        JournalReadResult other = withStatus(JournalStatus::OtherDirectory);
        other.batch.directory = directory;
        other.batch.volume = result.batch.volume;
        return other;
    }
    return result;
}

void writeJournal(const std::string& path, const BatchRecord& record)
{
    writeJournalWith(path, record.directory, record.volume, Durability::BeforeTheRenames, [&](PlanEncoder& plan) {
        for (const PlannedRenameView pair : record.pairs)
            plan.add(pair.listedName, pair.newName, pair.inode);
    });
}

std::string writeBatchJournal(const std::string& journalDirectory, const NameList& names,
                              const std::vector<std::uint64_t>& inodes, const RenameRequest& request)
{
    if (inodes.size() != names.size())
        throw Exception("The batch journal needs one inode number per listed name");
    const JournalHere here = journalHere(journalDirectory);
    const std::string& path = here.path;
    const NameRule rule(request);
    writeJournalWith(path, here.directory, here.volume, durabilityForCurrentDirectory(), [&](PlanEncoder& plan) {
        for (std::size_t i = 0; i < names.size(); ++i)
            plan.add(names[i], rule.newNameFor(names[i], i), inodes[i]);
    });
    return path;
}

JournalReadResult readJournal(const std::string& path, const DirectoryIdentity& expected)
{
    // Not blocking: a FIFO put where the journal should be must not hang the reader.
    StateRefusal refused;
    const Result<FileDescriptor> file = openStateFile(path, O_RDONLY, refused);
    if (!file) {
        const int error = file.error();
        if (error == ENOENT)
            return withStatus(JournalStatus::Missing);
        if (refused) {
            JournalReadResult result = withStatus(JournalStatus::NotOurs);
            result.refusal = refused.words();
            return result;
        }
        JournalReadResult result = withStatus(JournalStatus::Unreadable);
        result.errnoValue = error;
        return result;
    }
    struct stat info {};
    if (::fstat(file->get(), &info) == 0 && !S_ISREG(info.st_mode))
        return withStatus(JournalStatus::Damaged);
    std::string bytes;
    if (const Result<void> read = readAll(file->get(), bytes); !read) {
        JournalReadResult result = withStatus(JournalStatus::Unreadable);
        result.errnoValue = read.error();
        return result;
    }
    return decodeJournal(bytes, expected);
}

std::optional<JournalPlace> readJournalPlace(const std::string& path)
{
    StateRefusal refused;
    const Result<FileDescriptor> file = openStateFile(path, O_RDONLY, refused);
    struct stat info {};
    if (!file || ::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::uint64_t>(info.st_size) < kJournalHeaderSize)
        return std::nullopt;
    std::string header(kJournalHeaderSize, '\0');
    if (::pread(file->get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())
        || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0
        || getLittleEndian(header, kHeaderSizeAt, 4) != kJournalHeaderSize
        || crc32Of(std::string_view(header).substr(0, kHeaderCrcAt)) != getLittleEndian(header, kHeaderCrcAt, 4))
        return std::nullopt;
    const auto version = static_cast<std::uint32_t>(getLittleEndian(header, kVersionAt, 4));
    if (version < kJournalFirstVersion || version > kJournalVersion)
        return std::nullopt;
    JournalPlace place;
    const std::uint32_t flags = static_cast<std::uint32_t>(getLittleEndian(header, kFlagsAt, 4));
    place.directory.device = getLittleEndian(header, kDeviceAt, 8);
    place.directory.inode = getLittleEndian(header, kInodeAt, 8);
    place.directory.hasBirthTime = (flags & kBirthTimeKnown) != 0;
    place.directory.birthSeconds = static_cast<std::int64_t>(getLittleEndian(header, kBirthSecondsAt, 8));
    place.directory.birthNanoseconds = static_cast<std::uint32_t>(getLittleEndian(header, kBirthNanosecondsAt, 4));
    if (version == kJournalFirstVersion)
        return place;
    const std::uint64_t planEnd = kJournalHeaderSize + getLittleEndian(header, kPlanLengthAt, 8);
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    // A volume record holds a UUID and a path: far below this.
    constexpr std::uint64_t kLongestVolumeRecord = 64 * 1024;
    if (planEnd > size || size - planEnd > kLongestVolumeRecord)
        return std::nullopt;
    std::string tail(static_cast<std::size_t>(size - planEnd), '\0');
    if (::pread(file->get(), tail.data(), tail.size(), static_cast<off_t>(planEnd)) != static_cast<ssize_t>(tail.size())
        || !decodeVolumeRecord(tail, place.volume))
        return std::nullopt;
    return place;
}

bool journalBelongsHere(const JournalPlace& place, const JournalHere& here)
{
    const bool samePath = place.volume.pathFromRoot.empty() || place.volume.pathFromRoot == here.volume.pathFromRoot;
    const bool birthTells = place.directory.hasBirthTime && here.directory.hasBirthTime;
    if (place.volume.uuid.empty()) {
        // Only the numbers (and the path) tell: a journal of an earlier version, or a volume without a UUID.
        return isSameDirectory(place.directory, here.directory) && (birthTells || samePath);
    }
    if (place.volume.uuid != here.volume.uuid)
        return false;
    if (here.stability == InodeStability::Unstable)
        return samePath;
    DirectoryIdentity numbers = place.directory;
    numbers.device = here.directory.device; // a remount gives the volume another one
    return isSameDirectory(numbers, here.directory) && (birthTells || samePath);
}

void removeJournal(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        raiseInOutErrorFromErrno(errno);
}

Phrase journalProblem(const JournalReadResult& result, const std::string& path)
{
    switch (result.status) {
    case JournalStatus::Read:
        return {};
    case JournalStatus::Missing:
        return {MARV_PHRASE("no batch of this directory is journaled (%1 does not exist)"), {path}};
    case JournalStatus::Damaged:
        return {MARV_PHRASE("the journal %1 is damaged"), {path}};
    case JournalStatus::OtherVersion:
        return {MARV_PHRASE("the journal %1 was written in format version %2, which this version of marvolettiskand "
                            "does not read"),
                {path, std::to_string(result.version)}};
    case JournalStatus::OtherDirectory:
        return {MARV_PHRASE("the journal %1 belongs to another directory"), {path}};
    case JournalStatus::OtherVolume:
        if (result.volumeHere.empty())
            return {MARV_PHRASE("the journal %1 belongs to a directory on another volume (UUID %2; this directory's "
                                "volume has no UUID that can be read)"),
                    {path, escapeForDisplay(result.batch.volume.uuid)}};
        return {MARV_PHRASE("the journal %1 belongs to a directory on another volume (UUID %2; this directory's "
                            "volume is %3)"),
                {path, escapeForDisplay(result.batch.volume.uuid), escapeForDisplay(result.volumeHere)}};
    case JournalStatus::Unreadable:
        return {MARV_PHRASE("cannot read the journal %1: %2"), {path, std::strerror(result.errnoValue)}};
    case JournalStatus::NotOurs:
        return result.refusal;
    }
    return {};
}

} // namespace marv
