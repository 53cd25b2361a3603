/*
 * Collects cells in order and spreads them over pages set side by side in a paging scroll view.
 * Adding a cell or changing the frame only marks the layout as due; layoutSubviews then runs
 * layoutGrid. That takes the columns, rows and pages from counts, based on the largest cell size,
 * and fills both the cell frames and the map from page to cells. Swipes, taps on the dots and
 * layouts all end in setCurrentPage, which tells the delegate and keeps dots and scroll position
 * in step.
 */
#include "Base/UI/HVGridView.h"

#include "Platform/Graphics/Context.h"
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cmath>

// Turns the end of a scroll into a page change: the page is read from the resting offset, and
// setCurrentPage ignores it when it is already current.
class HVGridView::ScrollDelegate : public ui::ScrollViewDelegate {
public:
    explicit ScrollDelegate(HVGridView& grid) : grid_(grid) {}
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override {
        // A drag that still decelerates has no final offset yet; scrollViewDidEndDecelerating
        // handles it.
        if (!willDecelerate)
            grid_.setCurrentPage(grid_.currentPage());
    }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override {
        grid_.setCurrentPage(grid_.currentPage());
    }
    // Scrolled by program (brought to an entry): the page shown is the current one.
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override {
        grid_.setCurrentPage(grid_.currentPage());
    }

private:
    HVGridView& grid_;
};

HVGridView::HVGridView(const gfx::Rect& frame) : ui::View(frame), lastFrame_(frame) {
    auto scroll = std::make_shared<ui::ScrollView>(bounds());
    scrollDelegate_ = std::make_shared<ScrollDelegate>(*this);
    scroll->setDelegate(scrollDelegate_);
    scroll->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    scroll->setPagingEnabled(true);
    scroll->showsHorizontalScrollIndicator = false;
    scroll->showsVerticalScrollIndicator = false;
    addSubview(scroll);
    // Only a weak reference is kept: the subview list keeps the scroll view alive, so users of
    // scrollView() test for null.
    scrollView_ = scroll;
    auto pages = std::make_shared<HVPageControl>(gfx::Rect{});
    pages->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
    pages->setHidesForSinglePage(true);
    pages->setCurrentPage(0);
    pages->addTarget(
        this, [this](ui::Control&) { pageChanged(); }, ui::ControlEventValueChanged);
    addSubview(pages);
    pageControl_ = pages;
}

HVGridView::~HVGridView() = default;

void HVPageControl::setStyle(int style) {
    if (style == style_)
        return;
    style_ = style;
    setNeedsDisplay();
}

void HVPageControl::drawRect(gfx::Context& context, const gfx::Rect& rect) {
    if (style_ != StyleOutlined) {
        ui::PageControl::drawRect(context, rect);
        return;
    }
    // The platform indicator's dot places: 7 points wide, 16 apart, centred.
    const int pages = numberOfPages();
    gfx::Rect b = bounds();
    // n dots take 16 * (n - 1) + 7 = 16n - 9 points: three take 39, so in a width of 100 the first
    // starts at 30.5.
    double x = (b.width() - (pages * 16.0 - 9)) / 2;
    double y = b.midY() - 3.5;
    gfx::Color current = currentPageIndicatorTintColor.value_or(gfx::Color::white());
    gfx::Color other = pageIndicatorTintColor.value_or(gfx::Color::white());
    context.setLineWidth(1);
    for (int i = 0; i < pages; ++i, x += 16) {
        if (i == currentPage()) {
            context.setFillColor(current);
            context.fillEllipse({x, y, 7, 7});
        } else {
            context.setStrokeColor(other);
            // The one-point line runs half outside its path, so a 6-point ring inset by 0.5 covers
            // the same 7 points as the filled dot.
            context.strokeEllipse({x + 0.5, y + 0.5, 6, 6});
        }
    }
}

void HVGridView::addGridSubView(const std::shared_ptr<ui::View>& view) {
    if (!view)
        return;
    subviewMaxSize.width = std::max(subviewMaxSize.width, view->frame().width());
    subviewMaxSize.height = std::max(subviewMaxSize.height, view->frame().height());
    if (auto scroll = scrollView())
        scroll->addSubview(view);
    cells_.push_back(view);
    setNeedsGridLayout();
}

std::vector<std::shared_ptr<ui::View>> HVGridView::gridSubviews() const {
    return cells_;
}

void HVGridView::clearSubViews() {
    subviewMaxSize.width = 0;
    for (const auto& view : cells_)
        view->removeFromSuperview();
    cells_.clear();
}

std::uint64_t HVGridView::maxColumnsPerPageWithWidth(double width) const {
    // The margins and the first cell are taken off first; each further column needs a cell and a
    // spacing. Width 320, margins 10, cells 90, spacing 10: 210 / 100 + 1 = 3.1, so 3 columns. A
    // cell too wide still gets one column.
    double room = width - 2 * minMargins.width - subviewMaxSize.width;
    if (room <= 0)
        return 1;
    return static_cast<std::uint64_t>(room / (subviewMaxSize.width + minSpacings.width) + 1);
}

