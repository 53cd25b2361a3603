/*
 * Lays out equally sized elements in a scrolling grid and keeps only those in view as subviews. A
 * frame or width change measures the columns, gap and content height; each layout pass then pools
 * the elements that scrolled out and asks the data source for the positions that came in. The
 * source can serve those from the pool through dequeueElem.
 */
#include "Base/UI/HVListView.h"

#include <algorithm>
#include <cmath>

HVListView::HVListView(const gfx::Rect& frame) : ui::ScrollView(frame) {
    setContentInset({2, 0, 2, 0});
}

void HVListView::reloadData() {
    for (auto& [pos, elem] : elemsForPos_)
        elem->removeFromSuperview();
    elemsForPos_.clear();
    offScreenElems_.clear();
    auto source = dataSource();
    numberOfElems_ = source ? source->numberOfElemsInListView(*this) : 0;
    setNeedsLayout();
}

ui::ViewPtr HVListView::dequeueElem() {
    if (offScreenElems_.empty())
        return nullptr;
    ui::ViewPtr elem = std::move(offScreenElems_.back());
    offScreenElems_.pop_back();
    return elem;
}

void HVListView::setFrame(const gfx::Rect& frame) {
    ui::ScrollView::setFrame(frame);
    // A count of 0 means the source was not asked yet or had nothing, so it is asked again before
    // measuring, which needs the count for the rows and the content height.
    if (numberOfElems_ == 0)
        reloadData();
    measureGrid();
}

void HVListView::measureGrid() {
    measuredWidth_ = bounds().width();
    double width = bounds().width() - contentInset().left - contentInset().right;
    double w = elemSize_.width, h = elemSize_.height;
    numberOfCols_ = w > 0 && width > 0 ? static_cast<std::uint64_t>(width / w) : 0;
    hGap_ = 0;
    if (numberOfCols_ == 0) {
        // Narrower than one element: nothing fits, nothing is placed.
        numberOfRows_ = 0;
        setContentSize({std::max(0.0, width), 0});
        return;
    }
    // In a width of 320 with elements of 78.5, 4 columns fit and the 6 left over become 3 gaps of
    // 2. A single column has no gap to share.
    if (numberOfCols_ >= 2)
        hGap_ = (width - static_cast<double>(numberOfCols_) * w) / static_cast<double>(numberOfCols_ - 1);
    numberOfRows_ = (numberOfElems_ + numberOfCols_ - 1) / numberOfCols_;
    double rows = static_cast<double>(numberOfRows_);
    setContentSize({width, numberOfRows_ ? rows * h + (rows - 1) * vGap_ : 0});
}

void HVListView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    // A width changed by the superview's autoresizing is measured here.
    if (bounds().width() != measuredWidth_)
        measureGrid();
    placeVisibleElems();
}

void HVListView::placeVisibleElems() {
    if (numberOfElems_ == 0 || numberOfCols_ == 0)
        return;
    double w = elemSize_.width, h = elemSize_.height;
    double step = h + vGap_;
    double y = contentOffset().y, height = bounds().height();
    auto row = [&](double at) { return static_cast<std::uint64_t>(std::max(0.0, std::floor(at / step))); };
    std::uint64_t cols = numberOfCols_, last = numberOfElems_ - 1;
    // With a step of 80.5, 4 columns, offset 100 and height 200, rows 1 to 3 show: positions 4 to
    // 15, cut to 9 when there are 10 elements. A negative offset counts as row 0.
    std::uint64_t first = std::min(row(y) * cols, last);
    std::uint64_t end = std::min((row(y + height) + 1) * cols - 1, last);

    // Elements out of range go to the pool before new ones are asked for, so the source can reuse
    // them in this same pass.
    for (auto it = elemsForPos_.begin(); it != elemsForPos_.end();) {
        if (it->first < first || it->first > end) {
            it->second->removeFromSuperview();
            offScreenElems_.push_back(std::move(it->second));
            it = elemsForPos_.erase(it);
        } else {
            ++it;
        }
    }
    auto source = dataSource();
    for (std::uint64_t pos = first; pos <= end; ++pos) {
        auto placed = elemsForPos_.find(pos);
        if (placed == elemsForPos_.end()) {
            ui::ViewPtr elem = source ? source->elemAtPos(*this, pos) : nullptr;
            if (!elem)
                continue;
            placed = elemsForPos_.emplace(pos, elem).first;
            addSubview(elem);
        }
        std::uint64_t r = pos / cols, c = pos - r * cols;
        double x = static_cast<double>(c) * (w + hGap_);
        // A single column is also the last one, so its elements stretch over the whole width.
        double width = w;
        // The last column reaches the right edge.
        if (c == cols - 1)
            width = std::ceil(static_cast<float>(bounds().width() - x));
        placed->second->setFrame({x, static_cast<double>(r) * (h + vGap_), width, h});
    }
}
