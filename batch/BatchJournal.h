// The batch journal: the file in which the command line and the window keep
// the last batch done in a directory, so that `--undo` and Edit > Undo
// Rename can put it back later, even after the batch was stopped or killed. Where it lives, its format, its
// atomic replacement, and reading it back with every check.
//
//   const std::string path = writeBatchJournal(journalDirectory(), names, inodes, request); // before the first rename
//   renameRun(names, request, reread);
//   ... later, in the same directory:
//   const JournalReadResult read = readJournal(path, identityOfCurrentDirectory());
//   if (read.status == JournalStatus::Read) ... undoBatch(read.batch, stability);
//
// Location: $XDG_STATE_HOME/marvolettiskand/, or ~/.local/state/marvolettiskand/
// where XDG_STATE_HOME is unset, empty or relative (the XDG base directory
// rules); missing folders are made with mode 0700, and only the user's own
// folder and files are used (StateOwnership.h). One journal per directory,
// named after its volume's UUID where one can be read (journalPathFor), else
// after the directory's st_dev and st_ino: "dir-<dev>-<ino>.journal", both
// in decimal. A later batch in the same directory replaces it; the folder is
// kept small (StatePruning.h).
//
// Format, version 1. Integers are little-endian; offsets in bytes.
//   Header (kJournalHeaderSize = 72 bytes):
//      0  8  magic "MARVJRNL"
//      8  4  format version (1)
//     12  4  header size (72)
//     16  8  the directory's st_dev
//     24  8  the directory's st_ino
//     32  8  the directory's birth time, seconds (signed; 0 when not known)
//     40  4  the directory's birth time, nanoseconds
//     44  4  flags: bit 0 set when the birth time is known; the others 0
//     48  8  number of records in the plan
//     56  8  length of the plan in bytes; the file is exactly header + plan
//     64  4  CRC-32 (zlib's) of the plan
//     68  4  CRC-32 of header bytes 0..67
//   Plan: one record per planned rename, in batch order. A record is
//      0  1  kind (1 = planned rename)
//      1  4  length of the body
//      5  .. body
//   Planned rename (kind 1), body:
//      0  8  the listed file's inode number as the directory listed it (0: not found)
//      8  4  length of the listed name
//     12  .. the listed name's bytes, then the new name's bytes (the rest of the body)
//   Names are the exact bytes of the directory entry and of the computed new
//   name, in no text encoding.
// Size: exactly kJournalHeaderSize + for each pair kJournalBytesPerPair plus
// the bytes of both names (journalSize()).
//
// Version 2 is version 1 (the same header, the version field 2) followed,
// after the plan, by one record of the volume the directory is on
// (VolumeIdentity.h), framed as the plan's records and with a CRC-32 of its own:
//      0  1  kind (2 = volume)
//      1  4  length of the body
//      5  .. body: length of the UUID (4), its bytes, then the directory's
//            path from the volume's root (the rest of the body)
//      .. 4  CRC-32 of the record's bytes before it
// The header's plan length and CRC cover the plan only; the file is exactly
// header + plan + this record. A record without a volume identity (none
// known) is written as version 1, which every reader since the first takes.
//
// Later versions. Records of other kinds are to be appended after the plan,
// each framed as above and followed by a CRC-32 of its own, so that an append
// never rewrites what is already written. A file that carries them has a
// higher version number, which this reader reports as another version and
// does not use. The steps of multi-step renames are not kept here but in
// step logs of their own (StepLog.h): a journal is replaced whole by the
// next batch.
#pragma once

#include "core/Phrase.h"

#include "batch/BatchRecord.h"
#include "core/NameList.h"
#include "volumes/VolumeRules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

inline constexpr std::uint32_t kJournalVersion = 2;      // the newest this program writes and reads
inline constexpr std::uint32_t kJournalFirstVersion = 1; // the oldest it still reads
inline constexpr std::size_t kJournalHeaderSize = 72;
inline constexpr std::size_t kJournalBytesPerPair = 17; // the record frame, the inode, the listed name's length

enum class JournalStatus {
    Read,           // checked and usable
    Missing,        // no journal: no batch was journaled in this directory
    Damaged,        // not a whole journal of this format: cut short, changed, or no journal at all
    OtherVersion,   // an intact journal of a format version this program does not read
    OtherDirectory, // an intact journal that names another directory
    OtherVolume,    // an intact journal of a directory on another volume (another UUID)
    Unreadable,     // the system refused to read it (errnoValue)
    NotOurs,        // a file or folder of another user, writable by others, or a link (refusal)
};

struct [[nodiscard]] JournalReadResult {
    JournalStatus status = JournalStatus::Missing;
    BatchRecord batch;          // with Read
    std::uint32_t version = 0;  // with OtherVersion: the version it carries
    int errnoValue = 0;         // with Unreadable
    Phrase refusal;             // with NotOurs: the path and the reason, escaped for display
    std::string volumeHere;     // with OtherVolume: the UUID of the current directory's volume
};

// The journal folder for these two environment values (either may be null).
// Empty when neither gives an absolute path.
[[nodiscard]] std::string journalDirectoryFrom(const char* xdgStateHome, const char* home);

