// Mounted volumes standing in for drives: read from /proc/self/mountinfo
// without touching any mount (a dead network mount must not hang us).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

enum class VolumeKind { Removable, Fixed, Network, Optical, Ram };

enum class CaseRule { Sensitive, Insensitive };

struct Volume {
    std::string mountPoint; // decoded, keeps its case
    std::string fsType;
    std::string source;     // decoded mount source
    std::string label;      // from /dev/disk/by-label, may be empty
    VolumeKind kind = VolumeKind::Fixed;
    bool readOnly = false;
    std::string rowText;    // what the drive selector shows
    std::string deviceId;   // "major:minor" of the mounted file system
};

// One line of /proc/self/mountinfo, escapes decoded.
struct MountEntry {
    std::string deviceId;     // "major:minor"
    std::string root;         // the directory of the file system mounted here ("/" unless a bind)
    std::string mountPoint;
    std::string mountOptions; // per-mount options ("rw,relatime")
    std::string fsType;       // "ext4", "fuse.sshfs", "fuseblk"
    std::string source;
    std::string superOptions; // per-superblock options
};

// What the parser may look up besides the text; tests pass fakes.
struct VolumeProbe {
    // Whether the block device behind a source (e.g. /dev/sdb1) is removable.
    std::function<bool(const std::string& source)> isRemovable;
    // The label of a block device, empty when it has none.
    std::function<std::string(const std::string& source)> labelOf;
    // The file system on the block device behind a "fuseblk" mount ("exfat",
    // "ntfs"), empty when unknown. FUSE hides it from mountinfo.
    std::function<std::string(const std::string& deviceId, const std::string& source)> blockFsType;
};

// The probe that reads /sys, /run/udev and /dev/disk/by-label.
VolumeProbe systemVolumeProbe();

// Every line of a mountinfo text, in its order; malformed lines are skipped.
std::vector<MountEntry> parseMountEntries(std::string_view mountInfoText);

// parseMountEntries() over /proc/self/mountinfo.
std::vector<MountEntry> readMountEntries();

// The mount that holds `path` (absolute): the longest mount point above it,
// the last of several mounted on one point. Null when none does.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path);

// The volumes a user would pick, in mount-point order.
std::vector<Volume> parseMountInfo(std::string_view mountInfoText, const VolumeProbe& probe);

// parseMountInfo() over /proc/self/mountinfo with the system probe.
std::vector<Volume> readVolumes();

// Index of the volume whose mount point is the longest prefix of `path`, or -1.
int volumeIndexOf(const std::vector<Volume>& volumes, const std::string& path);

// How one mount compares names; unknown kinds count as case-sensitive, the
// safe side (an insensitive compare on a sensitive volume would skip a real
// change of directory).
CaseRule caseRuleOf(const MountEntry& entry, const VolumeProbe& probe);

// The rule of the mount that holds `path` (absolute; the last of stacked mounts).
CaseRule caseRuleFor(const std::vector<MountEntry>& mounts, const std::string& path,
                     const VolumeProbe& probe);

// Whether names on the volume holding `path` are compared without regard to
// case (vfat, exfat, CIFS). Reads mountinfo, never statfs.
CaseRule caseRuleFor(const std::string& path);

} // namespace marv
