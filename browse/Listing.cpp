#include "Listing.h"

#include "DirectoryStream.h"

#include "MaskList.h"
#include "core/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <new>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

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

// Mask parts spelled alike match alike: each such group is matched once
// per name and counts as often as it was written.
struct PartGroup {
    MaskPattern pattern;
    std::size_t times;
};

std::vector<PartGroup> groupParts(const std::vector<std::string>& maskParts)
{
    std::vector<PartGroup> groups;
    std::unordered_map<std::string_view, std::size_t> groupOfPart;
    for (const std::string& part : maskParts) {
        const auto [found, fresh] = groupOfPart.try_emplace(part, groups.size());
        if (!fresh) {
            if (found->second != SIZE_MAX)
                ++groups[found->second].times;
            continue;
        }
        MaskPattern pattern(part);
        if (pattern.matchesNothing()) {
            found->second = SIZE_MAX;
            continue;
        }
        groups.push_back({std::move(pattern), 1});
    }
    return groups;
}

// The matching names as the directory gives them, each once with the number
// of times it stands, up to the list's limit.
class Taken {
public:
    // `inodes`: where the inode number of each entry goes, or null.
    Taken(ListLimit limit, bool repeats, std::vector<std::uint64_t>* inodes = nullptr)
        : m_limit(limit), m_repeats(repeats), m_inodes(inodes)
    {
    }

    // Takes `times` entries of `name`, or as many as the limit leaves room
    // for; false once the list is full (or memory ran out).
    template <class Name>
    bool add(Name&& name, std::size_t times, std::uint64_t inode = 0)
    {
        const std::size_t size = std::string_view(name).size();
        const std::size_t roomByCount = m_limit.entries - m_count;
        const std::size_t roomByBytes = (m_limit.nameBytes - m_nameBytes) / std::max<std::size_t>(size, 1);
        const std::size_t fits = std::min({times, roomByCount, roomByBytes});
        if (fits < times)
            m_full = true;
        if (fits == 0)
            return false;
        const std::size_t before = m_names.size();
        try {
            m_names.emplace_back(std::forward<Name>(name));
            if (m_repeats)
                m_times.push_back(fits);
            if (m_inodes)
                m_takenInodes.push_back(inode);
        } catch (const std::bad_alloc&) {
            // Whichever push failed, the entry goes from all of them.
            m_names.resize(before);
            if (m_repeats)
                m_times.resize(before);
            if (m_inodes)
                m_takenInodes.resize(before);
            m_full = true;
            return false;
        }
        m_count += fits;
        m_nameBytes += fits * size;
        return !m_full;
    }

    std::size_t count() const { return m_count; }
    bool full() const { return m_full; }

    // Sorts what was taken into `entries`, each name as often as it stands.
    // Should memory run out on the way, `entries` keeps what it holds by
    // then and the list counts as full.
    void sortInto(std::vector<std::string>& entries)
    {
        if (!m_repeats && !m_inodes) {
            std::sort(m_names.begin(), m_names.end(), listOrderLess);
            entries = std::move(m_names);
            return;
        }
        std::vector<std::size_t> order(m_names.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [this](std::size_t left, std::size_t right) { return listOrderLess(m_names[left], m_names[right]); });
        try {
            entries.reserve(m_count);
            if (m_inodes)
                m_inodes->reserve(m_count);
            for (const std::size_t index : order) {
                const std::size_t times = m_repeats ? m_times[index] : 1;
                for (std::size_t copy = 0; copy < times; ++copy) {
                    // Both grow together, so a lack of memory leaves them the same length.
                    if (m_inodes)
                        m_inodes->push_back(m_takenInodes[index]);
                    if (copy + 1 < times)
                        entries.push_back(m_names[index]);
                    else
                        entries.push_back(std::move(m_names[index]));
                }
            }
        } catch (const std::bad_alloc&) {
            if (m_inodes)
                m_inodes->resize(entries.size());
            m_full = true;
        }
    }

private:
    ListLimit m_limit;
    bool m_repeats;
    std::vector<std::string> m_names;
    std::vector<std::size_t> m_times; // with repeats only: how often m_names[i] stands
    std::vector<std::uint64_t>* m_inodes;
    std::vector<std::uint64_t> m_takenInodes; // with m_inodes only: d_ino of m_names[i]
    std::size_t m_count = 0;
    std::size_t m_nameBytes = 0;
    bool m_full = false;
};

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

