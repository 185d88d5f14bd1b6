#include "batch/StepLog.h"

#include "batch/BatchJournal.h"
#include "batch/JournalFiles.h"
#include "batch/StateOwnership.h"
#include "core/Exception.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {
namespace {

constexpr char kMagic[8] = {'M', 'A', 'R', 'V', 'S', 'T', 'E', 'P'};
constexpr std::size_t kFrameSize = 5;
constexpr std::size_t kBodyFixed = 36;
constexpr std::size_t kCrcSize = 4;
// Version 2's place: the frame's length, the fixed part of its body.
constexpr std::size_t kPlaceFrameSize = 4;
constexpr std::size_t kPlaceFixed = 36;
// The longest place a head may hold: a UUID and a path within PATH_MAX, with room to spare.
constexpr std::uint64_t kLongestPlace = 64 * 1024;

bool knownStep(std::uint8_t value)
{
    return value >= static_cast<std::uint8_t>(RenameStep::LinkThenUnlink)
        && value <= static_cast<std::uint8_t>(RenameStep::ViaTemporaryName);
}

} // namespace

std::string encodeStepRecord(const StepIntent& intent)
{
    const std::size_t bodySize = kBodyFixed + intent.from.size() + intent.to.size() + intent.temporary.size();
    std::string bytes(kFrameSize + kBodyFixed, '\0');
    char* at = bytes.data();
    at[0] = static_cast<char>(intent.step);
    putLittleEndian(at + 1, bodySize, 4);
    putLittleEndian(at + 5, intent.device, 8);
    putLittleEndian(at + 13, intent.inode, 8);
    putLittleEndian(at + 21, static_cast<std::uint64_t>(intent.recordedAt), 8);
    putLittleEndian(at + 29, intent.from.size(), 4);
    putLittleEndian(at + 33, intent.to.size(), 4);
    putLittleEndian(at + 37, intent.temporary.size(), 4);
    bytes.append(intent.from).append(intent.to).append(intent.temporary);
    const std::uint32_t crc = crc32Of(bytes);
    char tail[kCrcSize];
    putLittleEndian(tail, crc, kCrcSize);
    bytes.append(tail, kCrcSize);
    return bytes;
}

std::string encodeStepLogHead(const StepLogPlace& place)
{
    const DirectoryIdentity& directory = place.directory;
    const std::size_t bodySize = kPlaceFixed + place.volume.uuid.size() + place.volume.pathFromRoot.size();
    std::string bytes(kStepLogFirstHeadSize + kPlaceFrameSize + kPlaceFixed, '\0');
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    char* at = bytes.data();
    putLittleEndian(at + 8, kStepLogVersion, 4);
    putLittleEndian(at + 12, bodySize, 4);
    putLittleEndian(at + 16, directory.device, 8);
    putLittleEndian(at + 24, directory.inode, 8);
    putLittleEndian(at + 32, static_cast<std::uint64_t>(directory.hasBirthTime ? directory.birthSeconds : 0), 8);
    putLittleEndian(at + 40, directory.hasBirthTime ? directory.birthNanoseconds : 0, 4);
    putLittleEndian(at + 44, directory.hasBirthTime ? 1 : 0, 4);
    putLittleEndian(at + 48, place.volume.uuid.size(), 4);
    bytes.append(place.volume.uuid).append(place.volume.pathFromRoot);
    char tail[kCrcSize];
    putLittleEndian(tail, crc32Of(bytes), kCrcSize);
    bytes.append(tail, kCrcSize);
    return bytes;
}

namespace {

// Version 2's head at the start of `bytes` into `contents`; false when it is not whole.
bool readPlace(std::string_view bytes, StepLogContents& contents)
{
    constexpr std::size_t kBodyAt = kStepLogFirstHeadSize + kPlaceFrameSize;
    if (bytes.size() < kBodyAt + kPlaceFixed + kCrcSize)
        return false;
    const std::uint64_t bodySize = getLittleEndian(bytes, kStepLogFirstHeadSize, 4);
    if (bodySize < kPlaceFixed || bodySize > kLongestPlace || bodySize > bytes.size() - kBodyAt - kCrcSize)
        return false;
    const std::size_t headSize = kBodyAt + static_cast<std::size_t>(bodySize) + kCrcSize;
    if (crc32Of(bytes.substr(0, headSize - kCrcSize)) != getLittleEndian(bytes, headSize - kCrcSize, kCrcSize))
        return false;
    const std::uint64_t flags = getLittleEndian(bytes, kBodyAt + 28, 4);
    const std::uint64_t uuidSize = getLittleEndian(bytes, kBodyAt + 32, 4);
    if (uuidSize > bodySize - kPlaceFixed || (flags & ~std::uint64_t(1)) != 0)
        return false;
    DirectoryIdentity& directory = contents.place.directory;
    directory.device = getLittleEndian(bytes, kBodyAt, 8);
    directory.inode = getLittleEndian(bytes, kBodyAt + 8, 8);
    directory.hasBirthTime = (flags & 1) != 0;
    directory.birthSeconds = static_cast<std::int64_t>(getLittleEndian(bytes, kBodyAt + 16, 8));
    directory.birthNanoseconds = static_cast<std::uint32_t>(getLittleEndian(bytes, kBodyAt + 24, 4));
    const std::size_t namesAt = kBodyAt + kPlaceFixed;
    contents.place.volume.uuid = std::string(bytes.substr(namesAt, uuidSize));
    contents.place.volume.pathFromRoot
        = std::string(bytes.substr(namesAt + uuidSize, bodySize - kPlaceFixed - uuidSize));
    contents.headSize = headSize;
    return true;
}

} // namespace

