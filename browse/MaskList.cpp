/*
 * Splits a filter text into mask parts and decides whether a name fits one part. Building a
 * MaskPattern sorts the mask into nothing, everything or a real pattern, and does the costly
 * preparation once, so that matching many names only reads the prepared data. A pattern is cut at
 * its stars into a head and a tail, compared in place at the two ends of the name, and middle
 * pieces searched for from left to right between them. Case folding covers A-Z only, both in the
 * direct comparison and in the search tables.
 */
#include "MaskList.h"

namespace marv {

namespace {

unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Whether `literal` (with "?" for any byte) matches name[at, at + literal.size()).
bool matchesAt(std::string_view literal, std::string_view name, std::size_t at)
{
    // The caller must make sure that the name holds literal.size() bytes from `at` on; nothing
    // here checks it.
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const auto p = static_cast<unsigned char>(literal[i]);
        if (p != '?' && foldAscii(p) != foldAscii(static_cast<unsigned char>(name[at + i])))
            return false;
    }
    return true;
}

bool onlyStars(std::string_view text)
{
    // Empty text does not count as stars, which keeps the mask ".*" an ordinary pattern: it takes
    // ".profile" but not "readme".
    return !text.empty() && text.find_first_not_of('*') == std::string_view::npos;
}

} // namespace

std::vector<std::string> splitMaskList(std::string_view maskList)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = maskList.find(';', start);
        if (end == std::string_view::npos) {
            // The rest is added even when empty, so "a;;b" gives "a", "", "b", and an empty list
            // gives one empty part.
            parts.emplace_back(maskList.substr(start));
            return parts;
        }
        parts.emplace_back(maskList.substr(start, end - start));
        start = end + 1;
    }
}

bool maskMatches(std::string_view mask, std::string_view name)
{
    return MaskPattern(mask).matches(name);
}

MaskPattern::MaskPattern(std::string_view mask)
{
    if (mask.empty() || mask.find('/') != std::string_view::npos)
        return; // Kind::Nothing
    const bool endsInDotStar = mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*";
    const std::string_view withoutDotStar = endsInDotStar ? mask.substr(0, mask.size() - 2) : std::string_view();
    // Catches "*", "**", "*.*" and "**.*", which then need no glob at all.
    if (onlyStars(mask) || (endsInDotStar && onlyStars(withoutDotStar))) {
        m_kind = Kind::Everything;
        return;
    }
    m_kind = Kind::Pattern;
    m_glob = Glob(mask);
    if (endsInDotStar) {
        // With "read*.*", the name "readme" is tried against "read*", while "readme.txt" goes to
        // the full mask.
        m_dotlessRule = true;
        m_dotless = Glob(withoutDotStar);
    }
}

bool MaskPattern::matches(std::string_view name) const
{
    switch (m_kind) {
    case Kind::Nothing:
        return false;
    case Kind::Everything:
        return !name.empty();
    case Kind::Pattern:
        break;
    }
    // The glob needs a "." for the mask's closing ".*", so a name without
    // one can only match the rest of the mask.
    if (m_dotlessRule && name.find('.') == std::string_view::npos)
        return m_dotless.matches(name);
    return m_glob.matches(name);
}

MaskPattern::Glob::Glob(std::string_view mask)
{
    const std::size_t firstStar = mask.find('*');
    if (firstStar == std::string_view::npos) {
        m_head = std::string(mask);
        return;
    }
    m_hasStar = true;
    const std::size_t lastStar = mask.rfind('*');
    m_head = std::string(mask.substr(0, firstStar));
    m_tail = std::string(mask.substr(lastStar + 1));
    std::size_t start = firstStar + 1;
    while (start < lastStar) {
        const std::size_t end = mask.find('*', start);
        // Neighbouring stars enclose no text. An empty piece must not be stored, because the
        // search computes length - 1.
        if (end > start)
            m_middle.push_back(makePiece(mask.substr(start, end - start)));
        start = end + 1;
    }
}

MaskPattern::Glob::Piece MaskPattern::Glob::makePiece(std::string_view text)
{
    Piece piece;
    piece.text = std::string(text);
    // Rounds up to whole 64-bit words: 64 bytes need one word, 65 need two.
    piece.words = (text.size() + 63) / 64;
    piece.table.assign(256 * piece.words, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint64_t bit = std::uint64_t(1) << (i % 64);
        const std::size_t word = i / 64;
        const auto p = static_cast<unsigned char>(text[i]);
        if (p == '?') {
            for (std::size_t row = 0; row < 256; ++row)
                piece.table[row * piece.words + word] |= bit;
            continue;
        }
        piece.table[p * piece.words + word] |= bit;
        // A letter sets its bit in the rows of both cases, so the search can look up name bytes
        // without folding them.
        const unsigned char folded = foldAscii(p);
        if (folded != p)
            piece.table[folded * piece.words + word] |= bit;
        else if (p >= 'a' && p <= 'z')
            piece.table[std::size_t(p - ('a' - 'A')) * piece.words + word] |= bit;
    }
    return piece;
}

std::size_t MaskPattern::Glob::find(const Piece& piece, std::string_view name, std::size_t from, std::size_t to)
{
    const std::size_t length = piece.text.size();
    // Testing the order first keeps the unsigned subtraction from wrapping.
    if (to < from || to - from < length)
        return std::string_view::npos;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    if (piece.words == 1) {
        const std::uint64_t found = std::uint64_t(1) << (length - 1);
        std::uint64_t state = 0;
        for (std::size_t j = from; j < to; ++j) {
            // Bit i stays set while the last i + 1 bytes read match the start of the piece. For
            // "ab" in "xab" the state goes 0, 1, 2; bit 1 is set at j = 2, so the start is 2 + 1 -
            // 2 = 1.
            state = ((state << 1) | 1) & piece.table[bytes[j]];
            if (state & found)
                return j + 1 - length;
        }
        return std::string_view::npos;
    }
    std::vector<std::uint64_t> state(piece.words, 0);
    const std::size_t topWord = (length - 1) / 64;
    const std::uint64_t found = std::uint64_t(1) << ((length - 1) % 64);
    for (std::size_t j = from; j < to; ++j) {
        const std::uint64_t* row = &piece.table[bytes[j] * piece.words];
        std::uint64_t carry = 1;
        for (std::size_t w = 0; w < piece.words; ++w) {
            // The top bit is saved before the shift drops it, and enters the next word as its
            // lowest bit.
            const std::uint64_t next = state[w] >> 63;
            state[w] = ((state[w] << 1) | carry) & row[w];
            carry = next;
        }
        if (state[topWord] & found)
            return j + 1 - length;
    }
    return std::string_view::npos;
}

bool MaskPattern::Glob::matches(std::string_view name) const
{
    if (!m_hasStar)
        return name.size() == m_head.size() && matchesAt(m_head, name, 0);
    // Head and tail may not share bytes: "a*a" must not match "a". This also keeps `end` from
    // wrapping.
    if (name.size() < m_head.size() + m_tail.size())
        return false;
    const std::size_t end = name.size() - m_tail.size();
    if (!matchesAt(m_head, name, 0) || !matchesAt(m_tail, name, end))
        return false;
    // Taking each piece at its leftmost place leaves the most room for the
    // rest, so no earlier choice ever needs revisiting.
    std::size_t position = m_head.size();
    for (const Piece& piece : m_middle) {
        const std::size_t at = find(piece, name, position, end);
        if (at == std::string_view::npos)
            return false;
        // The next piece starts after this one, so pieces never overlap.
        position = at + piece.text.size();
    }
    return true;
}

} // namespace marv
