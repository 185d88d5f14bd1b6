#include "volumes/DirectoryModel.h"

#include "core/HiddenName.h"
#include "core/DirectoryReader.h"
#include "core/IoErrorTexts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace marv {
namespace {

// Whether the process holds `capability` in its effective set (capget(2): a
// question the C library has no call for). Where the kernel does not answer,
// root is taken to hold every capability.
bool hasEffectiveCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[capability / 32].effective >> (capability % 32)) & 1u;
}

// The names directly inside `directory` that something is mounted on.
std::unordered_set<std::string> namesMountedOnIn(const std::string& directory, const std::vector<MountEntry>& mounts)
{
    std::unordered_set<std::string> names;
    const std::string prefix = directory == "/" ? "/" : directory + "/";
    for (const MountEntry& entry : mounts) {
        const std::string& point = entry.mountPoint;
        if (point.size() > prefix.size() && point.compare(0, prefix.size(), prefix) == 0
            && point.find('/', prefix.size()) == std::string::npos)
            names.insert(point.substr(prefix.size()));
    }
    return names;
}

} // namespace

DirectoryModel::DirectoryModel() = default;
DirectoryModel::DirectoryModel(DirectoryModel&&) noexcept = default;
DirectoryModel& DirectoryModel::operator=(DirectoryModel&&) noexcept = default;
DirectoryModel::~DirectoryModel() = default;

Result<void> DirectoryModel::readCurrentDirectory(const std::string& directory)
{
    return readCurrentDirectory(directory, readMountEntries(), systemVolumeProbe());
}

Result<void> DirectoryModel::readCurrentDirectory(const std::string& directoryPath,
                                                  const std::vector<MountEntry>& mounts, const VolumeProbe& probe)
{
    Result<FileDescriptor> here = openFile(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!here)
        return here.failure();
    return readDirectory(std::move(here).value(), directoryPath, mounts, probe);
}

// The names of a long read are taken into the table on a thread of its own
// while the directory is still read: a name costs the read about 0.4 us and
// the table about as much again (its copy, its hash, its slot), which at a
// million names put the preview's read of the folder at 1.1-1.4x a listing.
// The reader hands over chunks of copies, a few at a time.
class DirectoryModel::NameHandOver {
public:
    NameHandOver(DirectoryModel& model, HandOver handOver) : m_model(model)
    {
        if (handOver == HandOver::Here)
            return;
        try {
            m_taker = std::thread([this] { take(); });
        } catch (const std::system_error&) {
            // No thread to be had: the names go into the table here.
        }
    }
    NameHandOver(const NameHandOver&) = delete;
    NameHandOver& operator=(const NameHandOver&) = delete;
    ~NameHandOver()
    {
        if (m_taker.joinable()) {
            send(Last::Yes);
            m_taker.join();
        }
    }

    void add(const char* name)
    {
        if (!m_taker.joinable()) {
            m_model.addName(name);
            return;
        }
        m_filling.append(name).push_back('\0');
        if (++m_filled == kNamesPerChunk)
            send(Last::No);
    }

    // Every name added is in the table; raises what taking them raised.
    void finish()
    {
        if (!m_taker.joinable())
            return;
        send(Last::Yes);
        m_taker.join();
        if (m_thrown)
            std::rethrow_exception(m_thrown);
    }

private:
    static constexpr std::size_t kNamesPerChunk = 4096;
    static constexpr std::size_t kMostChunksHeld = 8;
    enum class Last { No, Yes };

    void send(Last last)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_chunks.size() < kMostChunksHeld; });
        if (m_filled > 0)
            m_chunks.push_back(std::move(m_filling));
        m_filling = std::string();
        m_filled = 0;
        if (last == Last::Yes)
            m_last = true;
        lock.unlock();
        m_changed.notify_all();
    }

    void take()
    {
        for (;;) {
            std::string chunk;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_chunks.empty() || m_last; });
                if (m_chunks.empty())
                    return;
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            m_changed.notify_all();
            if (m_thrown)
                continue; // the rest only drains
            try {
                for (std::size_t at = 0; at < chunk.size();) {
                    const char* name = chunk.data() + at;
                    m_model.addName(name);
                    at += std::strlen(name) + 1;
                }
            } catch (...) {
                m_thrown = std::current_exception();
            }
        }
    }

    DirectoryModel& m_model;
    std::string m_filling;
    std::size_t m_filled = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_chunks;
    bool m_last = false;
    std::exception_ptr m_thrown; // the taker's; read after the join
    std::thread m_taker;
};

