/*
 * Builds, lays out and paints one row of a table. The constructor makes the content view with its
 * image and labels; setters store state and then, as needed, refresh the selection views, rebuild
 * the accessory or editing sign, or ask for a layout. layoutSubviews turns that state into frames
 * from the outside in: first the views placed directly on the row, then the image and labels,
 * which get the width the content view has left. As these live inside the content view, they slide
 * along with it during a swipe. The separator alone is painted by the row itself, in drawRect.
 */
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/TableViewCell.h"

#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/HeldSubview.h"
#include "Platform/UI/ViewInternals.h"

#include <cmath>

namespace ui {

namespace {

// Used for the left edge of the content, the right edge of the accessory and the gap between image
// and text; half of it stays free to the right of the text.
constexpr double CellMargin = 15;

// The separator line at the bottom of a row of the size, inset at its ends.
Rect separatorLine(const Rect& bounds, const EdgeInsets& inset) {
    // A 320 by 44 row with a left inset of 15 and none on the right gives {15, 43.5, 305, 0.5},
    // flush with the bottom edge. The drawing extent and drawRect both call this, so what is
    // cached and what is painted cannot drift apart.
    return {inset.left, bounds.height() - 0.5, bounds.width() - inset.left - inset.right, 0.5};
}

// The chevron of a disclosure indicator and the tick of a checkmark.
class AccessoryMark : public View {
public:
    AccessoryMark(TableViewCellAccessoryType type, Color tint)
        : View(Rect{0, 0, type == TableViewCellAccessoryType::Checkmark ? 14.0 : 8.0, 13}), type_(type),
          tint_(tint) {
        // Without a background, the row's own background or selection colour shows around the
        // strokes.
        setBackgroundColor(std::nullopt);
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void drawRect(gfx::Context& context, const Rect&) override {
        Rect b = bounds();
        gfx::Path path;
        if (type_ == TableViewCellAccessoryType::Checkmark) {
            // In the 14 by 13 box the tick runs from (1, 7.15) down to (5.32, 11.5) and up to (13,
            // 1.5).
            path.moveTo({1, b.height() * 0.55});
            path.lineTo({b.width() * 0.38, b.height() - 1.5});
            path.lineTo({b.width() - 1, 1.5});
            context.setStrokeColor(tint_);
        } else {
            // In the 8 by 13 box the chevron has its tip at (6.5, 6.5). A line of width 2 reaches
            // 1 to each side of the path, so the inset of 1.5 keeps it from being cut at the
            // edges.
            path.moveTo({1.5, 1.5});
            path.lineTo({b.width() - 1.5, b.height() / 2});
            path.lineTo({1.5, b.height() - 1.5});
            // The chevron has a fixed grey; the tint applies to the tick alone.
            context.setStrokeColor(Color::rgb(0.78, 0.78, 0.8));
        }
        context.setLineWidth(2);
        context.stroke(path);
    }
    std::string className() const override { return "TableViewCellAccessory"; }

private:
    TableViewCellAccessoryType type_;
    Color tint_;
};

} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    // The row draws its separator only: its cached drawing is that line, not a picture of the whole row.
    Renderer::setDrawingExtent(*this, [this](const Rect&) {
        // Evaluated on request, so it follows later changes of size and inset. It is empty under
        // the same condition that makes drawRect return early.
        return separator_ ? separatorLine(bounds(), separatorInset_) : Rect();
    });
    contentView_ = std::make_shared<View>(bounds());
    // The content view covers the background and selection views, so it has to be transparent for
    // them to be seen.
    contentView_->setBackgroundColor(std::nullopt);
    contentView_->setOpaque(false);
    addSubview(contentView_);
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(style == TableViewCellStyle::Value2 ? gfx::Font::boldSystem(12)
                                                            : gfx::Font::system(17));
    textLabel_->setHighlightedTextColor(Color::white());
    contentView_->addSubview(textLabel_);
    // In the default style the detail label stays null. Code that uses it must test the pointer,
    // as updateSelectionViews does, or be in a branch for another style, as in layoutSubviews.
    if (style != TableViewCellStyle::Default) {
        detailTextLabel_ = std::make_shared<Label>();
        switch (style) {
        case TableViewCellStyle::Subtitle:
            detailTextLabel_->setFont(gfx::Font::system(12));
            break;
        case TableViewCellStyle::Value1:
            detailTextLabel_->setFont(gfx::Font::system(17));
            detailTextLabel_->setTextColor(Color::rgb(0.56, 0.56, 0.58));
            detailTextLabel_->setTextAlignment(gfx::TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            detailTextLabel_->setFont(gfx::Font::system(15));
            textLabel_->setTextColor(tintColor());
            textLabel_->setTextAlignment(gfx::TextAlignment::Right);
            break;
        default:
            break;
        }
        detailTextLabel_->setHighlightedTextColor(Color::white());
        contentView_->addSubview(detailTextLabel_);
    }
}

// Clears what the user's touch left behind: selection, highlight and swipe. Text, image, accessory
// and editing state remain from the previous use, so whoever fills the row again must set them. An
// override should call this one to keep the reset.
void TableViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
    setSwipeOffset(0);
    setSwipeActionViews({});
}

void TableViewCell::setBackgroundView(ViewPtr view) {
    replaceHeldSubview(*this, backgroundView_, std::move(view), 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(ViewPtr view) {
    // Has to happen before the pointer is replaced: updateSelectionViews removes just the views
    // the cell still holds, so the old one would stay on the row.
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectionViews();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    if (accessoryType_ == type)
        return;
    accessoryType_ = type;
    rebuildAccessory();
}

void TableViewCell::setAccessoryView(ViewPtr view) {
    // rebuildAccessory removes the built-in accessory but not a custom one, so the old custom view
    // is taken off here, while it is still known.
    if (accessoryView_)
        accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    rebuildAccessory();
}

// Leaves one accessory at most. A custom view wins over the type, yet the type stays stored, so
// clearing the custom view with null brings the matching mark or button back. Both detail types
// produce the same button.
void TableViewCell::rebuildAccessory() {
    if (builtAccessory_)
        builtAccessory_->removeFromSuperview();
    builtAccessory_.reset();
    if (accessoryView_) {
        addSubview(accessoryView_);
    } else {
        switch (accessoryType_) {
        case TableViewCellAccessoryType::None:
            break;
        case TableViewCellAccessoryType::DisclosureIndicator:
        case TableViewCellAccessoryType::Checkmark:
            builtAccessory_ = std::make_shared<AccessoryMark>(accessoryType_, tintColor());
            break;
        case TableViewCellAccessoryType::DetailButton:
        case TableViewCellAccessoryType::DetailDisclosureButton: {
            auto button = Button::make(ButtonType::DetailDisclosure);
            button->addTarget(
                this,
                [this](Control&) {
                    // Tested at the tap, so the callback may be assigned after the accessory type,
                    // or not at all.
                    if (onAccessoryButton)
                        onAccessoryButton(*this);
                },
                ControlEventTouchUpInside);
            builtAccessory_ = button;
            break;
        }
        }
        if (builtAccessory_)
            addSubview(builtAccessory_);
    }
    setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateSelectionViews();
}

void TableViewCell::setSelected(bool selected, bool) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    updateSelectionViews();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    updateSelectionViews();
}

// Brings the selection views and label colours in line with the current state, and can be called
// repeatedly. A custom selected background takes precedence; otherwise a plain coloured view is
// made the first time it is needed and kept for later.
void TableViewCell::updateSelectionViews() {
    bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    ViewPtr shown = selectedBackgroundView_;
    if (!shown && on) {
        if (!defaultSelectedBackground_)
            defaultSelectedBackground_ = std::make_shared<View>();
        // Set on each pass, not just at creation, because the style may have changed since. Gray
        // and Default share the light grey.
        defaultSelectedBackground_->setBackgroundColor(selectionStyle_ == TableViewCellSelectionStyle::Blue
                                                           ? Color::rgb(0.0, 0.48, 1.0)
                                                           : Color::rgb(0.85, 0.85, 0.85));
        shown = defaultSelectedBackground_;
    }
    // Takes off both candidates when the row is not selected, and the one not in use when it is,
    // as when a custom background arrives while the default one is showing.
    for (auto& v : {selectedBackgroundView_, defaultSelectedBackground_})
        if (v && (v != shown || !on))
            v->removeFromSuperview();
    // A view already in place is left alone, so going from highlighted to selected does not insert
    // it again. It belongs above the background view but beneath the content; without a background
    // view it goes to the very back.
    if (on && shown && !shown->superviewPointer()) {
        shown->setFrame(bounds());
        insertSubviewAbove(shown, backgroundView_ ? backgroundView_.get() : nullptr);
        if (!backgroundView_)
            sendSubviewToBack(shown.get());
    }
    // White text is for the blue style alone, and this holds with a custom selected background
    // too. The image is highlighted with any style except None.
    bool white = on && selectionStyle_ == TableViewCellSelectionStyle::Blue;
    textLabel_->setHighlighted(white);
    if (detailTextLabel_)
        detailTextLabel_->setHighlighted(white);
    imageView_->setHighlighted(on);
}

void TableViewCell::setIndentationLevel(int level) {
    // A negative level counts as 0, so the text never starts left of the margin because of the
    // level.
    indentationLevel_ = std::max(0, level);
    setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width) {
    indentationWidth_ = width;
    setNeedsLayout();
}

// The sign is built here from the editing style of the moment, so setEditingStyle has to come
// before editing is turned on. With the style None the row enters editing without a sign, and the
// content keeps its left edge.
void TableViewCell::setEditing(bool editing, bool) {
    if (editing_ == editing)
        return;
    editing_ = editing;
    if (editingControl_)
        editingControl_->removeFromSuperview();
    editingControl_.reset();
    if (editing && editingStyle_ != TableViewCellEditingStyle::None) {
        // The round minus (delete) or plus (insert) sign before the content.
        auto control = std::make_shared<Label>(Rect{0, 0, 22, 22});
        control->setText(editingStyle_ == TableViewCellEditingStyle::Delete ? "−" : "+");
        control->setTextAlignment(gfx::TextAlignment::Center);
        control->setTextColor(Color::white());
        control->setFont(gfx::Font::boldSystem(17));
        control->setBackgroundColor(editingStyle_ == TableViewCellEditingStyle::Delete
                                        ? Color::rgb(1, 0.23, 0.19)
                                        : Color::rgb(0.3, 0.85, 0.39));
        // Half of the side of 22, which turns the square label into a circle.
        control->layer().setCornerRadius(11);
        control->setAccessibilityLabel(editingStyle_ == TableViewCellEditingStyle::Delete ? "Delete"
                                                                                          : "Insert");
        editingControl_ = control;
        addSubview(editingControl_);
    }
    setNeedsLayout();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style) {
    editingStyle_ = style;
}

void TableViewCell::setSeparator(bool shown, Color color, EdgeInsets inset) {
    // The table sets it at every layout of its rows: only a change is drawn again.
    if (shown == separator_ && color == separatorColor_ && inset == separatorInset_)
        return;
    separator_ = shown;
    separatorColor_ = color;
    separatorInset_ = inset;
    // The line is painted, not placed as a subview, so a redraw suffices and no layout is needed.
    setNeedsDisplay();
}

void TableViewCell::setSwipeOffset(double offset) {
    // The offset counts leftward movement, so a drag to the right ends at 0.
    offset = std::max(0.0, offset);
    if (offset == swipeOffset_)
        return;
    swipeOffset_ = offset;
    setNeedsLayout();
    // Lays out at once, so the frames already match the new offset when the call returns.
    layoutIfNeeded();
}

void TableViewCell::setSwipeActionViews(std::vector<ViewPtr> views) {
    for (auto& v : swipeViews_)
        v->removeFromSuperview();
    swipeViews_ = std::move(views);
    // With a background view at the back, index 1 puts the actions just above it. The content
    // view, added by the constructor, stays in front of them.
    for (auto& v : swipeViews_)
        insertSubview(v, backgroundView_ ? 1 : 0);
    setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    if (backgroundView_)
        backgroundView_->setFrame(b);
    // Backgrounds keep the full row whether it is edited or swiped.
    for (auto& v : {selectedBackgroundView_, defaultSelectedBackground_})
        if (v)
            v->setFrame(b);

    double left = 0;
    if (editingControl_) {
        // The sign spans 11 to 33, and the content starts at 41, leaving a gap of 8.
        editingControl_->setFrame({CellMargin - 4, std::round((b.height() - 22) / 2), 22, 22});
        left = CellMargin + 26;
    }
    double right = b.width();
    ViewPtr accessory = accessoryView_ ? accessoryView_ : builtAccessory_;
    if (accessory && !editing_) {
        // The accessory keeps its own size and is centred vertically. In a row 320 wide, a chevron
        // of width 8 lands at x 297, and the content ends at 292.
        Rect f = accessory->frame();
        double x = b.width() - CellMargin - f.width();
        accessory->setFrame({x, std::round((b.height() - f.height()) / 2), f.width(), f.height()});
        right = x - 5;
    }
    // Swiping slides the content and accessory left over the action buttons.
    double slide = -swipeOffset_;
    // The slide moves the content but is left out of its width, so text does not wrap or shrink
    // differently while swiping.
    contentView_->setFrame({left + slide, 0, std::max(0.0, right - left), b.height()});
    if (accessory && swipeOffset_ > 0)
        accessory->setFrame(accessory->frame().offsetBy(slide, 0));
    // The actions start at the right edge of the slid row. At offset 0 they lie wholly outside it;
    // at 120 in a row 320 wide the first begins at 200. Their widths come from their own frames,
    // so they need one before they are handed over.
    double x = b.width() + slide;
    for (auto& v : swipeViews_) {
        double width = v->frame().width();
        v->setFrame({x, 0, width, b.height()});
        x += width;
    }
    // The action buttons stay stretched to the revealed width.
    if (!swipeViews_.empty() && swipeOffset_ > 0) {
        double total = 0;
        for (auto& v : swipeViews_)
            total += v->frame().width();
        // Pulled beyond their total, the last action fills the gap: two of 80 at offset 200 leave
        // 40, so the last becomes 120 wide.
        if (swipeOffset_ > total)
            swipeViews_.back()->setFrame({swipeViews_.back()->frame().x(), 0,
                                          swipeViews_.back()->frame().width() + swipeOffset_ - total,
                                          b.height()});
    }

    // Read after the content view got its frame above. The image and labels are placed in its
    // coordinates, where the slide and editing shift play no part.
    Rect content = contentView_->bounds();
    double indent = indentationLevel_ * indentationWidth_;
    double textLeft = CellMargin + indent;
    if (auto image = imageView_->image()) {
        Size s = image->size();
        // An image taller than the row is scaled down in proportion, and a smaller one is not
        // enlarged. At 60 by 88 in a row of height 44 it becomes 30 by 44, and unindented text
        // then starts at 60. The height test avoids a division by zero.
        double side = std::min(s.height, content.height());
        double width = s.height > 0 ? s.width * side / s.height : s.width;
        imageView_->setFrame({textLeft, std::round((content.height() - side) / 2), width, side});
        textLeft += width + CellMargin;
    } else {
        imageView_->setFrame({});
    }
    double textWidth = std::max(0.0, content.width() - textLeft - CellMargin / 2);
    Size textSize = textLabel_->sizeThatFits({textWidth, 0});
    switch (style_) {
    case TableViewCellStyle::Default:
        textLabel_->setFrame({textLeft, 0, textWidth, content.height()});
        break;
    case TableViewCellStyle::Subtitle: {
        Size detailSize = detailTextLabel_->sizeThatFits({textWidth, 0});
        // An empty detail takes no height, so the title is centred alone. With heights 20 and 14
        // in a row of 44, the title starts at 5 and the detail at 25.
        bool hasDetail = !detailTextLabel_->text().empty();
        double total = textSize.height + (hasDetail ? detailSize.height : 0);
        double y = std::round((content.height() - total) / 2);
        textLabel_->setFrame({textLeft, y, textWidth, textSize.height});
        detailTextLabel_->setFrame(
            {textLeft, y + textSize.height, textWidth, hasDetail ? detailSize.height : 0});
        break;
    }
    case TableViewCellStyle::Value1: {
        Size detailSize = detailTextLabel_->sizeThatFits({0, 0});
        // The detail is served first, up to 60 percent of the width, and the title gets the rest
        // less a gap of 8. Of 200, a long detail takes 120 and leaves 72. An empty detail costs no
        // gap.
        double detailWidth = std::min(detailSize.width, textWidth * 0.6);
        double textRoom = std::max(0.0, textWidth - detailWidth - (detailWidth > 0 ? 8 : 0));
        textLabel_->setFrame({textLeft, 0, std::min(textRoom, textSize.width), content.height()});
        detailTextLabel_->setFrame({textLeft + textWidth - detailWidth, 0, detailWidth, content.height()});
        break;
    }
    case TableViewCellStyle::Value2: {
        // The title has a fixed column of 70, then a gap of 6, so details line up across rows with
        // the same indentation and image width.
        double split = textLeft + 76;
        textLabel_->setFrame({textLeft, 0, 76 - 6, content.height()});
        detailTextLabel_->setFrame(
            {split, 0, std::max(0.0, content.width() - split - CellMargin / 2), content.height()});
        break;
    }
    }
}

void TableViewCell::drawRect(gfx::Context& context, const Rect&) {
    if (!separator_)
        return;
    context.setFillColor(separatorColor_);
    context.fillRect(separatorLine(bounds(), separatorInset_));
}

} // namespace ui
