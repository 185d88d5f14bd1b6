// What the system knows of the block device behind a mount: whether its disk
// is removable (the kernel's flag, through libudev), and the file system and
// label it holds, from udev's record where udev keeps one (any user may read
// it) and else from the device itself through libblkid (machines without
// udev: containers, build machines; it needs read access to the device).
#include "volumes/Volumes.h"

#include <blkid.h>
#include <cstring>
#include <libudev.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace marv {
namespace {

// udev writes a label's unsafe bytes as "\xHH" (ID_FS_LABEL_ENC).
std::string decodeHexEscapes(std::string_view name)
{
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0
            && hex(name[i + 3]) >= 0) {
            out += char(hex(name[i + 2]) * 16 + hex(name[i + 3]));
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

std::string textOf(const char* value)
{
    return value == nullptr ? std::string() : std::string(value);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

struct UdevUnref {
    void operator()(udev* context) const { ::udev_unref(context); }
};
struct DeviceUnref {
    void operator()(udev_device* device) const { ::udev_device_unref(device); }
};
struct ProbeFree {
    void operator()(blkid_struct_probe* probe) const { ::blkid_free_probe(probe); }
};
using Device = std::unique_ptr<udev_device, DeviceUnref>;

struct Contents {
    std::string fsType;
    std::string label;
};

// One probe's view of the block devices, each asked once.
class BlockDevices {
public:
    BlockDevices() : m_udev(::udev_new()) { }

    bool isRemovable(dev_t number)
    {
        if (const auto known = m_removable.find(number); known != m_removable.end())
            return known->second;
        const Device device = deviceOf(number);
        // A partition's flag sits on its disk; only the kernel's attribute is read.
        const char* flag = device ? ::udev_device_get_sysattr_value(diskOf(device.get()), "removable") : nullptr;
        return m_removable[number] = flag != nullptr && flag[0] == '1';
    }

    const Contents& contentsOf(dev_t number, const std::string& node)
    {
        if (const auto known = m_contents.find(number); known != m_contents.end())
            return known->second;
        return m_contents[number] = readContents(number, node);
    }

private:
    Device deviceOf(dev_t number) const
    {
        return Device(m_udev ? ::udev_device_new_from_devnum(m_udev.get(), 'b', number) : nullptr);
    }

    static udev_device* diskOf(udev_device* device)
    {
        const char* type = ::udev_device_get_devtype(device);
        if (type != nullptr && std::strcmp(type, "partition") == 0) {
            if (udev_device* disk = ::udev_device_get_parent_with_subsystem_devtype(device, "block", "disk"))
                return disk;
        }
        return device;
    }

    Contents readContents(dev_t number, const std::string& node)
    {
        const Device device = deviceOf(number);
        if (!device)
            return {};
        // Only a record that went through udev's probe says what the device holds.
        if (::udev_device_get_is_initialized(device.get()) != 0) {
            const char* type = ::udev_device_get_property_value(device.get(), "ID_FS_TYPE");
            if (type != nullptr)
                return { type, decodeHexEscapes(textOf(::udev_device_get_property_value(device.get(), "ID_FS_LABEL_ENC"))) };
        }
        if (!mayRead(diskOf(device.get())))
            return {};
        const std::string path = startsWith(node, "/dev/") ? node : textOf(::udev_device_get_devnode(device.get()));
        if (path.empty())
            return {};
        const std::unique_ptr<blkid_struct_probe, ProbeFree> probe(::blkid_new_probe_from_filename(path.c_str()));
        if (!probe)
            return {}; // most often: no read access to the device
        ::blkid_probe_enable_superblocks(probe.get(), 1);
        ::blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
        ::blkid_probe_enable_partitions(probe.get(), 0);
        Contents contents;
        if (::blkid_do_safeprobe(probe.get()) == 0) {
            const char* value = nullptr;
            if (::blkid_probe_lookup_value(probe.get(), "TYPE", &value, nullptr) == 0)
                contents.fsType = textOf(value);
            if (::blkid_probe_lookup_value(probe.get(), "LABEL", &value, nullptr) == 0)
                contents.label = textOf(value);
        }
        return contents;
    }

    // A device whose blocks come over a network or through a FUSE daemon
    // could hold the read for good: its contents stay unknown.
    bool mayRead(udev_device* disk)
    {
        const std::string name = textOf(::udev_device_get_sysname(disk));
        if (startsWith(name, "nbd") || startsWith(name, "rbd"))
            return false;
        if (!startsWith(name, "loop"))
            return true;
        const std::string backingFile = textOf(::udev_device_get_sysattr_value(disk, "loop/backing_file"));
        if (backingFile.empty())
            return true;
        if (!m_mounts)
            m_mounts = readMountEntries();
        const MountEntry* holder = mountHolding(*m_mounts, backingFile);
        return holder == nullptr || !readsMayHang(*holder);
    }

    std::unique_ptr<udev, UdevUnref> m_udev;
    std::map<dev_t, bool> m_removable;
    std::map<dev_t, Contents> m_contents;
    std::optional<std::vector<MountEntry>> m_mounts;
};

// The block device a mount source names: only nodes under /dev, where a stat
// reaches devtmpfs and never a mounted file system.
std::optional<dev_t> blockDeviceAt(const std::string& source)
{
    struct stat node {};
    if (!startsWith(source, "/dev/") || ::stat(source.c_str(), &node) != 0 || !S_ISBLK(node.st_mode))
        return std::nullopt;
    return node.st_rdev;
}

std::optional<dev_t> deviceNumberOf(const std::string& deviceId)
{
    unsigned int majorNumber = 0, minorNumber = 0;
    char rest = 0;
    if (std::sscanf(deviceId.c_str(), "%u:%u%c", &majorNumber, &minorNumber, &rest) != 2)
        return std::nullopt;
    return makedev(majorNumber, minorNumber);
}

} // namespace

VolumeProbe systemVolumeProbe()
{
    const auto devices = std::make_shared<BlockDevices>();
    VolumeProbe probe;
    probe.isRemovable = [devices](const std::string& source) {
        const std::optional<dev_t> number = blockDeviceAt(source);
        return number && devices->isRemovable(*number);
    };
    probe.labelOf = [devices](const std::string& source) {
        const std::optional<dev_t> number = blockDeviceAt(source);
        return number ? devices->contentsOf(*number, source).label : std::string();
    };
    probe.blockFsType = [devices](const std::string& deviceId, const std::string& source) {
        // Anonymous devices (major 0) belong to no block device.
        const std::optional<dev_t> number = deviceNumberOf(deviceId);
        return number && major(*number) != 0 ? devices->contentsOf(*number, source).fsType : std::string();
    };
    return probe;
}

} // namespace marv
