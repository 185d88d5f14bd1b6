#include "batch/StateOwnership.h"

#include "batch/JournalFiles.h"
#include "core/NameDisplay.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace marv {
namespace {

// What is at `path` when opening it with O_NOFOLLOW failed with ELOOP or
// ENOTDIR: a link, or another kind of entry.
std::string reasonForRefusedOpen(const std::string& path, StateEntry kind)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return "is a symbolic link";
    return kind == StateEntry::Folder ? "is not a folder" : "is not a regular file";
}

} // namespace

std::string StateRefusal::text() const
{
    return std::string(kind == StateEntry::Folder ? "the state folder " : "the state file ") + escapeForDisplay(path) + " "
        + reason
        + ", so it is not used";
}

std::string notOwnReason(const struct stat& info, StateEntry kind)
{
    // What kind of file stands where a state file should is for its reader
    // to judge (not one of ours: damage); a folder must be one.
    if (kind == StateEntry::Folder && !S_ISDIR(info.st_mode))
        return "is not a folder";
    if (info.st_uid != ::geteuid())
        return "is owned by user " + std::to_string(info.st_uid) + ", not by user " + std::to_string(::geteuid());
    if ((info.st_mode & S_IWGRP) != 0)
        return "is writable by its group";
    if ((info.st_mode & S_IWOTH) != 0)
        return "is writable by every user";
    // 0 links is a file replaced since it was opened (a journal renamed over
    // it): it was ours, and what it holds is whole.
    if (kind == StateEntry::File && S_ISREG(info.st_mode) && info.st_nlink > 1)
        return "has " + std::to_string(info.st_nlink) + " hard links, where the program makes one";
    return {};
}

StateRefusal checkStateFolder(const std::string& folder)
{
    StateRefusal refused{StateEntry::Folder, folder, {}};
    if (folder.empty())
        return refused;
    const Result<FileDescriptor> opened
        = openFile(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (!opened) {
        // A file where the folder should be cannot be written into: the
        // writer says so. Only a link is a refusal.
        struct stat info {};
        if ((opened.error() == ELOOP || opened.error() == ENOTDIR) && ::lstat(folder.c_str(), &info) == 0
            && S_ISLNK(info.st_mode))
            refused.reason = "is a symbolic link";
        return refused;
    }
    struct stat info {};
    if (::fstat(opened->get(), &info) == 0)
        refused.reason = notOwnReason(info, StateEntry::Folder);
    return refused;
}

Result<void> makeStateFolder(const std::string& folder, StateRefusal& refused)
{
    MARV_TRY(makeFolders(folder));
    refused = checkStateFolder(folder);
    return {};
}

Result<FileDescriptor> openStateFile(const std::string& path, int flags, StateRefusal& refused)
{
    refused = StateRefusal{StateEntry::File, path, {}};
    Result<FileDescriptor> opened = openFile(AT_FDCWD, path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (!opened) {
        if (opened.error() == ELOOP) {
            refused.reason = reasonForRefusedOpen(path, StateEntry::File);
            return Errno(EPERM);
        }
        return opened;
    }
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0)
        return lastErrno();
    refused.reason = notOwnReason(info, StateEntry::File);
    if (refused)
        return Errno(EPERM);
    return opened;
}

} // namespace marv