Result<void> DirectoryModel::readDirectory(FileDescriptor directory, const std::string& path,
                                           std::size_t expectedNames)
{
    return readDirectory(std::move(directory), path, readMountEntries(), systemVolumeProbe(), expectedNames);
}

Result<void> DirectoryModel::readDirectory(FileDescriptor directoryFd, const std::string& directoryPath,
                                           const std::vector<MountEntry>& mounts, const VolumeProbe& probe,
                                           std::size_t expectedNames)
{
    MARV_TRY(prepare(std::move(directoryFd), directoryPath, mounts, probe));
    m_names.reserve(expectedNames);
    // A stream of its own: the reader closes what it reads.
    Result<FileDescriptor> again = openFile(m_directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!again)
        return again.failure();
    Result<DirectoryReader> directory = DirectoryReader::adopt(std::move(again).value());
    if (!directory)
        return directory.failure();
    NameHandOver handOver(*this, expectedNames >= kFewestNamesToHandOver ? HandOver::ToAThread : HandOver::Here);
    const Result<void> read = directory->forEach([&](const dirent& entry) {
        const char* name = entry.d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            return;
        handOver.add(name);
    });
    handOver.finish(); // raises what the thread raised
    return read;
}

Result<void> DirectoryModel::prepare(FileDescriptor directory, const std::string& path)
{
    return prepare(std::move(directory), path, readMountEntries(), systemVolumeProbe());
}

