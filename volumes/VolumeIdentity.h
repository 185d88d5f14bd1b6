// Which volume a directory is on, told by what survives an unmount and tells
// two volumes apart: the file system's own UUID or volume serial (libblkid,
// read from the mount's block device or image file), and the directory's
// path from the volume's root. Device numbers do neither: a FUSE mount's is
// reused by the next one, and every mount of a removable disk gets a new one.
//
//   const VolumeIdentity here = volumeIdentityOf(currentDirectory());
//   if (!here.uuid.empty() && here.uuid != journaled.uuid) ... another volume: rename nothing
#pragma once

#include "volumes/Volumes.h"

#include <string>
#include <vector>

namespace marv {

struct VolumeIdentity {
    // "C2A3-1F07" (FAT's and exFAT's serial), "5D4F..." (NTFS), an ext4 UUID;
    // empty where the file system has none (tmpfs) or it cannot be read
    // (no permission on the device, a device whose reads could hang).
    std::string uuid;
    // The directory's path from the root of that file system ("/" for the
    // root, "/DCIM/100" below it), the same wherever it is mounted.
    std::string pathFromRoot;

    bool operator==(const VolumeIdentity&) const = default;
};

// The identity of the volume that holds `directory` (absolute, as getcwd
// gives it) in `mounts`.
[[nodiscard]] VolumeIdentity volumeIdentityOf(const std::vector<MountEntry>& mounts, const std::string& directory);

// The same with this process's mount table.
[[nodiscard]] VolumeIdentity volumeIdentityOf(const std::string& directory);

// Whether a journal or log written on `recorded` may act on `here`: the
// same UUID where the recorded volume had one; without one, nothing but
// the directory's own identity tells, and the volume is taken as the same.
[[nodiscard]] bool isSameVolume(const VolumeIdentity& recorded, const VolumeIdentity& here);

} // namespace marv
