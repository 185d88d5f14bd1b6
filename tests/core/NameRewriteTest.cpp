#include "core/NameRewrite.h"

#include "ReplReference.h"
#include "TestSupport.h"
#include "core/IoErrorTexts.h"
#include "core/RenameOperation.h"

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
    EXPECT_EQ(newNameFor(c.listed, RenameRequest{c.search, c.replacement, c.lowerCase}), c.expected);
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
    NewNameCase{"PHOTO1.JPG", "PHOTO", "PHOTO_old", on, "photo_old1.jpg"}));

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

// With small bounds the growth bound is reached quickly: a growing text that
// passes it is too long, given as the working text of that moment.
TEST(Repl, GrowthBoundDecidesBetweenRuleAndTooLong)
{
    const auto with = [](std::string_view listed, std::string_view search, std::string_view replacement,
                         std::size_t growth) {
        return detail::substituteWithBounds(listed, search, replacement, {growth, 100});
    };
    // "ab" -> "bbaa" on "ab": one substitution, 2 bytes of growth.
    EXPECT_EQ(with("ab", "ab", "bbaa", 2).text, "bbaa");
    EXPECT_FALSE(with("ab", "ab", "bbaa", 2).tooLong());
    EXPECT_TRUE(with("ab", "ab", "bbaa", 1).tooLong());
    EXPECT_EQ(with("ab", "ab", "bbaa", 1).text, "bbaa");
    // "ab" -> "bba" on "aab": aab, abba, bbaba, bbbbaa: 3 bytes of growth.
    EXPECT_EQ(with("aab", "ab", "bba", 3).text, "bbbbaa");
    EXPECT_FALSE(with("aab", "ab", "bba", 3).tooLong());
    EXPECT_EQ(with("aab", "ab", "bba", 1).text, "bbaba"); // stopped at its second substitution
    EXPECT_TRUE(with("aab", "ab", "bba", 1).tooLong());
    // Endless: "aab" never loses its "ab".
    EXPECT_TRUE(with("aab", "ab", "bbaa", 50).tooLong());
}

// The real bounds. Thirteen "a" and a "b" with "ab" -> "bba" end at 8205
// bytes, beyond the growth bound; twelve end at 4108 bytes, within it, and
// get the rule's own result, cut. Either way the name is too long, and
// nothing longer than the cut is built.
TEST(Repl, GrowingTextsEndTooLongAtTheRealBounds)
{
    for (const std::size_t as : {12u, 13u}) {
        const std::string listed = std::string(as, 'a') + "b";
        const RewrittenName name = substitute(listed, "ab", "bba");
        const auto expected = test::referenceRepl(listed, "ab", "bba", kGrowthBound, kRefusedNameLength, 100000);
        ASSERT_TRUE(expected);
        EXPECT_TRUE(name.tooLong()) << as;
        EXPECT_EQ(name.text.size(), kRefusedNameLength) << as;
        EXPECT_EQ(name.text, expected->text) << as;
    }
    const RewrittenName endless = substitute("aab.txt", "ab", "bbaa");
    const auto expected = test::referenceRepl("aab.txt", "ab", "bbaa", kGrowthBound, kRefusedNameLength, 100000);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(endless.tooLong());
    EXPECT_EQ(endless.text, expected->text);
    EXPECT_EQ(endless.text.size(), kRefusedNameLength);
}

struct CutCase {
    const char* what;
    std::string listed;
    std::string search;
    std::string replacement;
    std::string expected; // the new name, cut
    NameCut cut;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what; }

class CutNames : public ::testing::TestWithParam<CutCase> { };

TEST_P(CutNames, AreCutBeyondEveryVolumesLimit)
{
    const CutCase& c = GetParam();
    const RewrittenName name = substitute(c.listed, c.search, c.replacement);
    EXPECT_EQ(name.cut, c.cut);
    EXPECT_EQ(name.text, c.expected);
    // The text alone is the same, and lower-casing keeps the flag.
    EXPECT_EQ(repl(c.listed, c.search, c.replacement), c.expected);
    const RewrittenName lower = rewriteName(c.listed, c.search, c.replacement, LowerCase::On);
    EXPECT_EQ(lower.text, lowerAscii(c.expected));
    EXPECT_EQ(lower.cut, c.cut);
}

const std::string x4096(4096, 'x');
const std::string xMebibyte(1u << 20, 'x');

INSTANTIATE_TEST_SUITE_P(Lengths, CutNames, ::testing::Values(
    CutCase{"one byte, a mebibyte for it", "a.txt", "a", xMebibyte, x4096, NameCut::TooLong},
    CutCase{"every one of many bytes", std::string(255, 'a'), "a", xMebibyte, x4096, NameCut::TooLong},
    CutCase{"exactly the refused length stays whole", "a", "a", x4096, x4096, NameCut::Whole},
    CutCase{"one byte more", "ab", "a", x4096, x4096, NameCut::TooLong},
    CutCase{"growing, within the bound", "ab", "ab", "b" + x4096, "b" + x4096.substr(1), NameCut::TooLong},
    CutCase{"a slash beyond the cut", "a.txt", "a", xMebibyte + "/", x4096 + "/", NameCut::TooLong},
    CutCase{"a slash beyond, in the listed name", "a/b", "a", xMebibyte, x4096 + "/", NameCut::TooLong},
    CutCase{"a NUL beyond the cut", "a.txt", "a", xMebibyte + "\0"s, x4096 + "\0"s, NameCut::TooLong},
    CutCase{"a slash before a NUL", "a.txt", "a", xMebibyte + "\0/"s, x4096 + "/", NameCut::TooLong},
    CutCase{"a slash kept", "a.txt", "a", "/" + xMebibyte, "/" + x4096.substr(1), NameCut::TooLong},
    CutCase{"a growing text passing the bound", "ab", "ab", "/" + xMebibyte + "a", "/" + x4096.substr(1),
            NameCut::TooLong},
    CutCase{"passing the bound, a slash beyond", "ab", "ab", xMebibyte + "/a", x4096 + "/", NameCut::TooLong}));

