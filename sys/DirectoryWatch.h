// Tells whether the path of the working directory may have stopped leading
// to it: the directory or one above it moved, removed or changed in its
// permissions since the last look. A rename run (the file list's and the
// command line's batch) re-enters its directory after every rename; with the
// watch it does so only when something happened, which saves a path walk per
// rename and keeps the same stop when the directory goes away.
//
//     DirectoryWatch watch;
//     watch.start("/home/ann/Photos");
//     ... after each rename: if (watch.changedSinceLastLook()) enterDirectory(...);
//
// Each watch keeps its own state and installs no signal handler. A look
// costs no system call while nothing happened, where the kernel can raise a
// flag in memory (see ReadinessFlag); elsewhere it asks the inotify
// descriptor with one non-blocking read.
#pragma once

#include "core/FileDescriptor.h"
#include "sys/ReadinessFlag.h"

#include <string>

namespace marv {

class DirectoryWatch {
public:
    DirectoryWatch() = default;
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Watches the absolute `directory` and every directory above it. Without
    // a watch (no inotify, limits reached, a level that cannot be read) every
    // look reports a change. Start it and look at it from one thread.
    void start(const std::string& directory);

    // True when something may have changed since the previous call (always
    // true for the first call after start(), and without a watch); clears
    // what it reports. Ignoring it would skip the re-entry it asks for.
    [[nodiscard]] bool changedSinceLastLook();

    // How many looks found an event waiting and read the descriptor: on a
    // busy machine names inside the levels above (whatever else runs in /tmp)
    // come too, and each such look costs its reads. For the tests that count
    // a look's system calls.
    [[nodiscard]] unsigned long eventsRead() const { return m_eventsRead; }

private:
    // Empties the inotify queue; true when it held an event of a level of the
    // path itself (not of a name inside one).
    bool drainEvents();

    FileDescriptor m_fd;
    // The level above, which watches the directory by its name (-1: the
    // directory watches itself, as "/" and a mount's root do).
    int m_parentWatch = -1;
    std::string m_entryName;
    ReadinessFlag m_flag;
    // What happened before start() cannot be known: the first look says so.
    bool m_notLookedYet = true;
    unsigned long m_eventsRead = 0;
};

} // namespace marv
