// Whether the undo may tell a file by its inode number on the volume that
// holds a directory: the volume's row says (volumes/VolumeRules.cpp).
//
//   const UndoResult result = undoBatch(record, inodeStabilityFor(list.directory()));
#pragma once

#include "batch/BatchUndo.h"
#include "volumes/VolumeRules.h"

#include <string>

namespace marv {

// The row of the mount that holds `directory` (absolute): unstable where a
// file's number changes with its spelling, between lookups or at a remount
// (exfat-fuse, fusefat, sshfs, the kernel's FAT drivers).
[[nodiscard]] InodeStability inodeStabilityFor(const std::string& directory);

} // namespace marv
