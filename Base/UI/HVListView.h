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

    void setDataSource(std::weak_ptr<HVListViewDataSource> dataSource) { m_dataSource = std::move(dataSource); }
    std::shared_ptr<HVListViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setListDelegate(const std::shared_ptr<HVListViewDelegate>& delegate) { setDelegate(delegate); }

    gfx::Size elemSize() const { return m_elemSize; }
    void setElemSize(gfx::Size size) { m_elemSize = size; }
    double vGap() const { return m_vGap; }
    void setVGap(double gap) { m_vGap = gap; }
    double hGap() const { return m_hGap; }
    std::uint64_t numberOfElems() const { return m_numberOfElems; }
    std::uint64_t numberOfCols() const { return m_numberOfCols; }
    std::uint64_t numberOfRows() const { return m_numberOfRows; }
    // The elements placed on screen by position, and the pool waiting for reuse.
    const std::map<std::uint64_t, ui::ViewPtr>& elemsForPos() const { return m_elemsForPos; }
    const std::vector<ui::ViewPtr>& offScreenElems() const { return m_offScreenElems; }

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

    std::weak_ptr<HVListViewDataSource> m_dataSource;
    gfx::Size m_elemSize{78.5, 78.5};
    double m_vGap = 2;
    double m_hGap = 0;
    std::uint64_t m_numberOfElems = 0, m_numberOfCols = 0, m_numberOfRows = 0;
    double m_measuredWidth = -1;
    std::map<std::uint64_t, ui::ViewPtr> m_elemsForPos;
    std::vector<ui::ViewPtr> m_offScreenElems;
};
