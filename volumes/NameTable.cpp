#include "volumes/NameTable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace marv {

namespace {

// Slots per entry at most 1/0.7: linear probing stays short.
constexpr std::size_t kMaxLoadTenths = 7;

// Where a slot's entry keeps its bytes: the top two bits of its reference.
constexpr std::uint32_t kPlaceBits = std::uint32_t(3) << 30;
constexpr std::uint32_t kOwn = 0;                          // the position + 1 in the own buffer
constexpr std::uint32_t kBorrowed = std::uint32_t(1) << 30; // the position in the borrowed buffer
constexpr std::uint32_t kMade = std::uint32_t(2) << 30;     // the number the maker makes it from
constexpr std::uint8_t kFarAway = 255;

constexpr std::uint8_t hashByteOf(std::uint64_t hash) { return std::uint8_t(hash); }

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

std::uint64_t NameTable::hashOf(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

std::size_t NameTable::homeOf(std::uint64_t hash) const
{
    // The hash's high bits spread over the table without a division; its
    // low byte is the one kept per slot.
    __extension__ using Wide = unsigned __int128;
    return std::size_t(Wide(hash) * m_slots.size() >> 64);
}

std::string_view NameTable::keyOf(std::uint32_t held, std::string& made) const
{
    switch (held & kPlaceBits) {
    case kOwn:
        return m_bytes.get() + held - 1;
    case kBorrowed:
        return m_borrowed + (held & ~kPlaceBits);
    default:
        m_maker->make(held & ~kPlaceBits, made);
        return made;
    }
}

std::string_view NameTable::keyAt(Slot slot) const
{
    m_lastMade ^= 1;
    return keyOf(m_slots[slot].reference, m_made[m_lastMade]);
}

std::size_t NameTable::distanceOf(std::size_t at) const
{
    if (m_slots[at].distance != kFarAway)
        return m_slots[at].distance;
    const std::size_t home = homeOf(hashOf(keyAt(at)));
    return at >= home ? at - home : at + m_slots.size() - home;
}

NameTable::Slot NameTable::find(std::string_view key, std::uint64_t hash) const
{
    return findFrom(key, hash, 0);
}

NameTable::Slot NameTable::findBorrowed(std::uint32_t start, std::string_view key, std::uint64_t hash) const
{
    return findFrom(key, hash, kBorrowed | start);
}

// find(); an entry whose reference is `identity` (0: none) holds the key
// itself, without a compare.
NameTable::Slot NameTable::findFrom(std::string_view key, std::uint64_t hash, std::uint32_t identity) const
{
    if (m_slots.empty())
        return npos;
    const std::uint8_t hashByte = hashByteOf(hash);
    const std::size_t size = m_slots.size();
    for (std::size_t at = homeOf(hash);; at = at + 1 == size ? 0 : at + 1) {
        const SlotEntry& entry = m_slots[at];
        const std::uint32_t held = entry.reference;
        if (held == 0)
            return npos;
        if (entry.hashByte != hashByte)
            continue;
        if (held == identity)
            return at;
        if ((held & kPlaceBits) == kMade) {
            if (keyAt(at) == key)
                return at;
            continue;
        }
        const char* bytes = (held & kPlaceBits) == kOwn ? m_bytes.get() + held - 1 : m_borrowed + (held & ~kPlaceBits);
        if (std::strncmp(bytes, key.data(), key.size()) == 0 && bytes[key.size()] == '\0')
            return at;
    }
}

void NameTable::prefetchHash(std::uint64_t hash) const
{
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[homeOf(hash)]);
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
    // An own reference is the position plus one, below the place bits.
    if (m_used + length >= kMostReference)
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

void NameTable::place(std::uint32_t reference, std::uint64_t hash)
{
    const std::size_t size = m_slots.size();
    std::size_t at = homeOf(hash);
    std::size_t distance = 0;
    for (; m_slots[at].reference != 0; ++distance)
        at = at + 1 == size ? 0 : at + 1;
    m_slots[at] = SlotEntry{reference, hashByteOf(hash), std::uint8_t(std::min<std::size_t>(distance, kFarAway))};
}

void NameTable::grow(std::size_t capacity)
{
    const auto old = std::move(m_slots);
    m_slots.assign(capacity, SlotEntry{});
    for (const SlotEntry& entry : old)
        if (entry.reference != 0)
            place(entry.reference, hashOf(keyOf(entry.reference, m_made[0])));
}

void NameTable::makeRoomForOneMore()
{
    if ((m_count + 1) * 10 > m_slots.size() * kMaxLoadTenths)
        grow((m_count + 1) * 2 + 16);
}

void NameTable::insert(std::string_view key, std::string_view spelling)
{
    makeRoomForOneMore();
    place(store(key, spelling) + 1, hashOf(key));
    ++m_count;
}

void NameTable::insertBorrowed(std::uint32_t start)
{
    makeRoomForOneMore();
    place(kBorrowed | start, hashOf(m_borrowed + start));
    ++m_count;
}

void NameTable::replace(Slot slot, std::string_view key, std::string_view spelling)
{
    const std::uint32_t held = m_slots[slot].reference;
    erase(slot);
    if ((held & kPlaceBits) == kOwn) {
        const std::uint32_t start = held - 1;
        const std::size_t length = key.size() + 1 + (m_spelling == Spelling::Apart ? spelling.size() + 1 : 0);
        if (length <= lengthAt(start)) {
            // A batch of renames of one length (a case change, IMG_ -> img-)
            // keeps the buffer as it was read.
            write(start, key, spelling);
            place(held, hashOf(key));
            ++m_count;
            return;
        }
    }
    // Borrowed bytes are the listing's and stay as they are.
    insert(key, spelling);
}

void NameTable::replaceWithMade(Slot slot, std::uint32_t number, std::uint64_t keyHash)
{
    erase(slot);
    place(kMade | number, keyHash);
    ++m_count;
}

void NameTable::keepMadeNames()
{
    for (std::size_t at = 0; at < m_slots.size(); ++at) {
        const std::uint32_t held = m_slots[at].reference;
        if ((held & kPlaceBits) != kMade)
            continue;
        m_maker->make(held & ~kPlaceBits, m_made[0]);
        // The same key: the entry keeps its slot and its bytes.
        m_slots[at].reference = store(m_made[0], m_made[0]) + 1;
    }
}

void NameTable::erase(Slot slot)
{
    // Backward-shift deletion: the entries after it in its run move up
    // where their home allows, so no tombstone lengthens later look-ups.
    // Their distances tell where their homes are, without their names.
    const std::size_t size = m_slots.size();
    std::size_t hole = slot;
    m_slots[hole] = SlotEntry{};
    for (std::size_t at = hole + 1 == size ? 0 : hole + 1; m_slots[at].reference != 0;
         at = at + 1 == size ? 0 : at + 1) {
        const std::size_t gap = at >= hole ? at - hole : at + size - hole;
        const std::size_t distance = distanceOf(at);
        // A home within (hole, at]: the entry stays.
        if (distance < gap)
            continue;
        m_slots[hole] = m_slots[at];
        m_slots[hole].distance = std::uint8_t(std::min<std::size_t>(distance - gap, kFarAway));
        m_slots[at] = SlotEntry{};
        hole = at;
    }
    --m_count;
}

} // namespace marv
