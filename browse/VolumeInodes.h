// Whether the volume that holds a directory keeps a file's inode number
// under every name, which decides how an undo tells a file it renamed from
// another that took its name since.
//
//   const InodeStability stability = inodeStabilityFor(readMountEntries(), currentDirectory());
//   undoJournaledBatch(journalDirectory(), stability, UndoMode::Rename);
#pragma once

#include "browse/BatchUndo.h"
#include "browse/Volumes.h"

#include <string>
#include <vector>

namespace marv {

// By the mount's kind: FUSE file systems make up their inode numbers in the
// daemon, and the exFAT one gives a file another number per spelling of its
// name, so on every FUSE mount names (with the file's size and times) tell
// instead. Kernel file systems keep the number a file has.
[[nodiscard]] InodeStability inodeStabilityOf(const MountEntry& mount);

// The same for the mount that holds `path` (absolute); Stable when no mount
// of the table holds it.
[[nodiscard]] InodeStability inodeStabilityFor(const std::vector<MountEntry>& mounts, const std::string& path);

} // namespace marv
