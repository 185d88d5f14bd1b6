#include "volumes/DirectoryModel.h"

#include "core/HiddenName.h"
#include "core/DirectoryReader.h"
#include "core/IoErrorTexts.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {
namespace {

// The names directly inside `directory` that something is mounted on.
std::unordered_set<std::string> namesMountedOnIn(const std::string& directory, const std::vector<MountEntry>& mounts)
{
    std::unordered_set<std::string> names;
    const std::string prefix = directory == "/" ? "/" : directory + "/";
    for (const MountEntry& entry : mounts) {
        const std::string& point = entry.mountPoint;
        if (point.size() > prefix.size() && point.compare(0, prefix.size(), prefix) == 0
            && point.find('/', prefix.size()) == std::string::npos)
            names.insert(point.substr(prefix.size()));
    }
    return names;
}

} // namespace

int DirectoryModel::readCurrentDirectory(const std::string& directory)
{
    return readCurrentDirectory(directory, readMountEntries(), systemVolumeProbe());
}

int DirectoryModel::readCurrentDirectory(const std::string& directoryPath, const std::vector<MountEntry>& mounts,
                                         const VolumeProbe& probe)
{
    m_rules = volumeRulesFor(mounts, directoryPath, probe);
    if (m_rules.longestNameFrom == LimitSource::TheVolume) {
        // The volume's own limit, where it has another than 255 bytes.
        errno = 0;
        const long nameMax = ::pathconf(".", _PC_NAME_MAX);
        if (nameMax > 0)
            m_rules.longestName = m_rules.lookupLimit = std::size_t(nameMax);
    }
    m_names.clear();
    m_spellingOf.clear();

    Result<DirectoryReader> directory = DirectoryReader::open(".");
    if (!directory)
        return directory.error();
    // Read first, then hashed into a table of the right size: no rehashing
    // of a million names on the way.
    std::vector<std::string> names;
    const Result<void> read = directory->forEach([&](const dirent& entry) {
        const char* name = entry.d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            return;
        names.emplace_back(name);
    });
    if (!read)
        return read.error();
    if (folds()) {
        m_spellingOf.reserve(names.size());
        for (std::string& name : names) {
            std::string key = keyOf(name);
            m_spellingOf.emplace(std::move(key), std::move(name));
        }
    } else {
        m_names.reserve(names.size());
        for (std::string& name : names)
            m_names.insert(std::move(name));
    }

    m_writeError = ::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;

    struct stat self {};
    m_sticky = ::stat(".", &self) == 0 && (self.st_mode & S_ISVTX) && ::geteuid() != 0
               && self.st_uid != ::geteuid();

    // Only a volume that reports the immutable and append-only attributes
    // can hold them; elsewhere no file needs asking about.
    struct statx here {};
    const auto locked = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    m_asksAttributes = ::statx(AT_FDCWD, ".", AT_STATX_DONT_SYNC, 0, &here) != 0
                       || (here.stx_attributes_mask & locked) != 0;

    m_mountedOn = namesMountedOnIn(directoryPath, mounts);
    return 0;
}

std::string DirectoryModel::keyOf(const std::string& name) const
{
    return foldedKey(m_rules, name);
}

const std::string* DirectoryModel::entryFor(const std::string& name) const
{
    if (!folds())
        return m_names.count(name) ? &name : nullptr;
    const auto found = m_spellingOf.find(keyOf(name));
    return found == m_spellingOf.end() ? nullptr : &found->second;
}

void DirectoryModel::take(const std::string& listedName, const std::string& newName)
{
    if (!folds()) {
        auto node = m_names.extract(listedName);
        node.value() = newName;
        m_names.insert(std::move(node));
        return;
    }
    m_spellingOf.erase(keyOf(listedName));
    m_spellingOf[keyOf(newName)] = storedForm(m_rules, newName);
}

// What refuses to move this file whatever the name: no write access, a sticky
// directory, the immutable or append-only attribute (chattr +i, +a), which
// statx reports in the one call.
int DirectoryModel::refusalOfFile(const std::string& listedName) const
{
    if (m_writeError != 0)
        return m_writeError;
    if (!m_sticky && !m_asksAttributes)
        return 0;
    struct statx info {};
    if (::statx(AT_FDCWD, listedName.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_UID, &info) != 0)
        return 0; // the rename will tell
    if (m_sticky && info.stx_uid != ::geteuid())
        return EPERM;
    const auto locked = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if (info.stx_attributes_mask & info.stx_attributes & locked)
        return EPERM;
    return 0;
}

ModelledRename DirectoryModel::rename(const std::string& listedName, const std::string& newName)
{
    const auto planned = [&](RenameResult result) {
        const Visibility visibility =
            result.ok() && isHiddenName(newName) ? Visibility::BecomesHidden : Visibility::StaysListed;
        return ModelledRename{std::move(result), visibility};
    };
    const auto failed = [&](int errnoValue) { return planned(RenameResult::failure(errnoValue)); };

    // The rename operation's own checks, before any system call.
    if (!isBareName(newName) || !isBareName(listedName))
        return planned(RenameResult::invalidName());
    if (newName == listedName)
        return entryFor(listedName) ? planned({}) : failed(ENOENT);

    // The kernel's order: the path's length, a read-only mount, the source,
    // the length of the new name at its look-up, the target, the
    // permissions, a mount on the name, and last what the volume itself
    // refuses (a FUSE driver sees the name only then).
    if (newName.size() >= PATH_MAX)
        return failed(ENAMETOOLONG);
    if (m_writeError == EROFS)
        return failed(EROFS);
    const std::string* const listedEntry = entryFor(listedName);
    if (listedEntry == nullptr)
        return failed(ENOENT);
    if (m_rules.lookupLimit != 0 && newName.size() > m_rules.lookupLimit)
        return failed(ENAMETOOLONG);
    if (const std::string* const newEntry = entryFor(newName)) {
        // On a volume that ignores case the rename operation looks at the
        // exact spellings (RenameOperation.cpp).
        const bool listedExact = *listedEntry == listedName;
        if (newEntry == listedEntry) {
            if (!listedExact)
                return *listedEntry == newName ? planned({}) : failed(ENOENT); // listed twice, already renamed
            // A change of case only: through the temporary name, below.
        } else {
            return failed(!listedExact && *newEntry != newName ? ENOENT : EEXIST);
        }
    }
    if (const int error = refusalOfFile(listedName))
        return failed(error);
    if (m_mountedOn.count(listedName))
        return failed(EBUSY);
    if (const int error = refusalOf(m_rules, newName))
        return failed(error);

    take(listedName, newName);
    return planned({});
}

} // namespace marv
