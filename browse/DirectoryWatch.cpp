#include "DirectoryWatch.h"

#include <cstdint>
#include <sys/inotify.h>
#include <unistd.h>

namespace marv {

DirectoryWatch::~DirectoryWatch()
{
    // The ring holds the descriptor through its poll request: end it first.
    m_flag.disarm();
    if (m_fd >= 0)
        ::close(m_fd);
}

void DirectoryWatch::start(const std::string& directory)
{
    m_notLookedYet = true;
    if (m_fd >= 0 || directory.empty() || directory.front() != '/')
        return;

    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    // Moving or removing any directory on the path breaks it; a change of
    // permissions may forbid entering. IN_ATTRIB also comes for every name
    // inside a watched directory whose attributes change; drainEvents() passes
    // those over, since each level of the path reports its own change itself.
    constexpr std::uint32_t kEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR;
    bool watching = true;
    for (std::string::size_type end = directory.size(); watching;) {
        const std::string level = end == 0 ? "/" : directory.substr(0, end);
        watching = ::inotify_add_watch(fd, level.c_str(), kEvents) >= 0;
        if (end == 0)
            break;
        end = directory.rfind('/', end - 1);
    }
    if (!watching) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    // Without the flag every look asks the descriptor: exact, one read each.
    [[maybe_unused]] const bool flagged = m_flag.arm(m_fd);
}

bool DirectoryWatch::drainEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool onThePath = false;
    ssize_t length;
    while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A named event is about an entry inside a level: a file being
            // renamed, or whatever else runs in /tmp or the home folder.
            // Unnamed ones are the level's own, a lost queue or a watch gone.
            if (event->len == 0)
                onThePath = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return onThePath;
}

bool DirectoryWatch::changedSinceLastLook()
{
    if (m_fd < 0)
        return true;
    bool changed = m_notLookedYet;
    m_notLookedYet = false;
    if (!m_flag.isArmed())
        return drainEvents() || changed;
    if (!m_flag.raised())
        return changed;
    // Emptied before re-arming, so that the next event raises the flag anew;
    // one that comes in between finds the descriptor readable and raises it
    // at once.
    const bool onThePath = drainEvents();
    [[maybe_unused]] const bool rearmed = m_flag.rearm();
    return onThePath || changed;
}

} // namespace marv
