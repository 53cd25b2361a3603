/*
 * Checks how a batch of announced table changes is resolved against the row counts before and
 * after it. Success gives a mapping from old places to new ones and a list of rows that need new
 * cells; failure gives an error text and no mapping. The changes are only collected at first, and
 * resolving compares them with the counts.
 */
#include "Platform/UI/TableUpdate.h"

#include <gtest/gtest.h>

using ui::IndexPath;
using ui::TableUpdate;

TEST(TableUpdateTest, DeletesAndInsertsShiftTheRowsThatStay) {
    TableUpdate update;
    // Deletions name old rows and insertions name new ones. Rows a b c d lose b and gain X at 0
    // and Y at 3, giving X a c Y d, so d goes from 3 to 4.
    update.deleteRows({{0, 1}});
    update.insertRows({{0, 0}, {0, 3}});
    auto result = update.resolve({4}, {5});
    ASSERT_TRUE(result.mapping) << result.error;
    const auto& m = *result.mapping;
    EXPECT_EQ(m.newPath({0, 0}), (IndexPath{0, 1}));
    EXPECT_EQ(m.newPath({0, 1}), std::nullopt);
    EXPECT_EQ(m.newPath({0, 2}), (IndexPath{0, 2}));
    EXPECT_EQ(m.newPath({0, 3}), (IndexPath{0, 4}));
    EXPECT_EQ(m.appearing, (std::vector<IndexPath>{{0, 0}, {0, 3}}));
}

TEST(TableUpdateTest, SectionsAndMovesCarryTheirRows) {
    TableUpdate update;
    update.deleteSections({0});
    update.insertSections({1});
    update.moveRow({1, 0}, {2, 1});
    // A reload names the old row. Old {2, 1} ends up at {2, 2}, after the moved row, which is why
    // {2, 2} is among the appearing ones.
    update.reloadRows({{2, 1}});
    // Before: sections of 2, 2, 2 rows. After: old 1 (1 row), new (3 rows), old 2 (3 rows).
    auto result = update.resolve({2, 2, 2}, {1, 3, 3});
    ASSERT_TRUE(result.mapping) << result.error;
    const auto& m = *result.mapping;
    // Indexed by the old section; the value is its new index, or nothing if it was deleted.
    EXPECT_EQ(m.sections[0], std::nullopt);
    EXPECT_EQ(m.sections[1], 0);
    EXPECT_EQ(m.sections[2], 2);
    EXPECT_EQ(m.newPath({0, 0}), std::nullopt);
    EXPECT_EQ(m.newPath({1, 0}), (IndexPath{2, 1}));
    EXPECT_EQ(m.newPath({1, 1}), (IndexPath{0, 0}));
    EXPECT_EQ(m.newPath({2, 0}), (IndexPath{2, 0}));
    EXPECT_EQ(m.newPath({2, 1}), std::nullopt); // reloaded: a new cell takes its place
    EXPECT_EQ(m.appearing, (std::vector<IndexPath>{{1, 0}, {1, 1}, {1, 2}, {2, 2}}));
}

TEST(TableUpdateTest, RefusesCountsThatDoNotAddUp) {
    struct Case {
        const char* name;
        std::function<void(TableUpdate&)> build;
        std::vector<int> before, after;
    };
    // Some cases have counts that add up, so only the index can be at fault: 3 + 1 = 4 holds, but
    // row 5 lies past the end, and 3 - 1 = 2 holds, but row 3 does not exist. The double move
    // keeps 3 rows and fails on its repeated source.
    std::vector<Case> cases = {
        {"deleted row, count unchanged",
         [](TableUpdate& u) {
             u.deleteRows({{0, 0}});
         },
         {3},
         {3}},
        {"insert past the end",
         [](TableUpdate& u) {
             u.insertRows({{0, 5}});
         },
         {3},
         {4}},
        {"delete a row that never was",
         [](TableUpdate& u) {
             u.deleteRows({{0, 3}});
         },
         {3},
         {2}},
        {"section count unchanged after insert", [](TableUpdate& u) { u.insertSections({0}); }, {1}, {1}},
        {"row moved twice",
         [](TableUpdate& u) {
             u.moveRow({0, 0}, {0, 1});
             u.moveRow({0, 0}, {0, 2});
         },
         {3},
         {3}},
        {"nothing announced", [](TableUpdate&) {}, {3}, {4}},
    };
    for (const auto& c : cases) {
        TableUpdate update;
        c.build(update);
        auto result = update.resolve(c.before, c.after);
        EXPECT_FALSE(result.mapping) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
    }
}
