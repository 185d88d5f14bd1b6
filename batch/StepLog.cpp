#include "batch/StepLog.h"

#include "batch/JournalFiles.h"
#include "batch/StateOwnership.h"
#include "batch/UndoStability.h"
#include "core/Exception.h"
#include "sys/CurrentDirectory.h"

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

std::string head()
{
    std::string bytes(kStepLogHeadSize, '\0');
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    putLittleEndian(bytes.data() + 8, kStepLogVersion, 4);
    return bytes;
}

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

std::vector<LoggedStep> decodeStepLog(std::string_view bytes)
{
    std::vector<LoggedStep> steps;
    if (bytes.size() < kStepLogHeadSize || bytes.substr(0, kStepLogHeadSize) != head())
        return steps;
    std::size_t at = kStepLogHeadSize;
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
    return steps;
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
    if (::ftruncate(m_fd.get(), static_cast<off_t>(kStepLogHeadSize)) == 0) {
        m_end = static_cast<off_t>(kStepLogHeadSize);
        m_unsettled = false;
    }
}

Result<void> StepLog::openFor(dev_t device, ino_t inode)
{
    // A folder of someone else's would let them see and change the steps.
    StateRefusal refused;
    MARV_TRY(makeStateFolder(m_folder, refused));
    if (refused)
        return Errno(EPERM);
    // The time tells apart a later process that is given the same number:
    // the log of a dead one is never opened for writing again.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string path = stepLogPrefixFor(m_folder, device, inode) + std::to_string(::getpid()) + "-"
                             + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())
                             + ".steps";
    Result<FileDescriptor> file = openFile(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!file)
        return file.failure();
    if (::flock(file->get(), LOCK_EX | LOCK_NB) != 0)
        return lastErrno();
    const std::string bytes = head();
    errno = 0;
    if (::pwrite(file->get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        const int error = errno != 0 ? errno : ENOSPC;
        ::unlink(path.c_str());
        return Errno(error);
    }
    m_fd = std::move(file).value();
    m_path = path;
    // Asked once per directory (the mount table, never the volume); a
    // directory whose volume cannot be told keeps every record.
    try {
        m_inodes = inodeStabilityFor(currentDirectory());
    } catch (const Exception&) {
        m_inodes = InodeStability::Stable;
    }
    m_device = device;
    m_inode = inode;
    m_end = static_cast<off_t>(bytes.size());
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
