// Reading the mount table into drive-like volumes. Nothing here calls statfs,
// stat or opendir on a mount point: only /proc, /sys, /run/udev and /dev are
// read, none of which can hang on a dead network or FUSE mount.
#include "Volumes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <dirent.h>

namespace marv {

namespace {

// mountinfo escapes space, tab, newline and backslash as "\ooo".
std::string decodeOctalEscapes(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // A first digit of at most 3 keeps the value within one byte: "\040" gives 0 * 64 + 4
            // * 8 + 0 = 32, a space, and "\377" gives 255. A backslash followed by anything else
            // is copied as it stands.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                // Three here and one from the loop step past the whole escape, so a decoded
                // backslash is not taken for the start of another one.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// udev names /dev/disk/by-label entries with "\xHH" for unsafe bytes.
std::string decodeHexEscapes(std::string_view name)
{
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        // No digit has this value, so the caller's ">= 0" tests leave a malformed escape in the
        // name unchanged.
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x'
            && hex(name[i + 2]) >= 0 && hex(name[i + 3]) >= 0) {
            out += char(hex(name[i + 2]) * 16 + hex(name[i + 3]));
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

// Splits at spaces, and a run of them yields no empty field. The views point into the text behind
// `line`, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size())
            break;
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

// Compares whole comma-separated elements: "ro" is found in "ro,relatime" but not in
// "errors=remount-ro".
bool hasOption(std::string_view options, std::string_view option)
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

// substr() shortens its count to what `text` has, so a text shorter than the prefix compares
// unequal and is not read past its end.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Whether `path` lies at or below `dir`, whole components only.
bool isAtOrBelow(std::string_view path, std::string_view dir)
{
    // The root needs its own case: it already ends in the slash that the last test expects after
    // `dir`, so "/home" would fail there on its 'h'.
    if (dir == "/")
        return startsWith(path, "/");
    if (!startsWith(path, dir))
        return false;
    // "/mnt/usb2" begins with "/mnt/usb" but has '2' at index 8, so it is not below it. The size
    // test comes first because equal paths have no character at that index.
    return path.size() == dir.size() || path[dir.size()] == '/';
}

// Changes only A to Z, whatever the locale; the bytes of UTF-8 letters outside ASCII pass through
// unchanged.
std::string asciiLower(std::string text)
{
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return text;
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

// Matched by the exact type name. A FUSE type that is absent here can still count as a network one
// in kindOf(), by the form of its source.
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
    // Must come before the loop, where "/run" and "/dev" would claim these two places.
    if (isAtOrBelow(mountPoint, "/dev/shm") || isAtOrBelow(mountPoint, "/run/media"))
        return false;
    for (std::string_view area : { "/proc", "/sys", "/dev", "/run", "/var/run", "/var/lib/docker",
                                   "/var/lib/containers", "/snap" })
        if (isAtOrBelow(mountPoint, area))
            return true;
    return false;
}

// The first match wins, so the order matters: an sshfs mount or a disc below /media is Network or
// Optical, not Removable. The probe is asked only when type and place have not settled it, and
// what nothing claims is Fixed.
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
    // Calling an empty std::function throws, hence the test for one. A source that is no device
    // path, such as "overlay", is not passed to the probe.
    if (probe.isRemovable && startsWith(entry.source, "/dev/") && probe.isRemovable(entry.source))
        return VolumeKind::Removable;
    return VolumeKind::Fixed;
}

// Needs kind, source and label filled in. "/data" labelled "DATA" gives "/data [data]", an empty
// label leaves "/data []", and a share gives "/mnt/docs: //server/docs". A network volume without
// a source falls back to the bracketed form.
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
    // Plain byte order would put "/mnt/a-b" between "/mnt/a" and "/mnt/a/b", since '-' is 45 and
    // '/' is 47.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        if (a[i] == '/')
            return true;
        if (b[i] == '/')
            return false;
        // Where char is signed, the bytes of UTF-8 letters are negative and would sort before
        // ASCII without the casts.
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    // One path is the start of the other here, and the shorter goes first. Equal paths give false,
    // as std::sort requires of its comparison.
    return a.size() < b.size();
}

// Reads until the stream ends and does not ask for a size first, as files in /proc report a size
// of 0. A file that cannot be opened gives the same empty string as an empty one.
std::string readWholeFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Resolves all symbolic links, so that two names of one device compare equal. Empty when the path
// does not resolve, which callers must test before they compare or extend it.
std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

bool systemIsRemovable(const std::string& source)
{
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    // /sys/dev/block/M:m is the device; a partition's flag sits on its disk.
    const std::string device = canonical("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":"
                                         + std::to_string(minor(st.st_rdev)));
    if (device.empty())
        return false;
    std::string flagPath = device + "/removable";
    // Only a partition's directory has a "partition" file. For /dev/sdb1 the resolved path ends in
    // "/sdb/sdb1", and cutting the last component leads to "/sdb/removable". This works on the
    // resolved path only: the parent of the link itself is /sys/dev/block.
    if (::access((device + "/partition").c_str(), F_OK) == 0)
        flagPath = device.substr(0, device.rfind('/')) + "/removable";
    const std::string flag = readWholeFile(flagPath.c_str());
    return !flag.empty() && flag[0] == '1';
}

// Searches backwards: the entries of by-label are links named after labels, so the one that
// resolves to the same device as `source` carries its label.
std::string systemLabelOf(const std::string& source)
{
    const std::string device = canonical(source);
    if (device.empty())
        return {};
    DIR* dir = ::opendir("/dev/disk/by-label");
    if (dir == nullptr)
        return {};
    std::string label;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A dangling link resolves to an empty string, which cannot match because `device` is
        // known not to be empty.
        if (canonical("/dev/disk/by-label/" + name) == device) {
            label = decodeHexEscapes(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

// The file system on a block device: udev's record first, else the boot
// sector's signature (the device, not the mount, is read).
std::string systemBlockFsType(const std::string& deviceId, const std::string& source)
{
    const std::string record = readWholeFile(("/run/udev/data/b" + deviceId).c_str());
    const std::string key = "E:ID_FS_TYPE=";
    if (const std::size_t at = record.find(key); at != std::string::npos) {
        const std::size_t end = record.find('\n', at);
        // The length runs from behind the key to the line's end: with the key at 0 and the newline
        // at 18, 18 - 0 - 13 = 5 characters, "exfat". A last line without a newline is taken to
        // the end of the record.
        return record.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    }
    if (!startsWith(source, "/dev/"))
        return {};
    const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::array<char, 90> sector {};
    const ssize_t got = ::pread(fd, sector.data(), sector.size(), 0);
    ::close(fd);
    // The furthest field compared below ends at byte 87, so a full read of 90 covers them all. A
    // shorter one counts as unknown.
    if (got < ssize_t(sector.size()))
        return {};
    const std::string_view view(sector.data(), sector.size());
    if (view.substr(3, 8) == "EXFAT   ")
        return "exfat";
    if (view.substr(3, 8) == "NTFS    ")
        return "ntfs";
    // The FAT variants keep their type text at different offsets, hence two places to look. The
    // name returned must be one that isCaseIgnoringType() knows.
    if (view.substr(54, 3) == "FAT" || view.substr(82, 5) == "FAT32")
        return "vfat";
    return {};
}

// Takes kernel type names, FUSE subtypes with their prefix removed, and what blockFsType answers.
// NTFS is absent because its rule depends on the driver, which caseRuleOf() sorts out.
bool isCaseIgnoringType(std::string_view type)
{
    return type == "vfat" || type == "msdos" || type == "exfat" || type == "fat" || type == "fusefat";
}

} // namespace

// Fills in all three lookups. The parser checks each one before calling it, so a probe may also
// leave some empty.
VolumeProbe systemVolumeProbe()
{
    VolumeProbe probe;
    probe.isRemovable = systemIsRemovable;
    probe.labelOf = systemLabelOf;
    probe.blockFsType = systemBlockFsType;
    return probe;
}

std::vector<MountEntry> parseMountEntries(std::string_view text)
{
    std::vector<MountEntry> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::vector<std::string_view> fields = splitFields(text.substr(pos, end - pos));
        // Moves on before the checks, so that skipping a malformed line cannot repeat it forever.
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const auto separator = std::find(fields.begin() + std::min<std::size_t>(6, fields.size()), fields.end(), "-");
        // Six fixed fields, the separator, type and source make nine; the super-options may be
        // missing. The search starts at index 6, past the fixed fields, because the number of
        // optional ones before the "-" varies.
        if (fields.size() < 9 || separator == fields.end() || fields.end() - separator < 3)
            continue;
        MountEntry entry;
        entry.deviceId = std::string(fields[2]);
        // Decoding has to follow the splitting: a mount point "/media/My\040Disk" would otherwise
        // break into two fields and shift those after it.
        entry.root = decodeOctalEscapes(fields[3]);
        entry.mountPoint = decodeOctalEscapes(fields[4]);
        entry.mountOptions = std::string(fields[5]);
        entry.fsType = decodeOctalEscapes(separator[1]);
        entry.source = decodeOctalEscapes(separator[2]);
        entry.superOptions = separator + 3 < fields.end() ? decodeOctalEscapes(separator[3]) : std::string();
        entries.push_back(std::move(entry));
    }
    return entries;
}

CaseRule caseRuleOf(const MountEntry& entry, const VolumeProbe& probe)
{
    const std::string& type = entry.fsType;
    if (isCaseIgnoringType(type))
        return CaseRule::Insensitive;
    if (type == "ntfs")
        return hasOption(entry.superOptions, "case_sensitive") ? CaseRule::Sensitive : CaseRule::Insensitive;
    // ntfs3 and ntfs-3g keep POSIX names: "FOO" does not find "foo" unless asked.
    if (type == "ntfs3")
        return hasOption(entry.superOptions, "nocase") ? CaseRule::Insensitive : CaseRule::Sensitive;
    if (type == "cifs" || type == "smb3" || type == "smbfs")
        return hasOption(entry.superOptions, "posix") ? CaseRule::Sensitive : CaseRule::Insensitive;
    // "fuse.exfat" is judged as "exfat" and becomes Insensitive, while "fuse.sshfs" is judged as
    // "sshfs" and stays Sensitive. The dot in the prefix keeps plain "fuseblk" out of this loop.
    for (std::string_view fuse : { "fuse.", "fuseblk." })
        if (startsWith(type, fuse))
            return isCaseIgnoringType(std::string_view(type).substr(fuse.size())) ? CaseRule::Insensitive
                                                                                  : CaseRule::Sensitive;
    // exfat-fuse and ntfs-3g both show up as plain "fuseblk".
    if (type == "fuseblk" && probe.blockFsType)
        return isCaseIgnoringType(probe.blockFsType(entry.deviceId, entry.source)) ? CaseRule::Insensitive
                                                                                  : CaseRule::Sensitive;
    return CaseRule::Sensitive;
}

// Of two mount points that both hold the path, equal length means the same point, so ">=" lets the
// later line win. The result points into `mounts` and is valid only as long as that vector is
// unchanged.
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

CaseRule caseRuleFor(const std::vector<MountEntry>& mounts, const std::string& path, const VolumeProbe& probe)
{
    const MountEntry* holder = mountHolding(mounts, path);
    return holder == nullptr ? CaseRule::Sensitive : caseRuleOf(*holder, probe);
}

// Reads the table anew on each call. If it cannot be read, the list is empty, and lookups in it
// find no mount.
std::vector<MountEntry> readMountEntries()
{
    return parseMountEntries(readWholeFile("/proc/self/mountinfo"));
}

CaseRule caseRuleFor(const std::string& path)
{
    std::string absolute = path;
    // Mount points are absolute, so a relative path would match none of them. Without a current
    // directory to put in front, the answer is the default for unknown mounts.
    if (!startsWith(absolute, "/")) {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer) == nullptr)
            return CaseRule::Sensitive;
        absolute = std::string(buffer) + "/" + absolute;
    }
    // The temporary list lives until the end of this statement, long enough for the pointer into
    // it that the overload uses.
    return caseRuleFor(readMountEntries(), absolute, systemVolumeProbe());
}

std::vector<Volume> parseMountInfo(std::string_view mountInfoText, const VolumeProbe& probe)
{
    std::vector<MountEntry> entries = parseMountEntries(mountInfoText);

    // Only the mount on top of a stack of mounts on one point is visible.
    std::map<std::string, std::size_t> topAt;
    // Later entries overwrite earlier ones, leaving the last index for each point. This covers
    // pseudo file systems too, before they are filtered out, so one mounted over a drive hides
    // that drive.
    for (std::size_t i = 0; i < entries.size(); ++i)
        topAt[entries[i].mountPoint] = i;

    // A file system mounted twice (a bind mount) is listed once: at its
    // whole-tree mount when there is one, else at its first.
    std::map<std::string, std::size_t> chosenFor;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MountEntry& entry = entries[i];
        if (topAt[entry.mountPoint] != i || pseudoFileSystems().count(entry.fsType) || isSystemArea(entry.mountPoint))
            continue;
        const bool readOnly = hasOption(entry.mountOptions, "ro") || hasOption(entry.superOptions, "ro");
        const bool ram = entry.fsType == "tmpfs" || entry.fsType == "ramfs";
        if (ram && readOnly)
            continue; // a RAM disk nobody can write to holds nothing to rename
        // If 8:2 is first seen as a bind of "/data" and later with root "/", the later entry takes
        // its place. A whole-tree mount, once chosen, stays.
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
        volume.readOnly = hasOption(entry.mountOptions, "ro") || hasOption(entry.superOptions, "ro");
        volume.kind = kindOf(entry, probe);
        // A Removable row shows no label and a Network source is no local block device, so the
        // lookup is spared for both.
        if (volume.kind != VolumeKind::Removable && volume.kind != VolumeKind::Network && probe.labelOf
            && startsWith(entry.source, "/dev/"))
            volume.label = probe.labelOf(entry.source);
        // Comes last because it is built from the kind, source and label set above.
        volume.rowText = rowTextOf(volume);
        volumes.push_back(std::move(volume));
    }
    // The map yields device numbers in text order, "8:17" before "8:2", which says nothing about
    // mount points.
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return mountPointLess(a.mountPoint, b.mountPoint); });
    return volumes;
}

std::vector<Volume> readVolumes()
{
    return parseMountInfo(readWholeFile("/proc/self/mountinfo"), systemVolumeProbe());
}

// A plain ">" is enough, as parseMountInfo() lists no mount point twice. A path below a mount that
// was filtered out gets the volume further up: "/proc/1" gives the index of "/" if that is listed.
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
