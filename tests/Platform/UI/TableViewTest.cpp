/*
 * Runs table views in a simulated window and checks cell reuse, the section index, selection,
 * batch updates and swiped rows. The data sources here own the rows, and the table asks them for
 * counts and cells. Every change therefore has two halves: the data source alters its own rows,
 * then the table is told which paths changed and checks that against the new counts. Touches go in
 * through the driver in window coordinates, and time has to pass before animations are finished.
 */
#include "Platform/UI/TableView.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/SwipeTableViewCell.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// 26 sections, A to Z, of names; the index has the search symbol first.
class Names : public TableViewDataSource, public TableViewDelegate {
public:
    // Deals the names out to the sections in turn. With 10000 names, 10000 = 26 * 384 + 16, so the
    // first 16 sections get 385 rows and the others 384; the counts expected in the tests below
    // rest on this.
    explicit Names(int total) {
        rows.resize(26);
        for (int i = 0; i < total; ++i)
            rows[i % 26].push_back(std::string(1, char('A' + i % 26)) + " name " + std::to_string(i / 26));
    }
    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
    int numberOfRowsInSection(TableView&, int section) override {
        return static_cast<int>(rows[section].size());
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override {
        // A cell handed back still shows its former row, so the text and accessory are set whether
        // it is new or reused. The identifier must be the same here and in the constructor, or no
        // cell would ever be found again.
        auto cell = table.dequeueReusableCellWithIdentifier("Name");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Name");
        cell->textLabel().setText(rows[path.section][path.row]);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    std::string titleForHeaderInSection(TableView&, int section) override {
        return std::string(1, char('A' + section));
    }
    std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override {
        std::vector<std::string> titles{TableViewIndexSearch};
        for (int s = 0; s < 26; ++s)
            titles.emplace_back(1, char('A' + s));
        return titles;
    }
    // The search symbol takes entry 0, so letters are shifted by one: entry 13 is section 12, "M".
    // The symbol itself gives -1, which is no section.
    int sectionForSectionIndexTitle(TableView&, const std::string&, int index) override { return index - 1; }
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override { selected.push_back(path); }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath path) override {
        if (style != TableViewCellEditingStyle::Delete)
            return;
        // The row leaves the data before the table is told, because the table compares the
        // announced deletion with the count it then asks for.
        rows[path.section].erase(rows[path.section].begin() + path.row);
        table.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Automatic);
    }

    std::vector<std::vector<std::string>> rows;
    // Every selection in order, so a test can also see that a tap selected only once.
    std::vector<IndexPath> selected;
};

struct TableFixture {
    Driver driver;
    std::shared_ptr<Names> names = std::make_shared<Names>(10000);
    std::shared_ptr<TableView> table;

    // The data source is attached before the reload, which needs its counts, and the window is
    // given time to settle so that tests start with the cells in place.
    TableFixture() {
        table = std::make_shared<TableView>(driver.mainWindow().bounds());
        table->setDataSource(names);
        table->setDelegate(names);
        driver.mainWindow().addSubview(table);
        table->reloadData();
        driver.settle();
    }
};

} // namespace

