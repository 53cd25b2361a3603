/*
 * Computes where the headers, rows and footers of a table lie vertically and answers position
 * queries from the stored result. The rebuild stacks the sections from top to bottom, and the
 * queries then only read them, so it has to run again whenever counts or heights change. Row
 * offsets are relative to the top of their section's rows, so a query first finds the section and
 * then subtracts that top.
 */
#include "Platform/UI/TableLayout.h"

#include <algorithm>

namespace ui {

// With row offsets {0, 40, 100} for two rows, offset 50 has its upper bound at index 2, which
// gives row 1. With a fixed height of 44, offset 100 gives row 2. Results outside the section are
// clamped to its first or last row.
int TableLayout::Section::rowAtOffset(double offset) const {
    if (rows == 0)
        return 0;
    int row;
    // A negative fixed height means that rowOffsets is in use; zero is kept apart to avoid
    // dividing by it.
    if (fixedHeight >= 0)
        row = fixedHeight > 0 ? static_cast<int>(offset / fixedHeight) : 0;
    else
        row = static_cast<int>(std::upper_bound(rowOffsets.begin(), rowOffsets.end(), offset) -
                               rowOffsets.begin()) -
              1;
    return std::clamp(row, 0, rows - 1);
}

// Negative counts and heights are taken as 0, so the tops never decrease, which the binary
// searches rely on.
void TableLayout::rebuild(const Input& input) {
    sections_.clear();
    sections_.reserve(std::max(0, input.numberOfSections));
    tableHeaderHeight_ = std::max(0.0, input.tableHeaderHeight);
    totalRows_ = 0;
    double y = tableHeaderHeight_;
    for (int s = 0; s < input.numberOfSections; ++s) {
        Section section;
        section.top = y;
        section.rows = input.numberOfRows ? std::max(0, input.numberOfRows(s)) : 0;
        section.headerHeight = input.headerHeight ? std::max(0.0, input.headerHeight(s)) : 0;
        section.footerHeight = input.footerHeight ? std::max(0.0, input.footerHeight(s)) : 0;
        if (input.heightForRow) {
            // The extra entry holds the bottom of the last row, so a row's height is the next
            // offset minus its own, for the last row too.
            section.rowOffsets.resize(section.rows + 1);
            double offset = 0;
            for (int r = 0; r < section.rows; ++r) {
                section.rowOffsets[r] = offset;
                offset += std::max(0.0, input.heightForRow({s, r}));
            }
            section.rowOffsets[section.rows] = offset;
        } else {
            section.fixedHeight = std::max(0.0, input.rowHeight);
        }
        y += section.headerHeight + section.rowsHeight() + section.footerHeight;
        totalRows_ += section.rows;
        sections_.push_back(std::move(section));
    }
    contentHeight_ = y + std::max(0.0, input.tableFooterHeight);
}

int TableLayout::numberOfRows(int section) const {
    return section >= 0 && section < numberOfSections() ? sections_[section].rows : 0;
}

bool TableLayout::isValid(IndexPath path) const {
    return path.section >= 0 && path.section < numberOfSections() && path.row >= 0 &&
           path.row < sections_[path.section].rows;
}

TableLayout::Span TableLayout::rowSpan(IndexPath path) const {
    if (!isValid(path))
        return {};
    const Section& s = sections_[path.section];
    double top = s.rowsTop() + s.rowOffset(path.row);
    return {top, s.rowOffset(path.row + 1) - s.rowOffset(path.row)};
}

TableLayout::Span TableLayout::headerSpan(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    return {sections_[section].top, sections_[section].headerHeight};
}

TableLayout::Span TableLayout::footerSpan(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    const Section& s = sections_[section];
    return {s.rowsTop() + s.rowsHeight(), s.footerHeight};
}

TableLayout::Span TableLayout::sectionSpan(int section) const {
    if (section < 0 || section >= numberOfSections())
        return {};
    const Section& s = sections_[section];
    return {s.top, s.headerHeight + s.rowsHeight() + s.footerHeight};
}

// With section tops 50, 200 and 400, y = 250 gives section 1 and y = 30 gives -1. A y below all
// content still gives the last section, so callers must check the extent themselves.
int TableLayout::sectionAt(double y) const {
    auto it = std::upper_bound(sections_.begin(), sections_.end(), y,
                               [](double value, const Section& s) { return value < s.top; });
    return static_cast<int>(it - sections_.begin()) - 1;
}

std::optional<IndexPath> TableLayout::rowAt(double y) const {
    int section = sectionAt(y);
    if (section < 0)
        return std::nullopt;
    const Section& s = sections_[section];
    double offset = y - s.rowsTop();
    // Positions on a header or footer have no row. The bottom edge is excluded, as it belongs to
    // whatever follows.
    if (s.rows == 0 || offset < 0 || offset >= s.rowsHeight())
        return std::nullopt;
    return IndexPath{section, s.rowAtOffset(offset)};
}

std::vector<IndexPath> TableLayout::rowsInSpan(double minY, double maxY) const {
    std::vector<IndexPath> rows;
    if (maxY <= minY)
        return rows;
    // A span starting within the table header gives -1 here and so begins with section 0.
    for (int section = std::max(0, sectionAt(minY)); section < numberOfSections(); ++section) {
        const Section& s = sections_[section];
        if (s.top >= maxY)
            break;
        if (s.rows == 0)
            continue;
        double rowsTop = s.rowsTop();
        if (rowsTop + s.rowsHeight() <= minY)
            continue;
        // With rows 44 high from 0 and a span of 50 to 100, the walk starts at row 1, adds rows 1
        // and 2, and stops at row 3, whose top is 132.
        int first = s.rowAtOffset(std::max(0.0, minY - rowsTop));
        for (int r = first; r < s.rows; ++r) {
            double top = rowsTop + s.rowOffset(r);
            if (top >= maxY)
                break;
            // A row that only touches minY with its bottom edge is left out.
            if (top + (s.rowOffset(r + 1) - s.rowOffset(r)) > minY)
                rows.push_back({section, r});
        }
    }
    return rows;
}

} // namespace ui
