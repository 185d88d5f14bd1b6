#include "browse/DirectoryModel.h"

#include "core/IoErrorTexts.h"
#include "core/NameRewrite.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {
namespace {

RenameResult failure(int errnoValue)
{
    return RenameResult{messageCodeFromErrno(errnoValue), errnoValue};
}

bool isInvalidName(const std::string& name)
{
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
           || name.find('\0') != std::string::npos;
}

// Mount points are the fifth field of /proc/self/mountinfo, with space,
// tab, newline and backslash written as octal escapes.
std::string decodeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The names directly inside `directory` that something is mounted on.
std::unordered_set<std::string> namesMountedOnIn(const std::string& directory)
{
    std::unordered_set<std::string> names;
    std::FILE* mountInfo = std::fopen("/proc/self/mountinfo", "re");
    if (mountInfo == nullptr)
        return names;
    const std::string prefix = directory == "/" ? "/" : directory + "/";
    char* line = nullptr;
    std::size_t capacity = 0;
    while (::getline(&line, &capacity, mountInfo) > 0) {
        std::string field;
        int index = 0;
        for (const char* c = line; *c && *c != '\n' && index <= 4; ++c) {
            if (*c == ' ') {
                ++index;
                continue;
            }
            if (index == 4)
                field += *c;
        }
        const std::string mountPoint = decodeMountField(field);
        if (mountPoint.size() > prefix.size() && mountPoint.compare(0, prefix.size(), prefix) == 0
            && mountPoint.find('/', prefix.size()) == std::string::npos)
            names.insert(mountPoint.substr(prefix.size()));
    }
    std::free(line);
    std::fclose(mountInfo);
    return names;
}

// EPERM when the file may not be renamed whatever the permissions say:
// immutable or append-only (chattr +i, +a). Only plain files can carry the
// flags and be opened without side effects.
int attributeErrorOf(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info {};
    int flags = 0;
    const bool flagged = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                         && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    ::close(fd);
    return flagged ? EPERM : 0;
}

} // namespace

int DirectoryModel::readCurrentDirectory(const std::string& directoryPath, CaseRule caseRule)
{
    m_caseRule = caseRule;
    m_names.clear();

    DIR* directory = ::opendir(".");
    if (directory == nullptr)
        return errno;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            m_names.emplace(keyOf(name), name);
    }
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0)
        return readError;

    errno = 0;
    const long nameMax = ::pathconf(".", _PC_NAME_MAX);
    m_nameMax = nameMax > 0 ? nameMax : NAME_MAX;

    m_writeError = ::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;

    struct stat self {};
    m_sticky = ::stat(".", &self) == 0 && (self.st_mode & S_ISVTX) && ::geteuid() != 0
               && self.st_uid != ::geteuid();

    m_mountedOn = namesMountedOnIn(directoryPath);
    return 0;
}

std::string DirectoryModel::keyOf(const std::string& name) const
{
    return m_caseRule == CaseRule::Insensitive ? lowerAscii(name) : name;
}

bool DirectoryModel::holds(const std::string& name) const
{
    return m_names.count(keyOf(name)) != 0;
}

const std::string& DirectoryModel::storedSpelling(const std::string& name) const
{
    return m_names.at(keyOf(name));
}

int DirectoryModel::permissionErrorFor(const std::string& listedName) const
{
    if (m_writeError != 0)
        return m_writeError;
    if (m_sticky) {
        struct stat file {};
        if (::lstat(listedName.c_str(), &file) == 0 && file.st_uid != ::geteuid())
            return EPERM;
    }
    return attributeErrorOf(listedName);
}

RenameResult DirectoryModel::rename(const std::string& listedName, const std::string& newName)
{
    // The rename operation's own checks, before any system call.
    if (isInvalidName(newName))
        return RenameResult{ErrorCode::PathNotFound, 0};
    if (newName == listedName)
        return holds(listedName) ? RenameResult{} : failure(ENOENT);

    // The kernel's order: the path's length, a read-only mount, the source,
    // the length of the new name, the target, and last the permissions.
    if (newName.size() >= PATH_MAX)
        return failure(ENAMETOOLONG);
    if (m_writeError == EROFS)
        return failure(EROFS);
    if (!holds(listedName))
        return failure(ENOENT);
    if (long(newName.size()) > m_nameMax)
        return failure(ENAMETOOLONG);
    if (holds(newName)) {
        // Where case is ignored, a change of letter case only finds the file
        // itself under the new name. The rename operation then looks for the
        // exact spellings: it goes on only when the listed name is stored as
        // listed (an earlier rename may have changed its case).
        const bool sameFile = m_caseRule == CaseRule::Insensitive && keyOf(newName) == keyOf(listedName);
        if (!sameFile)
            return failure(EEXIST);
        if (storedSpelling(listedName) != listedName)
            return failure(ENOENT);
    }
    if (const int error = permissionErrorFor(listedName))
        return failure(error);
    if (m_mountedOn.count(listedName))
        return failure(EBUSY);

    m_names.erase(keyOf(listedName));
    m_names.emplace(keyOf(newName), newName);
    return RenameResult{};
}

} // namespace marv
