// Vertical geometry of a sectioned list: where every header, row and footer sits, and which rows a
// rectangle shows. Built from heights alone so that a list of many rows finds its visible rows quickly.
#pragma once

#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/IndexPath.h"

#include <functional>
#include <optional>
#include <vector>

namespace ui {

class TableLayout {
public:
    struct Input {
        double tableHeaderHeight = 0;
        double tableFooterHeight = 0;
        int numberOfSections = 0;
        std::function<int(int section)> numberOfRows;
        // Null: every row is `rowHeight` high (no per-row calls at all).
        std::function<double(IndexPath)> heightForRow;
        double rowHeight = 44;
        std::function<double(int section)> headerHeight; // null: 0
        std::function<double(int section)> footerHeight; // null: 0
    };

    void rebuild(const Input& input);

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRows(int section) const;
    int totalRows() const { return totalRows_; }
    double contentHeight() const { return contentHeight_; }
    double tableHeaderHeight() const { return tableHeaderHeight_; }

    // Spans along y (x and width are the caller's).
    struct Span {
        double y = 0;
        double height = 0;
        double maxY() const { return y + height; }
    };
    Span rowSpan(IndexPath path) const;
    Span headerSpan(int section) const;
    Span footerSpan(int section) const;
    // From the header's top to the footer's bottom.
    Span sectionSpan(int section) const;

    // Rows that intersect [minY, maxY), in order.
    std::vector<IndexPath> rowsInSpan(double minY, double maxY) const;
    // The row under `y`, if any.
    std::optional<IndexPath> rowAt(double y) const;
    // The section whose span holds `y` (the last section at or above it; -1 above the first).
    int sectionAt(double y) const;
    bool isValid(IndexPath path) const;

private:
    struct Section {
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        int rows = 0;
        double fixedHeight = -1;        // >= 0 when all rows share one height
        std::vector<double> rowOffsets; // rows + 1 prefix offsets from the first row's top otherwise
        double rowsTop() const { return top + headerHeight; }
        double rowsHeight() const { return fixedHeight >= 0 ? fixedHeight * rows : rowOffsets.back(); }
        double rowOffset(int row) const { return fixedHeight >= 0 ? fixedHeight * row : rowOffsets[row]; }
        int rowAtOffset(double offset) const; // clamped to [0, rows-1]
    };

    std::vector<Section> sections_;
    double tableHeaderHeight_ = 0;
    double contentHeight_ = 0;
    int totalRows_ = 0;
};

} // namespace ui