std::uint64_t HVGridView::maxRowsPerPageWidthHeight(double height) const {
    double room = height - 2 * minMargins.height - subviewMaxSize.height;
    if (room <= 0)
        return 1;
    return static_cast<std::uint64_t>(room / (subviewMaxSize.height + minSpacings.height) + 1);
}

HVGridView::Counts HVGridView::counts(gfx::Size size) const {
    Counts c;
    std::uint64_t n = gridSubviews().size();
    c.maxCols = maxColumnsPerPageWithWidth(size.width);
    c.maxRows = maxRowsPerPageWidthHeight(size.height);
    c.cols = std::min(n, c.maxCols);
    // Without cells the counts stay zero and callers stop on cols == 0; n - 1 below would wrap
    // around.
    if (c.cols == 0)
        return c;
    // Both divisions round up. Ten cells with room for 3 columns and 2 rows need 4 rows, get 2, so
    // 6 go on a page and there are 2 pages.
    std::uint64_t rowsNeeded = (n - 1) / c.cols + 1;
    c.rows = std::min(rowsNeeded, c.maxRows);
    c.rows = std::min(c.rows, ui::isLandscape(ui::Screen::main().orientation()) ? nbRowsMaxInLandscape
                                                                                : nbRowsMaxInPortrait);
    c.perPage = std::max<std::uint64_t>(c.cols * c.rows, 1);
    c.pages = (n - 1) / c.perPage + 1;
    return c;
}

namespace {

// Margin and spacing of one axis for a full row or page, by alignment mode.
std::pair<double, double> spread(std::int32_t mode, double total, std::uint64_t n, double cell,
                                 double minMargin, double minSpacing) {
    double count = static_cast<double>(n);
    // With both bits set, margins and gaps are equal. For 3 cells of 90 in 320 with minimums of
    // 10: both bits give 12.5 everywhere, spreading gives gaps of 15, centring gives margins of
    // 15. Spreading divides by count - 1, so callers pass at least 2.
    switch (mode & 3) {
    case 3: {
        double m = (total - count * cell) / (count + 1);
        return {m, m};
    }
    case 2:
        return {minMargin, (total - 2 * minMargin - count * cell) / (count - 1)};
    case 1:
        return {(total - count * cell - (count - 1) * minSpacing) / 2, minSpacing};
    default:
        return {minMargin, minSpacing};
    }
}

} // namespace

void HVGridView::layoutGrid() {
    auto scroll = scrollView();
    auto pageControl = this->pageControl();
    auto cells = gridSubviews();
    if (!scroll || !pageControl || cells.empty())
        return;
    // The first cell of the page in view, by the page size held so far, lets the end of this
    // method return to it: page 2 with 6 per page is index 12, which is page 3 once a page holds
    // 4.
    std::uint64_t firstIndex =
        (nbViewsPerPage_ == 0 || currentPage_ == NotFound) ? 0 : currentPage() * nbViewsPerPage_;
    Counts c = counts(scroll->bounds().size);
    if (c.cols == 0)
        return;
    nbViewsPerPage_ = c.perPage;
    pages_ = c.pages;

    pageControl->setNumberOfPages(static_cast<int>(c.pages));
    gfx::Size ps = ui::PageControl::sizeForNumberOfPages(static_cast<int>(c.pages));
    pageControl->setFrame(
        {(bounds().width() - ps.width) / 2, bounds().height() - ps.height + 14, ps.width, ps.height});

    double H = scroll->bounds().height();
    // A single page hides the indicator, so the rows keep the full height. Otherwise they give up
    // its height less 28 points, the amount sizeThatFits adds.
    if (c.pages >= 2)
        H -= ps.height - 28;
    double W = scroll->bounds().width();
    scroll->setContentSize({static_cast<double>(c.pages) * W, H});
    scroll->setScrollEnabled(true);

    margins_ = minMargins;
    spacings_ = minSpacings;
    // Only a row filled to its maximum is aligned; fewer columns keep the minimum margin and
    // spacing and stay packed at the left. The rows below follow the same rule.
    if (c.cols >= 2 && c.cols == c.maxCols) {
        auto [m, s] =
            spread(horizontalLayout, W, c.maxCols, subviewMaxSize.width, minMargins.width, minSpacings.width);
        margins_.width = m;
        spacings_.width = s;
    }
    if (c.rows >= 2 && c.rows == c.maxRows) {
        auto [m, s] = spread(verticalLayout, H, c.maxRows, subviewMaxSize.height, minMargins.height,
                             minSpacings.height);
        margins_.height = m;
        spacings_.height = s;
    }
    subviewsByPage_.clear();
    double cw = subviewMaxSize.width, ch = subviewMaxSize.height;
    std::size_t index = 0;
    for (std::uint64_t p = 0; index < cells.size(); ++p) {
        for (std::uint64_t r = 0; r < c.rows && index < cells.size(); ++r) {
            for (std::uint64_t k = 0; k < c.cols && index < cells.size(); ++k, ++index) {
                auto& view = cells[index];
                view->setAutoresizingMask(layoutFromTop ? ui::Autoresizing::FlexibleBottomMargin
                                                        : ui::Autoresizing::FlexibleTopMargin);
                double dr = static_cast<double>(r), rows = static_cast<double>(c.rows);
                // Counted from the bottom, the last row ends one margin above H. With H 300,
                // margin and spacing 10 and two rows of 80, the rows start at 120 and 210.
                double y =
                    layoutFromTop
                        ? margins_.height + dr * (spacings_.height + ch)
                        : H - (margins_.height + (rows - dr - 1) * spacings_.height + (rows - dr) * ch);
                double x = margins_.width + static_cast<double>(k) * (spacings_.width + cw) +
                           static_cast<double>(p) * W;
                // Positions are cut to whole points, and a cell smaller than the largest keeps its
                // size at the top left of its slot.
                view->setFrame({std::trunc(x), std::trunc(y), view->frame().width(), view->frame().height()});
                subviewsByPage_[p].push_back(view);
            }
        }
    }
    // The page map is new, so the old page is forgotten: setCurrentPage then runs even for the
    // same page number, reports no hidden cells and announces the shown ones again.
    currentPage_ = NotFound;
    setCurrentPage(firstIndex / nbViewsPerPage_);
}

