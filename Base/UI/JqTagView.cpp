/*
 * Builds one tag out of two labels, a button over the whole box and a delete button, and sizes
 * them to their texts. The constructor creates and styles the pieces, and make() puts them into
 * the view, so a usable tag comes from make(). updateWithString measures the texts first, derives
 * the tag's size from them and then places each piece inside it. Editing mode only swaps which
 * piece is visible and leaves the sizes alone.
 */
#include "Base/UI/JqTagView.h"

#include "Base/Core/ImageHelpers.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <algorithm>
#include <cmath>

namespace {

void styleLabel(ui::Label& label) {
    label.setTextColor(gfx::Color::black());
    label.setShadowColor(gfx::Color::white());
    label.setShadowOffset({0, 1});
    label.setBackgroundColor(gfx::Color::clear());
    label.setTextAlignment(gfx::TextAlignment::Center);
    label.setNumberOfLines(1);
    label.setLineBreakMode(gfx::LineBreakMode::TruncatingTail);
    label.setUserInteractionEnabled(false);
}

// The size of a text on one line no wider than `width`; a line is as tall as its font even when empty.
gfx::Size measure(const std::string& text, const gfx::Font& font, double width) {
    // A throwaway label does the measuring, so the result follows the same text rules as the
    // labels that will show the text.
    ui::Label probe;
    probe.setFont(font);
    probe.setText(text);
    gfx::Size natural = probe.sizeThatFits({width, 0});
    // The width is held between 0 and the limit, so a negative limit gives 0 and not a negative
    // size.
    return {std::min(natural.width, std::max(0.0, width)), std::max(natural.height, std::ceil(font.lineHeight()))};
}

} // namespace

JqTagView::JqTagView() {
    label_ = std::make_shared<ui::Label>();
    typeLabel_ = std::make_shared<ui::Label>();
    styleLabel(*label_);
    styleLabel(*typeLabel_);
    button_ = ui::Button::make(ui::ButtonType::Custom);
    button_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    deleteButton_ = ui::Button::make(ui::ButtonType::Custom);
    deleteButton_->setImage(imageNamed("close-round"));
    deleteButton_->imageView().setContentMode(ui::ContentMode::ScaleAspectFit);
    deleteButton_->setHidden(true);
    deleteButton_->setAccessibilityLabel("delete-tag");
    layer().setBorderWidth(1);
    layer().setBorderColor(gfx::Color::rgb(0.8, 0.8, 0.8));
    layer().setCornerRadius(0);
    setClipsToBounds(true);
}

std::shared_ptr<JqTagView> JqTagView::make() {
    auto tag = std::make_shared<JqTagView>();
    tag->addSubview(tag->label_);
    tag->addSubview(tag->typeLabel_);
    // Later subviews lie in front: the button covers both labels, and the delete button comes last
    // so that it can be tapped above the button.
    tag->addSubview(tag->button_);
    tag->addSubview(tag->deleteButton_);
    return tag;
}

std::string JqTagView::text() const {
    return label_->text();
}

void JqTagView::setEditing(bool editing) {
    editing_ = editing;
    deleteButton_->setHidden(!editing);
    typeLabel_->setHidden(editing);
}

void JqTagView::setLabelText(const std::string& text) {
    label_->setText(text);
}

void JqTagView::setTypeLabelText(const std::string& text) {
    typeLabel_->setText(text);
}

void JqTagView::updateWithString(const std::string& text, const std::string& type, const gfx::Font& font,
                                 const gfx::Font& typeFont, double width, double padding, double verticalPadding,
                                 double minimumWidth) {
    double P = padding, V = verticalPadding;
    if (!type.empty()) {
        gfx::Size typeSize = measure(type, typeFont, width);
        double T = std::max(typeSize.width, minimumWidth);
        // The text gets what the type and the gap of 4 leave: with a width of 100 and a type 30
        // wide, 66.
        gfx::Size textSize = measure(text, font, width - T - 4);
        double X = std::max(textSize.width, minimumWidth);
        // Padding is added on top of the measured widths: P 7, T 30 and X 50 give 14 + 30 + 4 + 50
        // = 98.
        double tagWidth = 2 * P + T + 4 + X;
        setFrame({0, 0, tagWidth, 2 * V + typeSize.height});
        typeLabel_->setFont(typeFont);
        typeLabel_->setText(type);
        typeLabel_->setFrame({P, 0, std::min(T, tagWidth), 2 * V + typeSize.height});
        label_->setFont(font);
        label_->setText(text);
        label_->setFrame({P + T + 4, 0, std::min(X, tagWidth), 2 * V + textSize.height});
    } else {
        // Clears the type left from an earlier update, as a tag can be updated again.
        typeLabel_->setText("");
        gfx::Size textSize = measure(text, font, width);
        double X = std::max(textSize.width, minimumWidth);
        double tagWidth = 2 * P + X;
        setFrame({0, 0, tagWidth, 2 * V + textSize.height});
        label_->setFont(font);
        label_->setText(text);
        label_->setFrame({P, 0, std::min(X, tagWidth), 2 * V + textSize.height});
    }
    // Needs the tag's new frame, so it comes after both branches.
    button_->setFrame(bounds());
    button_->setAccessibilityLabel(text);
    // Over the type area; a tag without a type gets its delete button at its left edge all the same.
    double h = bounds().height();
    // A square inset by 2 on each side of the height: a tag 22 tall gets an 18 by 18 button.
    deleteButton_->setFrame({2, 2, h - 4, h - 4});
}
