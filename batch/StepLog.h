// The step log: where a process records each step of a rename that takes
// several system calls before it takes it, so that a kill between two steps
// can be repaired later (StepRepair.h). One per process (the command line's
// and the window's), handed to every rename as its StepRecorder.
//
//   StepLog steps(journalDirectory());
//   BatchRun batch(directory, &steps);
//   ... renames: on FAT-family volumes each one writes its steps ...
//
// One file per process and directory, next to the batch journals, named by
// the key the directory's journal is named by (stateKeyFor in
// BatchJournal.h: the volume's UUID and the directory's inode or its path
// from the volume's root, which a remount keeps) and by the numbers the
// directory had when the log was made:
// "<folder>/<key>.at-<dev>-<ino>.<pid>-<ns>.steps" (st_dev and st_ino, the
// process id and the time it was made in nanoseconds, all in decimal). The
// key finds the log again after the volume was mounted again; the numbers
// find it from another volume that took the device number, which is told
// it is not theirs. Made on the first step recorded there and removed when
// the process moves on or ends with nothing unsettled. The process holds an
// exclusive flock() on it while it is open, which tells a repair that the
// file's owner is still at work.
//
// Format, version 2. Integers little-endian.
//   Head: magic "MARVSTEP" (8), version (4), then the place the renames are
//   in (StepLogPlace), framed:
//     12  4  length of the body (n)
//     16  n  body: the directory's st_dev (8), st_ino (8), birth time
//            seconds (8, signed) and nanoseconds (4), flags (4: bit 0 set
//            when the birth time is known), length of the volume's UUID
//            (4), its bytes, then the directory's path from the volume's
//            root (the rest of the body)
//   16+n  4  CRC-32 of the head's bytes before it
//   Then records, each
//      0  1  step (core's RenameStep)
//      1  4  length of the body
//      5  .. body: device (8), inode (8), time of the record (8, signed
//            nanoseconds since the epoch; 0 where the step needs none),
//            lengths of from, to and temporary (4 each), then their bytes;
//            names are exact bytes
//      .. 4  CRC-32 of the record's bytes before it
// Version 1, which earlier versions wrote as "<folder>/dir-<dev>-<ino>.<pid>-
// <ns>.steps", has a head of the magic and the version alone (12 bytes) and
// the same records. It is still read, but says nothing of its volume: it is
// found only while the directory has the numbers it had (not after a
// remount), and a volume that took those numbers is told apart only by what
// the records are checked against (names, emptiness, times, inodes).
// A record cut short or failing its CRC ends the log: what a write in hand
// when the process died left. The file is cut back to its head once the
// rename in hand is whole; its records describe that one rename only. A
// rename that failed and could not be taken back whole (its volume's driver
// died under it, say) leaves its log as a kill does, closed and unlocked,
// and the process's next rename starts a log of its own.
// The records reach the page cache with plain writes, which a killed process
// cannot take back; no fsync, since what they guard against is the process
// dying, not the machine. Two steps recorded together (recordTogether: a case
// change's temporary name and its first step) are one write; a kill that cuts
// it leaves the first record whole, or none. Which directory's log a step
// goes to is asked once per RenameContext (StepIntent::context), which never
// leaves its directory, and always for a step without one. Where the
// directory's volume keeps no inode numbers (VolumeRules.h: exfat-fuse,
// fusefat, sshfs), a placeholder's inode (RenameStep::NameReserved) is not
// written: the repair tells a placeholder there by its name, emptiness and
// time and the file beside it, as after a kill before that record.
#pragma once

#include "batch/BatchRecord.h"
#include "core/FileDescriptor.h"
#include "core/RenameOperation.h"
#include "volumes/VolumeIdentity.h"
#include "volumes/VolumeRules.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace marv {

inline constexpr std::uint32_t kStepLogVersion = 2;      // the one this program writes
inline constexpr std::uint32_t kStepLogFirstVersion = 1; // the oldest it still reads
inline constexpr std::size_t kStepLogFirstHeadSize = 12; // version 1's head: magic and version

// A record read back.
struct LoggedStep {
    RenameStep step = RenameStep::LinkThenUnlink;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t recordedAt = 0;
    std::string from;
    std::string to;
    std::string temporary;
    bool operator==(const LoggedStep&) const = default;
};

// Where the renames of a log were: the directory as it was then, and its volume.
struct StepLogPlace {
    DirectoryIdentity directory;
    VolumeIdentity volume;
    bool operator==(const StepLogPlace&) const = default;
};

// A log's bytes read back.
struct StepLogContents {
    std::uint32_t version = 0; // 0: no head of a step log (nothing else is set)
    std::size_t headSize = 0;
    StepLogPlace place; // with version 2
    std::vector<LoggedStep> steps;
};

// The log's bytes, and what such bytes hold: the records up to the first
// that is cut short or damaged; a head that is not whole, or of a version
// this program does not read, gives no records (the version is given when
// the head says one).
[[nodiscard]] std::string encodeStepLogHead(const StepLogPlace& place);
[[nodiscard]] std::string encodeStepRecord(const StepIntent& intent);
[[nodiscard]] StepLogContents readStepLog(std::string_view bytes);
[[nodiscard]] std::vector<LoggedStep> decodeStepLog(std::string_view bytes);

// "<folder>/<key>.at-<dev>-<ino>.": the start of a version 2 log's name;
// the process's part and ".steps" follow.
[[nodiscard]] std::string stepLogPrefixFor(const std::string& folder, const std::string& key, std::uint64_t device,
                                           std::uint64_t inode);
// "<folder>/dir-<dev>-<ino>.": where version 1 logs are.
[[nodiscard]] std::string stepLogPrefixFor(const std::string& folder, std::uint64_t device, std::uint64_t inode);

class StepLog : public StepRecorder {
public:
    // `folder`: where the logs go (the journal folder); empty when there is
    // none, which refuses every step (ENOENT): a multi-step rename then
    // fails before its first step rather than run without a trace.
    explicit StepLog(std::string folder);
    ~StepLog() override;
    StepLog(const StepLog&) = delete;
    StepLog& operator=(const StepLog&) = delete;

    [[nodiscard]] Result<void> record(const StepIntent& intent) override;
    [[nodiscard]] Result<void> recordTogether(const StepIntent& first, const StepIntent& second) override;
    void settled() override;
    void leftUnsettled() override;

    [[nodiscard]] const std::string& folder() const { return m_folder; }
    // The log of the directory in hand; empty while none is open.
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    // The log of the directory the context's steps are taken in, open.
    [[nodiscard]] Result<void> ensureOpenFor(std::uint64_t context);
    [[nodiscard]] Result<void> append(const std::string& bytes);
    [[nodiscard]] Result<void> openFor(dev_t device, ino_t inode);
    // Where the current directory is, for the log's name and head, and
    // whether its volume keeps inode numbers: one read of the mount table.
    struct Site {
        std::string key;
        StepLogPlace place;
        InodeStability inodes = InodeStability::Stable;
    };
    [[nodiscard]] static Site placeHere(dev_t device, ino_t inode);
    void close();

    std::string m_folder;
    std::string m_path;
    FileDescriptor m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_end = 0;
    off_t m_headSize = 0;
    bool m_unsettled = false;
    // Whether the open log's directory keeps the inode numbers a repair could
    // tell a placeholder by.
    InodeStability m_inodes = InodeStability::Stable;
    // The context (StepIntent::context) whose directory the open log is
    // known to be of; 0: none.
    std::uint64_t m_context = 0;
};

} // namespace marv
