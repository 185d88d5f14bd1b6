/*
 * Splits a mask list at semicolons and decides whether a file name matches one mask, with upper
 * and lower case folded together. A mask is compiled once into a kind and, for a real pattern,
 * into a literal head, a literal tail and the pieces between its stars; matching then compares
 * both ends and searches the pieces from left to right. The name arrives in a subject that
 * remembers whether it is ASCII and what it decodes to, so that several masks tried on one name
 * share that work. The matching code is written once as templates over two views of a name, raw
 * ASCII bytes and decoded characters.
 */
#include "listing/MaskList.h"

#include "core/LetterCase.h"

#include <algorithm>

namespace marv {

namespace {

constexpr char32_t kAnyCharacter = U'?';
constexpr char32_t kStar = U'*';

char32_t foldAsciiByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? char32_t(c + ('a' - 'A')) : char32_t(c);
}

bool onlyStars(std::string_view text)
{
    return !text.empty() && text.find_first_not_of('*') == std::string_view::npos;
}

// A name of bytes below 0x80, each its own character, folded as it is read.
struct AsciiText {
    const unsigned char* bytes;
    std::size_t size;
    char32_t at(std::size_t i) const { return foldAsciiByte(bytes[i]); }
    // Looks up the raw byte without folding it, which works because makePiece fills the rows of
    // both cases of a letter. The table has 128 rows, so a byte of 0x80 or above would read past
    // its end.
    template <class Piece>
    const std::uint64_t* row(const Piece& piece, std::size_t i) const
    {
        return &piece.asciiRows[std::size_t(bytes[i]) * piece.words];
    }
};

// A name already decoded and folded.
struct CharacterText {
    const char32_t* characters;
    std::size_t size;
    char32_t at(std::size_t i) const { return characters[i]; }
    template <class Piece>
    const std::uint64_t* row(const Piece& piece, std::size_t i) const
    {
        return piece.rowFor(characters[i]);
    }
};

// Whether `symbols` (with "?" for any character) matches name[at, at + symbols.size()).
template <class Text>
bool matchesAt(std::u32string_view symbols, const Text& name, std::size_t at)
{
    // Nothing checks the length here: matchesText makes sure beforehand that the name is long
    // enough for the head and the tail.
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i] != kAnyCharacter && symbols[i] != name.at(at + i))
            return false;
    }
    return true;
}

} // namespace

// Empty parts are kept: "a;;b" gives "a", "" and "b", and an empty list gives one empty part.
// MaskPattern turns an empty part into a mask that matches nothing.
std::vector<std::string> splitMaskList(std::string_view maskList)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = maskList.find(';', start);
        if (end == std::string_view::npos) {
            parts.emplace_back(maskList.substr(start));
            return parts;
        }
        parts.emplace_back(maskList.substr(start, end - start));
        start = end + 1;
    }
}

bool MaskSubject::isAscii() const
{
    if (m_ascii == Ascii::NotLooked)
        m_ascii = marv::isAscii(m_name) ? Ascii::Yes : Ascii::No;
    return m_ascii == Ascii::Yes;
}

const std::u32string& MaskSubject::characters() const
{
    // The decoded form is built on the first request only, so a name tested against ASCII masks
    // alone may never need it.
    if (!m_decoded) {
        m_characters.clear();
        appendFoldedCharacters(m_name, m_characters);
        m_decoded = true;
    }
    return m_characters;
}

MaskPattern::MaskPattern(std::string_view mask)
{
    if (mask.empty() || mask.find('/') != std::string_view::npos)
        return; // Kind::Nothing
    // For "*.*" the rest is "*", so the mask takes everything, names without a dot included. For
    // ".*" the rest is empty, which onlyStars refuses, so it stays a pattern.
    const bool endsInDotStar = mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*";
    const std::string_view withoutDotStar = endsInDotStar ? mask.substr(0, mask.size() - 2) : std::string_view();
    if (onlyStars(mask) || (endsInDotStar && onlyStars(withoutDotStar))) {
        m_kind = Kind::Everything;
        return;
    }
    m_kind = Kind::Pattern;
    m_asciiMask = isAscii(mask);
    // "*", "?" and "." are ASCII, so they are characters of their own
    // whatever surrounds them, and the ".*" is the last two characters.
    const std::u32string characters = foldedCharacters(mask);
    m_glob = Glob(characters);
    // With "photo*.*" the name "photo1" has no dot and is tested against "photo*", while
    // "photo1.jpg" is tested against the whole mask.
    if (endsInDotStar) {
        m_dotlessRule = true;
        m_dotless = Glob(std::u32string_view(characters).substr(0, characters.size() - 2));
    }
}

