/*
 * Reduces names to sequences of folded characters, so that a comparison that ignores letter case
 * becomes plain equality of two sequences. Text is cut into code points and undecoded bytes, and
 * each is folded on its own. The locale decides the path: without it the decoder is not consulted
 * and non-ASCII text is taken byte by byte.
 */
#include "core/LetterCase.h"
#include "core/NameRewrite.h"
#include "core/Utf8.h"

#include <cstdint>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace marv {

namespace {

// Built once; (locale_t)0 where the C library has no such locale.
locale_t utf8Locale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

char32_t foldAscii(unsigned char byte)
{
    return char32_t(static_cast<unsigned char>(lowerAsciiByte(char(byte))));
}

// The character starting with the non-ASCII byte text[at]: the code point of
// a well-formed sequence, else the byte undecoded.
Utf8Sequence decodeAbove127(std::string_view text, std::size_t at)
{
    const Utf8Sequence decoded = decodeUtf8At(text, at);
    if (decoded.length != 0)
        return decoded;
    // Length 1 keeps the caller's loop moving: a stray 0xE9 becomes 0xDCE9 and reading resumes at
    // the next byte.
    return {kUndecodedByte + static_cast<unsigned char>(text[at]), 1};
}

} // namespace

bool isAscii(std::string_view text)
{
    // Eight bytes at a time, the last eight overlapping the ones before:
    // names are short, and this runs for each of them.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const char* bytes = text.data();
    const std::size_t size = text.size();
    if (size < 8) {
        unsigned high = 0;
        for (std::size_t at = 0; at < size; ++at)
            high |= static_cast<unsigned char>(bytes[at]);
        return (high & 0x80) == 0;
    }
    std::uint64_t high = 0;
    std::uint64_t word;
    // With 20 bytes the loop reads words at 0 and 8, and the read after it covers 12 to 19; with
    // exactly 8 the loop does not run.
    for (std::size_t at = 0; at + 8 < size; at += 8) {
        std::memcpy(&word, bytes + at, sizeof word);
        high |= word;
    }
    std::memcpy(&word, bytes + size - 8, sizeof word);
    return ((high | word) & kHighBits) == 0;
}

char32_t foldCase(char32_t character)
{
    if (character < 0x80)
        return foldAscii(static_cast<unsigned char>(character));
    const locale_t locale = utf8Locale();
    if (locale == locale_t(0) || (character >= kUndecodedByte + 0x80 && character <= kUndecodedByte + 0xFF))
        return character;
    // Upper case comes first because lower case alone would leave ς apart from σ: both rise to Σ
    // and then come down to σ.
    return char32_t(::towlower_l(::towupper_l(wint_t(character), locale), locale));
}

void appendFoldedCharacters(std::string_view text, std::u32string& characters)
{
    // A character takes at least one byte, so this is room enough for the whole text.
    characters.reserve(characters.size() + text.size());
    const locale_t locale = utf8Locale();
    if (locale == locale_t(0)) {
        for (const char byte : text) {
            const auto value = static_cast<unsigned char>(byte);
            characters.push_back(value < 0x80 ? foldAscii(value) : kUndecodedByte + value);
        }
        return;
    }
    for (std::size_t at = 0; at < text.size();) {
        const auto value = static_cast<unsigned char>(text[at]);
        if (value < 0x80) {
            characters.push_back(foldAscii(value));
            ++at;
            continue;
        }
        const Utf8Sequence decoded = decodeAbove127(text, at);
        characters.push_back(foldCase(decoded.codePoint));
        at += decoded.length;
    }
}

std::u32string foldedCharacters(std::string_view text)
{
    std::u32string characters;
    appendFoldedCharacters(text, characters);
    return characters;
}

bool equalIgnoringCase(std::string_view left, std::string_view right)
{
    if (left == right)
        return true;
    // Different byte lengths do not rule out a match: "ſ" has two bytes and "s" one, yet they can
    // fold to the same character.
    return foldedCharacters(left) == foldedCharacters(right);
}

} // namespace marv
