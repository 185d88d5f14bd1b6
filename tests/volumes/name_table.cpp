// The batch model's packed name table against std::unordered_map as the
// reference: inserts, finds, in-place and growing replacements and erases in
// random order over names that share their hash's home (a table of a few
// slots), so that every run of linear probing and every backward shift on
// erase is met, with and without a spelling apart from the key; then the
// entries whose bytes are elsewhere (borrowed, made) and runs longer than a
// slot's distance byte.
#include "volumes/NameTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using marv::NameTable;

struct Case {
    const char* name;
    NameTable::Spelling spelling;
    std::size_t names; // how many distinct names the operations draw from
};

class NameTableAgainstAMap : public ::testing::TestWithParam<Case> { };

std::string spellingFor(const std::string& key, std::size_t version)
{
    return key + "~" + std::string(version % 5, 'S');
}

TEST_P(NameTableAgainstAMap, RandomOperationsAgree)
{
    const Case& c = GetParam();
    std::mt19937 random(20261217);
    std::uniform_int_distribution<std::size_t> pick(0, c.names - 1);
    // Keys of many lengths, so that replacements both fit and do not.
    const auto keyOf = [](std::size_t i) { return "k" + std::to_string(i) + std::string(i % 7, 'x'); };

    NameTable table(c.spelling);
    std::unordered_map<std::string, std::string> reference;
    for (int step = 0; step < 20000; ++step) {
        const std::string key = keyOf(pick(random));
        const NameTable::Slot slot = table.find(key);
        ASSERT_EQ(slot != NameTable::npos, reference.count(key) == 1) << key << " at step " << step;
        const std::string spelling = spellingFor(key, std::size_t(step));
        const bool apart = c.spelling == NameTable::Spelling::Apart;
        switch (random() % 3) {
        case 0: // insert, where the key is free
            if (slot == NameTable::npos) {
                table.insert(key, spelling);
                reference[key] = apart ? spelling : key;
            }
            break;
        case 1: // erase
            if (slot != NameTable::npos) {
                table.erase(slot);
                reference.erase(key);
            }
            break;
        default: { // rename to a free key
            const std::string to = keyOf(pick(random));
            if (slot != NameTable::npos && table.find(to) == NameTable::npos) {
                table.replace(slot, to, spellingFor(to, std::size_t(step)));
                reference.erase(key);
                reference[to] = apart ? spellingFor(to, std::size_t(step)) : to;
            }
            break;
        }
        }
        ASSERT_EQ(table.size(), reference.size());
    }
    for (std::size_t i = 0; i < c.names; ++i) {
        const std::string key = keyOf(i);
        const NameTable::Slot slot = table.find(key);
        const auto expected = reference.find(key);
        ASSERT_EQ(slot != NameTable::npos, expected != reference.end()) << key;
        if (slot != NameTable::npos) {
            EXPECT_EQ(table.keyAt(slot), key);
            EXPECT_EQ(table.spellingAt(slot), expected->second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, NameTableAgainstAMap,
                         ::testing::Values(Case{"FewNamesSameAsKey", NameTable::Spelling::SameAsKey, 12},
                                           Case{"FewNamesApart", NameTable::Spelling::Apart, 12},
                                           Case{"ManyNamesSameAsKey", NameTable::Spelling::SameAsKey, 3000},
                                           Case{"ManyNamesApart", NameTable::Spelling::Apart, 3000}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Names the table does not hold itself: the listing's bytes it borrows and
// names made again from a number. Against a map, in random order, over
// entries of all three places at once.
class MadeFromNumbers : public NameTable::NameMaker {
public:
    void make(std::uint32_t number, std::string& name) const override
    {
        ++made;
        name = "made" + std::to_string(number) + std::string(number % 5, 'm');
    }
    mutable std::size_t made = 0;
};

TEST(NameTable, BorrowedOwnAndMadeEntriesAgreeWithAMap)
{
    std::mt19937 random(20261218);
    // The listing's bytes: names, each with its NUL, one after the other.
    std::string listed;
    std::vector<std::uint32_t> starts;
    for (int i = 0; i < 2000; ++i) {
        starts.push_back(std::uint32_t(listed.size()));
        listed += "IMG_" + std::to_string(i) + std::string(std::size_t(i % 3), 'x');
        listed += '\0';
    }
    MadeFromNumbers maker;
    NameTable table;
    table.borrow(listed.data());
    table.makeNamesWith(&maker);
    table.reserve(starts.size());
    std::unordered_map<std::string, int> reference;
    for (const std::uint32_t start : starts) {
        table.insertBorrowed(start);
        reference[listed.data() + start] = 0;
    }
    const auto anyHeld = [&] {
        auto at = reference.begin();
        std::advance(at, std::ptrdiff_t(random() % reference.size()));
        return at->first;
    };
    std::uint32_t number = 0;
    for (int step = 0; step < 20000; ++step) {
        const std::string from = anyHeld();
        const NameTable::Slot slot = table.find(from);
        ASSERT_NE(slot, NameTable::npos) << from << " at step " << step;
        ASSERT_EQ(table.keyAt(slot), from);
        std::string to;
        switch (random() % 3) {
        case 0: // made from a number never used
            to = "made" + std::to_string(number) + std::string(number % 5, 'm');
            ASSERT_EQ(table.find(to), NameTable::npos);
            table.replaceWithMade(slot, number++, to);
            break;
        case 1: // its own copy
            to = "own" + std::to_string(step);
            table.replace(slot, to, {});
            break;
        default: // back to a listed name that is free, or erased
            to = listed.data() + starts[random() % starts.size()];
            if (table.find(to) != NameTable::npos) {
                table.erase(table.find(from));
                reference.erase(from);
                to.clear();
            } else {
                table.replace(slot, to, {});
            }
            break;
        }
        if (!to.empty()) {
            reference.erase(from);
            reference[to] = 0;
        }
        ASSERT_EQ(table.size(), reference.size());
        if (reference.empty())
            break;
    }
    for (const auto& [name, unused] : reference) {
        const NameTable::Slot slot = table.find(name);
        ASSERT_NE(slot, NameTable::npos) << name;
        EXPECT_EQ(table.keyAt(slot), name);
    }
    EXPECT_EQ(table.find("made" + std::to_string(number)), NameTable::npos);
    // The byte of the hash kept per slot spares making names again: far
    // fewer than one a look-up.
    EXPECT_LT(maker.made, std::size_t(20000));

    // Once kept, made names no longer need their maker.
    table.keepMadeNames();
    table.makeNamesWith(nullptr);
    for (const auto& [name, unused] : reference)
        ASSERT_NE(table.find(name), NameTable::npos) << name;
}

// A run of entries longer than a slot's distance byte holds (255): an erase
// then finds their homes from their names. The names share one home, found
// by the table's own spreading of the hash.
TEST(NameTable, EntriesFarFromTheirHomeMoveUpOnAnErase)
{
    constexpr std::size_t kNames = 300;
    constexpr std::size_t kSlots = kNames * 10 / 7 + 16; // what reserve(kNames) makes
    std::vector<std::string> names;
    for (std::size_t i = 0; names.size() < kNames; ++i) {
        std::string name = "far" + std::to_string(i);
        const std::uint64_t hash = std::hash<std::string_view>{}(name);
        __extension__ using Wide = unsigned __int128;
        if (std::size_t(Wide(hash) * kSlots >> 64) == 7)
            names.push_back(std::move(name));
    }
    NameTable table;
    table.reserve(kNames);
    for (const std::string& name : names)
        table.insert(name, {});
    std::mt19937 random(7);
    std::vector<std::string> left = names;
    while (!left.empty()) {
        const std::size_t at = random() % left.size();
        const NameTable::Slot slot = table.find(left[at]);
        ASSERT_NE(slot, NameTable::npos) << left[at];
        table.erase(slot);
        left.erase(left.begin() + std::ptrdiff_t(at));
        for (const std::string& name : left)
            ASSERT_NE(table.find(name), NameTable::npos) << name << " lost with " << left.size() << " left";
    }
    EXPECT_EQ(table.size(), 0u);
}

TEST(NameTable, NamesThatAreOnlyPrefixesOfEachOtherStayApart)
{
    NameTable table;
    table.insert("IMG_0001.JPG", {});
    EXPECT_EQ(table.find("IMG_0001"), NameTable::npos);
    EXPECT_EQ(table.find("IMG_0001.JPG.bak"), NameTable::npos);
    table.insert("IMG_0001", {});
    ASSERT_NE(table.find("IMG_0001"), NameTable::npos);
    EXPECT_EQ(table.keyAt(table.find("IMG_0001")), "IMG_0001");
}

} // namespace
