#include "core/NameRewrite.h"

#include "ReplReference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marv {
namespace {

using namespace std::string_literals;

struct NewNameCase {
    std::string listed;
    std::string search;
    std::string replacement;
    LowerCase lowerCase;
    std::string expected;
};

void PrintTo(const NewNameCase& c, std::ostream* os)
{
    *os << '"' << c.listed << "\" \"" << c.search << "\" -> \"" << c.replacement << '"'
        << (c.lowerCase == LowerCase::On ? " lower" : "");
}

class NewName : public ::testing::TestWithParam<NewNameCase> { };

TEST_P(NewName, IsComputed)
{
    const NewNameCase& c = GetParam();
    EXPECT_EQ(newNameFor(c.listed, c.search, c.replacement, c.lowerCase), c.expected);
}

constexpr LowerCase off = LowerCase::Off;
constexpr LowerCase on = LowerCase::On;

INSTANTIATE_TEST_SUITE_P(RewriteTable, NewName, ::testing::Values(
    NewNameCase{"abc.txt", "q", "z", off, "abc.txt"},
    NewNameCase{"abc.txt", "x", "y", off, "abc.tyt"},
    NewNameCase{"abc.txt", "b", "", off, "ac.txt"},
    NewNameCase{"a_b_c.txt", "_", "", off, "abc.txt"},
    NewNameCase{"my file.txt", " ", "_", off, "my_file.txt"},
    NewNameCase{"a.b.c", ".", "-", off, "a-b-c"},
    NewNameCase{"abc.txt", "abc.txt", "", off, ""},
    NewNameCase{"abc.txt", "abc.txt.bak", "x", off, "abc.txt"},
    NewNameCase{"abc.txt", "", "x", off, "abc.txt"},
    NewNameCase{"", "a", "b", off, ""},
    NewNameCase{"aaa", "aa", "b", off, "ba"},
    NewNameCase{"aaaa", "aa", "a", off, "a"},
    NewNameCase{"xaab", "ab", "b", off, "xb"},
    NewNameCase{"ab", "ab", "bbaa", off, "bbaa"},
    NewNameCase{"A.TXT", "txt", "doc", off, "A.TXT"},
    NewNameCase{"A.TXT", "txt", "doc", on, "a.txt"},
    NewNameCase{"File.TXT", "TXT", "Doc", on, "file.doc"},
    NewNameCase{"README.TXT", "x", "y", on, "readme.txt"},
    // Bytes brought in by a substitution are searched again with their
    // neighbours; the left one of two overlapping occurrences goes first.
    NewNameCase{"abab", "ab", "ba", off, "bbaa"},
    NewNameCase{"aabb", "ab", "ba", off, "bbaa"},
    NewNameCase{"abcbc", "abc", "a", off, "a"},
    NewNameCase{"xyzzy", "zz", "z", off, "xyzy"},
    // Single-byte search text missing from a longer replacement: ends.
    NewNameCase{"aaa", "a", "bc", off, "bcbcbc"},
    // Equal lengths end too, moving the text one way in byte order.
    NewNameCase{"aaabbb", "ab", "ba", off, "bbbaaa"}));

INSTANTIATE_TEST_SUITE_P(EndlessCases, NewName, ::testing::Values(
    // Replacement holding the search text: one pass, each occurrence once.
    NewNameCase{"photo1.jpg", "photo", "photo_old", off, "photo_old1.jpg"},
    NewNameCase{"abc", "b", "b", off, "abc"},
    NewNameCase{"aaa", "a", "aa", off, "aaaaaa"},
    NewNameCase{"aaaa", "aa", "aaa", off, "aaaaaa"},
    NewNameCase{"abab", "ab", "xaby", off, "xabyxaby"},
    NewNameCase{"PHOTO1.JPG", "PHOTO", "PHOTO_old", on, "photo_old1.jpg"},
    // Longer replacement without the search text, growing without end: the
    // same one pass once the bound is passed.
    NewNameCase{"aab", "ab", "bbaa", off, "abbaa"},
    NewNameCase{"aabaab", "ab", "bbaa", off, "abbaaabbaa"}));

// The lower-casing touches A to Z only: no byte from 0x80 up, no other ASCII.
struct LowerCaseCase {
    std::string text;
    std::string expected;
};

class LowerAscii : public ::testing::TestWithParam<LowerCaseCase> { };

TEST_P(LowerAscii, ChangesOnlyAtoZ)
{
    EXPECT_EQ(lowerAscii(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, LowerAscii, ::testing::Values(
    LowerCaseCase{"ABCXYZ", "abcxyz"},
    LowerCaseCase{"@[`{", "@[`{"},
    LowerCaseCase{"\xC4RGER.TXT", "\xC4rger.txt"},                   // Latin-1 A-diaeresis stays
    LowerCaseCase{"\xC3\x84RGER", "\xC3\x84rger"},                   // so does its UTF-8 form
    LowerCaseCase{"\xC1\xDA\xFF\x80Z", "\xC1\xDA\xFF\x80z"},
    LowerCaseCase{"A\0B"s, "a\0b"s},
    LowerCaseCase{"", ""}));

TEST(Repl, KeepsNulAndHighBytesAsOrdinaryBytes)
{
    EXPECT_EQ(repl("a\0b\xE9"s, "\0"s, "\xE9"), "a\xE9" "b\xE9");
    EXPECT_EQ(repl("caf\xE9\xE9.txt", "\xE9\xE9", "\xE9"), "caf\xE9.txt");
    EXPECT_EQ(repl("A\xC4", "\xE4", "x"), "A\xC4"); // no folding of high bytes
}

// With a small bound the growth rule is reached quickly, and a result the
// rule would reach only beyond the bound gives the one pass instead.
TEST(Repl, GrowthBoundDecidesBetweenRuleAndOnePass)
{
    // "ab" -> "bbaa" on "ab": one substitution, 2 bytes of growth.
    EXPECT_EQ(detail::replWithGrowthBound("ab", "ab", "bbaa", 2), "bbaa");
    EXPECT_EQ(detail::replWithGrowthBound("ab", "ab", "bbaa", 1), "bbaa"); // one pass gives the same
    // "ab" -> "bba" on "aab": aab, abba, bbaba, bbbbaa: 3 bytes of growth.
    EXPECT_EQ(detail::replWithGrowthBound("aab", "ab", "bba", 3), "bbbbaa");
    EXPECT_EQ(detail::replWithGrowthBound("aab", "ab", "bba", 2), "abba");
    // The bound counts beyond the listed name, however long that is.
    const std::string longName = std::string(kGrowthBound + 10, 'x') + "ab";
    EXPECT_EQ(repl(longName, "ab", "bbaa"), std::string(kGrowthBound + 10, 'x') + "bbaa");
}

TEST(Repl, EndsOnLongAdversarialNames)
{
    const std::string mebibyte(1u << 20, 'a');
    EXPECT_EQ(repl(mebibyte, "aa", "a"), "a");
    EXPECT_EQ(repl(mebibyte, "a", ""), "");
    EXPECT_EQ(repl(mebibyte + "b", "ab", "b"), "b");
    EXPECT_EQ(repl(mebibyte, "aa", "aab"), detail::replaceEachOnce(mebibyte, "aa", "aab"));
    // Grows by one byte per substitution until the bound: then the one pass.
    const std::string growing = std::string(1000, 'a') + "b";
    EXPECT_EQ(repl(growing, "ab", "bbaa"), std::string(999, 'a') + "bbaa");
}

// Every listed name, search text and replacement text over a two-letter
// alphabet up to a small length, against the plain rule.
TEST(Repl, MatchesThePlainRuleOnAllSmallInputs)
{
    std::vector<std::string> words{""};
    for (std::size_t begin = 0, length = 0; length < 6; ++length) {
        const std::size_t end = words.size();
        for (std::size_t i = begin; i < end; ++i) {
            words.push_back(words[i] + "a");
            words.push_back(words[i] + "b");
        }
        begin = end;
    }
    constexpr std::size_t bound = 12;
    for (const std::string& listed : words) {
        for (const std::string& search : words) {
            if (search.size() > 3)
                continue;
            for (const std::string& replacement : words) {
                if (replacement.size() > 4)
                    continue;
                const auto expected = test::referenceRepl(listed, search, replacement, bound, 10000);
                ASSERT_TRUE(expected) << listed << " " << search << " " << replacement;
                ASSERT_EQ(detail::replWithGrowthBound(listed, search, replacement, bound), *expected)
                    << '"' << listed << "\" \"" << search << "\" -> \"" << replacement << '"';
            }
        }
    }
}

} // namespace
} // namespace marv