Result<void> DirectoryModel::prepare(FileDescriptor directoryFd, const std::string& directoryPath,
                                     const std::vector<MountEntry>& mounts, const VolumeProbe& probe)
{
    m_ahead.reset();
    m_adoptedBytes = {};
    m_statx.reset(); // its threads ask through the descriptor that goes
    m_directory = std::move(directoryFd);
    const int at = m_directory.get();
    m_rules = volumeRulesFor(mounts, directoryPath, probe);
    if (m_rules.longestNameFrom == LimitSource::TheVolume) {
        // The volume's own limit, where it has another than 255 bytes.
        errno = 0;
        const long nameMax = ::fpathconf(at, _PC_NAME_MAX);
        if (nameMax > 0)
            m_rules.longestName = m_rules.lookupLimit = std::size_t(nameMax);
    }
    // The table grows as names come: a directory gives no count before it is read.
    m_names = NameTable(folds() ? NameTable::Spelling::Apart : NameTable::Spelling::SameAsKey);

    m_writeError = ::faccessat(at, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;

    // The directory is asked once; what it answers decides which files need asking.
    struct statx here {};
    const bool asked = ::statx(at, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MODE | STATX_UID, &here) == 0;
    const auto locked = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    // An append-only directory lets no name in it go, root's renames included
    // (the access check above passes it; the rename meets it with the file's own refusals).
    if (m_writeError == 0 && asked && (here.stx_attributes & here.stx_attributes_mask & STATX_ATTR_APPEND))
        m_writeError = EPERM;
    // Another's file in a sticky directory may move only for the directory's
    // owner or someone with CAP_FOWNER, as the kernel's sticky check says.
    m_sticky = asked && (here.stx_mode & S_ISVTX) && here.stx_uid != ::geteuid()
               && !hasEffectiveCapability(CAP_FOWNER);
    // Only where the volume keeps the immutable and append-only attributes
    // (its row) and tells them (the directory's attributes mask) can a file
    // refuse by its own flags; elsewhere no file needs asking about for them.
    m_asksAttributes = m_rules.fileFlags == FileFlags::MayRefuse && (!asked || (here.stx_attributes_mask & locked) != 0);

    m_mountedOn = namesMountedOnIn(directoryPath, mounts);
    return {};
}

void DirectoryModel::addName(const char* name)
{
    if (folds()) {
        const std::string key = foldedKey(m_rules, name);
        // Two spellings of one key cannot both be on such a volume; the first read stays.
        if (m_names.find(key) == NameTable::npos)
            m_names.insert(key, name);
    } else {
        m_names.insert(name, {});
    }
}

void DirectoryModel::adoptListedNames(std::string_view bytes, std::size_t count)
{
    askTheLeftIn(bytes);
    m_adoptedBytes = bytes;
    m_names.borrow(bytes.data());
    m_names.reserve(m_names.size() + count);
    // The names go to slots all over the table: the slot of a name some way
    // ahead is loaded while this one is placed.
    constexpr std::size_t kAhead = 8;
    std::size_t ahead = 0;
    for (std::size_t i = 0; i < kAhead && ahead < bytes.size(); ++i) {
        const std::string_view name(bytes.data() + ahead);
        m_names.prefetch(name);
        ahead += name.size() + 1;
    }
    for (std::size_t start = 0, taken = 0; start < bytes.size() && taken < count; ++taken) {
        const char* name = bytes.data() + start;
        const std::size_t length = std::strlen(name);
        if (ahead < bytes.size()) {
            const std::string_view later(bytes.data() + ahead);
            m_names.prefetch(later);
            ahead += later.size() + 1;
        }
        if (start <= NameTable::kMostReference)
            m_names.insertBorrowed(std::uint32_t(start));
        else
            addName(name); // past what a reference reaches: a copy
        start += length + 1;
    }
}

// Names asked ahead are handed to the helpers in chunks of copies (the
// listing's own bytes still grow and move); a few chunks at a time, so that
// a slow volume does not hold a second copy of the directory's names. Where
// the helpers lag that far behind the listing, a chunk is not asked ahead
// but once the listing's bytes have their place (askTheLeft): the listing
// never waits for them.
//
// The listing's thread only leaves each full chunk in a ring; a thread of
// the model's own (the dispatcher) puts it to the helpers and takes the
// answers. Putting a chunk to the helpers is a lock and a wake, a system
// call and here a call into the hypervisor: done on the listing's thread,
// they took 3-5 ms of a listing of 100,000 names.
struct DirectoryModel::AskedAhead {
    static constexpr std::size_t kNamesPerChunk = 1024;
    struct Chunk {
        std::string bytes; // the names, each NUL-ended
        std::vector<std::uint32_t> positions; // theirs in the listing's bytes
        std::vector<std::uint32_t> refused;   // the positions of the names that refuse (EPERM)
        StatxBatch::Question asked;
    };
    // A chunk left unasked while the listing was read, asked later in the
    // listing's own bytes: every name between its first and its last.
    struct LeftChunk {
        std::string_view names;
        std::uint32_t firstPosition = 0;
        std::vector<std::uint32_t> refused;
        StatxBatch::Question asked;
    };

    AskedAhead(std::function<bool(std::string_view)> moves, std::size_t most)
        : mayMove(std::move(moves)), ring(most)
    {
    }
    ~AskedAhead() { endDispatch(); }

    // Asks about `name` (NUL-ended) where the batch may move it, through
    // `directoryFd` (the model's directory, or a helper's descriptor of it),
    // and keeps `position` where it refuses.
    void askAbout(std::string_view name, std::uint32_t position, std::vector<std::uint32_t>& refused,
                  int directoryFd, const DirectoryModel& model) const
    {
        if (mayMove(name) && model.askedRefusalOf(directoryFd, name.data()) != 0)
            refused.push_back(position);
    }
    void ask(Chunk& chunk, int directoryFd, const DirectoryModel& model) const
    {
        const char* name = chunk.bytes.data();
        for (const std::uint32_t position : chunk.positions) {
            const std::string_view named(name);
            name += named.size() + 1;
            askAbout(named, position, chunk.refused, directoryFd, model);
        }
    }
    void askLeft(LeftChunk& chunk, int directoryFd, const DirectoryModel& model) const
    {
        for (std::size_t at = 0; at < chunk.names.size();) {
            const std::string_view named(chunk.names.data() + at);
            askAbout(named, chunk.firstPosition + std::uint32_t(at), chunk.refused, directoryFd, model);
            at += named.size() + 1;
        }
    }

    template <class Asked>
    void take(Asked& chunk)
    {
        chunk.asked.wait();
        refused.insert(refused.end(), chunk.refused.begin(), chunk.refused.end());
    }

    // The listing's part: the chunk filled so far to the ring, or left
    // unasked where the ring is full (the helpers lag that far behind).
    void hand(DirectoryModel& model)
    {
        Chunk& chunk = *filling;
        if (handedCount - taken.load(std::memory_order_acquire) >= ring.size() || !dispatching(model)) {
            unasked.emplace_back(chunk.positions.front(), chunk.positions.back());
            chunk.bytes.clear();
            chunk.positions.clear();
            return;
        }
        ring[handedCount % ring.size()] = std::move(filling);
        handed.store(++handedCount, std::memory_order_release);
    }

    // Whether the dispatcher runs; started at the first chunk. Where no
    // thread can be had, every chunk is left unasked.
    bool dispatching(DirectoryModel& model)
    {
        if (!dispatcher.joinable() && !dispatcherFailed) {
            try {
                dispatcher = std::thread([this, &model] { dispatch(model); });
            } catch (const std::system_error&) {
                dispatcherFailed = true;
            }
        }
        return dispatcher.joinable();
    }

    // The dispatcher: each chunk handed put to the helpers, and each chunk
    // answered (in order) taken and freed, until the listing has ended and
    // every chunk it handed is asked. Idle, it looks again after a short
    // sleep, longer the longer it is idle (50 us to 1 ms): the listing hands
    // a chunk every half millisecond or so. Where it runs out of memory, it
    // stops: the chunks it did not put are then asked as those left unasked.
    void dispatch(DirectoryModel& model)
    {
        constexpr auto kShortest = std::chrono::microseconds(50);
        constexpr auto kLongest = std::chrono::milliseconds(1);
        auto pause = kShortest;
        try {
            for (;;) {
                bool busy = false;
                for (const std::size_t count = handed.load(std::memory_order_acquire); started < count;
                     ++started, busy = true) {
                    Chunk* const sent = ring[started % ring.size()].get();
                    sent->asked = model.m_statx->startParts(
                        1, [this, sent, &model](std::size_t, int at) { ask(*sent, at, model); });
                }
                for (std::size_t next = taken.load(std::memory_order_relaxed);
                     next < started && ring[next % ring.size()]->asked.answered(); ++next, busy = true) {
                    take(*ring[next % ring.size()]);
                    ring[next % ring.size()].reset();
                    taken.store(next + 1, std::memory_order_release);
                }
                if (listingEnded.load(std::memory_order_acquire) && started == handed.load(std::memory_order_acquire))
                    return;
                if (busy) {
                    pause = kShortest;
                } else {
                    std::this_thread::sleep_for(pause);
                    pause = std::min<std::chrono::microseconds>(pause * 2, kLongest);
                }
            }
        } catch (...) {
            // What startParts() or a merge raised (no memory): the rest is left.
        }
    }

    // The listing has ended: the dispatcher ends once it has put every
    // chunk to the helpers (or given up). The chunks it did not put are
    // then left unasked, in order.
    void endDispatch()
    {
        listingEnded.store(true, std::memory_order_release);
        if (!dispatcher.joinable())
            return;
        dispatcher.join();
        const std::size_t count = handed.load(std::memory_order_relaxed);
        if (started == count)
            return;
        for (std::size_t next = started; next < count; ++next) {
            const Chunk& chunk = *ring[next % ring.size()];
            unasked.emplace_back(chunk.positions.front(), chunk.positions.back());
            ring[next % ring.size()].reset();
        }
        handed.store(started, std::memory_order_relaxed);
        handedCount = started;
        std::sort(unasked.begin(), unasked.end());
    }

    // Once the listing's bytes have their place: the chunks left unasked
    // are asked there, by the helpers reading the names in those bytes,
    // while the list is sorted, rather than a run at a time as the batch is
    // played. Where a question cannot be started, the chunk stays unasked.
    void askTheLeft(std::string_view bytes, DirectoryModel& model)
    {
        endDispatch(); // the helpers' questions are started on one thread at a time
        std::size_t asked = 0;
        try {
            for (; asked < unasked.size(); ++asked) {
                const auto [first, last] = unasked[asked];
                const std::size_t end = last + std::strlen(bytes.data() + last) + 1;
                LeftChunk& chunk = left.emplace_back();
                chunk.names = bytes.substr(first, end - first);
                chunk.firstPosition = first;
                try {
                    chunk.asked = model.m_statx->startParts(
                        1, [this, &chunk, &model](std::size_t, int at) { askLeft(chunk, at, model); });
                } catch (...) {
                    left.pop_back();
                    throw;
                }
            }
        } catch (...) {
        }
        unasked.erase(unasked.begin(), unasked.begin() + std::ptrdiff_t(asked));
    }

    // Every answer in, sorted; once, at the first look-up.
    void settle()
    {
        endDispatch();
        for (std::size_t next = taken.load(std::memory_order_relaxed); next < started; ++next) {
            take(*ring[next % ring.size()]);
            ring[next % ring.size()].reset();
            taken.store(next + 1, std::memory_order_relaxed);
        }
        for (LeftChunk& chunk : left)
            take(chunk);
        left.clear();
        std::sort(refused.begin(), refused.end());
        settled = true;
    }

    const std::function<bool(std::string_view)> mayMove;
    // The listing's thread's own.
    std::unique_ptr<Chunk> filling;
    std::size_t handedCount = 0;
    // The first and last positions of each chunk left unasked, in order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> unasked;
    bool dispatcherFailed = false;
    // The chunks handed and not yet taken, at most as many as the ring
    // holds (mostChunksAsked): the listing writes a slot only once the
    // dispatcher has taken and freed its last chunk.
    std::vector<std::unique_ptr<Chunk>> ring;
    std::atomic<std::size_t> handed{0};
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> listingEnded{false};
    // The dispatcher's own until it ends, then the first look-up's.
    std::size_t started = 0;
    std::vector<std::uint32_t> refused; // of the chunks answered; sorted once settled
    std::deque<LeftChunk> left;         // asked once the bytes had their place
    bool settled = false;
    std::thread dispatcher;
};

void DirectoryModel::askAheadWhileListing(std::function<bool(std::string_view)> mayMove, std::size_t mostChunksAsked)
{
    m_ahead.reset();
    if (!asksAboutFiles())
        return;
    // Made here, on the listing's thread: the dispatcher and later the play use it.
    if (m_statx == nullptr)
        m_statx = std::make_unique<StatxBatch>(m_directory.get());
    m_ahead = std::make_unique<AskedAhead>(std::move(mayMove), mostChunksAsked);
}

void DirectoryModel::askAheadAbout(std::string_view name, std::uint32_t position)
{
    AskedAhead& ahead = *m_ahead;
    if (ahead.filling == nullptr) {
        ahead.filling = std::make_unique<AskedAhead::Chunk>();
        ahead.filling->positions.reserve(AskedAhead::kNamesPerChunk);
    }
    AskedAhead::Chunk& chunk = *ahead.filling;
    chunk.bytes.append(name).push_back('\0');
    chunk.positions.push_back(position);
    if (chunk.positions.size() >= AskedAhead::kNamesPerChunk)
        ahead.hand(*this);
}

void DirectoryModel::askTheLeftIn(std::string_view bytes)
{
    if (m_ahead != nullptr)
        m_ahead->askTheLeft(bytes, *this);
}

void DirectoryModel::endAskingAhead()
{
    if (m_ahead == nullptr)
        return;
    AskedAhead& ahead = *m_ahead;
    if (ahead.filling != nullptr && !ahead.filling->positions.empty())
        ahead.hand(*this);
    ahead.listingEnded.store(true, std::memory_order_release);
}

std::optional<std::uint32_t> DirectoryModel::adoptedStartOf(const char* name) const
{
    if (m_adoptedBytes.empty() || name < m_adoptedBytes.data() || name >= m_adoptedBytes.data() + m_adoptedBytes.size())
        return std::nullopt;
    const auto start = std::size_t(name - m_adoptedBytes.data());
    if (start > NameTable::kMostReference)
        return std::nullopt;
    return std::uint32_t(start);
}

int DirectoryModel::refusalAskedAhead(std::string_view listedName)
{
    const std::optional<std::uint32_t> start = adoptedStartOf(listedName.data());
    if (m_ahead == nullptr || !start)
        return -1;
    AskedAhead& ahead = *m_ahead;
    if (!ahead.settled) {
        endAskingAhead(); // where the listing did not say it ended
        ahead.settle();
    }
    const std::uint32_t position = *start;
    const auto after = std::upper_bound(ahead.unasked.begin(), ahead.unasked.end(), position,
                                        [](std::uint32_t at, const auto& range) { return at < range.first; });
    if (after != ahead.unasked.begin() && position <= std::prev(after)->second)
        return -1;
    return std::binary_search(ahead.refused.begin(), ahead.refused.end(), position) ? EPERM : 0;
}

void DirectoryModel::playNewNamesOf(const NameList& names, const NameRule& rule)
{
    if (folds())
        return; // a key is no name there: the new names are kept as they fold
    if (m_newNames != nullptr)
        m_names.keepMadeNames(); // the names an earlier play made stay as they were
    m_newNames = std::make_unique<ListedNewNames>(names, rule);
    m_names.makeNamesWith(m_newNames.get());
}

DirectoryModel::LookupHint DirectoryModel::lookupHintFor(std::string_view listedName, std::string_view newName) const
{
    LookupHint hint;
    if (folds())
        return hint;
    hint.given = true;
    if (const std::optional<std::uint32_t> start = adoptedStartOf(listedName.data())) {
        hint.listedAdopted = true;
        hint.listedStart = *start;
    }
    hint.listedHash = NameTable::hashOf(listedName);
    hint.newHash = NameTable::hashOf(newName);
    return hint;
}

void DirectoryModel::prefetchFor(const LookupHint& hint) const
{
    if (!hint.given)
        return;
    m_names.prefetchHash(hint.listedHash);
    m_names.prefetchHash(hint.newHash);
}

NameTable::Slot DirectoryModel::entryFor(const std::string& name) const
{
    return folds() ? m_names.find(foldedKey(m_rules, name)) : m_names.find(name);
}

NameTable::Slot DirectoryModel::listedEntryFor(const std::string& listedName, const LookupHint& hint) const
{
    if (!hint.given)
        return entryFor(listedName);
    return hint.listedAdopted ? m_names.findBorrowed(hint.listedStart, listedName, hint.listedHash)
                              : m_names.find(listedName, hint.listedHash);
}

NameTable::Slot DirectoryModel::newEntryFor(const std::string& newName, const LookupHint& hint) const
{
    return hint.given ? m_names.find(newName, hint.newHash) : entryFor(newName);
}

void DirectoryModel::take(NameTable::Slot listedEntry, const std::string& newName, std::size_t listIndex,
                          const LookupHint& hint)
{
    if (folds())
        m_names.replace(listedEntry, foldedKey(m_rules, newName), storedForm(m_rules, newName));
    else if (m_newNames != nullptr && listIndex <= NameTable::kMostReference)
        m_names.replaceWithMade(listedEntry, std::uint32_t(listIndex),
                                hint.given ? hint.newHash : NameTable::hashOf(newName));
    else
        m_names.replace(listedEntry, newName, {});
}

// What refuses to move this file whatever the name: no write access, a sticky
// directory, the immutable or append-only attribute (chattr +i, +a), which
// statx reports in the one call.
int DirectoryModel::refusalOfFile(const std::string& listedName) const
{
    if (m_writeError != 0)
        return m_writeError;
    if (!m_sticky && !m_asksAttributes)
        return 0;
    return askedRefusalOf(m_directory.get(), listedName.c_str());
}

// The file's own part of refusalOfFile(), asked through `directoryFd` (the
// model's directory, or a helper's descriptor of it).
int DirectoryModel::askedRefusalOf(int directoryFd, const char* name) const
{
    struct statx info {};
    if (::statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_UID, &info) != 0)
        return 0; // the rename will tell
    return refusalFrom(info.stx_uid, info.stx_attributes, info.stx_attributes_mask);
}

