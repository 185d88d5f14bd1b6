/*
 * Captures what identifies a rename batch: the current directory's identity and, for each listed
 * name, its new name and inode number. The inodes come from a single pass over the directory,
 * matched against a hash index of the list, instead of a system call per name. The public
 * functions take the list as strings or packed and forward to shared templates. All of it refers
 * to the process's current directory, so that must be the listed one, and the names must not have
 * been renamed yet.
 */
#include "browse/BatchRecord.h"

#include "browse/DirectoryStream.h"
#include "core/Exception.h"
#include "core/NameRewrite.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace marv {

// File systems can reuse an inode number after a removal, so equal device and inode may still mean
// a new directory; the birth time tells them apart. If either side lacks it, device and inode
// alone decide.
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
    // statx reports the device in two parts; makedev joins them into one number, the form st_dev
    // has.
    identity.device = static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
    identity.inode = info.stx_ino;
    // Asking for the birth time does not guarantee it: the returned mask says whether the file
    // system supplied one.
    if (info.stx_mask & STATX_BTIME) {
        identity.hasBirthTime = true;
        identity.birthSeconds = info.stx_btime.tv_sec;
        identity.birthNanoseconds = info.stx_btime.tv_nsec;
    }
    return identity;
}

namespace {

// The position of each name in a list (strings or packed), in one flat
// table: a node per name would cost an allocation each, and on a large batch
// that costs more than the pass over the directory.
template <class Names>
class NameIndex {
public:
    explicit NameIndex(const Names& names) : m_names(names)
    {
        // A power of two, so that a mask can stand in for the modulo, and at least twice the
        // names, so that a probe always reaches an empty slot. 8 names get 16 slots, 10 names get
        // 32.
        std::size_t capacity = 16;
        while (capacity < 2 * names.size())
            capacity *= 2;
        m_slots.assign(capacity, kEmpty);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A repeated name lands on the slot of its first occurrence, which keeps the earlier
            // position.
            std::uint32_t& slot = m_slots[slotOf(names[i])];
            if (slot == kEmpty)
                slot = static_cast<std::uint32_t>(i);
            else
                m_hasRepeats = true;
        }
    }

    // The first position of `name`, or npos.
    std::size_t find(std::string_view name) const
    {
        const std::uint32_t position = m_slots[slotOf(name)];
        return position == kEmpty ? std::string_view::npos : position;
    }
    bool hasRepeats() const { return m_hasRepeats; }

private:
    // Cannot clash with a real position, because inodesOf refuses lists that long.
    static constexpr std::uint32_t kEmpty = 0xffffffff;

    // The slot that holds `name`, or the empty one where it would go.
    std::size_t slotOf(std::string_view name) const
    {
        const std::size_t mask = m_slots.size() - 1;
        // Linear probing: a collision moves on to the next slot, and the mask wraps the last slot
        // round to 0.
        for (std::size_t at = std::hash<std::string_view> {}(name) & mask;; at = (at + 1) & mask) {
            if (m_slots[at] == kEmpty || std::string_view(m_names[m_slots[at]]) == name)
                return at;
        }
    }

    // Slots hold only positions, so the list must outlive the index and stay unchanged.
    const Names& m_names;
    std::vector<std::uint32_t> m_slots;
    bool m_hasRepeats = false;
};

template <class Names>
std::vector<std::uint64_t> inodesOf(const Names& names)
{
    if (names.size() >= 0xffffffffu)
        throw EOutOfResources();
    const NameIndex<Names> index(names);
    // A listed name that the directory no longer holds keeps kUnknownInode.
    std::vector<std::uint64_t> inodes(names.size(), kUnknownInode);

    DirectoryStream directory;
    while (const dirent* entry = directory.next()) {
        const std::size_t found = index.find(entry->d_name);
        if (found != std::string_view::npos)
            inodes[found] = entry->d_ino;
    }
    // The pass filled only first positions. For the list a, b, a it sets 0 and 1, and this loop
    // copies the inode at 0 to 2.
    if (index.hasRepeats()) {
        for (std::size_t i = 0; i < names.size(); ++i)
            inodes[i] = inodes[index.find(names[i])];
    }
    return inodes;
}

// Keeps the list's order and gives every name a pair, even one the request leaves unchanged.
template <class Names>
BatchRecord recordOf(const Names& names, const RenameRequest& request)
{
    BatchRecord record;
    record.directory = identityOfCurrentDirectory();
    const std::vector<std::uint64_t> inodes = inodesOf(names);
    record.pairs.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string listedName(names[i]);
        // Has to come before the push_back below, which moves listedName away.
        std::string newName = newNameFor(listedName, request.search, request.replacement, request.lowerCase);
        record.pairs.push_back({std::move(listedName), std::move(newName), inodes[i]});
    }
    return record;
}

} // namespace

std::vector<std::uint64_t> listedInodes(const std::vector<std::string>& names)
{
    return inodesOf(names);
}

std::vector<std::uint64_t> listedInodes(const NameList& names)
{
    return inodesOf(names);
}

BatchRecord recordBatch(const std::vector<std::string>& names, const RenameRequest& request)
{
    return recordOf(names, request);
}

BatchRecord recordBatch(const NameList& names, const RenameRequest& request)
{
    return recordOf(names, request);
}

} // namespace marv