TEST(TableViewTest, BuildsOnlyVisibleRowsAndReusesThemWhileScrolling) {
    TableFixture f;
    auto& table = *f.table;
    EXPECT_EQ(table.numberOfSections(), 26);
    EXPECT_EQ(table.numberOfRowsInSection(0), 385);
    // Taken before any scrolling, as the measure for the number of cells made later.
    std::size_t onScreen = table.visibleCells().size();
    EXPECT_GE(onScreen, 12u);
    EXPECT_LE(onScreen, 14u);
    EXPECT_TRUE(f.driver.find("A name 0"));
    EXPECT_TRUE(table.headerViewForSection(0));

    // A screen at a time through a few thousand rows: the cells made stay a screenful.
    for (int i = 1; i <= 200; ++i)
        table.setContentOffset({0, i * table.bounds().height()});
    EXPECT_LE(table.cellsCreated(), onScreen + 2);
    auto rows = table.indexPathsForVisibleRows();
    ASSERT_FALSE(rows.empty());
    for (auto path : rows)
        EXPECT_TRUE(table.rectForRowAtIndexPath(path).intersects(table.bounds()));
    EXPECT_EQ(table.visibleCells().size(), rows.size());

    // A drag moves the content with the finger and it decelerates on the clock.
    Point before = table.contentOffset();
    // The finger moves up 200 points; asking for more than 150 leaves room for travel that does
    // not scroll.
    f.driver.swipe({160, 450}, {160, 250}, 0.1, 10);
    EXPECT_GT(table.contentOffset().y, before.y + 150);
    // Taken right at the release, so any further movement comes from coasting and not from the
    // finger.
    Point released = table.contentOffset();
    f.driver.wait(3);
    EXPECT_GT(table.contentOffset().y, released.y);
    EXPECT_FALSE(table.isDecelerating());
    EXPECT_LE(table.cellsCreated(), onScreen + 4);
}

TEST(TableViewTest, SectionIndexJumpsAndTapSelects) {
    TableFixture f;
    auto& table = *f.table;
    auto index = table.sectionIndexView();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->titles().size(), 27u);
    // The entry of "M" scrolls its section to the top.
    int m = 13;
    Rect b = index->bounds();
    // Entries are at most 14 points high and centred as a block. In an index 480 points high, 27 *
    // 14 = 378 leaves 51 above, and the middle of entry 13 is at 51 + 13.5 * 14 = 240. The null
    // target converts the point to window coordinates, which the driver's tap takes.
    double entry = std::min(b.height() / 27, 14.0);
    Point onM = index->convertPointTo({b.midX(), (b.height() - entry * 27) / 2 + (m + 0.5) * entry}, nullptr);
    f.driver.tap(onM);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, table.rectForSection(12).y());
    EXPECT_TRUE(f.driver.find("M name 0"));

    // The minimum row count hides the index of a short table.
    table.setSectionIndexMinimumDisplayRowCount(30000);
    EXPECT_FALSE(table.sectionIndexView());

    ASSERT_TRUE(f.driver.tap("M name 1"));
    ASSERT_EQ(f.names->selected.size(), 1u);
    EXPECT_EQ(f.names->selected[0], (IndexPath{12, 1}));
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{12, 1}));
    EXPECT_TRUE(table.cellForRowAtIndexPath({12, 1})->isSelected());
}

TEST(TableViewTest, BatchUpdatesMoveVisibleCellsAndRefuseWrongCounts) {
    TableFixture f;
    auto& table = *f.table;
    // Held so that the test can later compare the cell object itself, not just its text.
    auto second = table.cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(second);
    // Between begin and end the data changes along with each announcement, and the counts are
    // compared once for the whole batch: section 0 goes from 385 to 384 and section 1 from 385 to
    // 386.
    table.beginUpdates();
    f.names->rows[0].erase(f.names->rows[0].begin());
    table.deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    f.names->rows[1].insert(f.names->rows[1].begin(), "B first");
    table.insertRowsAtIndexPaths({{1, 0}}, TableViewRowAnimation::Fade);
    table.endUpdates();
    f.driver.wait(0.5);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0}), second) << "the cell moved up with its row";
    EXPECT_EQ(second->textLabel().text(), "A name 1");
    EXPECT_EQ(table.numberOfRowsInSection(0), 384);
    EXPECT_EQ(table.numberOfRowsInSection(1), 386);
    EXPECT_TRUE(table.lastUpdateError().empty());

    // A deletion the data source did not make is refused and the table shows the data as it is.
    table.deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    EXPECT_NE(table.lastUpdateError().find("invalid number of rows in section 0"), std::string::npos)
        << table.lastUpdateError();
    EXPECT_EQ(table.numberOfRowsInSection(0), 384);

    table.beginUpdates();
    // Removes the last section, so the indices of the others stay as they are.
    f.names->rows.erase(f.names->rows.begin() + 25);
    table.deleteSections({25}, TableViewRowAnimation::Automatic);
    table.endUpdates();
    EXPECT_EQ(table.numberOfSections(), 25);
}