int DirectoryModel::refusalFrom(std::uint32_t uid, std::uint64_t attributes, std::uint64_t attributesMask) const
{
    if (m_sticky && uid != ::geteuid())
        return EPERM;
    const auto locked = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if (attributesMask & attributes & locked)
        return EPERM;
    return 0;
}

void DirectoryModel::refusalsOf(const std::vector<const char*>& names, std::vector<int>& refusals)
{
    askRefusalsOf(names)->answersInto(refusals);
}

std::unique_ptr<DirectoryModel::RefusalQuestion> DirectoryModel::askRefusalsOf(std::vector<const char*> names) const
{
    auto question = std::make_unique<RefusalQuestion>();
    question->m_model = this;
    question->m_names = std::move(names);
    if (asksAboutFiles()) {
        if (m_statx == nullptr)
            m_statx = std::make_unique<StatxBatch>(m_directory.get());
        question->m_answers.resize(question->m_names.size());
        question->m_asked = m_statx->start(question->m_names, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_UID,
                                           question->m_answers);
    }
    return question;
}

void DirectoryModel::RefusalQuestion::answersInto(std::vector<int>& refusals)
{
    m_asked.wait();
    const DirectoryModel& model = *m_model;
    refusals.assign(m_names.size(), model.m_writeError);
    if (!model.asksAboutFiles())
        return;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const StatxAnswer& answer = m_answers[i];
        // A failed call: the rename will tell.
        refusals[i] = answer.error != 0 ? 0 : model.refusalFrom(answer.uid, answer.attributes, answer.attributesMask);
    }
}

