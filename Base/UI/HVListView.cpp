#include "Base/UI/HVListView.h"

#include <algorithm>
#include <cmath>

HVListView::HVListView(const gfx::Rect& frame) : ui::ScrollView(frame) {
    setContentInset({2, 0, 2, 0});
}

void HVListView::reloadData() {
    for (auto& [pos, elem] : m_elemsForPos)
        elem->removeFromSuperview();
    m_elemsForPos.clear();
    m_offScreenElems.clear();
    auto source = dataSource();
    m_numberOfElems = source ? source->numberOfElemsInListView(*this) : 0;
    setNeedsLayout();
}

ui::ViewPtr HVListView::dequeueElem() {
    if (m_offScreenElems.empty())
        return nullptr;
    ui::ViewPtr elem = std::move(m_offScreenElems.back());
    m_offScreenElems.pop_back();
    return elem;
}

void HVListView::setFrame(const gfx::Rect& frame) {
    ui::ScrollView::setFrame(frame);
    if (m_numberOfElems == 0)
        reloadData();
    measureGrid();
}

void HVListView::measureGrid() {
    m_measuredWidth = bounds().width();
    double width = bounds().width() - contentInset().left - contentInset().right;
    double w = m_elemSize.width, h = m_elemSize.height;
    m_numberOfCols = w > 0 && width > 0 ? static_cast<std::uint64_t>(width / w) : 0;
    m_hGap = 0;
    if (m_numberOfCols == 0) {
        // Narrower than one element: nothing fits, nothing is placed.
        m_numberOfRows = 0;
        setContentSize({std::max(0.0, width), 0});
        return;
    }
    if (m_numberOfCols >= 2)
        m_hGap = (width - static_cast<double>(m_numberOfCols) * w) / static_cast<double>(m_numberOfCols - 1);
    m_numberOfRows = (m_numberOfElems + m_numberOfCols - 1) / m_numberOfCols;
    double rows = static_cast<double>(m_numberOfRows);
    setContentSize({width, m_numberOfRows ? rows * h + (rows - 1) * m_vGap : 0});
}

void HVListView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    // A width changed by the superview's autoresizing is measured here.
    if (bounds().width() != m_measuredWidth)
        measureGrid();
    placeVisibleElems();
}

void HVListView::placeVisibleElems() {
    if (m_numberOfElems == 0 || m_numberOfCols == 0)
        return;
    double w = m_elemSize.width, h = m_elemSize.height;
    double step = h + m_vGap;
    double y = contentOffset().y, height = bounds().height();
    auto row = [&](double at) { return static_cast<std::uint64_t>(std::max(0.0, std::floor(at / step))); };
    std::uint64_t cols = m_numberOfCols, last = m_numberOfElems - 1;
    std::uint64_t first = std::min(row(y) * cols, last);
    std::uint64_t end = std::min((row(y + height) + 1) * cols - 1, last);

    for (auto it = m_elemsForPos.begin(); it != m_elemsForPos.end();) {
        if (it->first < first || it->first > end) {
            it->second->removeFromSuperview();
            m_offScreenElems.push_back(std::move(it->second));
            it = m_elemsForPos.erase(it);
        } else {
            ++it;
        }
    }
    auto source = dataSource();
    for (std::uint64_t pos = first; pos <= end; ++pos) {
        auto placed = m_elemsForPos.find(pos);
        if (placed == m_elemsForPos.end()) {
            ui::ViewPtr elem = source ? source->elemAtPos(*this, pos) : nullptr;
            if (!elem)
                continue;
            placed = m_elemsForPos.emplace(pos, elem).first;
            addSubview(elem);
        }
        std::uint64_t r = pos / cols, c = pos - r * cols;
        double x = static_cast<double>(c) * (w + m_hGap);
        double width = w;
        // The last column reaches the right edge.
        if (c == cols - 1)
            width = std::ceil(static_cast<float>(bounds().width() - x));
        placed->second->setFrame({x, static_cast<double>(r) * (h + m_vGap), width, h});
    }
}