// A listed name longer than the cut (none is, on a real volume) is cut one
// byte beyond its own length, so a cut name is never the listed one.
TEST(Repl, NamesLongerThanTheCutAreCutBeyondTheListedName)
{
    const std::string longName = std::string(5000, 'x') + "ab";
    const RewrittenName grown = substitute(longName, "ab", "bbaa"); // 5004 bytes, ends
    EXPECT_TRUE(grown.tooLong());
    EXPECT_EQ(grown.text, std::string(5000, 'x') + "bba");
    const RewrittenName same = substitute(longName, "ab", "ba"); // same length
    EXPECT_FALSE(same.tooLong());
    EXPECT_EQ(same.text, std::string(5000, 'x') + "ba");
    EXPECT_EQ(substitute(longName, "q", "z").text, longName);
}

// The rename of a cut name stops exactly where the whole name's would, and
// with the same message: the kernel refuses both before it looks at the
// volume (even for a missing file), and a "/" or NUL beyond the cut still
// gives "Invalid filename".
TEST(Repl, CutNamesFailTheirRenameLikeTheWholeOnes)
{
    test::ScratchDirectory dir;
    test::CurrentDirectoryScope inside{dir.path()};
    test::writeFile(dir / "a.txt", "A");
    struct Pair {
        std::string replacement;
        std::int32_t code;
    };
    const std::string x5000(5000, 'x');
    for (const Pair& pair : {Pair{x5000, 206}, Pair{x5000 + "/", ErrorCode::PathNotFound},
                             Pair{x5000 + "\0"s, ErrorCode::PathNotFound}}) {
        const std::string whole = detail::replaceEachOnce("a.txt", "a", pair.replacement);
        const RewrittenName cut = substitute("a.txt", "a", pair.replacement);
        ASSERT_TRUE(cut.tooLong());
        ASSERT_LT(cut.text.size(), whole.size());
        for (const std::string listed : {"a.txt", "missing"}) {
            EXPECT_EQ(renameEntry(listed, whole).code, pair.code) << listed;
            EXPECT_EQ(renameEntry(listed, cut.text).code, pair.code) << listed;
        }
    }
    EXPECT_EQ(test::listDirectory(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(Repl, EndsOnLongAdversarialNames)
{
    const std::string mebibyte(1u << 20, 'a');
    EXPECT_EQ(repl(mebibyte, "aa", "a"), "a");
    EXPECT_EQ(repl(mebibyte, "a", ""), "");
    EXPECT_EQ(repl(mebibyte + "b", "ab", "b"), "b");
    const test::ReferenceName onePass =
        test::referenceCut(detail::replaceEachOnce(mebibyte, "aa", "aab"), mebibyte.size(), kRefusedNameLength, false);
    EXPECT_EQ(repl(mebibyte, "aa", "aab"), onePass.text);
    EXPECT_EQ(onePass.text.size(), mebibyte.size() + 1);
    // Grows by two bytes per substitution, endlessly, until the bound.
    const std::string growing = std::string(1000, 'a') + "b";
    const auto expected = test::referenceRepl(growing, "ab", "bbaa", kGrowthBound, kRefusedNameLength, 100000);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(expected->tooLong);
    const RewrittenName name = substitute(growing, "ab", "bbaa");
    EXPECT_EQ(name.text, expected->text);
    EXPECT_TRUE(name.tooLong());
}

std::vector<std::string> wordsOver(char first, char second, std::size_t longest)
{
    std::vector<std::string> words{""};
    for (std::size_t begin = 0, length = 0; length < longest; ++length) {
        const std::size_t end = words.size();
        for (std::size_t i = begin; i < end; ++i) {
            words.push_back(words[i] + first);
            words.push_back(words[i] + second);
        }
        begin = end;
    }
    return words;
}

// Every listed name, search text and replacement text over a two-letter
// alphabet up to a small length, against the plain rule: with a cut too far
// to matter, and with one that cuts, over letters and over a letter and "/".
TEST(Repl, MatchesThePlainRuleOnAllSmallInputs)
{
    struct Round {
        char first;
        char second;
        std::size_t cut;
    };
    constexpr std::size_t bound = 12;
    for (const Round round : {Round{'a', 'b', kRefusedNameLength}, Round{'a', 'b', 4}, Round{'a', '/', 3}}) {
        const std::vector<std::string> words = wordsOver(round.first, round.second, 6);
        for (const std::string& listed : words) {
            for (const std::string& search : words) {
                if (search.size() > 3)
                    continue;
                for (const std::string& replacement : words) {
                    if (replacement.size() > 4)
                        continue;
                    const auto expected = test::referenceRepl(listed, search, replacement, bound, round.cut, 10000);
                    ASSERT_TRUE(expected) << listed << " " << search << " " << replacement;
                    const RewrittenName actual =
                        detail::substituteWithBounds(listed, search, replacement, {bound, round.cut});
                    ASSERT_EQ((test::ReferenceName{actual.text, actual.tooLong()}), *expected)
                        << '"' << listed << "\" \"" << search << "\" -> \"" << replacement << "\", cut " << round.cut;
                }
            }
        }
    }
}

} // namespace
} // namespace marv
