#include "Listing.h"

#include "MaskList.h"
#include "core/Exception.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {

namespace {

// Turns the busy signal off on every way out once it was turned on.
class BusySignal {
public:
    explicit BusySignal(const std::function<void(bool)>& busy) : m_busy(busy) { }
    BusySignal(const BusySignal&) = delete;
    BusySignal& operator=(const BusySignal&) = delete;
    ~BusySignal()
    {
        if (m_on)
            m_busy(false);
    }
    void switchOn()
    {
        if (!m_on && m_busy) {
            m_on = true;
            m_busy(true);
        }
    }

private:
    const std::function<void(bool)>& m_busy;
    bool m_on = false;
};

class DirectoryStream {
public:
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

bool leadsToDirectory(int dirFd, const char* name)
{
    struct stat target;
    return ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

// The C locale's folding: A-Z only, whatever locale the program runs in.
locale_t cLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace

bool isListedEntryType(int dirFd, const char* name, unsigned char dType)
{
    switch (dType) {
    case DT_REG:
        return true;
    case DT_LNK:
        return !leadsToDirectory(dirFd, name); // dangling links stay in
    case DT_UNKNOWN: {
        struct stat entry;
        if (::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return false; // gone since it was read
        if (S_ISREG(entry.st_mode))
            return true;
        return S_ISLNK(entry.st_mode) && !leadsToDirectory(dirFd, name);
    }
    default: // directories, FIFOs, sockets, devices
        return false;
    }
}

bool listOrderLess(const std::string& left, const std::string& right)
{
    // Names hold no NUL byte, so the C-string comparison sees all of them.
    const int folded = ::strcasecmp_l(left.c_str(), right.c_str(), cLocale());
    return folded != 0 ? folded < 0 : left < right;
}

std::vector<std::string> listCurrentDirectory(const std::vector<std::string>& maskParts,
                                              const std::function<void(bool)>& busy)
{
    BusySignal busySignal(busy);
    std::vector<MaskPattern> patterns;
    for (const std::string& part : maskParts) {
        MaskPattern pattern(part);
        if (!pattern.matchesNothing())
            patterns.push_back(std::move(pattern));
    }
    std::vector<std::string> entries;
    if (patterns.empty())
        return entries;
    const bool takeAll = patterns.size() == 1 && patterns.front().matchesEverything();

    DirectoryStream directory;
    while (const dirent* entry = directory.next()) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        const std::string_view nameView(name);
        std::size_t times = 1;
        if (!takeAll) {
            times = 0;
            for (const MaskPattern& pattern : patterns)
                times += pattern.matches(nameView) ? 1 : 0;
            if (times == 0)
                continue;
        }
        if (!isListedEntryType(directory.fd(), name, entry->d_type))
            continue;
        for (; times > 0; --times)
            entries.emplace_back(nameView);
        if (entries.size() >= kBusyFromCount)
            busySignal.switchOn();
    }
    std::sort(entries.begin(), entries.end(), listOrderLess);
    return entries;
}

} // namespace marv
