#include "volumes/VolumeIdentity.h"

#include <blkid.h>
#include <memory>
#include <sys/stat.h>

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
    identity.uuid = uuidOf(mounts, mount->source);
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
