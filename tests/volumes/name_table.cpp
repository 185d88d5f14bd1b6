// The batch model's packed name table against std::unordered_map as the
// reference: inserts, finds, in-place and growing replacements and erases in
// random order over names that share their hash's home (a table of a few
// slots), so that every run of linear probing and every backward shift on
// erase is met, with and without a spelling apart from the key.
#include "volumes/NameTable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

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
