// The one owner of a file descriptor: move-only, closes what it holds when it
// goes, so that no way out of a function leaves a descriptor open and none is
// closed twice. Directory streams have theirs in core/DirectoryReader.h.
//
//   Result<FileDescriptor> log = openFile(AT_FDCWD, path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
//   if (!log)
//       return log.failure();
//   use(log->get());                      // closed at the end of the scope
#pragma once

#include "core/Result.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace marv {

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes `fd` (-1: none) over.
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }
    // Closes what it holds and takes `fd` (-1: nothing).
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes it now, for a caller that wants to know whether the close
    // failed (a file written through it).
    Result<void> close()
    {
        if (::close(std::exchange(m_fd, -1)) != 0)
            return lastErrno();
        return {};
    }

private:
    int m_fd = -1;
};

// openat(2) with its owner.
[[nodiscard]] inline Result<FileDescriptor> openFile(int directoryFd, const char* path, int flags, mode_t mode = 0)
{
    const int fd = ::openat(directoryFd, path, flags, mode);
    if (fd < 0)
        return lastErrno();
    return FileDescriptor(fd);
}

} // namespace marv
