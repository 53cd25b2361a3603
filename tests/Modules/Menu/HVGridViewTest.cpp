/*
 * Checks how the grid splits its cells into pages, places them and reports page changes, on bare
 * grids without a menu screen around them. The tests fill a grid with plain cells, force its
 * layout at once and then read cell frames, page counts or the recorded delegate calls. After a
 * change of the layout mode they ask for a new layout with setNeedsGridLayout and run it with
 * layoutIfNeeded before reading frames again.
 */
#include "Base/UI/HVGridView.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Writes the delegate calls down in order with the cell's tag, so that a test can check both which
// cells changed and in what sequence.
struct Recorder : HVGridViewDelegate {
    std::vector<std::string> calls;
    void gridViewDidHide(HVGridView&, ui::View& view) override {
        calls.push_back("hide " + std::to_string(view.tag()));
    }
    void gridViewDidShow(HVGridView&, ui::View& view) override {
        calls.push_back("show " + std::to_string(view.tag()));
    }
};

// Each cell's tag is its index. The layout is forced here because callers read frames and page
// counts right after.
std::shared_ptr<HVGridView> gridWith(ui::Driver& driver, gfx::Rect frame, int cells) {
    auto grid = std::make_shared<HVGridView>(frame);
    for (int i = 0; i < cells; ++i) {
        auto cell = std::make_shared<ui::View>(gfx::Rect{0, 0, 65, 65});
        cell->setTag(i);
        grid->addGridSubView(cell);
    }
    driver.mainWindow().addSubview(grid);
    grid->layoutIfNeeded();
    return grid;
}

} // namespace

TEST(HVGridViewTest, ColumnsAndRowsThatFit) {
    HVGridView grid;
    // No cell is added, so the cell size that the formula needs is set by hand.
    grid.subviewMaxSize = {65, 65};
    EXPECT_EQ(grid.maxColumnsPerPageWithWidth(320), 4u); // 235 / 75 = 3.13, plus one
    // Even a width too small for one cell with its margins gives one column, not zero.
    EXPECT_EQ(grid.maxColumnsPerPageWithWidth(84), 1u);
    EXPECT_EQ(grid.maxColumnsPerPageWithWidth(10), 1u);
    EXPECT_EQ(grid.maxRowsPerPageWidthHeight(245), 3u);
}

TEST(HVGridViewTest, PagesFollowTheCellsThatFit) {
    ui::Driver driver;
    // 4 columns and 3 rows fit in 320 x 245.
    auto five = gridWith(driver, {0, 0, 320, 245}, 5);
    // Five cells fill four columns and spill into a second row, so a page counts 4 x 2 = 8 places,
    // not the 12 that would fit.
    EXPECT_EQ(five->nbViewsPerPage(), 8u);
    EXPECT_EQ(five->numberOfPages(), 1u);
    EXPECT_TRUE(five->pageControl()->isHidden());
    EXPECT_EQ(five->scrollView()->contentSize().height, 245);

    auto thirteen = gridWith(driver, {0, 0, 320, 245}, 13);
    EXPECT_EQ(thirteen->nbViewsPerPage(), 12u);
    EXPECT_EQ(thirteen->numberOfPages(), 2u);
    EXPECT_FALSE(thirteen->pageControl()->isHidden());
    // The indicator's height less 28 points (16 with the usual 44-point indicator).
    EXPECT_EQ(thirteen->scrollView()->contentSize().height,
              245 - (ui::PageControl::sizeForNumberOfPages(2).height - 28));
    auto cells = thirteen->gridSubviews();
    EXPECT_EQ(cells[12]->frame().x(), cells[0]->frame().x() + 320);
    // Spread mode of a full row: outer cells on the margins.
    thirteen->horizontalLayout = 2;
    thirteen->setNeedsGridLayout();
    thirteen->layoutIfNeeded();
    EXPECT_EQ(cells[0]->frame().x(), 10);
    EXPECT_EQ(cells[3]->frame().maxX(), 310);

    // Three cells where four would fit: not a full row, minimum margin and spacing.
    auto three = gridWith(driver, {0, 0, 320, 245}, 3);
    three->horizontalLayout = 3;
    three->setNeedsGridLayout();
    three->layoutIfNeeded();
    EXPECT_EQ(three->margins().width, 10);
    EXPECT_EQ(three->spacings().width, 10);
}

