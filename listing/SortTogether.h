// Sorting two arrays as one, in place: the keys in an order, and each
// element of the second array moving with the key at its position. The
// listing sorts its names' start positions so and, for the command line's
// journal, the inode number of each name with it: sorting a permutation
// instead and applying it afterwards would take 4 more bytes per entry for
// the permutation and a copy of whichever array it is applied to.
//
//   std::vector<std::uint32_t> starts = ...;  // where each name begins
//   std::vector<std::uint64_t> inodes = ...;  // one per start
//   sortTogether(starts, inodes, [&](std::uint32_t left, std::uint32_t right) {
//       return listOrderLess(names.at(left), names.at(right));
//   });
//
// std::sort is handed an iterator over both arrays whose reference is a pair
// of pointers. The library's sort moves elements through its value type,
// swaps them with an unqualified swap() and compares through references and
// values alike, which is all this iterator needs to give.
#pragma once

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace marv {

namespace sort_together {

template <class Key, class Payload>
struct Value {
    Key key;
    Payload payload;
};

// Stands for the two elements at one position; assigning to it writes them.
template <class Key, class Payload>
struct Reference {
    Key* key;
    Payload* payload;

    operator Value<Key, Payload>() const { return {*key, *payload}; }
    const Reference& operator=(const Value<Key, Payload>& value) const
    {
        *key = value.key;
        *payload = value.payload;
        return *this;
    }
    // Writes the elements, never the pointers: a sort assigns one position to another.
    const Reference& operator=(const Reference& other) const
    {
        *key = *other.key;
        *payload = *other.payload;
        return *this;
    }
    friend void swap(Reference left, Reference right)
    {
        std::swap(*left.key, *right.key);
        std::swap(*left.payload, *right.payload);
    }
};

template <class Key, class Payload>
const Key& keyOf(const Value<Key, Payload>& value)
{
    return value.key;
}

template <class Key, class Payload>
const Key& keyOf(const Reference<Key, Payload>& reference)
{
    return *reference.key;
}

template <class Key, class Payload>
class Iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value<Key, Payload>;
    using difference_type = std::ptrdiff_t;
    using reference = Reference<Key, Payload>;
    using pointer = void;

    Iterator() = default;
    Iterator(Key* key, Payload* payload) : m_key(key), m_payload(payload) { }

    reference operator*() const { return {m_key, m_payload}; }
    reference operator[](difference_type n) const { return {m_key + n, m_payload + n}; }

    Iterator& operator++() { return *this += 1; }
    Iterator& operator--() { return *this -= 1; }
    Iterator operator++(int)
    {
        Iterator before = *this;
        ++*this;
        return before;
    }
    Iterator operator--(int)
    {
        Iterator before = *this;
        --*this;
        return before;
    }
    Iterator& operator+=(difference_type n)
    {
        m_key += n;
        m_payload += n;
        return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& left, const Iterator& right) { return left.m_key - right.m_key; }
    friend bool operator==(const Iterator& left, const Iterator& right) { return left.m_key == right.m_key; }
    friend auto operator<=>(const Iterator& left, const Iterator& right) { return left.m_key <=> right.m_key; }

private:
    Key* m_key = nullptr;
    Payload* m_payload = nullptr;
};

} // namespace sort_together

// Sorts `keys` by `less` (a strict weak order on keys) and puts each element
// of `payloads` (as long as `keys`) where its key went. Allocates nothing
// beyond what std::sort keeps on the stack.
template <class Key, class Payload, class Less>
void sortTogether(std::vector<Key>& keys, std::vector<Payload>& payloads, Less less)
{
    assert(keys.size() == payloads.size());
    using Begin = sort_together::Iterator<Key, Payload>;
    const Begin first(keys.data(), payloads.data());
    std::sort(first, first + std::ptrdiff_t(keys.size()), [&less](const auto& left, const auto& right) {
        return less(sort_together::keyOf(left), sort_together::keyOf(right));
    });
}

} // namespace marv
