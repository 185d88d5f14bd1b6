// The batch model's names: a set of byte names found by a key (the name
// itself, or its folded form on a volume that ignores case), packed for a
// folder of a million. An open-addressing table of 4-byte references, about
// 1.4 slots per name, each with a byte of its hash and its distance from its
// home slot; a reference finds the entry's bytes in one of three places:
//   - the table's own buffer (key, NUL, and where it differs the stored
//     spelling, NUL);
//   - a buffer the table borrows, the listing's own names (borrow()), so
//     that a directory's names are held once for the list and the model;
//   - nowhere: a name made again on demand from a number (a NameMaker: the
//     new name of the list's entry N), so that a batch of a million renames
//     keeps no copy of the new names.
// A name costs its bytes plus about nine, or about nine alone when borrowed
// or made, where a node of std::unordered_set<std::string> costs some 70 and
// a heap block for a long name.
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
#include <string>
#include <string_view>
#include <vector>

namespace marv {

class NameTable {
public:
    // Whether each entry keeps a spelling apart from its key.
    enum class Spelling { SameAsKey, Apart };
    using Slot = std::size_t;
    static constexpr Slot npos = ~Slot(0);
    // Borrowed positions and made numbers must stay below this.
    static constexpr std::uint32_t kMostReference = (std::uint32_t(1) << 30) - 1;

    // Makes the name a number stands for, the same name each time it is asked.
    class NameMaker {
    public:
        virtual ~NameMaker() = default;
        virtual void make(std::uint32_t number, std::string& name) const = 0;
    };

    explicit NameTable(Spelling spelling = Spelling::SameAsKey) : m_spelling(spelling) { }

    // Room for `count` entries without growing the table.
    void reserve(std::size_t count);
    void clear();
    [[nodiscard]] std::size_t size() const { return m_count; }

    // The hash a key is found by: given to the calls below that take one,
    // it may be made on another thread than theirs.
    [[nodiscard]] static std::uint64_t hashOf(std::string_view key);
    // The slot of the entry with `key`, or npos.
    [[nodiscard]] Slot find(std::string_view key) const { return find(key, hashOf(key)); }
    [[nodiscard]] Slot find(std::string_view key, std::uint64_t hash) const;
    // The same for a key that is the NUL-ended name at `start` of the
    // borrowed buffer: its own borrowed entry is found without reading its
    // bytes again.
    [[nodiscard]] Slot findBorrowed(std::uint32_t start, std::string_view key, std::uint64_t hash) const;
    // Starts loading the slot where a look-up of `key` begins, for a
    // look-up a little later: in a table of a million names nearly every
    // look-up otherwise waits for memory.
    void prefetch(std::string_view key) const { prefetchHash(hashOf(key)); }
    void prefetchHash(std::uint64_t hash) const;
    // Adds an entry (its key not yet held; `spelling` is ignored for
    // SameAsKey). Raises std::bad_alloc past 1 GiB of names.
    void insert(std::string_view key, std::string_view spelling);
    // The entry at `slot` takes `key` and `spelling` (a key not yet held):
    // its bytes are written over the old ones where they are its own and
    // fit. Slots found before are no longer valid.
    void replace(Slot slot, std::string_view key, std::string_view spelling);
    // Takes the entry out; slots found before are no longer valid.
    void erase(Slot slot);

    // SameAsKey only. The buffer that borrowed entries are positions in:
    // set it before the first insertBorrowed() and again whenever the
    // buffer moves; it must outlive the table's use.
    void borrow(const char* bytes) { m_borrowed = bytes; }
    // Adds an entry whose key is the NUL-ended name at `start` (at most
    // kMostReference) of the borrowed buffer (its key not yet held).
    void insertBorrowed(std::uint32_t start);
    // SameAsKey only. Where made entries' names come from; it must outlive
    // the table's use.
    void makeNamesWith(const NameMaker* maker) { m_maker = maker; }
    // The entry at `slot` takes the name the maker makes for `number` (at
    // most kMostReference), which is `key` (not yet held). Slots found
    // before are no longer valid.
    void replaceWithMade(Slot slot, std::uint32_t number, std::string_view key)
    {
        replaceWithMade(slot, number, hashOf(key));
    }
    // The same with the key's hash.
    void replaceWithMade(Slot slot, std::uint32_t number, std::uint64_t keyHash);
    // Every made entry takes a copy of its name in the own buffer, so that
    // the maker may go (or make other names).
    void keepMadeNames();

    // The key (the spelling) of the entry at `slot`: valid until the next
    // call of either on a made entry but one.
    [[nodiscard]] std::string_view keyAt(Slot slot) const;
    [[nodiscard]] std::string_view spellingAt(Slot slot) const;

private:
    struct FreeBytes {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    [[nodiscard]] Slot findFrom(std::string_view key, std::uint64_t hash, std::uint32_t identity) const;
    [[nodiscard]] std::size_t homeOf(std::uint64_t hash) const;
    [[nodiscard]] std::size_t distanceOf(std::size_t at) const;
    [[nodiscard]] std::uint32_t store(std::string_view key, std::string_view spelling);
    void write(std::uint32_t start, std::string_view key, std::string_view spelling);
    [[nodiscard]] std::size_t lengthAt(std::uint32_t start) const;
    void place(std::uint32_t reference, std::uint64_t hash);
    void grow(std::size_t capacity);
    void makeRoomForOneMore();

    Spelling m_spelling;
    // Grown with realloc, which moves a large buffer by remapping its pages.
    std::unique_ptr<char, FreeBytes> m_bytes;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
    // One slot in 6 bytes, so that a look-up meets one cache line, not three.
    struct [[gnu::packed]] SlotEntry {
        // 0 when free; else where the entry's bytes are (the top two bits
        // tell which place, the rest the position or number).
        std::uint32_t reference = 0;
        // The low byte of the entry's hash, which spares most compares (and
        // most names made again).
        std::uint8_t hashByte = 0;
        // Its distance from its home slot (255: that far or more), which
        // spares the hash on an erase.
        std::uint8_t distance = 0;
    };
    [[nodiscard]] std::string_view keyOf(std::uint32_t reference, std::string& made) const;
    std::vector<SlotEntry> m_slots;
    std::size_t m_count = 0;
    const char* m_borrowed = nullptr;
    const NameMaker* m_maker = nullptr;
    mutable std::string m_made[2]; // the last two made names asked for
    mutable unsigned m_lastMade = 0;
};

} // namespace marv
