// A forward iterator over a container that hands out its elements by
// value, made on demand from an index (a view into packed bytes, a step
// put together from several arrays), where no element exists in memory to
// point at:
//
//   class Pairs {
//   public:
//       PairView operator[](std::size_t index) const;
//       using const_iterator = IndexIterator<Pairs, PairView, &Pairs::operator[]>;
//       const_iterator begin() const { return {this, 0}; }
//       const_iterator end() const { return {this, size()}; }
//   };
#pragma once

#include <cstddef>
#include <iterator>

namespace marv {

template <typename Owner, typename Value, Value (Owner::*ElementAt)(std::size_t) const>
class IndexIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    IndexIterator() = default;
    IndexIterator(const Owner* owner, std::size_t index) : m_owner(owner), m_index(index) { }

    Value operator*() const { return (m_owner->*ElementAt)(m_index); }
    IndexIterator& operator++()
    {
        ++m_index;
        return *this;
    }
    IndexIterator operator++(int)
    {
        IndexIterator before = *this;
        ++m_index;
        return before;
    }
    bool operator==(const IndexIterator& other) const { return m_index == other.m_index; }

private:
    const Owner* m_owner = nullptr;
    std::size_t m_index = 0;
};

} // namespace marv
