/*
 * Rewrites a name in one pass: a character is decoded, given a direction, mapped and encoded into
 * the result. Whether a word is open is the only state carried from one character to the next, and
 * only Title consults it. ASCII is mapped by hand, so its result does not hang on the locale.
 */
#include "core/CaseChange.h"

#include "core/Utf8.h"

#include <cwctype>
#include <locale.h>

namespace marv {

namespace {

// Built once; (locale_t)0 where the C library has no such locale.
locale_t utf8Locale()
{
    // A failed build is kept as well: later calls get the same null locale and do not try again.
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

enum class Mapping { Lower, Upper };

char32_t mapped(char32_t character, Mapping mapping, locale_t locale)
{
    if (character < 0x80) {
        if (mapping == Mapping::Lower && character >= 'A' && character <= 'Z')
            return character + ('a' - 'A');
        if (mapping == Mapping::Upper && character >= 'a' && character <= 'z')
            return character - ('a' - 'A');
        return character;
    }
    if (locale == locale_t(0))
        return character;
    const wint_t result = mapping == Mapping::Lower ? ::towlower_l(wint_t(character), locale)
                                                    : ::towupper_l(wint_t(character), locale);
    return char32_t(result);
}

bool isWordCharacter(char32_t character, locale_t locale)
{
    if (character < 0x80)
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9');
    return locale != locale_t(0) && ::iswalnum_l(wint_t(character), locale) != 0;
}

bool isApostrophe(char32_t character)
{
    return character == U'\'' || character == U'\u2019';
}

} // namespace

std::string changeCase(std::string_view text, NameCase nameCase)
{
    if (nameCase == NameCase::AsItIs)
        return std::string(text);
    const locale_t locale = utf8Locale();
    std::string result;
    result.reserve(text.size());
    bool inWord = false;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Sequence decoded = decodeUtf8At(text, at);
        if (decoded.length == 0) {
            // An undecoded byte: kept, and no part of a word.
            result.push_back(text[at]);
            ++at;
            inWord = false;
            continue;
        }
        const char32_t character = decoded.codePoint;
        // Title starts from Lower; the first character of a word is raised below.
        Mapping mapping = nameCase == NameCase::Upper ? Mapping::Upper : Mapping::Lower;
        if (nameCase == NameCase::Title) {
            const bool wordCharacter = isWordCharacter(character, locale);
            if (wordCharacter && !inWord)
                mapping = Mapping::Upper;
            // In "o'NEIL" the apostrophe keeps the word open, so N becomes n; in "'tis" no word is
            // open yet, so t counts as the first character and becomes T.
            inWord = wordCharacter || (inWord && isApostrophe(character));
        }
        appendUtf8(mapped(character, mapping, locale), result);
        // Advances by the bytes read, not by those written: "ɐ" takes two bytes, "Ɐ" three.
        at += decoded.length;
    }
    return result;
}

} // namespace marv
