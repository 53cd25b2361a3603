// The row of a global search result in the options panel: the kind's icon pinned at the top of its section,
// the object's name, and rounded corners on the first and the last row of the results.
#pragma once

#include "Platform/UI/TableViewCell.h"

#include <memory>
#include <optional>

// The shape the rounded rows are cut to: a rounded rectangle for a row that is both first and last, rounded
// top corners for the first, rounded bottom corners for the last, nothing for the others.
class HVOptionSearchCellMask : public ui::View {
public:
    static constexpr double CornerRadius = 10;

    explicit HVOptionSearchCellMask(const gfx::Rect& frame);

    bool isFirstInTable() const { return firstInTable_; }
    void setFirstInTable(bool first);
    bool isLastInTable() const { return lastInTable_; }
    void setLastInTable(bool last);
    // The shape over the bounds; none when the row is neither first nor last.
    std::optional<gfx::Path> path() const;

    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    std::string className() const override { return "HVOptionSearchCellMask"; }

private:
    bool firstInTable_ = false;
    bool lastInTable_ = false;
};

class HVOptionSearchCell : public ui::TableViewCell {
public:
    static constexpr const char* Identifier = "HVOptionSearchCellIdentifier";
    static constexpr double IconSize = 36;
    static constexpr double IconInset = 4;

    HVOptionSearchCell();

    // How far the row's top lies below where its section's icon is pinned (the icon moves up by it).
    double verticalOffset() const { return verticalOffset_; }
    void setVerticalOffset(double offset);
    // Cut the row to the mask's shape when it is the first or the last of the results.
    void setFirstInTable(bool first);
    void setLastInTable(bool last);
    const HVOptionSearchCellMask& mask() const { return *mask_; }

    void setHighlighted(bool highlighted, bool animated = false) override;
    void setSelected(bool selected, bool animated = false) override;
    void layoutSubviews() override;
    std::string className() const override { return "HVOptionSearchCell"; }

private:
    void updateMask();
    void updateBackground();

    double verticalOffset_ = 0;
    std::shared_ptr<HVOptionSearchCellMask> mask_;
};
