// Whether the undo may tell a file by its inode number on the volume that
// holds a directory: the one place that derives it from the volume's kind.
//
//   const UndoResult result = undoBatch(record, inodeStabilityFor(list.directory()));
#pragma once

#include "batch/BatchUndo.h"
#include "volumes/VolumeRules.h"

#include <string>

namespace marv {

// Unstable for FUSE FAT-family drivers: exfat-fuse gives one file another
// number per spelling (measured), and fusefat's numbers are not known to
// survive a rename; stable for every other kind in the table.
[[nodiscard]] InodeStability inodeStabilityOf(const VolumeRules& rules);

// The same for the mount that holds `directory` (absolute).
[[nodiscard]] InodeStability inodeStabilityFor(const std::string& directory);

} // namespace marv