std::uint64_t HVGridView::currentPage() const {
    auto scroll = scrollView();
    double W = scroll ? scroll->frame().width() : 0;
    if (W <= 0)
        return 0;
    double x = scroll->contentOffset().x;
    // The page changes at the halfway point: with W 320, offset 150 gives page 0 and 170 gives
    // page 1. An offset pulled far before the first page gives a negative number, which must
    // become 0 before the unsigned cast.
    double page = std::floor((x - W / 2) / W) + 1;
    return page < 0 ? 0 : static_cast<std::uint64_t>(page);
}

void HVGridView::setCurrentPage(std::uint64_t page, bool animated) {
    if (page == currentPage_)
        return;
    // Locked once, so the delegate stays alive through both rounds of calls.
    auto d = delegate.lock();
    if (currentPage_ != NotFound && d)
        for (const auto& view : subviewsByPage_[currentPage_])
            d->gridViewDidHide(*this, *view);
    currentPage_ = page;
    if (page != NotFound && d)
        for (const auto& view : subviewsByPage_[page])
            d->gridViewDidShow(*this, *view);
    if (auto pc = pageControl())
        pc->setCurrentPage(static_cast<int>(page));
    if (auto scroll = scrollView()) {
        double W = scroll->bounds().width();
        scroll->scrollRectToVisible({static_cast<double>(page) * W, 0, W, scroll->bounds().height()},
                                    animated);
    }
}

// The dots have already moved to the tapped page. When the animated scroll ends, the scroll
// delegate reports the same page and setCurrentPage returns at once.
void HVGridView::pageChanged() {
    if (auto pc = pageControl())
        setCurrentPage(static_cast<std::uint64_t>(pc->currentPage()), true);
}

void HVGridView::setGridFrame(const gfx::Rect& frame) {
    gfx::Rect previous = this->frame();
    setFrame(frame);
    // A layout already due stays due, even when this frame equals the previous one.
    if (!needsLayout_)
        needsLayout_ = frame != previous;
    if (needsLayout_)
        setNeedsLayout();
}

gfx::Size HVGridView::sizeThatFits(gfx::Size size) const {
    Counts c = counts(size);
    if (c.cols == 0)
        return size;
    const_cast<HVGridView*>(this)->nbViewsPerPage_ = c.perPage;
    double mc = static_cast<double>(c.maxCols), mr = static_cast<double>(c.maxRows);
    // Room for the full columns and rows that fit, even with fewer cells: three columns of 90 with
    // margins and spacings of 10 need 310.
    gfx::Size result{2 * minMargins.width + mc * subviewMaxSize.width + (mc - 1) * minSpacings.width,
                     2 * minMargins.height + mr * subviewMaxSize.height + (mr - 1) * minSpacings.height};
    if (c.pages >= 2) {
        gfx::Size ps = ui::PageControl::sizeForNumberOfPages(static_cast<int>(c.pages));
        result.width = std::max(result.width, ps.width);
        result.height += ps.height - 28;
    }
    return result;
}

void HVGridView::layoutSubviews() {
    // Autoresizing changes the frame without setGridFrame.
    if (frame() != lastFrame_) {
        lastFrame_ = frame();
        needsLayout_ = true;
    }
    if (!needsLayout_)
        return;
    // Cleared before the layout, so that a request made during it, such as a delegate adding a
    // cell, stays due for the next pass.
    needsLayout_ = false;
    if (!gridSubviews().empty())
        layoutGrid();
}