StepLogContents readStepLog(std::string_view bytes)
{
    StepLogContents contents;
    if (bytes.size() < kStepLogFirstHeadSize || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
        return contents;
    contents.version = static_cast<std::uint32_t>(getLittleEndian(bytes, 8, 4));
    if (contents.version == kStepLogFirstVersion) {
        contents.headSize = kStepLogFirstHeadSize;
    } else if (contents.version != kStepLogVersion || !readPlace(bytes, contents)) {
        contents.headSize = 0;
        return contents; // another version, or a head cut short or damaged: no records
    }
    std::vector<LoggedStep>& steps = contents.steps;
    std::size_t at = contents.headSize;
    while (bytes.size() - at >= kFrameSize + kBodyFixed + kCrcSize) {
        const std::uint64_t bodySize = getLittleEndian(bytes, at + 1, 4);
        if (bodySize < kBodyFixed || bodySize > bytes.size() - at - kFrameSize - kCrcSize)
            break;
        const std::size_t recordSize = kFrameSize + static_cast<std::size_t>(bodySize);
        const std::string_view record = bytes.substr(at, recordSize);
        if (crc32Of(record) != getLittleEndian(bytes, at + recordSize, kCrcSize))
            break;
        const auto kind = static_cast<std::uint8_t>(record[0]);
        const std::uint64_t fromSize = getLittleEndian(record, 29, 4);
        const std::uint64_t toSize = getLittleEndian(record, 33, 4);
        const std::uint64_t temporarySize = getLittleEndian(record, 37, 4);
        if (!knownStep(kind) || kBodyFixed + fromSize + toSize + temporarySize != bodySize)
            break;
        LoggedStep step;
        step.step = static_cast<RenameStep>(kind);
        step.device = getLittleEndian(record, 5, 8);
        step.inode = getLittleEndian(record, 13, 8);
        step.recordedAt = static_cast<std::int64_t>(getLittleEndian(record, 21, 8));
        std::size_t name = kFrameSize + kBodyFixed;
        step.from = std::string(record.substr(name, fromSize));
        name += fromSize;
        step.to = std::string(record.substr(name, toSize));
        name += toSize;
        step.temporary = std::string(record.substr(name, temporarySize));
        steps.push_back(std::move(step));
        at += recordSize + kCrcSize;
    }
    return contents;
}

std::vector<LoggedStep> decodeStepLog(std::string_view bytes)
{
    return readStepLog(bytes).steps;
}

std::string stepLogPrefixFor(const std::string& folder, const std::string& key, std::uint64_t device,
                             std::uint64_t inode)
{
    return folder + "/" + key + ".at-" + std::to_string(device) + "-" + std::to_string(inode) + ".";
}

std::string stepLogPrefixFor(const std::string& folder, std::uint64_t device, std::uint64_t inode)
{
    return folder + "/dir-" + std::to_string(device) + "-" + std::to_string(inode) + ".";
}

StepLog::StepLog(std::string folder) : m_folder(std::move(folder)) { }

StepLog::~StepLog()
{
    close();
}

Result<void> StepLog::record(const StepIntent& intent)
{
    MARV_TRY(ensureOpenFor(intent.context));
    // The repair never tells a placeholder by an inode number the volume
    // does not keep: such a record would cost a write per placeholder, two
    // per change of letter case, for nothing.
    if (intent.step == RenameStep::NameReserved && m_inodes == InodeStability::Unstable)
        return {};
    return append(encodeStepRecord(intent));
}

Result<void> StepLog::recordTogether(const StepIntent& first, const StepIntent& second)
{
    MARV_TRY(ensureOpenFor(first.context));
    // One write: a kill lands before it, after it, or (a short write) with
    // the second record cut, which ends the log after the first.
    return append(encodeStepRecord(first) + encodeStepRecord(second));
}

Result<void> StepLog::ensureOpenFor(std::uint64_t context)
{
    if (m_folder.empty())
        return Errno(ENOENT);
    // The steps of one rename all happen in one directory, and so do all the
    // renames of one context: only the first step of a context's first rename
    // asks which (a round trip to the daemon on FUSE volumes, whose
    // directory's attributes go stale with every rename).
    if (m_unsettled || (context != 0 && context == m_context && m_fd.valid()))
        return {};
    struct stat here {};
    if (::fstatat(AT_FDCWD, "", &here, AT_EMPTY_PATH) != 0)
        return lastErrno();
    if (!m_fd.valid() || here.st_dev != m_device || here.st_ino != m_inode) {
        close();
        MARV_TRY(openFor(here.st_dev, here.st_ino));
    }
    m_context = context;
    return {};
}

Result<void> StepLog::append(const std::string& bytes)
{
    const ssize_t written = ::pwrite(m_fd.get(), bytes.data(), bytes.size(), m_end);
    if (written != static_cast<ssize_t>(bytes.size())) {
        // Whatever part reached the file fails its CRC and ends the log there.
        return Errno(written < 0 ? errno : ENOSPC);
    }
    m_end += static_cast<off_t>(bytes.size());
    m_unsettled = true;
    return {};
}

void StepLog::settled()
{
    if (!m_fd.valid() || !m_unsettled)
        return;
    // Cut back to the head: the records said how to repair a rename that is
    // now whole. Should the cut fail, they stay, and describe a rename that a
    // repair finds nothing left of.
    if (::ftruncate(m_fd.get(), m_headSize) == 0) {
        m_end = m_headSize;
        m_unsettled = false;
    }
}

void StepLog::leftUnsettled()
{
    // The file stays whole and unlocked for a repair (this process's own
    // next look, or another's); the next rename starts a log of its own, so
    // that a log keeps describing one rename.
    close();
    m_unsettled = false;
}

StepLog::Site StepLog::placeHere(dev_t device, ino_t inode)
{
    Site site;
    site.place.directory.device = device;
    site.place.directory.inode = inode;
    try {
        const JournalHere here = journalHere({});
        // The numbers fstat gave the caller, should the directory have
        // been looked at twice across a change.
        if (here.directory.device == device && here.directory.inode == inode) {
            site.place = {here.directory, here.volume};
            site.key = stateKeyFor(here.directory, here.volume, here.stability);
            site.inodes = here.stability;
            return site;
        }
    } catch (const Exception&) {
        // The path cannot be told (a directory removed while in it): the
        // numbers alone, as a volume without a UUID is known.
    }
    // A directory whose volume cannot be told keeps every record.
    site.key = stateKeyFor(site.place.directory, site.place.volume, InodeStability::Stable);
    return site;
}

Result<void> StepLog::openFor(dev_t device, ino_t inode)
{
    // A folder of someone else's would let them see and change the steps.
    StateRefusal refused;
    MARV_TRY(makeStateFolder(m_folder, refused));
    if (refused)
        return Errno(EPERM);
    const Site site = placeHere(device, inode);
    // The time tells apart a later process that is given the same number:
    // the log of a dead one is never opened for writing again.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string path = stepLogPrefixFor(m_folder, site.key, device, inode) + std::to_string(::getpid()) + "-"
                             + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())
                             + ".steps";
    Result<FileDescriptor> file = openFile(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!file)
        return file.failure();
    if (::flock(file->get(), LOCK_EX | LOCK_NB) != 0)
        return lastErrno();
    const std::string bytes = encodeStepLogHead(site.place);
    errno = 0;
    if (::pwrite(file->get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        const int error = errno != 0 ? errno : ENOSPC;
        ::unlink(path.c_str());
        return Errno(error);
    }
    m_fd = std::move(file).value();
    m_path = path;
    // Told with the place (the mount table, never the volume), once per directory.
    m_inodes = site.inodes;
    m_device = device;
    m_inode = inode;
    m_headSize = static_cast<off_t>(bytes.size());
    m_end = m_headSize;
    m_unsettled = false;
    return {};
}

void StepLog::close()
{
    if (!m_fd.valid())
        return;
    // A log that still holds a step of a rename left unfinished stays for the repair.
    if (!m_unsettled)
        ::unlink(m_path.c_str());
    m_fd.reset();
    m_path.clear();
    m_context = 0;
}

} // namespace marv
