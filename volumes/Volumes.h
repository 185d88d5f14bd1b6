// Mounted volumes standing in for drives, from the one reader of the mount
// table in the program (libmount over /proc/self/mountinfo), without touching
// any mount: a dead network or FUSE mount must not hang us.
//
//     const std::vector<MountEntry> mounts = readMountEntries();
//     if (const MountEntry* mount = mountHolding(mounts, "/media/ann/STICK/DCIM"))
//         ... volumeRulesOf(*mount, systemVolumeProbe()) ...   (VolumeRules.h)
//     for (const Volume& volume : readVolumes()) ... volume.rowText ...
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

enum class VolumeKind { Removable, Fixed, Network, Optical, Ram };

struct Volume {
    std::string mountPoint; // decoded, keeps its case
    std::string fsType;
    std::string source;     // decoded mount source
    std::string label;      // the file system's label, may be empty
    VolumeKind kind = VolumeKind::Fixed;
    bool readOnly = false;
    std::string rowText;    // what the drive selector shows
    std::string deviceId;   // "major:minor" of the mounted file system
};

// One mount of the table (a line of /proc/self/mountinfo), escapes decoded.
struct MountEntry {
    std::string deviceId;     // "major:minor"
    std::string root;         // the directory of the file system mounted here ("/" unless a bind)
    std::string mountPoint;
    std::string mountOptions; // per-mount options ("rw,relatime")
    std::string fsType;       // "ext4", "fuse.sshfs", "fuseblk"
    std::string source;
    std::string superOptions; // per-superblock options
};

// What building the list may look up besides the mount table; tests pass
// fakes. Each function may be empty. One probe serves one thread.
struct VolumeProbe {
    // Whether the block device behind a source (e.g. /dev/sdb1) is removable.
    std::function<bool(const std::string& source)> isRemovable;
    // The label of a block device, empty when it has none.
    std::function<std::string(const std::string& source)> labelOf;
    // The file system on the block device behind a "fuseblk" mount ("exfat",
    // "ntfs"), empty when unknown. FUSE hides it from mountinfo.
    std::function<std::string(const std::string& deviceId, const std::string& source)> blockFsType;
};

// The probe that asks udev's records (libudev) and, for a device udev keeps
// no record of, the device itself (libblkid). It never opens a device whose
// reads could wait on a daemon or a network: a loop device over a file on
// such a mount, a network block device. Answers are kept for the probe's life.
[[nodiscard]] VolumeProbe systemVolumeProbe();

// Every mount of a mountinfo text, in its order; malformed lines are skipped.
// Its first line must be a mount's: libmount tells the kind of table by it.
[[nodiscard]] std::vector<MountEntry> parseMountEntries(std::string_view mountInfoText);

// This process's mount table, from /proc/self/mountinfo; empty when unreadable.
[[nodiscard]] std::vector<MountEntry> readMountEntries();

// Whether reading anything on the mount may wait on a daemon or a network
// (FUSE, NFS, CIFS and the like), and so may hang for good.
[[nodiscard]] bool readsMayHang(const MountEntry& entry);

// The mount that holds `path` (absolute): the longest mount point above it,
// the last of several mounted on one point. Null when none does.
[[nodiscard]] const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path);

// The volumes a user would pick from a mount table, in mount-point order.
[[nodiscard]] std::vector<Volume> volumesOf(const std::vector<MountEntry>& entries, const VolumeProbe& probe);

// The volumes of this process's mount table, with the system probe.
[[nodiscard]] std::vector<Volume> readVolumes();

// Index of the volume whose mount point is the longest prefix of `path`, or -1.
[[nodiscard]] int volumeIndexOf(const std::vector<Volume>& volumes, const std::string& path);

// Whether a comma-separated option list ("rw,relatime,nocase") holds `option`.
[[nodiscard]] bool hasMountOption(std::string_view options, std::string_view option);

} // namespace marv
