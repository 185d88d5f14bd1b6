// How a name is shown, on the terminal and in the window: every character
// that would act, show as nothing or pass for a plain blank is escaped, by
// its Unicode properties; everything else shows as itself.
#include "core/NameDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace marv {
namespace {

// The tables below and between() fill this by braces, so the order of the fields matters.
struct Shown {
    // Points at a string literal, which outlives the test run; nothing is copied.
    const char* what;
    std::string name;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a case is
// shown by its label and not by its raw characters.
void PrintTo(const Shown& c, std::ostream* out)
{
    *out << c.what;
}

class EscapedName : public testing::TestWithParam<Shown> { };

TEST_P(EscapedName, ShowsAsWritten)
{
    EXPECT_EQ(escapeForDisplay(GetParam().name), GetParam().shown);
}

// Each character between "a" and "b", so that what it does to its
// neighbours shows too.
Shown between(const char* what, const std::string& character, const std::string& escape)
{
    return {what, "a" + character + "b", "a" + escape + "b"};
}

// Eighteen invisible characters a user tried, and the three spaces that
// passed for plain blanks.
INSTANTIATE_TEST_SUITE_P(InvisibleTried, EscapedName, testing::Values(
    between("zero width joiner", "\u200d", "\\u200d"),
    between("zero width non-joiner", "\u200c", "\\u200c"),
    between("combining grapheme joiner", "\u034f", "\\u034f"),
    between("variation selector 16", "\ufe0f", "\\ufe0f"),
    between("Hangul choseong filler", "\u115f", "\\u115f"),
    between("Hangul filler", "\u3164", "\\u3164"),
    between("tag latin capital letter A", "\U000E0041", "\\U000e0041"),
    between("interlinear annotation anchor", "\ufff9", "\\ufff9"),
    between("soft hyphen", "\u00ad", "\\u00ad"),
    between("zero width space", "\u200b", "\\u200b"),
    between("word joiner", "\u2060", "\\u2060"),
    between("zero width no-break space", "\ufeff", "\\ufeff"),
    between("left-to-right mark", "\u200e", "\\u200e"),
    between("right-to-left mark", "\u200f", "\\u200f"),
    between("right-to-left override", "\u202e", "\\u202e"),
    between("left-to-right isolate", "\u2066", "\\u2066"),
    between("Mongolian vowel separator", "\u180e", "\\u180e"),
    between("invisible times", "\u2062", "\\u2062"),
    between("no-break space", "\u00a0", "\\u00a0"),
    between("en space", "\u2002", "\\u2002"),
    between("ideographic space", "\u3000", "\\u3000")));

INSTANTIATE_TEST_SUITE_P(InvisibleMore, EscapedName, testing::Values(
    between("em quad", "\u2001", "\\u2001"),
    between("hair space", "\u200a", "\\u200a"),
    between("narrow no-break space", "\u202f", "\\u202f"),
    between("medium mathematical space", "\u205f", "\\u205f"),
    between("Ogham space mark", "\u1680", "\\u1680"),
    between("Hangul jungseong filler", "\u1160", "\\u1160"),
    between("halfwidth Hangul filler", "\uffa0", "\\uffa0"),
    between("Khmer vowel inherent aq", "\u17b4", "\\u17b4"),
    between("variation selector 1", "\ufe00", "\\ufe00"),
    between("variation selector 17", "\U000E0100", "\\U000e0100"),
    between("language tag", "\U000E0001", "\\U000e0001"),
    between("cancel tag", "\U000E007F", "\\U000e007f"),
    between("musical symbol begin beam", "\U0001D173", "\\U0001d173"),
    between("Arabic letter mark", "\u061c", "\\u061c"),
    between("interlinear annotation terminator", "\ufffb", "\\ufffb"),
    between("inhibit symmetric swapping", "\u206a", "\\u206a"),
    between("unassigned, kept invisible", "\u2065", "\\u2065"),
    between("line separator", "\u2028", "\\u2028"),
    between("paragraph separator", "\u2029", "\\u2029"),
    between("next line (C1)", "\u0085", "\\u0085"),
    between("control sequence introducer (C1)", "\u009b", "\\u009b")));

// A backslash is doubled so that a name holding the four typed characters \xe9 cannot pass for one
// holding the byte E9: the first shows as \\xe9, the second as \xe9. Bytes that form no valid
// UTF-8 are escaped one by one, so C0 AF gives two escapes and F4 90 80 80, which would be
// U+110000, gives four. The bell literal is split because the d and e of del would otherwise be
// read as hex digits.
INSTANTIATE_TEST_SUITE_P(Bytes, EscapedName, testing::Values(
    Shown{"backslash", "caf\\xe9", "caf\\\\xe9"},
    Shown{"newline, tab, return", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
    Shown{"other C0 control and DEL", "bell\x07" "del\x7f", "bell\\x07del\\x7f"},
    Shown{"Latin-1 byte", "caf\xe9.txt", "caf\\xe9.txt"},
    Shown{"overlong slash", "a\xc0\xaf", "a\\xc0\\xaf"},
    Shown{"encoded surrogate", "a\xed\xa0\x80", "a\\xed\\xa0\\x80"},
    Shown{"past U+10FFFF", "a\xf4\x90\x80\x80", "a\\xf4\\x90\\x80\\x80"},
    Shown{"cut short at the end", "a\xe2\x80", "a\\xe2\\x80"}));

// Name and expected text are equal here. Both blanks in a row survive, and e followed by U+0301 is
// neither escaped nor joined into U+00E9.
INSTANTIATE_TEST_SUITE_P(Visible, EscapedName, testing::Values(
    Shown{"ASCII with a plain blank", "two  blanks.txt", "two  blanks.txt"},
    Shown{"accented letters", "d\u00e9j\u00e0.txt", "d\u00e9j\u00e0.txt"},
    Shown{"combining acute accent", "e\u0301", "e\u0301"},
    Shown{"CJK", "\u65e5\u672c.jpg", "\u65e5\u672c.jpg"},
    Shown{"Hangul syllable", "\ud55c", "\ud55c"},
    Shown{"emoji past the BMP", "\U0001F642.png", "\U0001F642.png"},
    Shown{"Hebrew letters, no control", "\u05e9\u05dc\u05d5\u05dd", "\u05e9\u05dc\u05d5\u05dd"},
    Shown{"private use", "\ue000", "\ue000"}));

} // namespace
} // namespace marv
