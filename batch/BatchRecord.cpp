#include "batch/BatchRecord.h"

#include "sys/CurrentDirectory.h"

#include "core/DirectoryReader.h"
#include "core/Exception.h"
#include "core/NameRewrite.h"
#include "core/NameRule.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace marv {

bool isSameDirectory(const DirectoryIdentity& left, const DirectoryIdentity& right)
{
    if (left.device != right.device || left.inode != right.inode)
        return false;
    if (left.hasBirthTime && right.hasBirthTime)
        return left.birthSeconds == right.birthSeconds && left.birthNanoseconds == right.birthNanoseconds;
    return true;
}

DirectoryIdentity identityOfCurrentDirectory()
{
    struct statx info {};
    if (::statx(AT_FDCWD, ".", AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &info) != 0)
        raiseInOutErrorFromErrno(errno);
    DirectoryIdentity identity;
    identity.device = static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
    identity.inode = info.stx_ino;
    if (info.stx_mask & STATX_BTIME) {
        identity.hasBirthTime = true;
        identity.birthSeconds = info.stx_btime.tv_sec;
        identity.birthNanoseconds = info.stx_btime.tv_nsec;
    }
    return identity;
}

namespace {

// The position of each name in the list, in one flat
// table: a node per name would cost an allocation each, and on a large batch
// that costs more than the pass over the directory.
class NameIndex {
public:
    explicit NameIndex(const NameList& names) : m_names(names)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * names.size())
            capacity *= 2;
        m_slots.assign(capacity, kEmpty);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A name listed twice keeps its first position.
            std::uint32_t& slot = m_slots[slotOf(names.c_str(i))];
            if (slot == kEmpty)
                slot = static_cast<std::uint32_t>(i);
        }
    }

    // The first position of `name`, or npos.
    std::size_t find(const char* name) const
    {
        const std::uint32_t position = m_slots[slotOf(name)];
        return position == kEmpty ? std::string_view::npos : position;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xffffffff;

    // The slot that holds `name`, or the empty one where it would go.
    std::size_t slotOf(const char* name) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = std::hash<std::string_view> {}(name) & mask;; at = (at + 1) & mask) {
            if (m_slots[at] == kEmpty || std::strcmp(m_names.c_str(m_slots[at]), name) == 0)
                return at;
        }
    }

    const NameList& m_names;
    std::vector<std::uint32_t> m_slots;
};

// Entries a directory gives before the index is made, kept to be looked up
// once it is; a few dozen is what "." and ".." and some folders cost.
inline constexpr std::size_t kEntriesBeforeTheIndex = 64;

std::vector<std::uint64_t> inodesOf(const NameList& names)
{
    if (names.size() >= 0xffffffffu)
        throw EOutOfResources();
    std::vector<std::uint64_t> inodes(names.size(), kUnknownInode);
    // Folders of photos and scans are mostly written in the order of their
    // names, and many volumes list in the order of writing: each entry is
    // then the list's next name, found without a look-up. The index, whose
    // making costs a random access per name, is made only once the directory
    // strays from that order.
    std::optional<NameIndex> index;
    std::vector<std::pair<std::string, std::uint64_t>> beforeTheIndex;
    std::size_t next = 0;
    std::size_t assigned = 0;
    const auto take = [&](std::size_t position, std::uint64_t inode) {
        // A name listed twice stands twice in a row (the list is sorted).
        do {
            assigned += inodes[position] == kUnknownInode;
            inodes[position++] = inode;
        } while (position < names.size() && std::strcmp(names.c_str(position), names.c_str(position - 1)) == 0);
        next = position;
    };
    const auto lookUp = [&](const char* name, std::uint64_t inode) {
        const std::size_t found = index->find(name);
        if (found != std::string_view::npos)
            take(found, inode);
    };

    Result<DirectoryReader> directory = DirectoryReader::open(".");
    if (!directory)
        raiseInOutErrorFromErrno(directory.error());
    const Result<void> read = directory->forEach([&](const dirent& entry) {
        if (next < names.size() && std::strcmp(names.c_str(next), entry.d_name) == 0) {
            take(next, entry.d_ino);
        } else if (index) {
            lookUp(entry.d_name, entry.d_ino);
        } else if (beforeTheIndex.size() < kEntriesBeforeTheIndex) {
            beforeTheIndex.emplace_back(entry.d_name, entry.d_ino);
        } else {
            index.emplace(names);
            for (const auto& [name, inode] : beforeTheIndex)
                lookUp(name.c_str(), inode);
            beforeTheIndex.clear();
            lookUp(entry.d_name, entry.d_ino);
        }
    });
    if (!read)
        raiseInOutErrorFromErrno(read.error());
    // With every name found, what the directory gave beside them is no
    // listed name. Otherwise those entries are looked up now, and a name
    // listed twice apart (a list in another order) takes its first entry's.
    if (assigned < names.size()) {
        if (!index)
            index.emplace(names);
        for (const auto& [name, inode] : beforeTheIndex)
            lookUp(name.c_str(), inode);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (inodes[i] == kUnknownInode)
                inodes[i] = inodes[index->find(names.c_str(i))];
        }
    }
    return inodes;
}

BatchRecord recordOf(const NameList& names, const RenameRequest& request)
{
    BatchRecord record;
    record.directory = identityOfCurrentDirectory();
    const std::vector<std::uint64_t> inodes = inodesOf(names);
    const NameRule rule(request);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string listedName(names[i]);
        record.pairs.append(listedName, rule.newNameFor(listedName, i), inodes[i]);
    }
    return record;
}

} // namespace

std::vector<std::uint64_t> listedInodes(const NameList& names)
{
    return inodesOf(names);
}

BatchRecord recordBatch(const NameList& names, const RenameRequest& request)
{
    BatchRecord record = recordOf(names, request);
    record.volume = volumeIdentityOf(currentDirectory());
    return record;
}

} // namespace marv