bool MaskPattern::matches(std::string_view name) const
{
    return matches(MaskSubject(name));
}

bool MaskPattern::matches(const MaskSubject& name) const
{
    switch (m_kind) {
    case Kind::Nothing:
        return false;
    case Kind::Everything:
        return !name.name().empty();
    case Kind::Pattern:
        break;
    }
    // The glob needs a "." for the mask's closing ".*", so a name without
    // one can only match the rest of the mask.
    const Glob& glob = m_dotlessRule && name.name().find('.') == std::string_view::npos ? m_dotless : m_glob;
    // ASCII against ASCII is the common case and needs no decoding; a name
    // above ASCII may still match an ASCII mask ("?" for "é", "k" for the
    // Kelvin sign), so it takes the way through its characters.
    if (m_asciiMask && name.isAscii())
        return glob.matchesAscii(name.name());
    return glob.matchesCharacters(name.characters());
}

// Cuts the mask at its stars: "ab*c**d*e" gives the head "ab", the tail "e" and the middle pieces
// "c" and "d". Without a star the whole mask is the head.
MaskPattern::Glob::Glob(std::u32string_view mask)
{
    const std::size_t firstStar = mask.find(kStar);
    if (firstStar == std::u32string_view::npos) {
        m_head = std::u32string(mask);
        return;
    }
    m_hasStar = true;
    const std::size_t lastStar = mask.rfind(kStar);
    m_head = std::u32string(mask.substr(0, firstStar));
    m_tail = std::u32string(mask.substr(lastStar + 1));
    std::size_t start = firstStar + 1;
    while (start < lastStar) {
        const std::size_t end = mask.find(kStar, start);
        // Neighbouring stars leave an empty stretch, which is skipped: find relies on a piece
        // having at least one symbol when it computes length - 1.
        if (end > start)
            m_middle.push_back(makePiece(mask.substr(start, end - start)));
        start = end + 1;
    }
}

const std::uint64_t* MaskPattern::Glob::Piece::rowFor(char32_t folded) const
{
    if (folded < 0x80)
        return &asciiRows[std::size_t(folded) * words];
    const auto found = std::lower_bound(otherSymbols.begin(), otherSymbols.end(), folded);
    if (found != otherSymbols.end() && *found == folded)
        return &otherRows[std::size_t(found - otherSymbols.begin()) * words];
    // A character the piece does not name can only stand where the piece has "?", and those are
    // the bits of this row.
    return anyRow.data();
}

// Builds the bit tables that find reads: bit i of a character's row is set when symbol i of the
// piece accepts that character. For "a?b" the row of "a" is binary 011, that of "b" is 110 and
// that of an unnamed character is 010.
MaskPattern::Glob::Piece MaskPattern::Glob::makePiece(std::u32string_view symbols)
{
    Piece piece;
    piece.symbols = std::u32string(symbols);
    piece.words = (symbols.size() + 63) / 64;
    for (const char32_t symbol : symbols) {
        if (symbol >= 0x80)
            piece.otherSymbols.push_back(symbol);
    }
    // Sorted and without duplicates, because rowFor finds a row by binary search and the position
    // found here is the row's number.
    std::sort(piece.otherSymbols.begin(), piece.otherSymbols.end());
    piece.otherSymbols.erase(std::unique(piece.otherSymbols.begin(), piece.otherSymbols.end()),
                             piece.otherSymbols.end());
    piece.asciiRows.assign(128 * piece.words, 0);
    piece.otherRows.assign(piece.otherSymbols.size() * piece.words, 0);
    piece.anyRow.assign(piece.words, 0);

    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const std::uint64_t bit = std::uint64_t(1) << (i % 64);
        const std::size_t word = i / 64;
        const char32_t symbol = symbols[i];
        if (symbol == kAnyCharacter) {
            for (std::size_t row = 0; row < 128; ++row)
                piece.asciiRows[row * piece.words + word] |= bit;
            for (std::size_t row = 0; row < piece.otherSymbols.size(); ++row)
                piece.otherRows[row * piece.words + word] |= bit;
            piece.anyRow[word] |= bit;
        } else if (symbol < 0x80) {
            // Folded to a-z; the ASCII way reads the bytes unfolded.
            piece.asciiRows[std::size_t(symbol) * piece.words + word] |= bit;
            if (symbol >= 'a' && symbol <= 'z')
                piece.asciiRows[std::size_t(symbol - ('a' - 'A')) * piece.words + word] |= bit;
        } else {
            const auto found = std::lower_bound(piece.otherSymbols.begin(), piece.otherSymbols.end(), symbol);
            piece.otherRows[std::size_t(found - piece.otherSymbols.begin()) * piece.words + word] |= bit;
        }
    }
    return piece;
}