ModelledRename DirectoryModel::rename(const std::string& listedName, const std::string& newName)
{
    return play(listedName, newName, nullptr, kNotListed, {});
}

ModelledRename DirectoryModel::rename(const std::string& listedName, const std::string& newName, int knownRefusal)
{
    return play(listedName, newName, &knownRefusal, kNotListed, {});
}

ModelledRename DirectoryModel::renameListed(std::size_t index, const std::string& listedName,
                                            const std::string& newName, const int* knownRefusal,
                                            const LookupHint& hint)
{
    return play(listedName, newName, knownRefusal, index, hint);
}

ModelledRename DirectoryModel::play(const std::string& listedName, const std::string& newName,
                                    const int* knownRefusal, std::size_t listIndex, const LookupHint& hint)
{
    const auto planned = [&](RenameResult result) {
        const Visibility visibility =
            result.ok() && isHiddenName(newName) ? Visibility::BecomesHidden : Visibility::StaysListed;
        return ModelledRename{std::move(result), visibility};
    };
    const auto failed = [&](int errnoValue) { return planned(RenameResult::failure(errnoValue)); };

    // The rename operation's own checks, before any system call.
    if (!isBareName(newName) || !isBareName(listedName))
        return planned(RenameResult::invalidName());
    if (newName == listedName)
        return listedEntryFor(listedName, hint) != NameTable::npos ? planned({}) : failed(ENOENT);

    // The kernel's order: the path's length, a read-only mount, the source,
    // the length of the new name at its look-up, the target, the
    // permissions, a mount on the name, and last what the volume itself
    // refuses (a FUSE driver sees the name only then).
    if (newName.size() >= PATH_MAX)
        return failed(ENAMETOOLONG);
    if (m_writeError == EROFS)
        return failed(EROFS);
    const NameTable::Slot listedEntry = listedEntryFor(listedName, hint);
    if (listedEntry == NameTable::npos)
        return failed(ENOENT);
    if (m_rules.lookupLimit != 0 && newName.size() > m_rules.lookupLimit)
        return failed(ENAMETOOLONG);
    if (const NameTable::Slot newEntry = newEntryFor(newName, hint); newEntry != NameTable::npos) {
        // On a volume that ignores case the rename operation looks at the
        // exact spellings (RenameOperation.cpp).
        const std::string_view listedSpelling = m_names.spellingAt(listedEntry);
        const bool listedExact = listedSpelling == listedName;
        if (newEntry == listedEntry) {
            if (!listedExact)
                return listedSpelling == newName ? planned({}) : failed(ENOENT); // listed twice, already renamed
            // A change of case only: through the temporary name, below.
        } else {
            return failed(!listedExact && m_names.spellingAt(newEntry) != newName ? ENOENT : EEXIST);
        }
    }
    if (const int error = knownRefusal != nullptr ? *knownRefusal : refusalOfFile(listedName))
        return failed(error);
    if (!m_mountedOn.empty() && m_mountedOn.count(listedName))
        return failed(EBUSY);
    if (const int error = refusalOf(m_rules, newName))
        return failed(error);

    take(listedEntry, newName, listIndex, hint);
    return planned({});
}

} // namespace marv
