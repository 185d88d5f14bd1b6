#include "sys/DirectoryWatch.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace marv {

DirectoryWatch::~DirectoryWatch()
{
    // The ring holds the descriptor through its poll request: end it first
    // (the descriptor closes after this body).
    m_flag.disarm();
}

namespace {

// A mount's root is no entry of the directory above it as the kernel's
// events see it: its own watch must tell its changes. So must a directory
// that cannot be examined.
bool isMountRoot(const std::string& directory)
{
    struct statx info {};
    if (::statx(AT_FDCWD, directory.c_str(), AT_STATX_SYNC_AS_STAT, 0, &info) != 0)
        return true;
    if (!(info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return true;
    return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

} // namespace

void DirectoryWatch::start(const std::string& directory)
{
    m_notLookedYet = true;
    if (m_fd.valid() || directory.empty() || directory.front() != '/')
        return;

    FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch.valid())
        return;
    const int fd = watch.get();
    // Moving or removing any directory on the path breaks it; a change of
    // permissions may forbid entering. IN_ATTRIB also comes for every name
    // inside a watched directory whose attributes change; drainEvents() passes
    // those over but the directory's own name, since each level above it
    // reports its own change itself.
    constexpr std::uint32_t kSelfEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR;
    // The directory itself is watched from the level above, by its name: a
    // watch on it would put every rename the batch makes inside it through
    // the kernel's notification path, a tenth of what a rename costs.
    constexpr std::uint32_t kEntryEvents = IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB;
    const std::string::size_type lastSlash = directory.rfind('/');
    const bool byItsName = directory.size() > 1 && directory.back() != '/' && !isMountRoot(directory);
    m_parentWatch = -1;
    m_entryName = byItsName ? directory.substr(lastSlash + 1) : std::string();
    bool watching = true;
    int level = 0;
    for (std::string::size_type end = directory.size(); watching; ++level) {
        const std::string path = end == 0 ? "/" : directory.substr(0, end);
        if (level == 0 && byItsName) {
            // Its parent, next, is watched for it.
        } else if (level == 1 && byItsName) {
            m_parentWatch = ::inotify_add_watch(fd, path.c_str(), kSelfEvents | kEntryEvents);
            watching = m_parentWatch >= 0;
        } else {
            watching = ::inotify_add_watch(fd, path.c_str(), kSelfEvents) >= 0;
        }
        if (end == 0)
            break;
        end = directory.rfind('/', end - 1);
    }
    if (!watching)
        return;
    m_fd = std::move(watch);
    // Without the flag every look asks the descriptor: exact, one read each.
    [[maybe_unused]] const bool flagged = m_flag.arm(m_fd.get());
}

bool DirectoryWatch::drainEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool onThePath = false;
    ssize_t length;
    while ((length = ::read(m_fd.get(), buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A named event is about an entry inside a level: a file being
            // renamed, or whatever else runs in /tmp or the home folder;
            // only the directory's own name in the level above counts.
            // Unnamed ones are the level's own, a lost queue or a watch gone.
            if (event->len == 0
                || (event->wd == m_parentWatch && std::strcmp(event->name, m_entryName.c_str()) == 0))
                onThePath = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return onThePath;
}

bool DirectoryWatch::changedSinceLastLook()
{
    if (!m_fd.valid())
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
    ++m_eventsRead;
    const bool onThePath = drainEvents();
    [[maybe_unused]] const bool rearmed = m_flag.rearm();
    return onThePath || changed;
}

} // namespace marv
