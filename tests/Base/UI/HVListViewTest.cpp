#include "Base/UI/HVListView.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Numbered labels; writes down each position asked for and reuses what the pool gives.
class Numbers : public HVListViewDataSource {
public:
    explicit Numbers(std::uint64_t count) : count(count) {}
    std::uint64_t numberOfElemsInListView(HVListView&) override { return count; }
    ui::ViewPtr elemAtPos(HVListView& list, std::uint64_t pos) override {
        asked.push_back(pos);
        auto elem = std::dynamic_pointer_cast<ui::Label>(list.dequeueElem());
        if (elem)
            reused.push_back(elem.get());
        else
            elem = std::make_shared<ui::Label>();
        elem->setText(std::to_string(pos));
        return elem;
    }
    std::uint64_t count;
    std::vector<std::uint64_t> asked;
    std::vector<const ui::View*> reused;
};

std::shared_ptr<HVListView> makeList(const std::shared_ptr<Numbers>& numbers, gfx::Rect frame) {
    auto list = std::make_shared<HVListView>();
    list->setDataSource(numbers);
    list->setFrame(frame);
    list->layoutIfNeeded();
    return list;
}

} // namespace

TEST(HVListViewTest, ColumnsGapsRowsAndContentHeight) {
    auto numbers = std::make_shared<Numbers>(10);
    auto list = makeList(numbers, {0, 0, 320, 480});
    EXPECT_EQ(list->contentInset().top, 2);
    EXPECT_EQ(list->contentInset().bottom, 2);
    EXPECT_EQ(list->numberOfElems(), 10u);
    EXPECT_EQ(list->numberOfCols(), 4u);
    EXPECT_DOUBLE_EQ(list->hGap(), 2);
    EXPECT_EQ(list->numberOfRows(), 3u);
    EXPECT_DOUBLE_EQ(list->contentSize().height, 239.5);
    // Positions from 0, each asked once, all on screen.
    EXPECT_EQ(numbers->asked, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list->elemsForPos().size(), 10u);
    // The second row starts one element and one gap further down; the last column reaches the edge.
    EXPECT_EQ(list->elemsForPos().at(5)->frame(), (gfx::Rect{80.5, 80.5, 78.5, 78.5}));
    gfx::Rect last = list->elemsForPos().at(3)->frame();
    EXPECT_DOUBLE_EQ(last.x(), 3 * 80.5);
    EXPECT_EQ(last.width(), std::ceil(320 - 3 * 80.5));

    struct Case {
        double width;
        std::uint64_t count, cols, rows;
        double height;
    };
    for (Case c : {Case{320, 0, 4, 0, 0}, Case{78.5, 3, 1, 3, 3 * 78.5 + 2 * 2}, Case{60, 5, 0, 0, 0},
                   Case{0, 5, 0, 0, 0}}) {
        auto other = std::make_shared<Numbers>(c.count);
        auto view = makeList(other, {0, 0, c.width, 300});
        EXPECT_EQ(view->numberOfCols(), c.cols) << c.width;
        EXPECT_EQ(view->numberOfRows(), c.rows) << c.width;
        EXPECT_DOUBLE_EQ(view->contentSize().height, c.height) << c.width;
        // Narrower than one element: nothing is placed and nothing is asked.
        if (c.cols == 0) {
            EXPECT_TRUE(other->asked.empty());
        }
    }
}

TEST(HVListViewTest, ElementsThatLeaveTheTopAreReusedAfterAOneRowScroll) {
    ui::Driver driver;
    auto numbers = std::make_shared<Numbers>(40);
    auto list = makeList(numbers, {0, 0, 320, 160});
    driver.mainWindow().addSubview(list);
    driver.settle();
    // Rows 0 and 1 fill the height.
    EXPECT_EQ(list->elemsForPos().begin()->first, 0u);
    EXPECT_EQ(list->elemsForPos().rbegin()->first, 7u);
    std::set<const ui::View*> firstRow;
    for (std::uint64_t p = 0; p < 4; ++p)
        firstRow.insert(list->elemsForPos().at(p).get());

    numbers->asked.clear();
    list->setContentOffset({0, 80.5});
    list->layoutIfNeeded();
    EXPECT_EQ(list->elemsForPos().begin()->first, 4u);
    EXPECT_EQ(numbers->asked, (std::vector<std::uint64_t>{8, 9, 10, 11}));
    // The new row came from the pool: the elements of the row that left the top.
    ASSERT_EQ(numbers->reused.size(), 4u);
    for (const ui::View* elem : numbers->reused)
        EXPECT_TRUE(firstRow.count(elem));
    EXPECT_TRUE(list->offScreenElems().empty());
    EXPECT_EQ(list->elemsForPos().at(8)->frame().y(), 2 * 80.5);

    // A reload forgets the placed elements and the pool.
    numbers->count = 2;
    list->reloadData();
    EXPECT_TRUE(list->elemsForPos().empty());
    EXPECT_TRUE(list->offScreenElems().empty());
    EXPECT_FALSE(list->dequeueElem());
    EXPECT_EQ(list->numberOfElems(), 2u);
}
