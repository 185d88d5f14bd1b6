#include "DirectoryModel.h"

#include "core/IoErrorTexts.h"
#include "core/NameRewrite.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {
namespace {

RenameResult failure(int errnoValue)
{
    return RenameResult{win32CodeFromErrno(errnoValue), errnoValue};
}

bool isInvalidName(const std::string& name)
{
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
           || name.find('\0') != std::string::npos;
}

} // namespace

int DirectoryModel::readCurrentDirectory(CaseRule caseRule)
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
    return 0;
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

    m_names.erase(keyOf(listedName));
    m_names.emplace(keyOf(newName), newName);
    return RenameResult{};
}

} // namespace marv
