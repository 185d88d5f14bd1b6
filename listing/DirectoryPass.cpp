#include "listing/DirectoryPass.h"

#include "core/DirectoryReader.h"
#include "core/FileDescriptor.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {

namespace {

enum class EntryKind { Subdirectory, File, Neither };

bool leadsToDirectory(int dirFd, const char* name)
{
    struct stat target;
    return ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

// The listing rule's types and the directory list's in one look: a link
// is followed once, and what it leads to decides for both lists.
EntryKind kindOf(int dirFd, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Subdirectory;
    case DT_LNK:
        return leadsToDirectory(dirFd, entry->d_name) ? EntryKind::Subdirectory : EntryKind::File;
    case DT_UNKNOWN: {
        struct stat own;
        if (::fstatat(dirFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Neither; // gone since it was read
        if (S_ISREG(own.st_mode))
            return EntryKind::File;
        if (S_ISDIR(own.st_mode))
            return EntryKind::Subdirectory;
        if (S_ISLNK(own.st_mode))
            return leadsToDirectory(dirFd, entry->d_name) ? EntryKind::Subdirectory : EntryKind::File;
        return EntryKind::Neither;
    }
    default: // FIFOs, sockets, devices
        return EntryKind::Neither;
    }
}

} // namespace

DirectoryPass readDirectoryPass(const std::string& directory)
{
    DirectoryPass pass;
    pass.directory = directory;
    Result<FileDescriptor> opened = openFile(AT_FDCWD, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat self;
    if (!opened) {
        // Entered but not read (no read permission): the failure is what
        // the file list has to tell, so it is tied to this directory too.
        pass.readError = opened.error();
        if (::stat(directory.c_str(), &self) == 0 && S_ISDIR(self.st_mode)) {
            pass.device = self.st_dev;
            pass.inode = self.st_ino;
            pass.identified = true;
        }
        return pass;
    }
    if (::fstat(opened->get(), &self) == 0) {
        pass.device = self.st_dev;
        pass.inode = self.st_ino;
        pass.identified = true;
    }
    Result<DirectoryReader> dir = DirectoryReader::adopt(std::move(opened).value());
    if (!dir) {
        pass.readError = dir.error();
        return pass;
    }
    const int fd = dir->fd();
    const Result<void> read = dir->forEach([&](const dirent& entry) {
        if (entry.d_name[0] == '.')
            return; // ".", ".." and hidden names
        switch (kindOf(fd, &entry)) {
        case EntryKind::Subdirectory:
            pass.subdirectories.emplace_back(entry.d_name);
            break;
        case EntryKind::File:
            pass.files.append(entry.d_name);
            break;
        case EntryKind::Neither:
            break;
        }
    });
    pass.readError = read.error();
    pass.files.shrinkToFit();
    return pass;
}

bool describesCurrentDirectory(const DirectoryPass& pass)
{
    struct stat current;
    return pass.identified && ::stat(".", &current) == 0 && current.st_dev == pass.device
        && current.st_ino == pass.inode;
}

} // namespace marv
