#include "batch/UndoStability.h"

#include "volumes/Volumes.h"

#include <string_view>

namespace marv {

InodeStability inodeStabilityOf(const VolumeRules& rules)
{
    const std::string_view kind = rules.kind;
    if (kind == "exfat-fuse" || kind == "fusefat")
        return InodeStability::Unstable;
    return InodeStability::Stable;
}

InodeStability inodeStabilityFor(const std::string& directory)
{
    return inodeStabilityOf(volumeRulesFor(readMountEntries(), directory, systemVolumeProbe()));
}

} // namespace marv
