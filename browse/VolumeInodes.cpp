/*
 * Finds the mount that holds a path and judges from its file system type alone whether inode
 * numbers can identify files, so no file or mount is touched here.
 */
#include "browse/VolumeInodes.h"

namespace marv {

InodeStability inodeStabilityOf(const MountEntry& mount)
{
    // "fuse", "fuseblk", and "fuse.<daemon>" for the named ones.
    const bool fuse = mount.fsType == "fuse" || mount.fsType == "fuseblk" || mount.fsType.rfind("fuse.", 0) == 0;
    return fuse ? InodeStability::Unstable : InodeStability::Stable;
}

InodeStability inodeStabilityFor(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* mount = mountHolding(mounts, path);
    return mount != nullptr ? inodeStabilityOf(*mount) : InodeStability::Stable;
}

} // namespace marv
