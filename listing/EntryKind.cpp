/*
 * Sorts a directory entry by its reported type, asking the file system only about links and
 * unknown types.
 */
#include "listing/EntryKind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace marv {

namespace {

EntryKind kindOfLink(int dirFd, const char* name)
{
    struct stat target;
    // Flags of 0 follow the link. If that fails, the && leaves the unfilled target unread and the
    // link counts as a file.
    const bool leadsToDirectory = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    return leadsToDirectory ? EntryKind::Subdirectory : EntryKind::File; // dangling links are files
}

} // namespace

EntryKind entryKindOf(int dirFd, const char* name, unsigned char dType)
{
    switch (dType) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Subdirectory;
    case DT_LNK:
        return kindOfLink(dirFd, name);
    case DT_UNKNOWN: {
        struct stat own;
        // Not following matters here: a dangling link would otherwise fail this call and end as
        // Neither, while kindOfLink makes it a File.
        if (::fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Neither; // gone since it was read
        if (S_ISREG(own.st_mode))
            return EntryKind::File;
        if (S_ISDIR(own.st_mode))
            return EntryKind::Subdirectory;
        if (S_ISLNK(own.st_mode))
            return kindOfLink(dirFd, name);
        return EntryKind::Neither;
    }
    default: // FIFOs, sockets, devices
        return EntryKind::Neither;
    }
}

} // namespace marv
