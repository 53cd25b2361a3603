// A vertically scrolling grid of equally sized elements in rows and columns that fill its width: the data
// source is asked for the element of a position only while it is on screen, and elements that scroll out
// of view wait in a pool for reuse (the maps list, the media grid).
#pragma once

#include "Platform/UI/ScrollView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class HVListView;

class HVListViewDataSource {
public:
    virtual ~HVListViewDataSource() = default;
    virtual std::uint64_t numberOfElemsInListView(HVListView& listView) = 0;
    // The element of a position (from 0); call dequeueElem for one to reuse.
    virtual ui::ViewPtr elemAtPos(HVListView& listView, std::uint64_t pos) = 0;
};

// The scroll view's delegate; it adds nothing.
class HVListViewDelegate : public ui::ScrollViewDelegate {};

class HVListView : public ui::ScrollView {
public:
    explicit HVListView(const gfx::Rect& frame = {});

    void setDataSource(std::weak_ptr<HVListViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<HVListViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setListDelegate(const std::shared_ptr<HVListViewDelegate>& delegate) { setDelegate(delegate); }

    gfx::Size elemSize() const { return elemSize_; }
    void setElemSize(gfx::Size size) { elemSize_ = size; }
    double vGap() const { return vGap_; }
    void setVGap(double gap) { vGap_ = gap; }
    double hGap() const { return hGap_; }
    std::uint64_t numberOfElems() const { return numberOfElems_; }
    std::uint64_t numberOfCols() const { return numberOfCols_; }
    std::uint64_t numberOfRows() const { return numberOfRows_; }
    // The elements placed on screen by position, and the pool waiting for reuse.
    const std::map<std::uint64_t, ui::ViewPtr>& elemsForPos() const { return elemsForPos_; }
    const std::vector<ui::ViewPtr>& offScreenElems() const { return offScreenElems_; }

    // Removes every element, forgets the pool and asks the data source for the count again; the grid is
    // measured again by the next frame change.
    void reloadData();
    // One element out of the pool, or none.
    ui::ViewPtr dequeueElem();

    void setFrame(const gfx::Rect& frame);
    void layoutSubviews() override;
    std::string className() const override { return "HVListView"; }

private:
    void measureGrid();
    void placeVisibleElems();

    std::weak_ptr<HVListViewDataSource> dataSource_;
    gfx::Size elemSize_{78.5, 78.5};
    double vGap_ = 2;
    double hGap_ = 0;
    std::uint64_t numberOfElems_ = 0, numberOfCols_ = 0, numberOfRows_ = 0;
    double measuredWidth_ = -1;
    std::map<std::uint64_t, ui::ViewPtr> elemsForPos_;
    std::vector<ui::ViewPtr> offScreenElems_;
};
