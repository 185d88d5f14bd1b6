// A batch's planned renames packed for a million: every pair's listed and new
// name in one buffer of bytes, and per pair where its names start and the
// inode number its listed file had. A pair costs its names' bytes plus 16,
// about what it takes in the journal, where two std::string objects and the
// number cost 72 bytes before a name needs the heap; the undo of a million
// renames holds them all at once.
//
//   PlannedRenames pairs;
//   pairs.append("IMG_1.JPG", "img-1.JPG", 131);
//   const PlannedRenameView first = pairs[0]; // views into the buffer, valid while `pairs` is unchanged
#pragma once

#include "core/IndexIterator.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

// An inode number no file has: the listed name was not found when the batch
// was recorded, so only names can tell that file.
inline constexpr std::uint64_t kUnknownInode = 0;

// One planned rename, holding its names: for building a batch by hand.
struct PlannedRename {
    std::string listedName;
    std::string newName;
    // As the directory lists it (d_ino). The undo compares it with what the
    // directory lists then, so both numbers come from the same call.
    std::uint64_t inode = kUnknownInode;

    bool operator==(const PlannedRename&) const = default;
};

// One planned rename as PlannedRenames holds it.
struct PlannedRenameView {
    std::string_view listedName;
    std::string_view newName;
    std::uint64_t inode = kUnknownInode;

    bool operator==(const PlannedRenameView&) const = default;
    friend bool operator==(const PlannedRenameView& left, const PlannedRename& right)
    {
        return left.listedName == right.listedName && left.newName == right.newName && left.inode == right.inode;
    }
};

class PlannedRenames {
public:
    PlannedRenames() = default;
    PlannedRenames(std::initializer_list<PlannedRename> pairs);

    // Room for `pairs` pairs whose names hold `nameBytes` bytes in all.
    void reserve(std::size_t pairs, std::size_t nameBytes);
    // Adds a pair. Raises std::length_error when the names would pass 4 GiB.
    void append(std::string_view listedName, std::string_view newName, std::uint64_t inode);
    void push_back(const PlannedRename& pair) { append(pair.listedName, pair.newName, pair.inode); }

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    [[nodiscard]] PlannedRenameView operator[](std::size_t index) const;

    using const_iterator = IndexIterator<PlannedRenames, PlannedRenameView, &PlannedRenames::operator[]>;
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, size()}; }

    // The same pairs in the same order (the layout follows from them alone).
    bool operator==(const PlannedRenames&) const = default;

private:
    struct Entry {
        std::uint32_t listedAt = 0; // the listed name's first byte; the new name runs from newAt
        std::uint32_t newAt = 0;    // to the next pair's listedAt (the buffer's end for the last)
        std::uint64_t inode = kUnknownInode;
        bool operator==(const Entry&) const = default;
    };
    std::string m_bytes;
    std::vector<Entry> m_entries;
};

} // namespace marv
