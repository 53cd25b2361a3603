/*
 * Draws an item as a background image with an icon and an optional title tag, and turns touches
 * into highlight, selection and delegate calls. A touch start is reported at once, a touch end
 * when it falls within the enlarged bounds. In between, moves switch the highlight on and off
 * without changing selected_, which flips on a toggle's release. The type decides the highlight
 * and the flip, but both reports are sent whatever the type.
 */
#include "Modules/Map/FanloMenuItem.h"

#include "Platform/Graphics/Image.h"

#include <algorithm>

namespace {

// The tag hangs under the item, at most kTitleOverhang wider on each side (a menu keeps that much room to its
// edge), its text shrunk to fit or cut.
constexpr double kTitleGap = 2, kTitlePadding = 4, kTitleHeight = 15, kTitleOverhang = 10;

} // namespace

FanloMenuItem::FanloMenuItem(gfx::ImagePtr image, gfx::ImagePtr highlightedImage, gfx::ImagePtr contentImage,
                             gfx::ImagePtr highlightedContentImage)
    : ui::ImageView(image) {
    setHighlightedImage(std::move(highlightedImage));
    setBounds({0, 0, image ? image->size().width : 0, image ? image->size().height : 0});
    setUserInteractionEnabled(true);
    contentImageView_ = std::make_shared<ui::ImageView>(std::move(contentImage));
    contentImageView_->setHighlightedImage(std::move(highlightedContentImage));
    // Touches on the icon must land on the item itself, which is what handles them.
    contentImageView_->setUserInteractionEnabled(false);
    addSubview(contentImageView_);
}

void FanloMenuItem::layoutSubviews() {
    ui::ImageView::layoutSubviews();
    const gfx::ImagePtr icon = contentImageView_->image();
    const double w = icon ? float(icon->size().width) : 0, h = icon ? float(icon->size().height) : 0;
    const gfx::Rect b = bounds();
    contentImageView_->setFrame({b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h});
    if (titleLabel_) {
        // On an item 40 wide a text of 50 gets a tag of 58, while one of 70 would need 78 and is
        // held to 60.
        const double width =
            std::min(titleLabel_->sizeThatFits({}).width + 2 * kTitlePadding, b.width() + 2 * kTitleOverhang);
        titleLabel_->setFrame({b.midX() - width / 2, b.maxY() + kTitleGap, width, kTitleHeight});
    }
}

void FanloMenuItem::setTitle(const std::string& title) {
    setAccessibilityLabel(title);
    // Dropping the label brings titleHeight back to 0 and lets a later title build a fresh one.
    if (title.empty()) {
        if (titleLabel_)
            titleLabel_->removeFromSuperview();
        titleLabel_.reset();
        return;
    }
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<ui::Label>();
        titleLabel_->setFont(gfx::Font::boldSystem(11));
        titleLabel_->setTextColor(gfx::Color::white());
        titleLabel_->setBackgroundColor(gfx::Color::grey(0, 0.7));
        titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
        titleLabel_->layer().setCornerRadius(4);
        titleLabel_->setUserInteractionEnabled(false);
        titleLabel_->setAdjustsFontSizeToFitWidth(true);
        titleLabel_->setMinimumScaleFactor(0.75);
        titleLabel_->setLineBreakMode(gfx::LineBreakMode::TruncatingTail);
        addSubview(titleLabel_);
    }
    titleLabel_->setText(title);
    setNeedsLayout();
}

double FanloMenuItem::titleHeight() const {
    return titleLabel_ ? kTitleGap + kTitleHeight : 0;
}

void FanloMenuItem::setHighlighted(bool highlighted) {
    ui::ImageView::setHighlighted(highlighted);
    contentImageView_->setHighlighted(highlighted);
}

void FanloMenuItem::setSelected(bool selected) {
    selected_ = selected;
    setHighlighted(selected);
}

bool FanloMenuItem::isInside(const ui::Touches& touches) const {
    if (touches.empty())
        return false;
    const gfx::Point p = touches.front()->locationInView(this);
    const gfx::Rect b = bounds();
    // A 40 by 40 item accepts points from -20 to 60 on both axes, so a finger may slip a little
    // without losing the item.
    const gfx::Rect grown{b.x() - b.width() / 2, b.y() - b.height() / 2, b.width() * 2, b.height() * 2};
    return grown.contains(p);
}

void FanloMenuItem::highlightForTouchOn() {
    // A toggle previews the state a release would give, worked out from selected_ rather than from
    // the present highlight, so repeated moves do not make it flicker.
    if (type_ == Toggle)
        setHighlighted(!selected_);
    else if (type_ == Action)
        setHighlighted(true);
}

void FanloMenuItem::touchesBegan(const ui::Touches&, const ui::Event&) {
    highlightForTouchOn();
    if (auto delegate = delegate_.lock())
        delegate->fanloMenuItemTouchesBegan(*this);
}

void FanloMenuItem::touchesMoved(const ui::Touches& touches, const ui::Event&) {
    if (isInside(touches))
        highlightForTouchOn();
    else if (type_ == Toggle)
        setHighlighted(selected_);
    else if (type_ == Action)
        setHighlighted(false);
}

void FanloMenuItem::touchesEnded(const ui::Touches& touches, const ui::Event&) {
    if (!isInside(touches))
        return;
    // The flip must come before the report: the menu reads isSelected() to choose between select
    // and deselect.
    if (type_ == Toggle)
        setSelected(!selected_);
    else if (type_ == Action)
        setHighlighted(false);
    if (auto delegate = delegate_.lock())
        delegate->fanloMenuItemTouchesEnd(*this);
}

void FanloMenuItem::touchesCancelled(const ui::Touches&, const ui::Event&) {
    // Puts the highlight back to its resting state; nothing is flipped and the delegate is not
    // told.
    if (type_ == Toggle)
        setHighlighted(selected_);
    else if (type_ == Action)
        setHighlighted(false);
}
