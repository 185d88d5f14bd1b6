// The packed name list: names come back byte for byte however the buffer
// grew, copies are deep, and entries chosen by their start positions read
// the bytes they were appended with.
#include "core/NameList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using marv::NameList;
using Names = std::vector<std::string>;

namespace {

Names manyNames()
{
    // Enough to grow the buffer from its first size many times over, with
    // every length a name can have on disk among them.
    Names names;
    // Name i is its number and then i % 255 copies of one letter: 27 gives "27" and 27 times 'b'.
    // The leading number makes each name different, so an entry read from a wrong place shows.
    // Together they come to about 2.6 million bytes.
    for (int i = 0; i < 20000; ++i)
        names.push_back(std::to_string(i) + std::string(std::size_t(i % 255), char('a' + i % 26)));
    return names;
}

struct RoundTrip {
    const char* what;
    Names names;
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.what; }

class NameListRoundTrip : public testing::TestWithParam<RoundTrip> { };

TEST_P(NameListRoundTrip, GivesBackEveryNameByteForByte)
{
    const Names& names = GetParam().names;
    NameList list;
    // All names go in before any is read back, so a name damaged by a later growth of the buffer
    // is noticed.
    for (const std::string& name : names)
        list.append(name);
    ASSERT_EQ(list.size(), names.size());
    EXPECT_EQ(list.empty(), names.empty());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(list[i], names[i]) << i;
        // Reading through c_str stops at the first NUL, so this fails if a name is not terminated
        // right after its last byte and runs on into the next one.
        EXPECT_EQ(std::string(list.c_str(i)), names[i]) << i;
    }
    EXPECT_EQ(list.toStrings(), names);
    EXPECT_TRUE(list == names);
    EXPECT_TRUE(NameList::of(names) == list);
}

// An empty name is an entry like the others, and equal names are not merged: "a", "", "b" must
// give a size of 3, and "twice" two entries.
INSTANTIATE_TEST_SUITE_P(Names, NameListRoundTrip, testing::Values(
    RoundTrip { "none", {} },
    RoundTrip { "one", { "IMG_0001.JPG" } },
    RoundTrip { "an empty name among others", { "a", "", "b" } },
    RoundTrip { "bytes that are not UTF-8, controls, the longest name",
                { "caf\xe9", "\x01\x7f\xff", "line\nbreak", std::string(255, 'x') } },
    RoundTrip { "the same name twice", { "twice", "twice" } },
    RoundTrip { "many, across every growth of the buffer", manyNames() }));

TEST(NameList, ACopyKeepsItsNamesWhenTheOriginalChanges)
{
    NameList original = NameList::of({ "one", "two" });
    const NameList copy = original;
    NameList assigned;
    assigned = original;
    // Clearing and refilling the original would write over bytes that a copy still shared with it.
    // Both ways of copying are covered, the constructor by `copy` and the assignment by
    // `assigned`.
    original.clear();
    for (int i = 0; i < 5000; ++i)
        original.append("grown " + std::to_string(i));
    EXPECT_EQ(copy.toStrings(), (Names { "one", "two" }));
    EXPECT_EQ(assigned.toStrings(), (Names { "one", "two" }));
    const NameList emptyCopy = NameList();
    EXPECT_TRUE(emptyCopy.empty());
}

TEST(NameList, AListMovedFromOrClearedTakesNamesAgain)
{
    NameList from = NameList::of({ "a", "b" });
    NameList to = std::move(from);
    // A moved-from list must be empty and usable, which is more than the standard library promises
    // for most of its own types.
    EXPECT_TRUE(from.empty());
    from.append("again");
    EXPECT_EQ(from.toStrings(), Names { "again" });
    EXPECT_EQ(to.toStrings(), (Names { "a", "b" }));
    NameList assigned;
    assigned = std::move(from);
    from.append("once more");
    EXPECT_EQ(from.toStrings(), Names { "once more" });
    EXPECT_EQ(assigned.toStrings(), Names { "again" });
    to.clear();
    to.append("a");
    to.append("b");
    // With the spare room given up, the next append has to get room again without losing the two
    // names before it.
    to.shrinkToFit();
    to.append("after shrinking");
    EXPECT_EQ(to.toStrings(), (Names { "a", "b", "after shrinking" }));
}

// Entries chosen by position: repeated, reordered and left out, over bytes
// stored without an entry of their own; the bytes never move.
TEST(NameList, EntriesChosenByTheirStartsReadTheirOwnBytes)
{
    NameList list = NameList::of({ "first", "second" });
    // `store` returns the start of the bytes but adds no entry, so the size below is 3 after four
    // texts. The start is a position and not a pointer, so it still holds after the append that
    // follows.
    const std::uint32_t third = list.store("third, stored only");
    list.append("fourth");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::string(list.at(third)), "third, stored only");
    // Index 2 is "fourth", because the stored text took no index. "second" is left out and "first"
    // is chosen twice.
    NameList::Starts chosen { list.starts()[2], third, list.starts()[0], list.starts()[0] };
    list.replaceStarts(std::move(chosen));
    EXPECT_EQ(list.toStrings(), (Names { "fourth", "third, stored only", "first", "first" }));
    // Shrinking may not invalidate the starts, even though they are out of order and skip some of
    // the bytes.
    list.shrinkToFit();
    EXPECT_EQ(list.toStrings(), (Names { "fourth", "third, stored only", "first", "first" }));
}

TEST(NameList, ComparesAsItsEntriesInOrder)
{
    const NameList ab = NameList::of({ "a", "b" });
    EXPECT_TRUE(ab == NameList::of({ "a", "b" }));
    EXPECT_FALSE(ab == NameList::of({ "b", "a" }));
    EXPECT_FALSE(ab == NameList::of({ "a" }));
    // The extra empty name adds no characters, so only the number of entries tells these two
    // apart.
    EXPECT_FALSE(ab == NameList::of({ "a", "b", "" }));
    EXPECT_FALSE(ab == (Names { "a", "bb" }));
    // "a" is the beginning of "ab": a comparison over the shorter length alone would call them
    // equal.
    EXPECT_FALSE(NameList::of({ "ab" }) == (Names { "a" }));
}

} // namespace
