#include "browse/MaskList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using marv::maskMatches;
using marv::splitMaskList;

namespace {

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
    // Letters A-Z without regard to case; other bytes exactly.
    MatchCase { "*.txt", "A.TXT", true },
    MatchCase { "*.TXT", "a.txt", true },
    MatchCase { "README", "readme", true },
    MatchCase { "caf\xc3\xa9", "CAF\xc3\xa9", true },
    MatchCase { "caf\xc3\xa9", "caf\xc3\x89", false },
    MatchCase { "[", "{", false },
    MatchCase { "@", "`", false },
    // "?" is exactly one byte, also inside a multi-byte character.
    MatchCase { "?.txt", "a.txt", true },
    MatchCase { "?.txt", ".txt", false },
    MatchCase { "?.txt", "ab.txt", false },
    MatchCase { "caf?.txt", "caf\xe9.txt", true },
    MatchCase { "caf?.txt", "caf\xc3\xa9.txt", false },
    MatchCase { "caf??.txt", "caf\xc3\xa9.txt", true },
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

} // namespace
