// Tells, without a system call, whether the path of the working directory
// may have stopped leading to it: the directory or one above it moved,
// removed or changed in its permissions since the last look. A rename run
// (the file list's and the command line's batch) re-enters its directory
// after every rename; with the watch it does so only when something
// happened, which saves a path walk per rename and keeps the same stop when
// the directory goes away.
#pragma once

#include <string>

namespace marv {

class DirectoryWatch {
public:
    DirectoryWatch() = default;
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Watches the absolute `directory` and every directory above it. Without
    // a watch (no inotify, limits reached, a level that cannot be read, the
    // signal blocked in the calling thread) every look reports a change.
    void start(const std::string& directory);

    // True when something may have changed since the previous call (always
    // true without a watch); clears what it reports.
    bool changedSinceLastLook();

private:
    int m_fd = -1;
};

} // namespace marv
