/*
 * Lays each pair's two names back to back in one buffer and stores only where they start, so
 * indexing takes a pair's end from its successor.
 */
#include "batch/PlannedRenames.h"

#include <limits>
#include <stdexcept>

namespace marv {

PlannedRenames::PlannedRenames(std::initializer_list<PlannedRename> pairs)
{
    for (const PlannedRename& pair : pairs)
        push_back(pair);
}

void PlannedRenames::reserve(std::size_t pairs, std::size_t nameBytes)
{
    m_entries.reserve(pairs);
    m_bytes.reserve(nameBytes);
}

void PlannedRenames::append(std::string_view listedName, std::string_view newName, std::uint64_t inode)
{
    constexpr std::size_t kMostBytes = std::numeric_limits<std::uint32_t>::max();
    // The buffer never passes the limit, so this subtraction cannot wrap and both offsets fit 32
    // bits.
    if (listedName.size() + newName.size() > kMostBytes - m_bytes.size())
        throw std::length_error("the planned renames' names would pass 4 GiB");
    Entry entry;
    entry.listedAt = static_cast<std::uint32_t>(m_bytes.size());
    entry.newAt = static_cast<std::uint32_t>(m_bytes.size() + listedName.size());
    entry.inode = inode;
    m_bytes.append(listedName).append(newName);
    try {
        m_entries.push_back(entry);
    } catch (...) {
        // Left in place, these bytes would read as the tail of the previous pair's new name.
        m_bytes.resize(entry.listedAt); // as it was
        throw;
    }
}

PlannedRenameView PlannedRenames::operator[](std::size_t index) const
{
    const Entry& entry = m_entries[index];
    // With names of 9 and 8 bytes first, newAt is 9 and end 17. `index` must be below size().
    const std::size_t end = index + 1 < m_entries.size() ? m_entries[index + 1].listedAt : m_bytes.size();
    const std::string_view bytes(m_bytes);
    return {bytes.substr(entry.listedAt, entry.newAt - entry.listedAt), bytes.substr(entry.newAt, end - entry.newAt),
            entry.inode};
}

} // namespace marv
