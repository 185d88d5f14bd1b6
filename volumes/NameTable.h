// The batch model's names: a set of byte names found by a key (the name
// itself, or its folded form on a volume that ignores case), packed for a
// folder of a million: every entry's bytes in one buffer (key, NUL, and
// where it differs the stored spelling, NUL), and an open-addressing table of
// 4-byte positions into it, about 1.4 slots per name. A name costs its bytes
// plus about seven, where a node of std::unordered_set<std::string> costs
// some 70 and a heap block for a long name.
//
//   NameTable names(NameTable::Spelling::SameAsKey);
//   names.insert("IMG_0001.JPG", {});
//   const NameTable::Slot found = names.find("IMG_0001.JPG");
//   names.replace(found, "img-0001.JPG", {});   // in place when it fits
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace marv {

class NameTable {
public:
    // Whether each entry keeps a spelling apart from its key.
    enum class Spelling { SameAsKey, Apart };
    using Slot = std::size_t;
    static constexpr Slot npos = ~Slot(0);

    explicit NameTable(Spelling spelling = Spelling::SameAsKey) : m_spelling(spelling) { }

    // Room for `count` entries without growing the table.
    void reserve(std::size_t count);
    void clear();
    [[nodiscard]] std::size_t size() const { return m_count; }

    // The slot of the entry with `key`, or npos.
    [[nodiscard]] Slot find(std::string_view key) const;
    // Adds an entry (its key not yet held; `spelling` is ignored for
    // SameAsKey). Raises std::bad_alloc past 4 GiB of names.
    void insert(std::string_view key, std::string_view spelling);
    // The entry at `slot` takes `key` and `spelling` (a key not yet held):
    // its bytes are written over the old ones where they fit. Slots found
    // before are no longer valid.
    void replace(Slot slot, std::string_view key, std::string_view spelling);
    // Takes the entry out; slots found before are no longer valid.
    void erase(Slot slot);

    [[nodiscard]] std::string_view keyAt(Slot slot) const { return m_bytes.get() + m_slots[slot] - 1; }
    [[nodiscard]] std::string_view spellingAt(Slot slot) const;

private:
    struct FreeBytes {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    [[nodiscard]] std::size_t homeOf(std::string_view key) const;
    [[nodiscard]] std::uint32_t store(std::string_view key, std::string_view spelling);
    void write(std::uint32_t start, std::string_view key, std::string_view spelling);
    [[nodiscard]] std::size_t lengthAt(std::uint32_t start) const;
    void place(std::uint32_t start);
    void grow(std::size_t capacity);

    Spelling m_spelling;
    // Grown with realloc, which moves a large buffer by remapping its pages.
    std::unique_ptr<char, FreeBytes> m_bytes;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
    std::vector<std::uint32_t> m_slots; // an entry's start + 1; 0 for a free slot
    std::size_t m_count = 0;
};

} // namespace marv
