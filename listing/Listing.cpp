#include "listing/Listing.h"

#include "core/DirectoryReader.h"

#include "core/HiddenName.h"
#include "listing/EntryKind.h"
#include "listing/MaskList.h"
#include "listing/SortTogether.h"
#include "core/Exception.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <cstring>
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

// The order of the list on the C library's strings.
bool listOrderLess(const char* left, const char* right)
{
    // Names hold no NUL byte, so the C-string comparison sees all of them.
    const int folded = ::strcasecmp_l(left, right, cLocale());
    return folded != 0 ? folded < 0 : std::strcmp(left, right) < 0;
}

// The matching names as the directory gives them, each once with the number
// of times it stands, up to the list's limit: their positions in the
// NameList that holds their bytes.
class Taken {
public:
    enum class Inodes { Dropped, Kept };
    Taken(ListLimit limit, bool repeats, Inodes inodes) : m_limit(limit), m_repeats(repeats), m_inodes(inodes) { }

    // Takes `times` entries of `name`, or as many as the limit leaves room
    // for; `store` gives the position of its bytes. False once the list is
    // full (or memory ran out).
    template <class Store>
    bool add(std::string_view name, std::size_t times, std::uint64_t inode, Store&& store)
    {
        const std::size_t size = name.size();
        const std::size_t roomByCount = m_limit.entries - m_count;
        const std::size_t roomByBytes = (m_limit.nameBytes - m_nameBytes) / std::max<std::size_t>(size, 1);
        const std::size_t fits = std::min({times, roomByCount, roomByBytes});
        if (fits < times)
            m_full = true;
        if (fits == 0)
            return false;
        const std::size_t before = m_taken;
        try {
            const std::uint32_t start = store();
            if (m_taken < m_starts->size())
                (*m_starts)[m_taken] = start;
            else
                m_starts->push_back(start);
            ++m_taken;
            if (m_repeats)
                m_times.push_back(std::uint32_t(fits));
            if (m_inodes == Inodes::Kept)
                m_takenInodes.push_back(inode);
        } catch (const std::bad_alloc&) {
            // Whichever push failed, the entry goes from all of them (the
            // positions count only up to m_taken).
            m_taken = before;
            if (m_repeats)
                m_times.resize(before);
            if (m_inodes == Inodes::Kept)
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

    // Takes the positions over `source`, the start positions the names are
    // read from in order, writing each over one already read: a list chosen
    // from a directory pass then touches no new memory for its entries.
    // Call before the first add(); `source` must outlive the sort.
    void writeOver(NameList::Starts& source) { m_starts = &source; }

    // Sorts what was taken and makes it the entries of `names`, which holds
    // their bytes; each name stands as often as it was taken. Should memory
    // run out on the way, the entries are what was placed by then and the
    // list counts as full.
    void sortInto(NameList& names, std::vector<std::uint64_t>* inodes)
    {
        const auto less = [&names](std::uint32_t left, std::uint32_t right) {
            return listOrderLess(names.at(left), names.at(right));
        };
        NameList::Starts& starts = *m_starts;
        starts.resize(m_taken);
        if (!m_repeats) {
            // In place: the command line's million entries with their inode
            // numbers take 4 bytes more each while sorted, and no copy.
            if (m_inodes == Inodes::Kept) {
                try {
                    sortTogether(starts, m_takenInodes, less);
                } catch (const std::bad_alloc&) {
                    // Nothing placed: an empty list is sorted, and as long as its inode numbers.
                    starts.clear();
                    m_takenInodes.clear();
                    m_full = true;
                }
                *inodes = std::move(m_takenInodes);
            } else {
                std::sort(starts.begin(), starts.end(), less);
            }
            names.replaceStarts(std::move(starts));
            return;
        }
        NameList::Starts placed;
        try {
            std::vector<std::uint32_t> order(starts.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = std::uint32_t(i);
            std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
                return less(starts[left], starts[right]);
            });
            placed.reserve(m_count);
            if (inodes)
                inodes->reserve(m_count);
            for (const std::uint32_t index : order) {
                const std::size_t times = m_repeats ? m_times[index] : 1;
                for (std::size_t copy = 0; copy < times; ++copy) {
                    // Both grow together, so a lack of memory leaves them the same length.
                    if (inodes)
                        inodes->push_back(m_takenInodes[index]);
                    placed.push_back(starts[index]);
                }
            }
        } catch (const std::bad_alloc&) {
            if (inodes)
                inodes->resize(placed.size());
            m_full = true;
        }
        names.replaceStarts(std::move(placed));
    }

private:
    ListLimit m_limit;
    bool m_repeats;
    Inodes m_inodes;
    NameList::Starts m_own;
    // Where the taken start positions go: m_own, or the positions the names
    // are read from (writeOver). Its first m_taken are the ones taken.
    NameList::Starts* m_starts = &m_own;
    std::size_t m_taken = 0;
    std::vector<std::uint32_t> m_times; // with repeats only: how often (*m_starts)[i] stands
    std::vector<std::uint64_t> m_takenInodes; // with Inodes::Kept only: d_ino of (*m_starts)[i]
    std::size_t m_count = 0;
    std::size_t m_nameBytes = 0;
    bool m_full = false;
};

} // namespace

bool listOrderLess(const std::string& left, const std::string& right)
{
    return listOrderLess(left.c_str(), right.c_str());
}

