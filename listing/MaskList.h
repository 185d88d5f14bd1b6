// The mask list of the file list: splitting the filter text into mask parts
// and matching names against one part with "*" and "?".
//
//   const MaskPattern photos("*.JPG");
//   photos.matches("été.jpg");   // true
//
// Characters and letter case. A mask part and a name are both read as
// characters (LetterCase.h): UTF-8 wherever the bytes decode, and one byte a
// character wherever they do not. "*" stands for any run of characters, "?"
// for exactly one, and every other character of the mask matches the same
// character in any letter case: "?.txt" takes "é.txt", "É*" takes "été.txt",
// and "*.TXT" takes "a.txt". Letter case is folded for every letter that
// decodes (as the C library's "C.UTF-8" locale folds it), and for A-Z among
// the bytes that do not.
//  - A name that is not valid UTF-8 is matched character by character all
//    the same: its well-formed sequences are characters, and each byte that
//    does not decode is one character that only that same byte matches. So
//    "caf?.txt" takes the Latin-1 "caf\xe9.txt" and the UTF-8 "café.txt",
//    and "caf\xc3\xa9*" (é) never takes "caf\xe9.txt".
//  - A mask part that is not valid UTF-8 is read the same way: a byte of it
//    that does not decode matches only that byte, where the name does not
//    decode there either ("caf\xe9.txt" as a mask takes the Latin-1 name
//    alone, never "café.txt" nor "CAF\xc9.txt").
//  - "?" is one character, so it never stands for half of one: "caf??.txt"
//    does not take "café.txt".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

// Splits at every ";" and keeps each part exactly as written. Parts that can
// match nothing (empty ones, and ones holding "/") are kept too: callers
// rely on MaskPattern::matchesNothing() for them.
[[nodiscard]] std::vector<std::string> splitMaskList(std::string_view maskList);

// A name made ready for matching against several mask parts: whether it is
// ASCII is looked at once, and its characters are decoded and folded once,
// by the first part that needs them. It refers to the name, which must
// outlive it; `take` points it at the next one and keeps its buffer.
class MaskSubject {
public:
    MaskSubject() = default;
    explicit MaskSubject(std::string_view name) { take(name); }

    void take(std::string_view name)
    {
        m_name = name;
        m_ascii = Ascii::NotLooked;
        m_decoded = false;
    }
    std::string_view name() const { return m_name; }
    bool isAscii() const;
    // The name's characters, folded (LetterCase.h).
    const std::u32string& characters() const;

private:
    enum class Ascii { NotLooked, Yes, No };
    std::string_view m_name;
    mutable Ascii m_ascii = Ascii::NotLooked;
    mutable bool m_decoded = false;
    mutable std::u32string m_characters;
};

// One mask part prepared once for matching many names. No backtracking: the
// pieces between stars are each found leftmost with a bit-parallel scan.
// Time per name is linear in its length for pieces of up to 64 characters,
// and O(length * piece length / 64) beyond. A name and a mask part that are
// both ASCII are matched on their bytes directly; anything else is decoded
// and folded first.
class MaskPattern {
public:
    explicit MaskPattern(std::string_view mask);

    [[nodiscard]] bool matches(std::string_view name) const;
    [[nodiscard]] bool matches(const MaskSubject& name) const;
    // An empty part or one holding "/": it never matches.
    bool matchesNothing() const { return m_kind == Kind::Nothing; }
    bool matchesEverything() const { return m_kind == Kind::Everything; }

private:
    // "*" and "?" only, without the ".*" rule, over folded characters in
    // which "?" stands for any one.
    class Glob {
    public:
        Glob() = default;
        explicit Glob(std::u32string_view mask);
        // `name` ASCII and the mask too.
        bool matchesAscii(std::string_view name) const;
        bool matchesCharacters(std::u32string_view name) const;

    private:
        // A run of characters and "?" between two stars, found with the
        // shift-and method: one bit per position, one table row per character.
        struct Piece {
            std::u32string symbols;
            std::size_t words = 0;
            std::vector<std::uint64_t> asciiRows;   // 128 rows of `words` words, A-Z and a-z alike
            std::u32string otherSymbols;            // the piece's characters above ASCII, sorted
            std::vector<std::uint64_t> otherRows;   // a row for each of them
            std::vector<std::uint64_t> anyRow;      // the positions of "?": any other character
            const std::uint64_t* rowFor(char32_t folded) const;
        };
        static Piece makePiece(std::u32string_view symbols);
        template <class Text>
        bool matchesText(const Text& name) const;
        // Start of the leftmost occurrence of the piece in name[from, to), or npos.
        template <class Text>
        static std::size_t find(const Piece& piece, const Text& name, std::size_t from, std::size_t to);

        bool m_hasStar = false;
        std::u32string m_head;    // before the first star (the whole mask without stars)
        std::u32string m_tail;    // after the last star
        std::vector<Piece> m_middle;
    };

    enum class Kind { Nothing, Everything, Pattern };
    Kind m_kind = Kind::Nothing;
    bool m_asciiMask = true;
    Glob m_glob;
    bool m_dotlessRule = false; // mask ends in ".*": a name without a dot also tries m_dotless
    Glob m_dotless;             // the mask without its closing ".*"
};

} // namespace marv
