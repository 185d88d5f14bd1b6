// Sorting two arrays as one, in place: the keys in an order, and each
// element of the second array moving with the key at its position. The
// listing sorts its names' start positions so and, for the command line's
// journal, the inode number of each name with it.
//
//   std::vector<std::uint32_t> starts = ...;  // where each name begins
//   std::vector<std::uint64_t> inodes = ...;  // one per start
//   sortTogether(starts, inodes, [&](std::uint32_t left, std::uint32_t right) {
//       return listOrderLess(names.at(left), names.at(right));
//   });
//
// Why not std::sort: it takes one range, and an iterator over two arrays has
// a proxy for its reference, which the standard's sort does not allow (C++23's
// views::zip would, but GCC 12 lacks it); and sorting a permutation of
// positions instead takes 4 bytes more per entry while it runs, which puts the
// command line's peak memory at a million names over its goal (CONTRIBUTING,
// "Packed names"). So the positions are sorted here, by the textbook
// introsort std::sort uses: quicksort with the median of three, insertion
// sort for short ranges, heapsort where the quicksort goes too deep. It moves
// both arrays' elements by index and allocates nothing.
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace marv {

namespace sort_together {

template <class Key, class Payload, class Less>
class Sorter {
public:
    Sorter(std::vector<Key>& keys, std::vector<Payload>& payloads, Less& less)
        : m_keys(keys), m_payloads(payloads), m_less(less)
    {
    }

    void sort()
    {
        std::size_t depth = 0;
        for (std::size_t n = m_keys.size(); n > 1; n >>= 1)
            depth += 2;
        quicksort(0, m_keys.size(), depth);
        insertionSort(0, m_keys.size());
    }

private:
    static constexpr std::size_t kShortRange = 16;

    bool less(std::size_t left, std::size_t right) { return m_less(m_keys[left], m_keys[right]); }
    void swapAt(std::size_t left, std::size_t right)
    {
        using std::swap;
        swap(m_keys[left], m_keys[right]);
        swap(m_payloads[left], m_payloads[right]);
    }

    // Leaves ranges of kShortRange or fewer unsorted for the final insertion sort.
    void quicksort(std::size_t first, std::size_t last, std::size_t depth)
    {
        while (last - first > kShortRange) {
            if (depth == 0) {
                heapsort(first, last);
                return;
            }
            --depth;
            const std::size_t middle = first + (last - first) / 2;
            // The median of three goes to `first` and is the pivot.
            if (less(middle, first))
                swapAt(middle, first);
            if (less(last - 1, middle)) {
                swapAt(last - 1, middle);
                if (less(middle, first))
                    swapAt(middle, first);
            }
            swapAt(first, middle);
            // Hoare's partition around the pivot at `first`.
            std::size_t low = first + 1;
            std::size_t high = last;
            for (;;) {
                while (less(low, first))
                    ++low;
                --high;
                while (less(first, high))
                    --high;
                if (low >= high)
                    break;
                swapAt(low, high);
                ++low;
            }
            // [first, low) holds no key above the pivot, [low, last) none below.
            if (low - first < last - low) {
                quicksort(first, low, depth);
                first = low;
            } else {
                quicksort(low, last, depth);
                last = low;
            }
        }
    }

    void insertionSort(std::size_t first, std::size_t last)
    {
        for (std::size_t i = first + 1; i < last; ++i)
            for (std::size_t j = i; j > first && less(j, j - 1); --j)
                swapAt(j, j - 1);
    }

    void heapsort(std::size_t first, std::size_t last)
    {
        const std::size_t count = last - first;
        for (std::size_t root = count / 2; root-- > 0;)
            siftDown(first, root, count);
        for (std::size_t end = count; end-- > 1;) {
            swapAt(first, first + end);
            siftDown(first, 0, end);
        }
    }

    // A max-heap of `count` entries from `first`.
    void siftDown(std::size_t first, std::size_t root, std::size_t count)
    {
        for (;;) {
            std::size_t child = 2 * root + 1;
            if (child >= count)
                return;
            if (child + 1 < count && less(first + child, first + child + 1))
                ++child;
            if (!less(first + root, first + child))
                return;
            swapAt(first + root, first + child);
            root = child;
        }
    }

    std::vector<Key>& m_keys;
    std::vector<Payload>& m_payloads;
    Less& m_less;
};

} // namespace sort_together

// Sorts `keys` by `less` (a strict weak order on keys) and puts each element
// of `payloads` (as long as `keys`) where its key went. Allocates nothing.
template <class Key, class Payload, class Less>
void sortTogether(std::vector<Key>& keys, std::vector<Payload>& payloads, Less less)
{
    assert(keys.size() == payloads.size());
    sort_together::Sorter<Key, Payload, Less>(keys, payloads, less).sort();
}

} // namespace marv
