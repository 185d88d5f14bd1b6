// The entries of the current directory, read one by one, with the
// program's errors: a directory that cannot be opened or read raises
// EInOutError with its code.
//
//   DirectoryStream directory;
//   while (const dirent* entry = directory.next()) use(entry->d_name);
#pragma once

#include "core/Exception.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace marv {

class DirectoryStream {
public:
    // Opens the current directory; raises EInOutError when it cannot be.
    DirectoryStream()
    {
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            raiseInOutErrorFromErrno(errno);
        m_dir = ::fdopendir(fd);
        if (m_dir == nullptr) {
            const int error = errno;
            ::close(fd);
            raiseInOutErrorFromErrno(error);
        }
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    ~DirectoryStream() { ::closedir(m_dir); }

    int fd() const { return ::dirfd(m_dir); }

    // The next entry, nullptr at the end; raises when the directory cannot be read.
    const dirent* next()
    {
        errno = 0;
        const dirent* entry = ::readdir(m_dir);
        if (entry == nullptr && errno != 0)
            raiseInOutErrorFromErrno(errno);
        return entry;
    }

private:
    DIR* m_dir = nullptr;
};

} // namespace marv
