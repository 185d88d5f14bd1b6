// What a batch leaves behind for its undo: the directory it ran in and, per
// listed name in batch order, the new name and the inode number the listed
// file had. The window keeps one in memory; the command line writes it to
// the batch journal (BatchJournal.h). Taken before the first rename.
//
//   const BatchRecord record = recordBatch(names, request); // in the listed directory
//   renameRun(names, request, reread);
//   ... later, in the same directory: undoBatch(record, InodeStability::Stable);
#pragma once

#include "batch/PlannedRenames.h"
#include "core/NameList.h"
#include "core/RenameRun.h"
#include "volumes/VolumeIdentity.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marv {

// Which directory a batch ran in. The birth time, where the volume keeps one,
// tells apart a directory made later under a reused inode number.
struct DirectoryIdentity {
    std::uint64_t device = 0; // st_dev
    std::uint64_t inode = 0;  // st_ino
    bool hasBirthTime = false;
    std::int64_t birthSeconds = 0;
    std::uint32_t birthNanoseconds = 0;

    bool operator==(const DirectoryIdentity&) const = default;
};

// Same device and inode, and the same birth time where both know one.
[[nodiscard]] bool isSameDirectory(const DirectoryIdentity& left, const DirectoryIdentity& right);

// The process's current directory; raises EInOutError when it cannot be examined.
[[nodiscard]] DirectoryIdentity identityOfCurrentDirectory();

struct [[nodiscard]] BatchRecord {
    DirectoryIdentity directory;
    // The volume it is on, where known: tells another volume that got the
    // same device number, and the directory after a remount.
    VolumeIdentity volume;
    PlannedRenames pairs; // in batch order, one per listed name

    bool operator==(const BatchRecord&) const = default;
};

// The inode number of each of `names` as the current directory lists it
// (kUnknownInode for a name it does not list), from one pass over the
// directory: a stat per name would cost about as much as renaming it. Raises
// EInOutError when the directory cannot be read.
[[nodiscard]] std::vector<std::uint64_t> listedInodes(const NameList& names);

// The batch that renameRun(names, request, ...) is about to carry out in the
// current directory (the window's file list): the new names as the run
// computes them, the inode numbers from listedInodes() and the volume's
// identity (VolumeIdentity.h). Raises
// EInOutError when the directory cannot be read.
[[nodiscard]] BatchRecord recordBatch(const NameList& names, const RenameRequest& request);

} // namespace marv
