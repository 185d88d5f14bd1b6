// The rules that turn the mount table into drive-like volumes (what each
// volume does with names is the table in VolumeRules.cpp).
// Nothing here calls statfs, stat or opendir on a mount point: the table
// (MountTable.cpp) and the probe (SystemVolumeProbe.cpp) read only /proc,
// /sys, /run/udev and devices, none of which can hang on a dead mount.
#include "volumes/Volumes.h"
#include "core/NameRewrite.h"

#include <algorithm>
#include <map>
#include <set>

namespace marv {

bool hasMountOption(std::string_view options, std::string_view option)
{
    std::size_t pos = 0;
    while (pos <= options.size()) {
        const std::size_t end = std::min(options.find(',', pos), options.size());
        if (options.substr(pos, end - pos) == option)
            return true;
        pos = end + 1;
    }
    return false;
}

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Whether `path` lies at or below `dir`, whole components only.
bool isAtOrBelow(std::string_view path, std::string_view dir)
{
    if (dir == "/")
        return startsWith(path, "/");
    if (!startsWith(path, dir))
        return false;
    return path.size() == dir.size() || path[dir.size()] == '/';
}

std::string asciiLower(std::string_view text)
{
    return lowerAscii(text);
}

// File systems no user would pick as a drive.
const std::set<std::string_view>& pseudoFileSystems()
{
    static const std::set<std::string_view> kinds = {
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue", "debugfs", "tracefs", "bpf",
        "securityfs", "pstore", "configfs", "fusectl", "binfmt_misc", "autofs", "squashfs",
        "devtmpfs", "hugetlbfs", "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "nfsd",
        "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.snapfuse", "fuse.xdg-document-portal",
    };
    return kinds;
}

const std::set<std::string_view>& networkFileSystems()
{
    static const std::set<std::string_view> kinds = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "9p", "glusterfs", "lustre",
        "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs", "fuse.davfs2",
        "fuse.gcsfuse", "fuse.glusterfs", "fuse.cephfs", "fuse.ceph-fuse", "fuse.smbnetfs",
    };
    return kinds;
}

// Mount points of system areas: nothing under them is a drive, except the
// user-facing places inside them.
bool isSystemArea(std::string_view mountPoint)
{
    if (isAtOrBelow(mountPoint, "/dev/shm") || isAtOrBelow(mountPoint, "/run/media"))
        return false;
    for (std::string_view area : { "/proc", "/sys", "/dev", "/run", "/var/run", "/var/lib/docker",
                                   "/var/lib/containers", "/snap" })
        if (isAtOrBelow(mountPoint, area))
            return true;
    return false;
}

VolumeKind kindOf(const MountEntry& entry, const VolumeProbe& probe)
{
    const std::string& type = entry.fsType;
    if (networkFileSystems().count(type))
        return VolumeKind::Network;
    // FUSE network file systems we do not know by name still name a host.
    if (startsWith(type, "fuse") && (startsWith(entry.source, "//") || entry.source.find(":/") != std::string::npos))
        return VolumeKind::Network;
    if (type == "iso9660" || type == "udf")
        return VolumeKind::Optical;
    if (type == "tmpfs" || type == "ramfs")
        return VolumeKind::Ram;
    if (isAtOrBelow(entry.mountPoint, "/media") || isAtOrBelow(entry.mountPoint, "/run/media"))
        return VolumeKind::Removable;
    if (probe.isRemovable && startsWith(entry.source, "/dev/") && probe.isRemovable(entry.source))
        return VolumeKind::Removable;
    return VolumeKind::Fixed;
}

std::string rowTextOf(const Volume& volume)
{
    switch (volume.kind) {
    case VolumeKind::Removable:
        return volume.mountPoint;
    case VolumeKind::Network:
        if (!volume.source.empty())
            return volume.mountPoint + ": " + asciiLower(volume.source);
        break;
    case VolumeKind::Fixed:
    case VolumeKind::Optical:
    case VolumeKind::Ram:
        break;
    }
    return volume.mountPoint + " [" + asciiLower(volume.label) + "]";
}

// "/" sorts before every other byte, so a mount comes right before what lies below it.
bool mountPointLess(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        if (a[i] == '/')
            return true;
        if (b[i] == '/')
            return false;
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

} // namespace

bool readsMayHang(const MountEntry& entry)
{
    return startsWith(entry.fsType, "fuse") || networkFileSystems().count(entry.fsType) > 0;
}

const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* holder = nullptr;
    for (const MountEntry& entry : mounts) {
        // Later lines of the same mount point are mounted over the earlier ones.
        if (isAtOrBelow(path, entry.mountPoint)
            && (holder == nullptr || entry.mountPoint.size() >= holder->mountPoint.size()))
            holder = &entry;
    }
    return holder;
}

std::vector<Volume> volumesOf(const std::vector<MountEntry>& entries, const VolumeProbe& probe)
{
    // Only the mount on top of a stack of mounts on one point is visible.
    std::map<std::string, std::size_t> topAt;
    for (std::size_t i = 0; i < entries.size(); ++i)
        topAt[entries[i].mountPoint] = i;

    // A file system mounted twice (a bind mount) is listed once: at its
    // whole-tree mount when there is one, else at its first.
    std::map<std::string, std::size_t> chosenFor;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MountEntry& entry = entries[i];
        if (topAt[entry.mountPoint] != i || pseudoFileSystems().count(entry.fsType) || isSystemArea(entry.mountPoint))
            continue;
        const bool readOnly = hasMountOption(entry.mountOptions, "ro") || hasMountOption(entry.superOptions, "ro");
        const bool ram = entry.fsType == "tmpfs" || entry.fsType == "ramfs";
        if (ram && readOnly)
            continue; // a RAM disk nobody can write to holds nothing to rename
        auto [it, inserted] = chosenFor.emplace(entry.deviceId, i);
        if (!inserted && entries[it->second].root != "/" && entry.root == "/")
            it->second = i;
    }

    std::vector<Volume> volumes;
    for (const auto& [deviceId, index] : chosenFor) {
        const MountEntry& entry = entries[index];
        Volume volume;
        volume.mountPoint = entry.mountPoint;
        volume.fsType = entry.fsType;
        volume.source = entry.source;
        volume.deviceId = entry.deviceId;
        volume.readOnly = hasMountOption(entry.mountOptions, "ro") || hasMountOption(entry.superOptions, "ro");
        volume.kind = kindOf(entry, probe);
        if (volume.kind != VolumeKind::Removable && volume.kind != VolumeKind::Network && probe.labelOf
            && startsWith(entry.source, "/dev/"))
            volume.label = probe.labelOf(entry.source);
        volume.rowText = rowTextOf(volume);
        volumes.push_back(std::move(volume));
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return mountPointLess(a.mountPoint, b.mountPoint); });
    return volumes;
}

std::vector<Volume> readVolumes()
{
    return volumesOf(readMountEntries(), systemVolumeProbe());
}

int volumeIndexOf(const std::vector<Volume>& volumes, const std::string& path)
{
    int best = -1;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (isAtOrBelow(path, volumes[i].mountPoint)
            && (best < 0 || volumes[i].mountPoint.size() > volumes[std::size_t(best)].mountPoint.size()))
            best = int(i);
    }
    return best;
}

} // namespace marv
