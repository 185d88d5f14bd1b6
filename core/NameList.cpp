/*
 * Packs names into one heap block, each followed by a zero byte, and keeps the 32-bit offset at
 * which each begins. Offsets stay good when the block moves as it grows; pointers into it do not.
 * Adding a name writes its bytes first, so an offset is recorded only once they are in place.
 */
#include "core/NameList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace marv {

namespace {

// Positions are 32 bits: the list's own bound (1 GiB of names, 2^23
// entries) stays far below, and a directory pass past it runs out of memory
// as it would anyway.
constexpr std::size_t kMostBytes = std::numeric_limits<std::uint32_t>::max();

} // namespace

NameList::NameList(const NameList& other) : m_starts(other.m_starts)
{
    if (other.m_used == 0)
        return;
    m_bytes.reset(static_cast<char*>(std::malloc(other.m_used)));
    if (!m_bytes)
        throw std::bad_alloc();
    std::memcpy(m_bytes.get(), other.m_bytes.get(), other.m_used);
    m_used = other.m_used;
    m_capacity = other.m_used;
}

NameList& NameList::operator=(const NameList& other)
{
    if (this != &other) {
        // The copy is made aside first: if memory runs out, this list still holds its old names.
        NameList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

NameList::NameList(NameList&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_used(std::exchange(other.m_used, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_starts(std::exchange(other.m_starts, {}))
{
}

NameList& NameList::operator=(NameList&& other) noexcept
{
    if (this != &other) {
        m_bytes = std::move(other.m_bytes);
        // The counts must go to zero along with the buffer: a stale capacity would let a later
        // store write through a null pointer.
        m_used = std::exchange(other.m_used, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_starts = std::exchange(other.m_starts, {});
    }
    return *this;
}

NameList NameList::of(const std::vector<std::string>& names)
{
    NameList list;
    for (const std::string& name : names)
        list.append(name);
    return list;
}

void NameList::append(std::string_view name)
{
    // The bytes of a failed push stay unused: harmless, the entries are as they were.
    m_starts.push_back(store(name));
}

std::uint32_t NameList::store(std::string_view name)
{
    const std::size_t needed = m_used + name.size() + 1;
    if (needed > kMostBytes)
        throw std::bad_alloc();
    if (needed > m_capacity) {
        // Growing by half keeps moves rare: with short names the capacity goes 4096, 6144, 9216; a
        // name that needs more gets exactly what it needs.
        const std::size_t grown = std::min(kMostBytes, std::max({needed, m_capacity + m_capacity / 2, std::size_t(4096)}));
        // On failure realloc leaves the old block alone and m_bytes still owns it. On success the
        // old pointer is dead, so it is released, not freed again, before the new one is taken.
        char* bytes = static_cast<char*>(std::realloc(m_bytes.get(), grown));
        if (bytes == nullptr)
            throw std::bad_alloc();
        (void)m_bytes.release();
        m_bytes.reset(bytes);
        m_capacity = grown;
    }
    const auto start = std::uint32_t(m_used);
    if (!name.empty()) // an empty view may have no bytes to point at
        std::memcpy(m_bytes.get() + m_used, name.data(), name.size());
    m_bytes.get()[m_used + name.size()] = '\0';
    m_used = needed;
    return start;
}

void NameList::shrinkToFit() noexcept
{
    // An empty list is left alone too, since realloc to size zero may free the block.
    if (m_used == m_capacity || m_used == 0)
        return;
    // A failed shrink costs nothing but the spare room: the larger block stays in use.
    if (char* bytes = static_cast<char*>(std::realloc(m_bytes.get(), m_used))) {
        (void)m_bytes.release();
        m_bytes.reset(bytes);
        m_capacity = m_used;
    }
}

void NameList::clear()
{
    m_bytes.reset();
    m_used = 0;
    m_capacity = 0;
    // The temporary takes the old storage with it when the statement ends.
    Starts().swap(m_starts);
}

std::vector<std::string> NameList::toStrings() const
{
    std::vector<std::string> names;
    names.reserve(size());
    for (const std::uint32_t start : m_starts)
        names.emplace_back(at(start));
    return names;
}

namespace {

template <class Names>
bool sameNames(const NameList& left, const Names& right)
{
    // Equal sizes keep right[i] in range below.
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i])
            return false;
    return true;
}

} // namespace

bool operator==(const NameList& left, const NameList& right)
{
    return sameNames(left, right);
}

bool operator==(const NameList& left, const std::vector<std::string>& right)
{
    return sameNames(left, right);
}

} // namespace marv