TEST(TableViewTest, SwipeRevealsDeleteAndDeletingRemovesTheRow) {
    TableFixture f;
    auto& table = *f.table;
    // Row rectangles are in the table's coordinates; the driver's touches need the window's.
    Rect row = table.convertRectTo(table.rectForRowAtIndexPath({0, 2}), nullptr);
    f.driver.swipe({row.maxX() - 20, row.midY()}, {row.maxX() - 180, row.midY()}, 0.2, 10);
    f.driver.wait(0.5);
    ASSERT_EQ(table.swipedRow(), (IndexPath{0, 2}));
    EXPECT_DOUBLE_EQ(table.contentOffset().y, 0) << "a sideways swipe does not scroll";
    ASSERT_TRUE(f.driver.find("Delete"));
    // The tap reaches commitEditingStyle of the data source, which erases "A name 2" and announces
    // the deletion, so "A name 3" moves into row 2.
    ASSERT_TRUE(f.driver.tap("Delete"));
    f.driver.wait(0.5);
    EXPECT_EQ(table.numberOfRowsInSection(0), 384);
    EXPECT_EQ(f.names->rows[0][2], "A name 3");
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 2})->textLabel().text(), "A name 3");
    EXPECT_FALSE(table.swipedRow());
    EXPECT_FALSE(f.driver.find("A name 2"));
}