// Gives the leftmost place of the piece that lies wholly within [from, to), or npos. Bit i of the
// state says that the first i + 1 symbols match the characters ending at j. Searching "a?b" in
// "xaab", the state runs 0, 1, 3, 6; the last has bit 2 set at j = 3, so the piece starts at 3 + 1
// - 3 = 1.
template <class Text>
std::size_t MaskPattern::Glob::find(const Piece& piece, const Text& name, std::size_t from, std::size_t to)
{
    const std::size_t length = piece.symbols.size();
    // The order of the tests matters: the sizes are unsigned, so to - from would wrap if to were
    // smaller.
    if (to < from || to - from < length)
        return std::string_view::npos;
    if (piece.words == 1) {
        const std::uint64_t found = std::uint64_t(1) << (length - 1);
        std::uint64_t state = 0;
        for (std::size_t j = from; j < to; ++j) {
            state = ((state << 1) | 1) & *name.row(piece, j);
            if (state & found)
                return j + 1 - length;
        }
        return std::string_view::npos;
    }
    std::vector<std::uint64_t> state(piece.words, 0);
    const std::size_t topWord = (length - 1) / 64;
    const std::uint64_t found = std::uint64_t(1) << ((length - 1) % 64);
    for (std::size_t j = from; j < to; ++j) {
        const std::uint64_t* row = name.row(piece, j);
        // The same step over several words: the carry of 1 into the lowest word starts a new
        // attempt at each character, and the top bit of a word moves on into the next.
        std::uint64_t carry = 1;
        for (std::size_t w = 0; w < piece.words; ++w) {
            const std::uint64_t next = state[w] >> 63;
            state[w] = ((state[w] << 1) | carry) & row[w];
            carry = next;
        }
        if (state[topWord] & found)
            return j + 1 - length;
    }
    return std::string_view::npos;
}

template <class Text>
bool MaskPattern::Glob::matchesText(const Text& name) const
{
    if (!m_hasStar)
        return name.size == m_head.size() && matchesAt(m_head, name, 0);
    // Head and tail may not share characters: "ab*ba" does not match "aba", since 2 + 2 is more
    // than 3. This also keeps the subtraction below from wrapping.
    if (name.size < m_head.size() + m_tail.size())
        return false;
    const std::size_t end = name.size - m_tail.size();
    if (!matchesAt(m_head, name, 0) || !matchesAt(m_tail, name, end))
        return false;
    // Taking each piece at its leftmost place leaves the most room for the
    // rest, so no earlier choice ever needs revisiting.
    std::size_t position = m_head.size();
    for (const Piece& piece : m_middle) {
        // Stopping at the tail's start keeps a piece from using the tail's characters: "a*b*b"
        // fails on "ab", where the range left for the middle "b" is empty.
        const std::size_t at = find(piece, name, position, end);
        if (at == std::string_view::npos)
            return false;
        position = at + piece.symbols.size();
    }
    return true;
}

bool MaskPattern::Glob::matchesAscii(std::string_view name) const
{
    return matchesText(AsciiText{reinterpret_cast<const unsigned char*>(name.data()), name.size()});
}

// Expects characters already folded, as the head, the tail and the pieces come from a folded mask
// and are compared as they are.
bool MaskPattern::Glob::matchesCharacters(std::u32string_view name) const
{
    return matchesText(CharacterText{name.data(), name.size()});
}

} // namespace marv
