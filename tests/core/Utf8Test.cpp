// The one UTF-8 reader of names: which bytes are a sequence and which are
// not, the same answer as the C library's UTF-8 decoder for every sequence of
// up to three bytes and for the four-byte leads, and where a name can be cut.
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <locale.h>
#include <string>
#include <string_view>

using marv::appendUtf8;
using marv::cutAtCharacter;
using marv::decodeUtf8At;
using marv::Surrogates;
using marv::Utf8Sequence;

namespace {

struct DecodeCase {
    const char* what;
    // A std::string, so that a case can hold a NUL byte; that case needs the count constructor, as
    // a plain literal would end at the NUL.
    std::string bytes;
    Surrogates surrogates;
    char32_t codePoint; // where it decodes
    std::size_t length; // 0: no sequence
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.what; }

class Utf8Decoding : public testing::TestWithParam<DecodeCase> { };

TEST_P(Utf8Decoding, TakesWellFormedSequencesOnly)
{
    const DecodeCase& c = GetParam();
    const Utf8Sequence decoded = decodeUtf8At(c.bytes, 0, c.surrogates);
    EXPECT_EQ(decoded.length, c.length);
    // Refused cases carry a codePoint of 0 only as filler, so it is not compared for them.
    if (c.length != 0)
        EXPECT_EQ(decoded.codePoint, c.codePoint);
}

// Many refused rows sit just past a limit: F4 90 80 80 would be 0x110000, and the overlong C1 BF,
// E0 9F BF and F0 8F BF BF would be 0x7F, 0x7FF and 0xFFFF, which fit in one, two and three bytes.
// A letter written straight after a hex escape must not be a hex digit, or it becomes part of the
// escape; "x" and "t" are not.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decoding, testing::Values(
    DecodeCase{"ascii", "a", Surrogates::Refused, U'a', 1},
    DecodeCase{"nul byte", std::string(1, '\0'), Surrogates::Refused, 0, 1},
    DecodeCase{"two bytes", "\xc3\xa9x", Surrogates::Refused, 0xE9, 2},
    DecodeCase{"three bytes", "\xe2\x82\xac", Surrogates::Refused, 0x20AC, 3},
    DecodeCase{"four bytes", "\xf0\x9f\x98\x80", Surrogates::Refused, 0x1F600, 4},
    DecodeCase{"highest code point", "\xf4\x8f\xbf\xbf", Surrogates::Refused, 0x10FFFF, 4},
    DecodeCase{"above U+10FFFF", "\xf4\x90\x80\x80", Surrogates::Refused, 0, 0},
    DecodeCase{"lead above F4", "\xf5\x80\x80\x80", Surrogates::Refused, 0, 0},
    DecodeCase{"overlong two bytes", "\xc1\xbf", Surrogates::Refused, 0, 0},
    DecodeCase{"overlong three bytes", "\xe0\x9f\xbf", Surrogates::Refused, 0, 0},
    DecodeCase{"overlong four bytes", "\xf0\x8f\xbf\xbf", Surrogates::Refused, 0, 0},
    DecodeCase{"lone continuation byte", "\x80", Surrogates::Refused, 0, 0},
    DecodeCase{"old five-byte form", "\xf8\x88\x80\x80\x80", Surrogates::Refused, 0, 0},
    DecodeCase{"cut short by the end", "\xe2\x82", Surrogates::Refused, 0, 0},
    DecodeCase{"cut short by another byte", "\xe2\x82x", Surrogates::Refused, 0, 0},
    DecodeCase{"Latin-1 byte", "\xe9t", Surrogates::Refused, 0, 0},
    DecodeCase{"surrogate refused", "\xed\xa0\x80", Surrogates::Refused, 0, 0},
    DecodeCase{"surrogate decoded where asked", "\xed\xa0\x80", Surrogates::Decoded, 0xD800, 3},
    DecodeCase{"last surrogate decoded where asked", "\xed\xbf\xbf", Surrogates::Decoded, 0xDFFF, 3}));

// Shares its name with the fixture above without clashing, since the parametrised tests run under
// "Cases/Utf8Decoding".
TEST(Utf8Decoding, ReadsFromTheOffsetGivenWithinTheText)
{
    // Offsets: 0 is "a", 1 and 2 are U+00E9, 3 and 4 are the first two bytes of a three-byte
    // sequence.
    const std::string name = "a\xc3\xa9\xe2\x82";
    EXPECT_EQ(decodeUtf8At(name, 1).length, 2u);
    EXPECT_EQ(decodeUtf8At(name, 1).codePoint, char32_t(0xE9));
    EXPECT_EQ(decodeUtf8At(name, 2).length, 0u); // a continuation byte
    EXPECT_EQ(decodeUtf8At(name, 3).length, 0u); // runs past the end
}

// The C library's answer under C.UTF-8, as the letter-case rules took it
// before: lengths 2 to 4 and nothing above U+10FFFF.
Utf8Sequence byTheCLibrary(std::string_view bytes, locale_t locale)
{
    // mbrtowc decodes by the thread's current locale, so it is switched for this one call and put
    // back before returning.
    const locale_t previous = ::uselocale(locale);
    // A fresh state for each call, so that an unfinished sequence cannot carry over into the next
    // one.
    std::mbstate_t state {};
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, bytes.data(), bytes.size(), &state);
    ::uselocale(previous);
    // mbrtowc reports invalid and incomplete input as size_t(-1) and size_t(-2), which the upper
    // bound turns away. It returns 0 for a NUL byte, which therefore counts as no sequence here,
    // although decodeUtf8At gives it length 1.
    if (length >= 1 && length <= 4 && static_cast<std::uint32_t>(character) <= 0x10FFFF)
        return {char32_t(character), length};
    return {};
}