// journalDirectoryFrom() with this process's environment, falling back to the
// user's home directory from the password database when HOME is not usable.
// Raises Exception when there is no home directory at all.
[[nodiscard]] std::string journalDirectory();

// journalDirectory(), or empty where there is no home directory: for the
// step log (StepLog.h), which refuses every step without a folder.
[[nodiscard]] std::string journalDirectoryIfAny();

// "<journalDirectory>/dir-<dev>-<ino>.journal": where a volume has no UUID
// that can be read, and where journals of earlier versions are.
[[nodiscard]] std::string journalPathFor(const std::string& journalDirectory, const DirectoryIdentity& directory);

// Where the journal of a directory is, found again after its volume was
// mounted again (under another device number): on a volume with a UUID,
// "<journalDirectory>/vol-<uuid>-ino-<ino>.journal" where the volume keeps
// inode numbers (VolumeRules.h), "vol-<uuid>-path-<hash>.journal" (64 bits
// of the path from the volume's root, in hex) where it does not; else
// journalPathFor(journalDirectory, directory).
[[nodiscard]] std::string journalPathFor(const std::string& journalDirectory, const DirectoryIdentity& directory,
                                         const VolumeIdentity& volume, InodeStability stability);

// The part of that name before ".journal": the key the directory's step
// logs (StepLog.h) are named by too, so that both are found again alike.
[[nodiscard]] std::string stateKeyFor(const DirectoryIdentity& directory, const VolumeIdentity& volume,
                                      InodeStability stability);

// The current directory's identity, its volume's, and where its journal is.
struct JournalHere {
    DirectoryIdentity directory;
    VolumeIdentity volume;
    InodeStability stability = InodeStability::Stable;
    std::string path;
};
// Raises EInOutError when the current directory cannot be examined.
[[nodiscard]] JournalHere journalHere(const std::string& journalDirectory);

// The size of the journal of `record`, without making it.
[[nodiscard]] std::size_t journalSize(const BatchRecord& record);

// Checks `bytes` as a journal of the directory `expected` (a journal that
// names its volume's UUID is left to journalBelongsHere(), which knows
// that a remount changes the device number).
[[nodiscard]] JournalReadResult decodeJournal(std::string_view bytes, const DirectoryIdentity& expected);

// Replaces the journal at `path` atomically: the bytes go to a temporary file
// in the same folder, are flushed to the disk, and the file is renamed over
// the old journal, whose folder is flushed too. Readers and a crash see the
// old journal or the new one, never a part. Makes the missing folders of
// `path` with mode 0700. Raises EInOutError when any step fails, and
// Exception when the folder is not the user's own (StateOwnership.h); the
// temporary file is then removed and the old journal stays as it was.
void writeJournal(const std::string& path, const BatchRecord& record);

// The command line's journal of the batch renameRun(names, request, ...) is
// about to carry out in the current directory: what writeJournal() of
// recordBatch(names, request) writes, without holding the record in memory.
// `inodes` holds one inode number per name, as the listing gave them
// (listCurrentDirectoryInto keeps each entry's d_ino): that saves a pass over
// the directory, which costs as much as the listing itself. Returns the
// journal's path in `journalDirectory`. Raises as writeJournal() does.
// Durable as writeJournal()'s before it returns, but for a directory on a
// volume that a crash takes with it (tmpfs, ramfs): no rename of that batch
// can outlive a crash, so its journal is whole for readers once it returns
// and reaches the disk on a thread of its own while the batch runs; the
// process's end (exit()) waits for that flush.
std::string writeBatchJournal(const std::string& journalDirectory, const NameList& names,
                              const std::vector<std::uint64_t>& inodes, const RenameRequest& request);

// Reads and checks the journal at `path` for the directory `expected`.
[[nodiscard]] JournalReadResult readJournal(const std::string& path, const DirectoryIdentity& expected);

// What the journal at `path` says of where its batch ran, from its header
// and its volume record alone (a journal of a million renames is 47 MB):
// for a look whether a directory has a batch to undo. Empty when there is
// no journal there that is the user's own and whole in these parts.
struct JournalPlace {
    DirectoryIdentity directory;
    VolumeIdentity volume;
};
[[nodiscard]] std::optional<JournalPlace> readJournalPlace(const std::string& path);

// Whether a journal of `place` is one of the directory `here`. On a volume
// with a UUID: the same UUID, then where the volume keeps inode numbers the
// same inode (and birth time where both know one), and else, or where no
// birth time tells a directory made later under a reused number, the same
// path from the volume's root; the device number does not count, since a
// remount changes it. Without a UUID: the same device and inode, and the
// same path where no birth time tells.
[[nodiscard]] bool journalBelongsHere(const JournalPlace& place, const JournalHere& here);

// Removes the journal at `path`; a missing one is fine. Raises EInOutError otherwise.
void removeJournal(const std::string& path);

// What a user is told when the journal at `path` cannot be used, e.g.
// "the journal /home/u/.local/state/marvolettiskand/dir-2049-131.journal is damaged".
// Empty for Read.
[[nodiscard]] Phrase journalProblem(const JournalReadResult& result, const std::string& path);

} // namespace marv
