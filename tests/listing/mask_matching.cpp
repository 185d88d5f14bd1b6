#include "listing/MaskList.h"

#include "core/LetterCase.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using marv::splitMaskList;

namespace {

// Whether `name` matches the mask part `mask`, as the listing asks: the part
// prepared once, the name made ready for every part.
bool maskMatches(std::string_view mask, std::string_view name)
{
    return marv::MaskPattern(mask).matches(marv::MaskSubject(name));
}

struct SplitCase {
    std::string text;
    std::vector<std::string> parts;
};

class MaskSplit : public testing::TestWithParam<SplitCase> { };

TEST_P(MaskSplit, KeepsEveryPartAsWritten)
{
    EXPECT_EQ(splitMaskList(GetParam().text), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Texts, MaskSplit,
    testing::Values(SplitCase { "", { "" } },
                    SplitCase { "*.*", { "*.*" } },
                    SplitCase { "*.txt;*.doc", { "*.txt", "*.doc" } },
                    SplitCase { "*.txt;", { "*.txt", "" } },
                    SplitCase { ";*.txt", { "", "*.txt" } },
                    SplitCase { ";;", { "", "", "" } },
                    SplitCase { " *.txt ; *.doc", { " *.txt ", " *.doc" } },
                    SplitCase { "sub/*.txt;a", { "sub/*.txt", "a" } }));

struct MatchCase {
    std::string mask;
    std::string name;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << '"' << c.mask << "\" vs \"" << c.name << '"';
}

class MaskMatch : public testing::TestWithParam<MatchCase> { };

TEST_P(MaskMatch, FollowsTheWildcardRules)
{
    EXPECT_EQ(maskMatches(GetParam().mask, GetParam().name), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Wildcards, MaskMatch, testing::Values(
    // "*.*" takes every name, with or without a dot.
    MatchCase { "*.*", "a.txt", true },
    MatchCase { "*.*", "README", true },
    MatchCase { "*.*", "a.b.c", true },
    MatchCase { "*", "README", true },
    MatchCase { "**", "x.y", true },
    // A closing ".*" also takes a name without a dot.
    MatchCase { "abc.*", "abc", true },
    MatchCase { "abc.*", "abc.d", true },
    MatchCase { "abc.*", "abc.d.e", true },
    MatchCase { "abc.*", "abcd", false },
    MatchCase { "a*.*", "abc", true },
    MatchCase { "?.*", "ab", false },
    MatchCase { "x.y.*", "x", false },
    // Letters without regard to case, ASCII and beyond.
    MatchCase { "*.txt", "A.TXT", true },
    MatchCase { "*.TXT", "a.txt", true },
    MatchCase { "README", "readme", true },
    MatchCase { "caf\xc3\xa9", "CAF\xc3\xa9", true },
    MatchCase { "caf\xc3\xa9", "caf\xc3\x89", true },                // é, É
    MatchCase { "\xc3\x89*", "\xc3\xa9t\xc3\xa9.txt", true },          // "É*" takes "été.txt"
    MatchCase { "*\xc3\x84RGER*", "\xc3\xa4rgerlich.TXT", true },       // Ä, ä
    MatchCase { "STRA\xc3\x9f" "E.*", "stra\xc3\x9f" "e.txt", true },    // ß is its own upper case here
    MatchCase { "STRASSE.*", "stra\xc3\x9f" "e.txt", false },          // and never "SS": simple folding
    MatchCase { "\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91*", "\xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1.txt", true }, // ΣΟΦΙΑ, σοφια
    MatchCase { "*\xce\xa3.txt", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82.txt", true },    // Σ takes the final ς
    MatchCase { "\xd0\x9f\xd0\xa0\xd0\x98*", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", true }, // ПРИ, привет
    MatchCase { "k*", "\xe2\x84\xaa.txt", true },                   // Kelvin sign: an ASCII mask, a name above it
    MatchCase { "*S", "\xc5\xbf", true },                            // long s
    MatchCase { "[", "{", false },
    MatchCase { "@", "`", false },
    MatchCase { "\xc3\xa0", "\xc3\x80", true },                      // à, À
    MatchCase { "\xc3\xa0", "a", false },                            // no accent stripping
    MatchCase { "e*", "e\xcc\x81.txt", true },                        // a decomposed é is "e" and an accent
    MatchCase { "\xc3\xa9*", "e\xcc\x81.txt", false },               // and not the character é
    // "?" is exactly one character, whatever its length in bytes.
    MatchCase { "?.txt", "a.txt", true },
    MatchCase { "?.txt", ".txt", false },
    MatchCase { "?.txt", "ab.txt", false },
    MatchCase { "?.txt", "\xc3\xa9.txt", true },                       // "?.txt" takes "é.txt"
    MatchCase { "caf?.txt", "caf\xc3\xa9.txt", true },
    MatchCase { "caf??.txt", "caf\xc3\xa9.txt", false },
    MatchCase { "?.png", "\xf0\x9f\x98\x80.png", true },               // four bytes, one character
    MatchCase { "??.png", "\xf0\x9f\x98\x80.png", false },
    MatchCase { "?", "\xe2\x82\xac", true },                          // €
    MatchCase { "*?\xe2\x82\xac?*", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", true },
    MatchCase { "*?\xe2\x82\xac?*", "\xe2\x82\xac\xe2\x82\xac", false },
    // Bytes that do not decode are one character each, and match only themselves.
    MatchCase { "caf?.txt", "caf\xe9.txt", true },                    // Latin-1 é
    MatchCase { "caf??.txt", "caf\xe9.txt", false },
    MatchCase { "CAF?.TXT", "caf\xe9.txt", true },
    MatchCase { "caf\xc3\xa9.txt", "caf\xe9.txt", false },             // the UTF-8 é is not the byte 0xE9
    MatchCase { "caf\xe9*", "CAF\xe9.TXT", true },                     // a mask that does not decode
    MatchCase { "caf\xe9*", "caf\xc3\xa9.txt", false },
    MatchCase { "caf\xe9*", "caf\xc9.txt", false },                    // no folding of bytes that do not decode
    MatchCase { "\xc3*", "\xc3\xa9", false },                          // half a character is no character
    MatchCase { "\xc3*", "\xc3x", true },
    MatchCase { "????.txt", "\xc3\xa9t\xc3\xa9\xff.txt", true },        // a name that mixes both
    MatchCase { "\xc3\x89T\xc3\x89\xff.TXT", "\xc3\xa9t\xc3\xa9\xff.txt", true },
    MatchCase { "??.txt", "\xc0\xaf.txt", true },                     // an overlong "/": two bytes
    MatchCase { "???.txt", "\xed\xa0\x80.txt", true },                // a surrogate: three bytes
    MatchCase { "????", "\xf4\x90\x80\x80", true },                   // above U+10FFFF: four bytes
    MatchCase { "?", "\xf4\x90\x80\x80", false },
    MatchCase { "??", "a\xc3", true },                                // cut short at the end
    // Stars in the middle, head and tail anchored.
    MatchCase { "*.txt", "a.txt.bak", false },
    MatchCase { "a*b*c", "aXbYc", true },
    MatchCase { "a*b*c", "abc", true },
    MatchCase { "a*b*c", "acb", false },
    MatchCase { "ab*ba", "aba", false },
    MatchCase { "*ab*ab*", "xxabyyab", true },
    MatchCase { "*ab*ab*", "xxaby", false },
    MatchCase { "*?a?*", "bab", true },
    MatchCase { "*aab", "aaab", true },
    MatchCase { "*a?c*", "abxabc", true },
    // Parts that can never match.
    MatchCase { "", "a", false },
    MatchCase { "sub/*", "a.txt", false },
    MatchCase { "*/*", "a", false },
    MatchCase { " *.txt", "a.txt", false },
    MatchCase { "*.txt ", "a.txt", false }));

TEST(MaskMatch, PiecesLongerThanOneWordAreFound)
{
    const std::string piece(100, 'q');
    const std::string name = "x" + std::string(99, 'q') + "y" + piece + "z";
    EXPECT_TRUE(maskMatches("*" + piece + "*", name));
    EXPECT_TRUE(maskMatches("*" + std::string(70, '?') + "Q*", name));
    EXPECT_FALSE(maskMatches("*" + piece + "q*", name));
    EXPECT_TRUE(maskMatches("x*" + std::string(99, 'Q') + "y*z", name));
}

// A backtracking matcher needs about n^k steps per name on these and would
// never finish the loop; the prepared mask scans each name once per piece.
TEST(MaskMatch, ManyStarsDoNotBlowUp)
{
    const std::string name(255, 'a');
    const marv::MaskPattern pattern("*a*a*a*a*a*b");
    const marv::MaskPattern longPiece("*" + std::string(60, 'a') + "b*");
    bool any = false;
    for (int i = 0; i < 20000; ++i)
        any = any || pattern.matches(name) || longPiece.matches(name);
    EXPECT_FALSE(any);
    EXPECT_TRUE(maskMatches("*a*a*a*a*a*", name));
}

TEST(MaskMatch, LongPiecesAboveAsciiAreFound)
{
    const auto times = [](std::size_t n, const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += text;
        return out;
    };
    const std::string small = "\xc3\xa9", capital = "\xc3\x89"; // é, É
    const std::string name = "x" + times(99, capital) + "y" + times(100, capital) + "z";
    EXPECT_TRUE(maskMatches("*" + times(100, small) + "*", name));
    EXPECT_FALSE(maskMatches("*" + times(101, small) + "*", name));
    EXPECT_TRUE(maskMatches("*y" + times(70, "?") + small + "*z", name));
    EXPECT_FALSE(maskMatches("*y" + times(100, "?") + small + "*", name));
    EXPECT_TRUE(maskMatches("x*" + times(99, small) + "y*z", name));
}

// A subject is looked at afresh for every name it takes, whichever way the
// parts before looked at it.
TEST(MaskSubjectTest, TakesEachNameAfresh)
{
    const marv::MaskPattern oneCharacter("?.txt");
    const marv::MaskPattern accented("\xc3\x89*");
    marv::MaskSubject subject;
    const std::vector<std::pair<std::string, std::pair<bool, bool>>> names {
        { "\xc3\xa9.txt", { true, true } },
        { "ab.txt", { false, false } },
        { "a.txt", { true, false } },
        { "\xc3\xa9t\xc3\xa9.txt", { false, true } },
        { "\xe9.txt", { true, false } },
    };
    for (const auto& [name, expected] : names) {
        subject.take(name);
        EXPECT_EQ(oneCharacter.matches(subject), expected.first) << name;
        EXPECT_EQ(accented.matches(subject), expected.second) << name;
        EXPECT_EQ(oneCharacter.matches(subject), expected.first) << name << ", asked again";
    }
}

// The rule written the plain way: both texts read as folded characters,
// "*" and "?" matched by trying every split, and the closing ".*" that also
// takes a name without a dot.
bool plainGlob(std::u32string_view mask, std::u32string_view name)
{
    if (mask.empty())
        return name.empty();
    if (mask[0] == U'*')
        return plainGlob(mask.substr(1), name) || (!name.empty() && plainGlob(mask, name.substr(1)));
    return !name.empty() && (mask[0] == U'?' || mask[0] == name[0]) && plainGlob(mask.substr(1), name.substr(1));
}

bool plainMaskMatches(std::string_view mask, std::string_view name)
{
    if (mask.empty() || mask.find('/') != std::string_view::npos)
        return false;
    std::u32string characters = marv::foldedCharacters(mask);
    if (name.find('.') == std::string_view::npos && characters.size() >= 2
        && std::u32string_view(characters).substr(characters.size() - 2) == U".*")
        characters.resize(characters.size() - 2);
    return plainGlob(characters, marv::foldedCharacters(name));
}

std::vector<std::string> wordsOf(const std::vector<std::string>& alphabet, std::size_t longest)
{
    std::vector<std::string> words;
    std::vector<std::string> previous { "" };
    for (std::size_t length = 1; length <= longest; ++length) {
        std::vector<std::string> next;
        for (const std::string& word : previous)
            for (const std::string& symbol : alphabet)
                next.push_back(word + symbol);
        words.insert(words.end(), next.begin(), next.end());
        previous = std::move(next);
    }
    return words;
}

// Every mask and name up to four symbols over small alphabets that hold
// letters in both cases, ASCII and beyond, the dot, the wildcards, and
// bytes that decode only together ("\xc3" "\xa9" is é) or not at all.
TEST(MaskMatch, AgreesWithThePlainRuleOnAllSmallInputs)
{
    const std::vector<std::string> masks = wordsOf({ "a", "\xc3\x89", ".", "?", "*", "\xff", "\xc3" }, 4);
    const std::vector<std::string> names = wordsOf({ "A", "\xc3\xa9", ".", "\xc3", "\xa9" }, 4);
    std::size_t matched = 0;
    for (const std::string& mask : masks) {
        const marv::MaskPattern pattern(mask);
        for (const std::string& name : names) {
            const bool expected = plainMaskMatches(mask, name);
            matched += expected ? 1 : 0;
            ASSERT_EQ(pattern.matches(name), expected) << "mask \"" << mask << "\", name \"" << name << '"';
        }
    }
    EXPECT_GT(matched, 0u);
}

struct CharactersCase {
    std::string text;
    std::u32string characters;
};

void PrintTo(const CharactersCase& c, std::ostream* out)
{
    *out << '"';
    for (const char byte : c.text)
        *out << "\\x" << std::hex << int(static_cast<unsigned char>(byte)) << std::dec;
    *out << '"';
}

class Characters : public testing::TestWithParam<CharactersCase> { };

TEST_P(Characters, AreReadAsUtf8WhereTheyDecodeAndFolded)
{
    EXPECT_EQ(marv::foldedCharacters(GetParam().text), GetParam().characters);
}

constexpr char32_t undecoded(unsigned char byte)
{
    return marv::kUndecodedByte + byte;
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Texts, Characters, testing::Values(
    CharactersCase { "aZ.Txt", U"az.txt" },
    CharactersCase { "\xc3\x89t\xc3\xa9", U"\u00e9t\u00e9" },                      // Été
    CharactersCase { "\xe2\x84\xaa", U"k" },                                       // Kelvin sign
    CharactersCase { "\xc5\xbf\xcf\x82\xce\xa3", U"s\u03c3\u03c3" },                // ſ ς Σ
    CharactersCase { "\xf4\x8f\xbf\xbf", U"\U0010ffff" },                           // the last code point
    CharactersCase { "caf\xe9", U"caf"s + undecoded(0xe9) },                         // Latin-1
    CharactersCase { "\xc0\xaf", { undecoded(0xc0), undecoded(0xaf) } },             // overlong
    CharactersCase { "\xed\xa0\x80", { undecoded(0xed), undecoded(0xa0), undecoded(0x80) } }, // surrogate
    CharactersCase { "\xf4\x90\x80\x80", { undecoded(0xf4), undecoded(0x90), undecoded(0x80), undecoded(0x80) } },
    CharactersCase { "\xf8\x88\x80\x80\x80", { undecoded(0xf8), undecoded(0x88), undecoded(0x80), undecoded(0x80),
                                                undecoded(0x80) } },                 // the old 5-byte form
    CharactersCase { "\xe2\x82", { undecoded(0xe2), undecoded(0x82) } },             // cut short
    CharactersCase { "\xe2\x82Z", { undecoded(0xe2), undecoded(0x82), U'z' } },
    CharactersCase { "\xc9\xc3\xa9", { undecoded(0xc9), U'\u00e9' } },               // mixed
    CharactersCase { "a\0B"s, U"a\0b"s },
    CharactersCase { "", U"" }));

struct SpellingCase {
    std::string left;
    std::string right;
    bool equal;
};

class Spellings : public testing::TestWithParam<SpellingCase> { };

TEST_P(Spellings, AreEqualUpToLetterCase)
{
    EXPECT_EQ(marv::equalIgnoringCase(GetParam().left, GetParam().right), GetParam().equal);
    EXPECT_EQ(marv::equalIgnoringCase(GetParam().right, GetParam().left), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Paths, Spellings, testing::Values(
    SpellingCase { "/mnt/usb/Sub", "/mnt/usb/SUB", true },
    SpellingCase { "/mnt/usb/\xc3\x89t\xc3\xa9", "/mnt/usb/\xc3\xa9T\xc3\x89", true }, // Été, éTÉ
    SpellingCase { "/mnt/usb/caf\xe9", "/MNT/USB/CAF\xe9", true },
    SpellingCase { "/mnt/usb/caf\xe9", "/mnt/usb/caf\xc9", false },
    SpellingCase { "/mnt/usb/caf\xe9", "/mnt/usb/caf\xc3\xa9", false },
    SpellingCase { "/mnt/usb/Stra\xc3\x9f" "e", "/mnt/usb/STRASSE", false },
    SpellingCase { "/mnt/usb/a", "/mnt/usb/ab", false },
    SpellingCase { "", "", true }));

TEST(Characters, AsciiIsTellingBytesBelow0x80)
{
    for (std::size_t length = 0; length < 40; ++length) {
        const std::string ascii(length, 'x');
        EXPECT_TRUE(marv::isAscii(ascii)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = ascii;
            text[at] = '\x80';
            EXPECT_FALSE(marv::isAscii(text)) << length << " " << at;
        }
    }
}

} // namespace
