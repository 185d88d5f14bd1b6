// The mask list of the file list: splitting the filter text into mask parts
// and matching names against one part with "*" and "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

// Splits at every ";" and keeps each part exactly as written. Parts that can
// match nothing (empty ones, and ones holding "/") are kept too: callers
// rely on `maskMatches` returning false for them.
std::vector<std::string> splitMaskList(std::string_view maskList);

// "*" any run of bytes, "?" one byte, A-Z matched without regard to case.
// "*.*" matches every name; a mask ending in ".*" also matches a name with no
// dot. Linear-time: no backtracking blow-up.
bool maskMatches(std::string_view mask, std::string_view name);

// One mask part prepared once for matching many names. Time per name is
// linear in the name's length for pieces between stars of up to 64 bytes,
// and O(name length * piece length / 64) beyond that.
class MaskPattern {
public:
    explicit MaskPattern(std::string_view mask);

    bool matches(std::string_view name) const;
    // An empty part or one holding "/": it never matches.
    bool matchesNothing() const { return m_kind == Kind::Nothing; }
    bool matchesEverything() const { return m_kind == Kind::Everything; }

private:
    // "*" and "?" only, without the ".*" rule.
    class Glob {
    public:
        Glob() = default;
        explicit Glob(std::string_view mask);
        bool matches(std::string_view name) const;

    private:
        // A run of literal bytes and "?" between two stars, found with the
        // shift-and method: one bit per position, one table row per byte.
        struct Piece {
            std::string text;
            std::size_t words = 0;
            std::vector<std::uint64_t> table; // 256 rows of `words` words
        };
        static Piece makePiece(std::string_view text);
        // Start of the leftmost occurrence of the piece in name[from, to), or npos.
        static std::size_t find(const Piece& piece, std::string_view name, std::size_t from, std::size_t to);

        bool m_hasStar = false;
        std::string m_head;       // before the first star (the whole mask without stars)
        std::string m_tail;       // after the last star
        std::vector<Piece> m_middle;
    };

    enum class Kind { Nothing, Everything, Pattern };
    Kind m_kind = Kind::Nothing;
    Glob m_glob;
    bool m_dotlessRule = false; // mask ends in ".*": a name without a dot also tries m_dotless
    Glob m_dotless;             // the mask without its closing ".*"
};

} // namespace marv
