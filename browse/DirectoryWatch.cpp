#include "DirectoryWatch.h"

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace marv {
namespace {

// Set by the signal that inotify raises for every queued event.
volatile std::sig_atomic_t g_eventQueued = 1;

void noteEvent(int)
{
    g_eventQueued = 1;
}

} // namespace

DirectoryWatch::~DirectoryWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void DirectoryWatch::start(const std::string& directory)
{
    g_eventQueued = 1;
    if (m_fd >= 0 || directory.empty() || directory.front() != '/')
        return;

    // A blocked signal would never set the flag, and the watch would miss
    // what it is there to see.
    sigset_t blocked;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGIO))
        return;

    struct sigaction action {};
    action.sa_handler = noteEvent;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGIO, &action, nullptr) != 0)
        return;

    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    // Moving or removing any directory on the path breaks it; a change of
    // permissions may forbid entering. The events also come for names inside
    // a watched directory whose attributes change: harmless, they only cost
    // a re-entry.
    constexpr std::uint32_t kEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR;
    bool watching = true;
    for (std::string::size_type end = directory.size(); watching;) {
        const std::string level = end == 0 ? "/" : directory.substr(0, end);
        watching = ::inotify_add_watch(fd, level.c_str(), kEvents) >= 0;
        if (end == 0)
            break;
        end = directory.rfind('/', end - 1);
    }
    if (!watching || ::fcntl(fd, F_SETOWN, ::getpid()) != 0
        || ::fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

bool DirectoryWatch::changedSinceLastLook()
{
    if (m_fd < 0)
        return true;
    if (!g_eventQueued)
        return false;
    g_eventQueued = 0;
    // Empty the queue so that the next event raises the signal anew.
    alignas(inotify_event) char buffer[4096];
    while (::read(m_fd, buffer, sizeof buffer) > 0) { }
    return true;
}

} // namespace marv
