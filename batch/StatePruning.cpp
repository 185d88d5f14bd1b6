#include "batch/StatePruning.h"

#include "batch/BatchJournal.h"
#include "batch/StateOwnership.h"
#include "core/DirectoryReader.h"
#include "volumes/VolumeIdentity.h"
#include "volumes/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marv {
namespace {

constexpr std::string_view kJournalSuffix = ".journal";

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "<name>.journal.XXXXXX": mkostemp's six characters after the journal's name.
bool isJournalTemporary(std::string_view name)
{
    return name.size() > kJournalSuffix.size() + 7
        && name.substr(name.size() - 7 - kJournalSuffix.size(), kJournalSuffix.size()) == kJournalSuffix
        && name[name.size() - 7] == '.';
}

struct KeptJournal {
    std::string path;
    std::int64_t modified = 0; // nanoseconds
    std::uint64_t size = 0;
};

// Where each mounted volume with a UUID is, asked once per prune.
class MountedVolumes {
public:
    // The path at which `place`'s directory would be now; empty when its
    // volume is not mounted, or its mount could hang.
    std::string whereNow(const VolumeIdentity& volume)
    {
        if (volume.uuid.empty() || volume.pathFromRoot.empty())
            return {};
        if (!m_read) {
            m_mounts = readMountEntries();
            m_read = true;
        }
        for (const MountEntry& mount : m_mounts) {
            if (readsMayHang(mount))
                continue;
            if (uuidOf(mount) != volume.uuid)
                continue;
            const std::string root = mount.root == "/" ? std::string() : mount.root;
            if (volume.pathFromRoot.compare(0, root.size(), root) != 0)
                continue; // a bind of another part of the volume
            const std::string below = volume.pathFromRoot.substr(root.size());
            return (mount.mountPoint == "/" ? std::string() : mount.mountPoint) + (below.empty() ? "/" : below);
        }
        return {};
    }

private:
    const std::string& uuidOf(const MountEntry& mount)
    {
        auto found = m_uuids.find(mount.mountPoint);
        if (found == m_uuids.end())
            found = m_uuids.emplace(mount.mountPoint, volumeIdentityOf(m_mounts, mount.mountPoint).uuid).first;
        return found->second;
    }

    bool m_read = false;
    std::vector<MountEntry> m_mounts;
    std::map<std::string, std::string> m_uuids;
};

} // namespace

void pruneStateFolder(const std::string& folder, const std::string& keep)
{
    if (folder.empty() || checkStateFolder(folder))
        return;
    Result<DirectoryReader> dir = DirectoryReader::open(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    static_cast<void>(dir->forEach([&](const dirent& entry) { names.emplace_back(entry.d_name); }));

    std::vector<KeptJournal> journals;
    MountedVolumes volumes;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        if (path == keep)
            continue;
        const bool temporary = isJournalTemporary(name);
        if (!temporary && !endsWith(name, kJournalSuffix))
            continue;
        StateRefusal refused;
        const Result<FileDescriptor> file = openStateFile(path, O_RDONLY, refused);
        struct stat info {};
        if (!file || ::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (temporary) {
            // Its writer holds a lock on it until it renames it: one we can
            // lock was left by a writer that died.
            if (::flock(file->get(), LOCK_EX | LOCK_NB) == 0)
                ::unlink(path.c_str());
            continue;
        }
        if (const std::optional<JournalPlace> place = readJournalPlace(path)) {
            const std::string now = volumes.whereNow(place->volume);
            struct stat there {};
            if (!now.empty() && ::lstat(now.c_str(), &there) != 0 && errno == ENOENT) {
                ::unlink(path.c_str());
                continue;
            }
        }
        journals.push_back({path, std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                            static_cast<std::uint64_t>(info.st_size)});
    }
    // The newest first; what is past either limit goes.
    std::sort(journals.begin(), journals.end(),
              [](const KeptJournal& a, const KeptJournal& b) { return a.modified > b.modified; });
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < journals.size(); ++i) {
        total += journals[i].size;
        // Room for the journal about to be written: it counts as one.
        if (i + 1 >= kMostJournals || total > kMostJournalBytes)
            ::unlink(journals[i].path.c_str());
    }
}

} // namespace marv
