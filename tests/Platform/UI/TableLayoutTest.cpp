/*
 * Checks the arithmetic that turns section and row counts and heights into vertical positions, and
 * the way back from an offset to a row or section. An input is filled with counts and height
 * callbacks, the layout is rebuilt from it, and only then queried. The last test covers the queue
 * that keeps cells for reuse.
 */
#include "Platform/UI/TableLayout.h"
#include "Platform/UI/ReuseQueue.h"

#include <gtest/gtest.h>

using ui::IndexPath;
using ui::TableLayout;

namespace {

TableLayout::Input sections(std::vector<int> rows) {
    TableLayout::Input input;
    input.numberOfSections = static_cast<int>(rows.size());
    // Captures the counts by copy, because the callback outlives this function's parameter.
    input.numberOfRows = [rows](int s) { return rows[s]; };
    return input;
}

} // namespace

TEST(TableLayoutTest, PlacesHeadersRowsAndFootersInOrder) {
    auto input = sections({2, 0, 3});
    input.tableHeaderHeight = 100;
    input.tableFooterHeight = 50;
    input.headerHeight = [](int) { return 20.0; };
    input.footerHeight = [](int s) { return s == 2 ? 10.0 : 0.0; };
    input.heightForRow = [](IndexPath p) { return p.section == 2 ? 30.0 + p.row : 44.0; };
    TableLayout layout;
    layout.rebuild(input);

    // Section 0 has its header at 100 and rows at 120 and 164, ending at 208. Section 1 is a bare
    // header up to 228. Section 2 has its header up to 248, then rows of 30, 31 and 32 that end at
    // 341.
    EXPECT_EQ(layout.totalRows(), 5);
    EXPECT_DOUBLE_EQ(layout.headerSpan(0).y, 100);
    EXPECT_DOUBLE_EQ(layout.rowSpan({0, 1}).y, 164);
    EXPECT_DOUBLE_EQ(layout.headerSpan(1).y, 208);
    EXPECT_DOUBLE_EQ(layout.headerSpan(2).y, 228);
    EXPECT_DOUBLE_EQ(layout.rowSpan({2, 2}).y, 248 + 30 + 31);
    EXPECT_DOUBLE_EQ(layout.rowSpan({2, 2}).height, 32);
    EXPECT_DOUBLE_EQ(layout.footerSpan(2).y, 248 + 93);
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 248 + 93 + 10 + 50);
    EXPECT_DOUBLE_EQ(layout.rowSpan({5, 0}).height, 0); // out of range reads as empty
}

TEST(TableLayoutTest, FindsRowsInASpanAndUnderAPoint) {
    auto input = sections({3, 2});
    input.rowHeight = 10;
    input.headerHeight = [](int) { return 5.0; };
    TableLayout layout;
    layout.rebuild(input);
    // Section 0: header 0-5, rows 5-35; section 1: header 35-40, rows 40-60.
    EXPECT_EQ(layout.rowsInSpan(0, 5), std::vector<IndexPath>{});
    // Rows cut by either end of the span count: 14 falls in the row 5-15 and 42 in the row 40-50.
    EXPECT_EQ(layout.rowsInSpan(14, 42), (std::vector<IndexPath>{{0, 0}, {0, 1}, {0, 2}, {1, 0}}));
    // Rows that merely touch the span at 15 or 25 are left out.
    EXPECT_EQ(layout.rowsInSpan(15, 25), (std::vector<IndexPath>{{0, 1}}));
    EXPECT_EQ(layout.rowAt(36), std::nullopt);
    EXPECT_EQ(layout.rowAt(59.9), (IndexPath{1, 1}));
    EXPECT_EQ(layout.rowAt(60), std::nullopt);
    EXPECT_EQ(layout.sectionAt(-1), -1);
    // A shared border belongs to the section that starts there.
    EXPECT_EQ(layout.sectionAt(35), 1);
}

TEST(TableLayoutTest, ManyRowsWithOwnHeightsAreFoundByOffset) {
    auto input = sections({5000, 5000});
    input.heightForRow = [](IndexPath p) { return p.row % 2 ? 20.0 : 40.0; };
    TableLayout layout;
    layout.rebuild(input);
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 10000 * 30.0);
    // Each section is 5000 * 30 = 150000 high, so the span starts at section 1. Two rows take 60
    // points, so 480 points hold 16.
    auto rows = layout.rowsInSpan(150000, 150000 + 480);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), (IndexPath{1, 0}));
    EXPECT_EQ(rows.size(), 16u);
}

TEST(ReuseQueueTest, HandsBackBySetAsideIdentifier) {
    ui::ReuseQueue<int> queue;
    queue.enqueue("a", std::make_shared<int>(1));
    queue.enqueue("a", std::make_shared<int>(2));
    queue.enqueue("", std::make_shared<int>(3)); // not reusable
    EXPECT_EQ(queue.size(), 2u);
    // The cell set aside last comes back first.
    EXPECT_EQ(*queue.dequeue("a"), 2);
    EXPECT_EQ(queue.dequeue("b"), nullptr);
    EXPECT_EQ(*queue.dequeue("a"), 1);
    EXPECT_EQ(queue.dequeue("a"), nullptr);
}