// The ASSERT macros leave only this helper, not the test that called it, so callers in loops check
// HasFatalFailure to stop at the first difference.
void expectSameAsTheCLibrary(const std::string& bytes, locale_t locale)
{
    const Utf8Sequence ours = decodeUtf8At(bytes, 0);
    const Utf8Sequence theirs = byTheCLibrary(bytes, locale);
    ASSERT_EQ(ours.length, theirs.length) << testing::PrintToString(bytes);
    if (ours.length != 0)
        ASSERT_EQ(ours.codePoint, theirs.codePoint) << testing::PrintToString(bytes);
}

TEST(Utf8Decoding, AgreesWithTheCLibraryOnEverySequenceOfUpToThreeBytes)
{
    const locale_t locale = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0));
    if (locale == locale_t(0))
        GTEST_SKIP() << "no C.UTF-8 locale here";
    std::string bytes(3, '\0');
    // Starts at 0x01 because the two sides report a NUL byte differently: length 1 from
    // decodeUtf8At, none from byTheCLibrary.
    for (unsigned lead = 0x01; lead <= 0xFF; ++lead) {
        bytes[0] = char(lead);
        for (unsigned second = 0; second <= 0xFF; ++second) {
            bytes[1] = char(second);
            // The third byte matters only after a lead of three or more bytes.
            const unsigned lastThird = lead >= 0xE0 ? 0xFF : 0x00;
            for (unsigned third = 0; third <= lastThird; ++third) {
                bytes[2] = char(third);
                // Leads below 0xE0 are tried with two bytes, the others with three. A four-byte
                // lead is therefore always cut short here, which checks that both sides refuse it.
                expectSameAsTheCLibrary(bytes.substr(0, lead >= 0xE0 ? 3 : 2), locale);
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
    // Four-byte leads with every second byte and continuation bytes of both edges.
    for (unsigned lead = 0xF0; lead <= 0xFF; ++lead)
        for (unsigned second = 0; second <= 0xFF; ++second)
            for (const unsigned rest : {0x80u, 0xBFu, 0x7Fu, 0xC0u}) {
                // The same value serves as third and fourth byte: 0x80 and 0xBF are the first and
                // last continuation bytes, 0x7F and 0xC0 their neighbours outside the range. F0 90
                // 80 80, for one, is U+10000.
                expectSameAsTheCLibrary(std::string{char(lead), char(second), char(rest), char(rest)}, locale);
                if (testing::Test::HasFatalFailure())
                    return;
            }
    ::freelocale(locale);
}

TEST(Utf8Encoding, GivesBackWhatDecodes)
{
    // Holds both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and 0x800, and
    // 0x10000 as the first code point of four bytes.
    for (const char32_t codePoint : {char32_t(0x41), char32_t(0x7F), char32_t(0x80), char32_t(0x7FF),
                                     char32_t(0x800), char32_t(0xFFFD), char32_t(0x10000), char32_t(0x10FFFF)}) {
        std::string bytes;
        appendUtf8(codePoint, bytes);
        const Utf8Sequence decoded = decodeUtf8At(bytes, 0);
        // Equal lengths show that the decoder used every byte appendUtf8 wrote.
        EXPECT_EQ(decoded.length, bytes.size()) << std::hex << std::uint32_t(codePoint);
        EXPECT_EQ(decoded.codePoint, codePoint);
    }
    std::string surrogate;
    // appendUtf8 writes a surrogate as three bytes like its neighbours: 0xDC00 splits into 0xD,
    // 0x30 and 0x00, giving ED B0 80. It is compared as bytes, apart from the round trips above.
    appendUtf8(0xDC00, surrogate);
    EXPECT_EQ(surrogate, "\xed\xb0\x80");
}

struct CutCase {
    const char* what;
    std::string text;
    // The most bytes the result may have; it can have fewer when the limit falls inside a
    // sequence.
    std::size_t bytes;
    std::string expected;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.what; }

class Utf8Cut : public testing::TestWithParam<CutCase> { };

TEST_P(Utf8Cut, NeverSplitsASequence)
{
    const CutCase& c = GetParam();
    EXPECT_EQ(std::string(cutAtCharacter(c.text, c.bytes)), c.expected);
}

// In "caf\xc3\xa9" a limit of 4 falls between C3 and A9, so the whole character goes and "caf" is
// left. With only continuation bytes before the limit, nothing is left. In "caf\xe9x" the byte
// after the limit is "x", so E9 stays, although it has the form of a three-byte lead.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Cut, testing::Values(
    CutCase{"short enough", "caf\xc3\xa9", 5, "caf\xc3\xa9"},
    CutCase{"room to spare", "abc", 10, "abc"},
    CutCase{"between two characters", "abcdef", 3, "abc"},
    CutCase{"inside a two-byte sequence", "caf\xc3\xa9", 4, "caf"},
    CutCase{"inside a four-byte sequence", "a\xf0\x9f\x98\x80", 3, "a"},
    CutCase{"right after a sequence", "\xc3\xa9\xc3\xa9", 2, "\xc3\xa9"},
    CutCase{"no room", "abc", 0, ""},
    CutCase{"only continuation bytes before the cut", "\x80\x80\x80", 2, ""},
    CutCase{"a Latin-1 byte is cut like any other", "caf\xe9x", 4, "caf\xe9"}));

} // namespace