namespace {

// Messages whose rows are marked read by a swipe right and hidden by a swipe left.
class Inbox : public TableViewDataSource, public SwipeTableViewCellDelegate {
public:
    int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(messages.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override {
        // As in any reuse, the text and both swipe states are set again each time, since they
        // belong to the message and not to the cell.
        auto cell = table.dequeueReusableCell<SwipeTableViewCell>("Message");
        if (!cell)
            cell = std::make_shared<SwipeTableViewCell>(TableViewCellStyle::Default, "Message");
        cell->textLabel().setText(messages[path.row].first);
        cell->setSwipeState(1, messages[path.row].second ? "Read" : "Unread", Color::rgb(0.33, 0.77, 0.44),
                            SwipeCellMode::Switch);
        cell->setSwipeState(3, "Delete", Color::rgb(1, 0.27, 0.27), SwipeCellMode::Exit);
        // Cells get a weak pointer, so they do not keep the delegate alive.
        cell->setSwipeDelegate(weak);
        return cell;
    }
    void didEndSwiping(SwipeTableViewCell& cell, int state, SwipeCellMode mode) override {
        ended.push_back({state, mode});
        // The row is looked up from the cell at this moment, because earlier deletions may have
        // moved it. The swipe is noted first, so it counts even if the cell no longer has a row.
        auto path = table->indexPathForCell(cell);
        if (!path)
            return;
        if (mode == SwipeCellMode::Switch)
            messages[path->row].second = !messages[path->row].second;
        else {
            // The message goes before the table is told, so that the count it asks for already
            // matches the deletion.
            messages.erase(messages.begin() + path->row);
            table->deleteRowsAtIndexPaths({*path}, TableViewRowAnimation::None);
        }
    }

    // The text of each message and the flag that picks the "Read" or "Unread" label.
    std::vector<std::pair<std::string, bool>> messages{
        {"Welcome", true}, {"Keynote moved", true}, {"Lunch is served", false}};
    std::vector<std::pair<int, SwipeCellMode>> ended;
    // Has to be set from outside once a shared pointer exists, and before the first cell is built.
    std::weak_ptr<Inbox> weak;
    // Not owned. It must be set before a swipe ends, since didEndSwiping is given only the cell
    // and finds the row through the table.
    TableView* table = nullptr;
};

} // namespace

TEST(TableViewTest, SwipeCellShowsTheReachedStateAndTellsItsDelegate) {
    Driver driver;
    auto inbox = std::make_shared<Inbox>();
    // Both back pointers are filled in before the data source is attached, because building cells
    // already uses the first.
    inbox->weak = inbox;
    auto table = std::make_shared<TableView>(driver.mainWindow().bounds());
    inbox->table = table.get();
    table->setDataSource(inbox);
    driver.mainWindow().addSubview(table);
    driver.settle();
    auto cell = std::dynamic_pointer_cast<SwipeTableViewCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    double width = cell->bounds().width();
    // The trigger lies between a fifth and three tenths of the cell's width, and slides to the
    // left count as negative offsets.
    EXPECT_EQ(cell->stateForOffset(width * 0.2), SwipeTableViewCell::StateNone);
    EXPECT_EQ(cell->stateForOffset(width * 0.3), 1);
    EXPECT_EQ(cell->stateForOffset(width * 0.9), 1) << "state 2 is off: a long slide stays in state 1";
    EXPECT_EQ(cell->stateForOffset(-width * 0.3), 3);

    // Right past the first trigger: the row follows the finger, shows "Read", then springs back.
    Point row = table->convertPointTo(table->rectForRowAtIndexPath({0, 0}).center(), nullptr);
    // The finger goes down at 40 and moves 12 points in each of 10 steps, 120 in all. It stays
    // down so that the state can be checked in the middle of the swipe.
    driver.touchDown({40, row.y});
    for (int i = 1; i <= 10; ++i) {
        driver.wait(0.02);
        driver.touchMove({40 + 12.0 * i, row.y});
    }
    EXPECT_TRUE(cell->isSwiping());
    EXPECT_NEAR(cell->slideOffset(), 120, 11);
    EXPECT_EQ(cell->shownStateText(), "Read");
    // Both origins are converted to the window, so their difference is the label's indent within
    // the cell, which has to grow with the slide.
    EXPECT_NEAR(cell->textLabel().convertPointTo({}, nullptr).x - cell->convertPointTo({}, nullptr).x,
                cell->slideOffset() + 15, 30)
        << "the content moves with the row";
    driver.touchUp({160, row.y});
    driver.wait(0.5);
    EXPECT_DOUBLE_EQ(cell->slideOffset(), 0);
    ASSERT_EQ(inbox->ended.size(), 1u);
    EXPECT_EQ(inbox->ended[0], (std::pair<int, SwipeCellMode>{1, SwipeCellMode::Switch}));
    // The first message started as read, and the switch flipped its flag.
    EXPECT_FALSE(inbox->messages[0].second);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0) << "a sideways swipe does not scroll";

    // A short slide reaches no state: nothing is told.
    driver.swipe({40, row.y}, {80, row.y}, 0.2, 8);
    driver.wait(0.5);
    EXPECT_EQ(inbox->ended.size(), 1u);

    // Left past the trigger: the row slides out and the delegate removes it.
    Point second = table->convertPointTo(table->rectForRowAtIndexPath({0, 1}).center(), nullptr);
    driver.swipe({280, second.y}, {120, second.y}, 0.2, 10);
    driver.wait(0.5);
    ASSERT_EQ(inbox->ended.size(), 2u);
    EXPECT_EQ(inbox->ended[1], (std::pair<int, SwipeCellMode>{3, SwipeCellMode::Exit}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(driver.find("Keynote moved"));
    driver.settle();
    // Checks all cells left on screen, because the one that slid out may be showing another
    // message by now.
    for (auto& visible : table->visibleCells())
        EXPECT_DOUBLE_EQ(std::static_pointer_cast<SwipeTableViewCell>(visible)->slideOffset(), 0)
            << "a reused row is back in place";
}
