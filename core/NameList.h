// Byte names packed for a list of a million: every name's bytes, each with a
// NUL after it, in one growing buffer, and per entry the position its name
// starts at. An entry costs its bytes plus five, where a std::string costs
// 32 bytes before its name even needs the heap; growing the list copies no
// name object, and entries can be chosen, repeated and reordered by their
// positions alone while the bytes stay where they are.
//
//   NameList names;
//   names.append("IMG_0001.JPG");
//   std::string_view first = names[0];               // the bytes, for the eye or a compare
//   renameRun(names, request, reread);               // the run takes them packed
//   std::vector<std::string> plain = names.toStrings(); // for a plan
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marv {

class NameList {
public:
    NameList() = default;
    NameList(const NameList& other);
    NameList& operator=(const NameList& other);
    // A list moved from is empty and takes names again.
    NameList(NameList&& other) noexcept;
    NameList& operator=(NameList&& other) noexcept;

    // The names of `names`, in their order (none may hold a NUL byte).
    [[nodiscard]] static NameList of(const std::vector<std::string>& names);

    std::size_t size() const { return m_starts.size(); }
    bool empty() const { return m_starts.empty(); }
    std::string_view operator[](std::size_t index) const { return m_bytes.get() + m_starts[index]; }
    // The name with its NUL, for the C library.
    const char* c_str(std::size_t index) const { return m_bytes.get() + m_starts[index]; }

    // Adds an entry for `name` (no NUL inside). Raises std::bad_alloc when
    // memory runs out or the buffer would pass 4 GiB; the list is then as
    // it was.
    void append(std::string_view name);
    // Adds the bytes of `name` without an entry and gives the start position
    // an entry for it takes (see starts()). Raises as append() does.
    [[nodiscard]] std::uint32_t store(std::string_view name);
    // Gives back what the buffer holds beyond its bytes.
    void shrinkToFit() noexcept;
    void clear();

    [[nodiscard]] std::vector<std::string> toStrings() const;
    // Names of either kind compare as the bytes of their entries in order.
    friend bool operator==(const NameList& left, const NameList& right);
    friend bool operator==(const NameList& left, const std::vector<std::string>& right);

    // Where each entry's name starts in the buffer. Choosing, repeating and
    // sorting entries is done on a copy of these and handed back with
    // replaceStarts(); positions that are not the start of a name appended
    // here are a fault.
    using Starts = std::vector<std::uint32_t>;
    const Starts& starts() const { return m_starts; }
    // The same bytes under other entries.
    void replaceStarts(Starts starts) noexcept { m_starts = std::move(starts); }
    // The entries' positions, leaving the list without entries (its bytes stay).
    [[nodiscard]] Starts takeStarts() noexcept { return std::exchange(m_starts, {}); }
    // The name at a start position.
    const char* at(std::uint32_t start) const { return m_bytes.get() + start; }
    // Every byte held, the names of entries and the names only stored alike,
    // each with its NUL, in the order they came.
    std::string_view bytes() const { return {m_bytes.get(), m_used}; }

private:
    struct FreeBytes {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    // Grown with realloc, which moves a large buffer by remapping its pages
    // rather than holding an old and a new copy side by side.
    std::unique_ptr<char, FreeBytes> m_bytes;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
    Starts m_starts;
};

} // namespace marv
