#include "volumes/NameTable.h"

#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace marv {

namespace {

// Slots per entry at most 1/0.7: linear probing stays short.
constexpr std::size_t kMaxLoadTenths = 7;

} // namespace

void NameTable::reserve(std::size_t count)
{
    const std::size_t wanted = count * 10 / kMaxLoadTenths + 16;
    if (wanted > m_slots.size())
        grow(wanted);
}

void NameTable::clear()
{
    m_bytes.reset();
    m_used = m_capacity = 0;
    m_slots.clear();
    m_count = 0;
}

std::size_t NameTable::homeOf(std::string_view key) const
{
    // The hash's high bits spread over the table without a division.
    const std::uint64_t hash = std::hash<std::string_view>{}(key);
    return std::size_t((unsigned __int128)hash * m_slots.size() >> 64);
}

NameTable::Slot NameTable::find(std::string_view key) const
{
    if (m_slots.empty())
        return npos;
    const std::size_t size = m_slots.size();
    for (std::size_t at = homeOf(key);; at = at + 1 == size ? 0 : at + 1) {
        const std::uint32_t held = m_slots[at];
        if (held == 0)
            return npos;
        const char* bytes = m_bytes.get() + held - 1;
        if (std::strncmp(bytes, key.data(), key.size()) == 0 && bytes[key.size()] == '\0')
            return at;
    }
}

std::string_view NameTable::spellingAt(Slot slot) const
{
    const std::string_view key = keyAt(slot);
    if (m_spelling == Spelling::SameAsKey)
        return key;
    return key.data() + key.size() + 1;
}

std::size_t NameTable::lengthAt(std::uint32_t start) const
{
    const char* bytes = m_bytes.get() + start;
    std::size_t length = std::strlen(bytes) + 1;
    if (m_spelling == Spelling::Apart)
        length += std::strlen(bytes + length) + 1;
    return length;
}

void NameTable::write(std::uint32_t start, std::string_view key, std::string_view spelling)
{
    char* to = m_bytes.get() + start;
    std::memcpy(to, key.data(), key.size());
    to[key.size()] = '\0';
    if (m_spelling == Spelling::Apart) {
        to += key.size() + 1;
        std::memcpy(to, spelling.data(), spelling.size());
        to[spelling.size()] = '\0';
    }
}

std::uint32_t NameTable::store(std::string_view key, std::string_view spelling)
{
    const std::size_t length = key.size() + 1 + (m_spelling == Spelling::Apart ? spelling.size() + 1 : 0);
    // Positions are 4 bytes, and a slot holds one plus one.
    if (m_used + length >= std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    if (m_used + length > m_capacity) {
        std::size_t capacity = m_capacity < 4096 ? 4096 : m_capacity + m_capacity / 2;
        if (capacity < m_used + length)
            capacity = m_used + length;
        void* grown = std::realloc(m_bytes.get(), capacity);
        if (grown == nullptr)
            throw std::bad_alloc();
        (void)m_bytes.release();
        m_bytes.reset(static_cast<char*>(grown));
        m_capacity = capacity;
    }
    const auto start = std::uint32_t(m_used);
    m_used += length;
    write(start, key, spelling);
    return start;
}

void NameTable::place(std::uint32_t start)
{
    const std::size_t size = m_slots.size();
    std::size_t at = homeOf(m_bytes.get() + start);
    while (m_slots[at] != 0)
        at = at + 1 == size ? 0 : at + 1;
    m_slots[at] = start + 1;
}

void NameTable::grow(std::size_t capacity)
{
    std::vector<std::uint32_t> old = std::move(m_slots);
    m_slots.assign(capacity, 0);
    for (const std::uint32_t held : old)
        if (held != 0)
            place(held - 1);
}

void NameTable::insert(std::string_view key, std::string_view spelling)
{
    if ((m_count + 1) * 10 > m_slots.size() * kMaxLoadTenths)
        grow((m_count + 1) * 2 + 16);
    place(store(key, spelling));
    ++m_count;
}

void NameTable::replace(Slot slot, std::string_view key, std::string_view spelling)
{
    const std::uint32_t start = m_slots[slot] - 1;
    const std::size_t length = key.size() + 1 + (m_spelling == Spelling::Apart ? spelling.size() + 1 : 0);
    erase(slot);
    if (length <= lengthAt(start)) {
        // A batch of renames of one length (a case change, IMG_ -> img-)
        // keeps the buffer as it was read.
        write(start, key, spelling);
        place(start);
        ++m_count;
    } else {
        insert(key, spelling);
    }
}

void NameTable::erase(Slot slot)
{
    // Backward-shift deletion: the entries after it in its run move up
    // where their home allows, so no tombstone lengthens later look-ups.
    const std::size_t size = m_slots.size();
    std::size_t hole = slot;
    m_slots[hole] = 0;
    for (std::size_t at = hole + 1 == size ? 0 : hole + 1; m_slots[at] != 0; at = at + 1 == size ? 0 : at + 1) {
        const std::size_t home = homeOf(m_bytes.get() + m_slots[at] - 1);
        // Whether `home` lies cyclically in (hole, at]: then it stays.
        const bool staysPut = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
        if (staysPut)
            continue;
        m_slots[hole] = m_slots[at];
        m_slots[at] = 0;
        hole = at;
    }
    --m_count;
}

} // namespace marv
