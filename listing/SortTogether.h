// Sorting two arrays as one: the keys in an order, and each element of the
// second array moving with the key at its position. The listing sorts its
// names' start positions so and, for the command line's journal, the inode
// number of each name with it.
//
//   std::vector<std::uint32_t> starts = ...;  // where each name begins
//   std::vector<std::uint64_t> inodes = ...;  // one per start
//   sortTogether(starts, inodes, [&](std::uint32_t left, std::uint32_t right) {
//       return listOrderLess(names.at(left), names.at(right));
//   });
//
// std::sort gets plain positions (a permutation, 4 bytes per entry while the
// sort runs), which it may move and compare as it likes; the permutation is
// then applied to both arrays in place, one cycle at a time, so neither array
// is copied. A million entries take 4 MB more during the sort, and nothing after.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace marv {

// Sorts `keys` by `less` (a strict weak order on keys) and puts each element
// of `payloads` (as long as `keys`, at most 2^32 entries) where its key went.
// Raises std::bad_alloc when the permutation finds no memory; both arrays
// are then as they were.
template <class Key, class Payload, class Less>
void sortTogether(std::vector<Key>& keys, std::vector<Payload>& payloads, Less less)
{
    assert(keys.size() == payloads.size());
    assert(keys.size() <= std::size_t(UINT32_MAX));
    // order[i]: the position whose elements belong at i once sorted.
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::uint32_t(0));
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t left, std::uint32_t right) { return less(keys[left], keys[right]); });
    // Each cycle of the permutation is walked once; a position filled is
    // marked by order[i] == i, so no other array says what is done.
    for (std::size_t first = 0; first < order.size(); ++first) {
        if (order[first] == first)
            continue;
        Key key = std::move(keys[first]);
        Payload payload = std::move(payloads[first]);
        std::size_t at = first;
        for (;;) {
            const std::size_t from = order[at];
            order[at] = std::uint32_t(at);
            if (from == first) {
                keys[at] = std::move(key);
                payloads[at] = std::move(payload);
                break;
            }
            keys[at] = std::move(keys[from]);
            payloads[at] = std::move(payloads[from]);
            at = from;
        }
    }
}

} // namespace marv
