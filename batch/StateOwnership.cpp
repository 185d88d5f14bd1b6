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
StateFault faultOfRefusedOpen(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return StateFault::SymbolicLink;
    return StateFault::WrongKind;
}

// The sentence of each fault, for a folder and for a file: %1 the path, %2
// and %3 the numbers.
struct FaultWords {
    StateFault fault;
    const char* folder;
    const char* file;
};
constexpr FaultWords kFaultWords[] = {
    {StateFault::SymbolicLink, MARV_PHRASE("the state folder %1 is a symbolic link, so it is not used"),
     MARV_PHRASE("the state file %1 is a symbolic link, so it is not used")},
    {StateFault::WrongKind, MARV_PHRASE("the state folder %1 is not a folder, so it is not used"),
     MARV_PHRASE("the state file %1 is not a regular file, so it is not used")},
    {StateFault::OtherOwner, MARV_PHRASE("the state folder %1 is owned by user %2, not by user %3, so it is not used"),
     MARV_PHRASE("the state file %1 is owned by user %2, not by user %3, so it is not used")},
    {StateFault::GroupWritable, MARV_PHRASE("the state folder %1 is writable by its group, so it is not used"),
     MARV_PHRASE("the state file %1 is writable by its group, so it is not used")},
    {StateFault::WorldWritable, MARV_PHRASE("the state folder %1 is writable by every user, so it is not used"),
     MARV_PHRASE("the state file %1 is writable by every user, so it is not used")},
    {StateFault::HardLinks, MARV_PHRASE("the state folder %1 has %2 hard links, so it is not used"),
     MARV_PHRASE("the state file %1 has %2 hard links, where the program makes one, so it is not used")},
};

} // namespace

Phrase StateRefusal::words() const
{
    for (const FaultWords& row : kFaultWords) {
        if (row.fault != fault)
            continue;
        return {kind == StateEntry::Folder ? row.folder : row.file,
                {escapeForDisplay(path), std::to_string(number), std::to_string(::geteuid())}};
    }
    return {};
}

StateFaultFound notOwnReason(const struct stat& info, StateEntry kind)
{
    // What kind of file stands where a state file should is for its reader
    // to judge (not one of ours: damage); a folder must be one.
    if (kind == StateEntry::Folder && !S_ISDIR(info.st_mode))
        return {StateFault::WrongKind};
    if (info.st_uid != ::geteuid())
        return {StateFault::OtherOwner, info.st_uid};
    if ((info.st_mode & S_IWGRP) != 0)
        return {StateFault::GroupWritable};
    if ((info.st_mode & S_IWOTH) != 0)
        return {StateFault::WorldWritable};
    // 0 links is a file replaced since it was opened (a journal renamed over
    // it): it was ours, and what it holds is whole.
    if (kind == StateEntry::File && S_ISREG(info.st_mode) && info.st_nlink > 1)
        return {StateFault::HardLinks, info.st_nlink};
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
            refused.fault = StateFault::SymbolicLink;
        return refused;
    }
    struct stat info {};
    if (::fstat(opened->get(), &info) == 0)
        refused.take(notOwnReason(info, StateEntry::Folder));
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
            refused.fault = faultOfRefusedOpen(path);
            return Errno(EPERM);
        }
        return opened;
    }
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0)
        return lastErrno();
    refused.take(notOwnReason(info, StateEntry::File));
    if (refused)
        return Errno(EPERM);
    return opened;
}

} // namespace marv
