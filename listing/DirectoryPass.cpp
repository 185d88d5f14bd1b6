#include "listing/DirectoryPass.h"

#include "core/HiddenName.h"
#include "listing/EntryKind.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {

DirectoryPass readDirectoryPass(const std::string& directory)
{
    DirectoryPass pass;
    pass.directory = directory;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat self;
    if (fd < 0) {
        // Entered but not read (no read permission): the failure is what
        // the file list has to tell, so it is tied to this directory too.
        pass.readError = errno;
        if (::stat(directory.c_str(), &self) == 0 && S_ISDIR(self.st_mode)) {
            pass.device = self.st_dev;
            pass.inode = self.st_ino;
            pass.identified = true;
        }
        return pass;
    }
    if (::fstat(fd, &self) == 0) {
        pass.device = self.st_dev;
        pass.inode = self.st_ino;
        pass.identified = true;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        pass.readError = errno;
        ::close(fd);
        return pass;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            pass.readError = errno;
            break;
        }
        if (isHiddenName(entry->d_name))
            continue; // ".", ".." and hidden names
        switch (entryKindOf(fd, entry->d_name, entry->d_type)) {
        case EntryKind::Subdirectory:
            pass.subdirectories.emplace_back(entry->d_name);
            break;
        case EntryKind::File:
            pass.files.append(entry->d_name);
            break;
        case EntryKind::Neither:
            break;
        }
    }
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