namespace {

// The listing rule's choice among names, wherever they come from: which
// names the mask parts take and how often, the busy signal, and the sort.
class Selection {
public:
    Selection(const std::vector<std::string>& maskParts, const std::function<void(bool)>& busy, ListLimit limit,
              std::vector<std::uint64_t>* inodes = nullptr)
        : m_busySignal(busy), m_groups(groupParts(maskParts)),
          m_takeAll(std::all_of(m_groups.begin(), m_groups.end(),
                                [](const PartGroup& group) { return group.pattern.matchesEverything(); })),
          m_timesForAll(timesForAll(m_groups)),
          // Each matching name once, with how often it stands when that is
          // more than once, so that the sort sees every name once however
          // many parts take it.
          m_taken(limit, m_timesForAll > 1, inodes)
    {
    }

    bool takesNothing() const { return m_groups.empty(); }

    // How many entries `name` stands for; 0 when no part matches it.
    std::size_t timesFor(std::string_view name)
    {
        if (m_takeAll)
            return m_timesForAll;
        std::size_t times = 0;
        m_subject.take(name);
        for (const PartGroup& group : m_groups)
            times += group.pattern.matches(m_subject) ? group.times : 0;
        return times;
    }

    // False once the list is full.
    template <class Name>
    bool take(Name&& name, std::size_t times, std::uint64_t inode = 0)
    {
        const bool roomLeft = m_taken.add(std::forward<Name>(name), times, inode);
        if (m_taken.count() >= kBusyFromCount)
            m_busySignal.switchOn();
        return roomLeft;
    }

    void sortInto(std::vector<std::string>& entries)
    {
        m_taken.sortInto(entries);
        if (m_taken.full())
            throw EOutOfResources();
    }

private:
    static std::size_t timesForAll(const std::vector<PartGroup>& groups)
    {
        std::size_t times = 0;
        for (const PartGroup& group : groups)
            times += group.times;
        return times;
    }

    BusySignal m_busySignal;
    std::vector<PartGroup> m_groups;
    bool m_takeAll;
    std::size_t m_timesForAll;
    MaskSubject m_subject;
    Taken m_taken;
};

} // namespace

namespace {

void listInto(std::vector<std::string>& entries, std::vector<std::uint64_t>* inodes,
              const std::vector<std::string>& maskParts, const std::function<void(bool)>& busy, ListLimit limit)
{
    entries.clear();
    if (inodes)
        inodes->clear();
    Selection selection(maskParts, busy, limit, inodes);
    if (selection.takesNothing())
        return;
    try {
        DirectoryStream directory;
        while (const dirent* entry = directory.next()) {
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue;
            const std::string_view nameView(name);
            const std::size_t times = selection.timesFor(nameView);
            if (times == 0)
                continue;
            if (!isListedEntryType(directory.fd(), name, entry->d_type))
                continue;
            if (!selection.take(nameView, times, entry->d_ino))
                break;
        }
    } catch (const EInOutError&) {
        entries.clear();
        if (inodes)
            inodes->clear();
        throw;
    }
    selection.sortInto(entries);
}

} // namespace

void listCurrentDirectoryInto(std::vector<std::string>& entries, const std::vector<std::string>& maskParts,
                              const std::function<void(bool)>& busy, ListLimit limit)
{
    listInto(entries, nullptr, maskParts, busy, limit);
}

void listCurrentDirectoryInto(std::vector<std::string>& entries, std::vector<std::uint64_t>& inodes,
                              const std::vector<std::string>& maskParts, const std::function<void(bool)>& busy,
                              ListLimit limit)
{
    listInto(entries, &inodes, maskParts, busy, limit);
}

void listNamesInto(std::vector<std::string>& entries, const std::vector<std::string>& maskParts,
                   std::vector<std::string> names, const std::function<void(bool)>& busy, ListLimit limit)
{
    entries.clear();
    Selection selection(maskParts, busy, limit);
    if (selection.takesNothing())
        return;
    for (std::string& name : names) {
        const std::size_t times = selection.timesFor(name);
        if (times != 0 && !selection.take(std::move(name), times))
            break;
    }
    selection.sortInto(entries);
}

std::vector<std::string> listCurrentDirectory(const std::vector<std::string>& maskParts,
                                              const std::function<void(bool)>& busy)
{
    std::vector<std::string> entries;
    listCurrentDirectoryInto(entries, maskParts, busy);
    return entries;
}

} // namespace marv
