/*
 * Draws a search option's row: a round-cornered icon at the left, the text beside it, and a blue
 * background while the row is highlighted or selected. The mask view holds the first and last
 * flags and derives from them the path that cuts the cell's layer. Whatever changes the flags or
 * the size must go through updateMask, and whatever changes the highlight through
 * updateBackground.
 */
#include "Base/UI/HVOptionSearchCell.h"

#include "Platform/Graphics/Context.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

namespace {

const gfx::Color highlightBlue = gfx::Color::rgb(0.008, 0.431, 0.925);

} // namespace

HVOptionSearchCellMask::HVOptionSearchCellMask(const gfx::Rect& frame) : ui::View(frame) {
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setBackgroundColor(gfx::Color::clear());
    setUserInteractionEnabled(false);
}

void HVOptionSearchCellMask::setFirstInTable(bool first) {
    if (first == firstInTable_)
        return;
    firstInTable_ = first;
    setNeedsDisplay();
}

void HVOptionSearchCellMask::setLastInTable(bool last) {
    if (last == lastInTable_)
        return;
    lastInTable_ = last;
    setNeedsDisplay();
}

// No path means an uncut, square row, as in the middle of a table. The first row rounds its top
// corners, the last its bottom ones, and a single row, being both, all four.
std::optional<gfx::Path> HVOptionSearchCellMask::path() const {
    if (!firstInTable_ && !lastInTable_)
        return std::nullopt;
    const double r = CornerRadius;
    gfx::CornerRadii radii;
    if (firstInTable_)
        radii.topLeft = radii.topRight = r;
    if (lastInTable_)
        radii.bottomLeft = radii.bottomRight = r;
    return gfx::Path::roundedRect(bounds(), radii);
}

void HVOptionSearchCellMask::drawRect(gfx::Context& context, const gfx::Rect&) {
    if (auto shape = path()) {
        context.setFillColor(gfx::Color::black());
        context.fill(*shape);
    }
}

HVOptionSearchCell::HVOptionSearchCell() : ui::TableViewCell(ui::TableViewCellStyle::Value1, Identifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    mask_ = std::make_shared<HVOptionSearchCellMask>(bounds());
    // Set before updateBackground runs at the end of the constructor, which colours this view.
    setBackgroundView(std::make_shared<ui::ImageView>());
    textLabel().setFont(gfx::Font::named("HelveticaNeue", 12).value_or(gfx::Font::system(12)));
    auto& icon = imageView();
    icon.setContentMode(ui::ContentMode::ScaleAspectFill);
    icon.setClipsToBounds(true);
    icon.setBackgroundColor(gfx::Color::white());
    icon.layer().setCornerRadius(10);
    updateBackground();
}

// A positive offset moves the icon up: 5 places it 5 points above its inset. The value is also
// stored, since each layout sets the frame again.
void HVOptionSearchCell::setVerticalOffset(double offset) {
    verticalOffset_ = offset;
    imageView().setFrame({IconInset, IconInset - verticalOffset_, IconSize, IconSize});
}

void HVOptionSearchCell::setFirstInTable(bool first) {
    mask_->setFirstInTable(first);
    updateMask();
}

void HVOptionSearchCell::setLastInTable(bool last) {
    mask_->setLastInTable(last);
    updateMask();
}

void HVOptionSearchCell::updateMask() {
    // The frame comes first, because path() is built from the mask's own bounds.
    mask_->setFrame(bounds());
    layer().setMaskPath(mask_->path());
}

void HVOptionSearchCell::setHighlighted(bool highlighted, bool animated) {
    // The base class stores the flag that updateBackground reads, so it has to run first.
    ui::TableViewCell::setHighlighted(highlighted, animated);
    updateBackground();
}

void HVOptionSearchCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    updateBackground();
}

void HVOptionSearchCell::updateBackground() {
    gfx::Color color = isHighlighted() || isSelected() ? highlightBlue : gfx::Color::clear();
    if (auto background = backgroundView())
        background->setBackgroundColor(color);
    textLabel().setBackgroundColor(color);
}

void HVOptionSearchCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = bounds();
    gfx::Rect text = textLabel().frame();
    // Only x and width are replaced; the base layout's vertical place stays. In a row 320 wide the
    // text takes 270 points from 50, and the background 276 from 44, which leaves the icon's side
    // uncoloured.
    textLabel().setFrame({50, text.y(), b.width() - 50, text.height()});
    if (auto background = backgroundView())
        background->setFrame({44, 0, b.width() - 44, b.height()});
    imageView().setFrame({IconInset, IconInset - verticalOffset_, IconSize, IconSize});
    // A path cut for the old size would round the corners in the wrong place, so a resized or
    // newly sized cell gets a new one; an unchanged size costs nothing.
    if (mask_->frame() != b)
        updateMask();
}