namespace {

// The listing rule's choice among names, wherever they come from: which
// names the mask parts take and how often, the busy signal, and the sort.
class Selection {
public:
    Selection(const std::vector<std::string>& maskParts, const std::function<void(bool)>& busy, ListLimit limit,
              Taken::Inodes inodes = Taken::Inodes::Dropped)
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
    void writeOver(NameList::Starts& source) { m_taken.writeOver(source); }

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
    template <class Store>
    bool take(std::string_view name, std::size_t times, std::uint64_t inode, Store&& store)
    {
        const bool roomLeft = m_taken.add(name, times, inode, std::forward<Store>(store));
        if (m_taken.count() >= kBusyFromCount)
            m_busySignal.switchOn();
        return roomLeft;
    }

    // Makes the sorted selection the entries of `names` (which holds their
    // bytes) and moves it to `entries`; raises EOutOfResources when the list
    // was full, with the entries in place.
    void sortInto(NameList& names, NameList& entries, std::vector<std::uint64_t>* inodes = nullptr)
    {
        m_taken.sortInto(names, inodes);
        entries = std::move(names);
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

// Whether `model` (if any) took the directory's names: a mask list that
// takes nothing lists nothing without reading.
bool listInto(NameList& entries, std::vector<std::uint64_t>* inodes, const std::vector<std::string>& maskParts,
              const std::function<void(bool)>& busy, ListLimit limit, DirectoryModel* model = nullptr)
{
    entries.clear();
    if (inodes)
        inodes->clear();
    Selection selection(maskParts, busy, limit, inodes ? Taken::Inodes::Kept : Taken::Inodes::Dropped);
    if (selection.takesNothing())
        return false;
    NameList taken;
    // Where the model can, it keeps positions in the list's bytes rather
    // than copies: every name is stored there, the list's entries and the
    // rest alike, and handed over once the bytes have their place.
    const bool modelTakesBytes = model != nullptr && model->takesListedBytes();
    std::size_t storedForTheModel = 0;
    {
        Result<DirectoryReader> directory = DirectoryReader::open(".");
        if (!directory)
            raiseInOutErrorFromErrno(directory.error());
        const int fd = directory->fd();
        const Result<void> read = directory->forEach([&](const dirent& entry) {
            const char* name = entry.d_name;
            const std::string_view nameView(name);
            std::uint32_t stored = 0;
            if (model != nullptr && !(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) {
                if (modelTakesBytes) {
                    stored = taken.store(nameView); // std::bad_alloc as the model's own copy raised
                    ++storedForTheModel;
                } else {
                    model->addName(name);
                }
            }
            if (isHiddenName(name))
                return true;
            const std::size_t times = selection.timesFor(nameView);
            if (times == 0)
                return true;
            // After the masks: a link costs a look-up only where a mask takes its name.
            if (entryKindOf(fd, name, entry.d_type) != EntryKind::File)
                return true;
            if (modelTakesBytes) {
                if (model->asksAhead())
                    model->askAheadAbout(nameView, stored);
                return selection.take(nameView, times, entry.d_ino, [stored] { return stored; });
            }
            return selection.take(nameView, times, entry.d_ino, [&] { return taken.store(nameView); });
        });
        if (!read)
            raiseInOutErrorFromErrno(read.error());
        if (modelTakesBytes && model->asksAhead())
            model->endAskingAhead();
    }
    taken.shrinkToFit();
    // The bytes stay where they are from here on (the sort orders the
    // entries' positions, and the list moves with its bytes): the model
    // indexes them on a thread of its own while this one sorts, each a
    // pass over a million names.
    std::future<void> adopted;
    if (modelTakesBytes) {
        const std::string_view bytes = taken.bytes();
        try {
            adopted = std::async(std::launch::async,
                                 [model, bytes, storedForTheModel] { model->adoptListedNames(bytes, storedForTheModel); });
        } catch (const std::system_error&) {
            model->adoptListedNames(bytes, storedForTheModel); // no thread to be had
        }
    }
    // Should the sort raise, the future's end waits for the model first.
    selection.sortInto(taken, entries, inodes);
    if (adopted.valid())
        adopted.get();
    return model != nullptr;
}

} // namespace

void listCurrentDirectoryInto(NameList& entries, const std::vector<std::string>& maskParts,
                              const std::function<void(bool)>& busy, ListLimit limit)
{
    static_cast<void>(listInto(entries, nullptr, maskParts, busy, limit));
}

bool listCurrentDirectoryInto(NameList& entries, const std::vector<std::string>& maskParts, DirectoryModel& model)
{
    return listInto(entries, nullptr, maskParts, {}, {}, &model);
}

void listCurrentDirectoryInto(NameList& entries, std::vector<std::uint64_t>& inodes,
                              const std::vector<std::string>& maskParts, const std::function<void(bool)>& busy,
                              ListLimit limit)
{
    static_cast<void>(listInto(entries, &inodes, maskParts, busy, limit));
}

void listNamesInto(NameList& entries, const std::vector<std::string>& maskParts, NameList names,
                   const std::function<void(bool)>& busy, ListLimit limit)
{
    entries.clear();
    Selection selection(maskParts, busy, limit);
    if (selection.takesNothing())
        return;
    NameList::Starts starts = names.takeStarts();
    selection.writeOver(starts);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint32_t start = starts[i]; // read before the take writes at i or before
        const std::string_view name = names.at(start);
        const std::size_t times = selection.timesFor(name);
        if (times != 0 && !selection.take(name, times, 0, [start] { return start; }))
            break;
    }
    selection.sortInto(names, entries);
}

} // namespace marv
