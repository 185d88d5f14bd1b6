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
};

// What the parser may look up besides the text; tests pass fakes.
struct VolumeProbe {
    // Whether the block device behind a source (e.g. /dev/sdb1) is removable.
    std::function<bool(const std::string& source)> isRemovable;
    // The label of a block device, empty when it has none.
    std::function<std::string(const std::string& source)> labelOf;
};

// The probe that reads /sys and /dev/disk/by-label.
VolumeProbe systemVolumeProbe();

// The volumes a user would pick, in mount-point order.
std::vector<Volume> parseMountInfo(std::string_view mountInfoText, const VolumeProbe& probe);

// parseMountInfo() over /proc/self/mountinfo with the system probe.
std::vector<Volume> readVolumes();

// Index of the volume whose mount point is the longest prefix of `path`, or -1.
int volumeIndexOf(const std::vector<Volume>& volumes, const std::string& path);

// Whether names on the volume holding `path` are compared without regard to
// case (vfat, exfat, ntfs, CIFS). Reads mountinfo, never statfs.
CaseRule caseRuleFor(const std::string& path);

} // namespace marv
