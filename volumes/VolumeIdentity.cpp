#include "volumes/VolumeIdentity.h"

#include "core/DirectoryReader.h"

#include <blkid.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>


namespace marv {
namespace {

struct ProbeFree {
    void operator()(blkid_struct_probe* probe) const { ::blkid_free_probe(probe); }
};

// The UUID libblkid reads from the super-block of `source`: a block device
// or the image file a FUSE driver serves. Never from a source on a mount
// whose reads could hang.
std::string uuidOf(const std::vector<MountEntry>& mounts, const std::string& source)
{
    if (source.empty() || source[0] != '/')
        return {};
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0 || !(S_ISBLK(info.st_mode) || S_ISREG(info.st_mode)))
        return {};
    if (S_ISREG(info.st_mode)) {
        const MountEntry* holder = mountHolding(mounts, source);
        if (holder != nullptr && readsMayHang(*holder))
            return {};
    }
    const std::unique_ptr<blkid_struct_probe, ProbeFree> probe(::blkid_new_probe_from_filename(source.c_str()));
    if (!probe)
        return {};
    ::blkid_probe_enable_superblocks(probe.get(), 1);
    ::blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    ::blkid_probe_enable_partitions(probe.get(), 0);
    if (::blkid_do_safeprobe(probe.get()) != 0)
        return {};
    const char* value = nullptr;
    if (::blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) != 0 || value == nullptr)
        return {};
    return value;
}

// A FUSE driver that serves an image file (fusefat) names neither it nor
// the device in the mount table: its own command line does, as the argument
// before the mount point ("fusefat -o rw+ IMAGE DIR"). Empty when no
// process of this name serves `mountPoint`.
std::string imageServedAt(const std::string& driver, const std::string& mountPoint)
{
    std::string image;
    Result<DirectoryReader> processes = DirectoryReader::open("/proc");
    if (!processes)
        return image;
    static_cast<void>(processes->forEach([&](const dirent& entry) {
        if (!image.empty() || entry.d_name[0] < '1' || entry.d_name[0] > '9')
            return;
        std::ifstream file(std::string("/proc/") + entry.d_name + "/cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = line.find('\0', at);
            arguments.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? line.size() : end + 1;
        }
        if (arguments.size() < 3)
            return;
        const std::string& program = arguments[0];
        const std::size_t slash = program.rfind('/');
        if (program.substr(slash == std::string::npos ? 0 : slash + 1) != driver)
            return;
        // Paths as the driver was given them, from its working directory;
        // nothing is looked up on the mount, whose driver may not answer.
        char cwd[4096];
        const ssize_t cwdLength
            = ::readlink((std::string("/proc/") + entry.d_name + "/cwd").c_str(), cwd, sizeof cwd - 1);
        const auto absolute = [&](std::string path) {
            if (path.empty() || path[0] != '/')
                path = (cwdLength > 0 ? std::string(cwd, static_cast<std::size_t>(cwdLength)) : std::string()) + "/" + path;
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            return path;
        };
        for (std::size_t i = 2; i < arguments.size(); ++i) {
            if (absolute(arguments[i]) == mountPoint && arguments[i - 1].rfind('-', 0) != 0) {
                image = absolute(arguments[i - 1]);
                return;
            }
        }
    }));
    return image;
}

} // namespace

VolumeIdentity volumeIdentityOf(const std::vector<MountEntry>& mounts, const std::string& directory)
{
    VolumeIdentity identity;
    const MountEntry* mount = mountHolding(mounts, directory);
    if (mount == nullptr) {
        identity.pathFromRoot = directory;
        return identity;
    }
    // Below the mount point, and below the bind's root when one is mounted.
    std::string below = directory.substr(mount->mountPoint == "/" ? 0 : mount->mountPoint.size());
    std::string root = mount->root == "/" ? std::string() : mount->root;
    identity.pathFromRoot = root + below;
    if (identity.pathFromRoot.empty())
        identity.pathFromRoot = "/";
    std::string source = mount->source;
    if (mount->fsType == "fuse.fusefat")
        source = imageServedAt("fusefat", mount->mountPoint);
    identity.uuid = uuidOf(mounts, source);
    return identity;
}

VolumeIdentity volumeIdentityOf(const std::string& directory)
{
    return volumeIdentityOf(readMountEntries(), directory);
}

bool isSameVolume(const VolumeIdentity& recorded, const VolumeIdentity& here)
{
    return recorded.uuid.empty() || recorded.uuid == here.uuid;
}

} // namespace marv