TEST(HVGridViewTest, AShortLastPageKeepsTheRowPlacesOfAFullPage) {
    ui::Driver driver;
    auto grid = gridWith(driver, {0, 0, 320, 245}, 13);
    auto cells = grid->gridSubviews();
    // Rows against the bottom: the single row of page 2 sits where the first row of page 1 sits.
    EXPECT_EQ(cells[12]->frame().y(), cells[0]->frame().y());
    EXPECT_LT(cells[0]->frame().y(), cells[4]->frame().y());
}

TEST(HVGridViewTest, LandscapeCapsTheRowsAndKeepsTheFirstShownCell) {
    ui::Driver driver;
    auto grid = gridWith(driver, {0, 0, 320, 245}, 13);
    grid->nbRowsMaxInLandscape = 1;
    grid->setCurrentPage(1);
    driver.rotate(ui::Orientation::LandscapeLeft);
    // By the same rule as for 320, (568 - 85) / 75 = 6.44 plus one gives 7 columns, and cell 12
    // falls on page 12 / 7 = 1.
    grid->setGridFrame({0, 0, 568, 245});
    grid->layoutIfNeeded();
    // 7 columns of one row; the first cell shown before (12) is on page 1 now.
    EXPECT_EQ(grid->nbViewsPerPage(), 7u);
    EXPECT_EQ(grid->numberOfPages(), 2u);
    EXPECT_EQ(grid->currentPage(), 1u);
    driver.rotate(ui::Orientation::Portrait);
}

TEST(HVGridViewTest, ChangingPageTellsTheDelegate) {
    ui::Driver driver;
    auto recorder = std::make_shared<Recorder>();
    auto grid = std::make_shared<HVGridView>(gfx::Rect{0, 0, 320, 245});
    grid->delegate = recorder;
    for (int i = 0; i < 13; ++i) {
        auto cell = std::make_shared<ui::View>(gfx::Rect{0, 0, 65, 65});
        cell->setTag(i);
        grid->addGridSubView(cell);
    }
    driver.mainWindow().addSubview(grid);
    grid->layoutIfNeeded();
    ASSERT_EQ(recorder->calls.size(), 12u);
    EXPECT_EQ(recorder->calls.front(), "show 0");
    recorder->calls.clear();
    grid->setCurrentPage(1);
    // The twelve cells of page 0 are hidden and the one cell of page 1 is shown last: 12 + 1 = 13
    // calls.
    EXPECT_EQ(recorder->calls.size(), 13u);
    EXPECT_EQ(recorder->calls.back(), "show 12");
    recorder->calls.clear();
    grid->setCurrentPage(1);
    EXPECT_TRUE(recorder->calls.empty());
    // A drag that comes to rest on another page makes it current.
    driver.swipe({300, 100}, {20, 100}, 0.2);
    driver.wait(1);
    EXPECT_EQ(grid->currentPage(), 1u);
}

TEST(HVGridViewTest, ClearingKeepsTheCellHeight) {
    HVGridView grid({0, 0, 320, 245});
    grid.addGridSubView(std::make_shared<ui::View>(gfx::Rect{0, 0, 65, 80}));
    grid.clearSubViews();
    EXPECT_TRUE(grid.gridSubviews().empty());
    grid.addGridSubView(std::make_shared<ui::View>(gfx::Rect{0, 0, 40, 40}));
    // The width starts afresh from the new 40-point cell, while the height of 80 outlives the
    // cleared cell and still beats 40.
    EXPECT_EQ(grid.subviewMaxSize, (gfx::Size{40, 80}));
}
