/*
 * Reads a directory through one descriptor, sorting its entries into subdirectories and files.
 * Failures are not raised but left in readError beside whatever was gathered. The device and inode
 * recorded on the way let describesCurrentDirectory tell later whether the process stands in that
 * same directory.
 */
#include "listing/DirectoryPass.h"

#include "core/HiddenName.h"
#include "listing/EntryKind.h"
#include "core/DirectoryReader.h"
#include "core/FileDescriptor.h"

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
    // Asked of the descriptor, not the path, so the identity is that of the directory actually
    // read even if the path is replaced meanwhile. It has to come before adopt, which takes the
    // descriptor over.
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
    // Links are looked up relative to this descriptor, so they resolve in the directory being read
    // wherever the process stands.
    const int fd = dir->fd();
    const Result<void> read = dir->forEach([&](const dirent& entry) {
        if (isHiddenName(entry.d_name))
            return; // ".", ".." and hidden names
        switch (entryKindOf(fd, entry.d_name, entry.d_type)) {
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
    // Without an identity the device and inode are just their default zeros, so identified is
    // tested first. Inode numbers repeat across devices; both must match.
    return pass.identified && ::stat(".", &current) == 0 && current.st_dev == pass.device
        && current.st_ino == pass.inode;
}

} // namespace marv
