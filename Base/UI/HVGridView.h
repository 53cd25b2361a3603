// Lays out the views handed to it in a grid of columns and rows, page by page, in a horizontally paging
// scroll view with a page indicator at its bottom.
#pragma once

#include "Platform/UI/Controls.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/View.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

class HVGridView;

// The grid's page indicator; the outlined style draws the current page as a filled dot and the others as
// rings.
class HVPageControl : public ui::PageControl {
public:
    enum Style : int { StyleDefault = 0, StyleOutlined = 1 };
    using ui::PageControl::PageControl;
    int style() const { return style_; }
    void setStyle(int style);
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    std::string className() const override { return "HVPageControl"; }

private:
    int style_ = StyleDefault;
};

class HVGridViewDelegate {
public:
    virtual ~HVGridViewDelegate() = default;
    virtual void gridViewDidHide(HVGridView& grid, ui::View& view) {
        (void)grid;
        (void)view;
    }
    virtual void gridViewDidShow(HVGridView& grid, ui::View& view) {
        (void)grid;
        (void)view;
    }
};

class HVGridView : public ui::View {
public:
    static constexpr std::uint64_t NotFound = std::numeric_limits<std::uint64_t>::max();
    // Alignment bits: 1 centres, 2 spreads.
    enum Layout : std::int32_t { LayoutPacked = 0, LayoutCenter = 1, LayoutSpread = 2 };

    explicit HVGridView(const gfx::Rect& frame = {});
    ~HVGridView() override;

    std::weak_ptr<HVGridViewDelegate> delegate;
    std::int32_t horizontalLayout = LayoutCenter;
    std::int32_t verticalLayout = LayoutCenter;
    gfx::Size minMargins{10, 10};
    gfx::Size minSpacings{10, 10};
    gfx::Size subviewMaxSize{0, 0};
    std::uint64_t nbRowsMaxInPortrait = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t nbRowsMaxInLandscape = std::numeric_limits<std::uint64_t>::max();
    bool layoutFromTop = false;

    std::shared_ptr<HVPageControl> pageControl() const { return pageControl_.lock(); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    const std::map<std::uint64_t, std::vector<std::shared_ptr<ui::View>>>& subviewsByPage() const {
        return subviewsByPage_;
    }
    std::uint64_t nbViewsPerPage() const { return nbViewsPerPage_; }
    gfx::Size margins() const { return margins_; }
    gfx::Size spacings() const { return spacings_; }
    std::uint64_t numberOfPages() const { return pages_; }

    // Adds a cell; the cell size grows to the largest width and height added.
    void addGridSubView(const std::shared_ptr<ui::View>& view);
    // Removes every cell; the cell width starts again, the height stays.
    void clearSubViews();
    std::vector<std::shared_ptr<ui::View>> gridSubviews() const;

    std::uint64_t maxColumnsPerPageWithWidth(double width) const;
    std::uint64_t maxRowsPerPageWidthHeight(double height) const;
    // The page under the scroll position.
    std::uint64_t currentPage() const;
    void setCurrentPage(std::uint64_t page, bool animated = false);
    void pageChanged();

    // Applies the frame; a changed frame lays the grid out again at the next pass.
    void setGridFrame(const gfx::Rect& frame);
    void setNeedsGridLayout() {
        needsLayout_ = true;
        setNeedsLayout();
    }
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    std::string className() const override { return "HVGridView"; }

private:
    struct Counts {
        std::uint64_t maxCols = 0, maxRows = 0, cols = 0, rows = 0, perPage = 0, pages = 0;
    };
    Counts counts(gfx::Size size) const;
    void layoutGrid();
    class ScrollDelegate;

    std::weak_ptr<HVPageControl> pageControl_;
    std::weak_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ScrollDelegate> scrollDelegate_;
    // The cells in grid order (the scroll view also holds its indicators).
    std::vector<std::shared_ptr<ui::View>> cells_;
    std::map<std::uint64_t, std::vector<std::shared_ptr<ui::View>>> subviewsByPage_;
    std::uint64_t nbViewsPerPage_ = 0;
    std::uint64_t pages_ = 0;
    std::uint64_t currentPage_ = NotFound;
    gfx::Size margins_, spacings_;
    bool needsLayout_ = false;
    gfx::Rect lastFrame_;
};
