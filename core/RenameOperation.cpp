// How one rename is carried out, by case:
//  - A new name that is empty, ".", "..", or holds "/" or a NUL byte fails
//    with "Invalid filename" before any system call; so does such a listed
//    name. This keeps every rename inside the current directory.
//  - The same bytes: nothing to rename. It succeeds when the file is there
//    and fails with "File not found" when it is not. (Renaming a name onto
//    itself with RENAME_NOREPLACE would report EEXIST.)
//  - Otherwise renameat2(RENAME_NOREPLACE): the kernel refuses atomically when
//    the new name is taken. File systems that refuse the flag (EINVAL: FUSE
//    exfat, fusefat, ntfs-3g, NFS) get link(old, new) + unlink(old), which is
//    just as atomic and no-replace (should the old name then refuse to go, the
//    new link is taken back while it still is the same file, so the failure
//    leaves the directory as it was). Where links are refused too (EPERM on
//    FAT: the FUSE exfat and FAT drivers), the last resort takes the new name
//    first with an empty file of our own (O_CREAT | O_EXCL, atomic and
//    no-replace) and then renames the file over it with a plain rename.
//    Taking the name first also asks the volume whether it can hold the name
//    before the file moves: fusefat loses a file whose rename it refuses (a
//    byte FAT does not allow, a name too long). The window left between the
//    two steps is narrower than the usual check-then-rename (lstat(new) ==
//    ENOENT, then rename, which coreutils accepts on such volumes): a process
//    that only creates the new name meanwhile is refused; one that removes
//    our empty file and puts one of its own in its place would have that one
//    replaced. A failed rename gives the name back while it still holds our
//    empty file.
//  - A change of letter case only (equal when A-Z are folded) on a volume
//    that ignores case: the volume finds the listed file under the new name,
//    so the attempt reports EEXIST. If no directory entry carries exactly the
//    new bytes, it is the same file, renamed via a unique temporary name in
//    the same directory, each step no-replace; when the second step fails the
//    first is undone. It succeeds only when an entry with exactly the new
//    bytes is there at the end. An entry with exactly the new bytes beside the
//    listed one is another file (EEXIST); no entry with exactly the listed
//    bytes means the listed name is gone (ENOENT), as on any other volume.
//    Inode numbers cannot tell: the FUSE exfat driver gives one file a
//    different inode number per spelling. Each such rename reads the
//    directory, once before and once after.
#include "core/RenameOperation.h"

#include "core/IoErrorTexts.h"
#include "core/NameRewrite.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {

namespace {

RenameResult success()
{
    return {};
}

RenameResult failure(int errnoValue)
{
    return {messageCodeFromErrno(errnoValue), errnoValue};
}

bool isBareName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// 0 or an errno value.
int linkThenUnlink(const char* from, const char* to)
{
    if (::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0)
        return errno;
    if (::unlinkat(AT_FDCWD, from, 0) == 0)
        return 0;
    const int unlinkError = errno;
    // Both names now hold the file. Take the new one away again, but only
    // while it still is that same file: nothing but a second name of the
    // listed file is ever removed.
    struct stat fromStat {};
    struct stat toStat {};
    if (::fstatat(AT_FDCWD, from, &fromStat, AT_SYMLINK_NOFOLLOW) == 0
        && ::fstatat(AT_FDCWD, to, &toStat, AT_SYMLINK_NOFOLLOW) == 0 && fromStat.st_dev == toStat.st_dev
        && fromStat.st_ino == toStat.st_ino)
        ::unlinkat(AT_FDCWD, to, 0);
    return unlinkError;
}

// The last resort where neither the flag nor links are available: take the
// new name with an empty file of our own, then rename over it.
int reserveThenRename(const char* from, const char* to)
{
    const int placeholder = ::openat(AT_FDCWD, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0)
        return errno;
    struct stat reserved {};
    const bool known = ::fstat(placeholder, &reserved) == 0;
    ::close(placeholder);
    if (::renameat(AT_FDCWD, from, AT_FDCWD, to) == 0)
        return 0;
    const int error = errno;
    // Give the name back, but only while it still holds our empty file.
    struct stat now {};
    if (known && ::fstatat(AT_FDCWD, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == reserved.st_dev
        && now.st_ino == reserved.st_ino && S_ISREG(now.st_mode) && now.st_size == 0)
        ::unlinkat(AT_FDCWD, to, 0);
    return error;
}

bool linksRefused(int errnoValue)
{
    return errnoValue == EPERM || errnoValue == ENOSYS || errnoValue == EOPNOTSUPP || errnoValue == EMLINK;
}

// A rename that never replaces the new name, on any file system. 0 or an errno value.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    const int linkError = linkThenUnlink(from.c_str(), to.c_str());
    if (!linksRefused(linkError))
        return linkError;
    return reserveThenRename(from.c_str(), to.c_str());
}

struct ExactEntries {
    bool listed = false;
    bool wanted = false;
};

// Whether the current directory holds entries spelled exactly like the two
// names. 0 or an errno value.
int findExactEntries(const std::string& listedName, const std::string& newName, ExactEntries& found)
{
    DIR* dir = ::opendir(".");
    if (dir == nullptr)
        return errno;
    found = {};
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (listedName == entry->d_name)
            found.listed = true;
        else if (newName == entry->d_name)
            found.wanted = true;
        if (found.listed && found.wanted)
            break;
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

std::string temporaryName(unsigned attempt)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, ".marv-%ld-%llx-%u", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(now) & 0xffffffffull, attempt);
    return buffer;
}

RenameResult renameCaseOnly(const std::string& listedName, const std::string& newName)
{
    ExactEntries found;
    if (const int error = findExactEntries(listedName, newName, found))
        return failure(error);
    if (!found.listed)
        return failure(ENOENT);
    if (found.wanted)
        return failure(EEXIST); // another file, on a volume that tells case apart

    std::string temporary;
    int error = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = temporaryName(attempt);
        error = renameNoReplace(listedName, temporary);
    }
    if (error != 0)
        return failure(error);
    if (const int secondError = renameNoReplace(temporary, newName)) {
        renameNoReplace(temporary, listedName);
        return failure(secondError);
    }
    if (const int checkError = findExactEntries(listedName, newName, found))
        return failure(checkError);
    if (!found.wanted)
        return failure(EINVAL); // the volume kept a spelling of its own
    return success();
}

} // namespace

RenameResult renameEntry(const std::string& listedName, const std::string& newName)
{
    if (!isBareName(newName) || !isBareName(listedName))
        return {ErrorCode::PathNotFound, 0};

    if (newName == listedName) {
        struct stat existing {};
        if (::fstatat(AT_FDCWD, listedName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(errno);
        return success();
    }

    const int error = renameNoReplace(listedName, newName);
    if (error == 0)
        return success();
    if (error == EEXIST && lowerAscii(listedName) == lowerAscii(newName))
        return renameCaseOnly(listedName, newName);
    return failure(error);
}

} // namespace marv
