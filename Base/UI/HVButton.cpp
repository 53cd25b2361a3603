/*
 * Builds a tappable picture with a title label whose height on the button follows the control's
 * vertical content alignment. The constructor hands both subviews to the view tree and keeps weak
 * references to them, so highlighting and layout first check that the subview is still there.
 */
#include "Base/UI/HVButton.h"

#include "Base/UI/HVImageLoading.h"
#include "Platform/Graphics/ImageOps.h"

#include <cmath>

HVButton::HVButton(const gfx::Rect& frame) : ui::Control(frame) {
    auto image = std::make_shared<ui::ImageView>(bounds());
    image->setClipsToBounds(true);
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Neither the picture nor the label takes touches, so that they reach the control itself.
    image->setUserInteractionEnabled(false);
    addSubview(image);
    imageView_ = image;
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(gfx::Color::clear());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setUserInteractionEnabled(false);
    addSubview(label);
    label_ = label;
    setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
}

void HVButton::loadURL(const std::string& url, gfx::ImagePtr placeholder) {
    hv_setImageWithURL(imageView(), url, std::move(placeholder));
}

void HVButton::setHighlighted(bool highlighted) {
    ui::Control::setHighlighted(highlighted);
    auto image = imageView();
    if (!image)
        return;
    // The dark picture is made only when a press needs it and there is an image to darken; a
    // highlighted image that is already set is kept.
    if (highlighted && !image->highlightedImage() && image->image())
        image->setHighlightedImage(gfx::darkenedImage(image->image()));
    image->setHighlighted(highlighted);
}

void HVButton::layoutSubviews() {
    auto l = label();
    if (!l)
        return;
    // The descender counts as negative here, so subtracting it adds the part of the line below the
    // baseline.
    double lineHeight = l->font().ascender() - l->font().descender();
    double w = bounds().width(), h = bounds().height();
    double y = 0;
    switch (contentVerticalAlignment()) {
    case ui::ContentVerticalAlignment::Center:
        y = (h - lineHeight) / 2;
        break;
    // Bottom places the label just under the button and Top just above it, both outside the
    // bounds.
    case ui::ContentVerticalAlignment::Bottom:
        y = h;
        break;
    case ui::ContentVerticalAlignment::Top:
        y = -lineHeight;
        break;
    // Fill leaves the label's frame as it was.
    case ui::ContentVerticalAlignment::Fill:
        return;
    }
    double x = labelInsets_.left;
    double width = w - labelInsets_.left - labelInsets_.right;
    // Whole points: the smallest rectangle of whole points that holds it.
    double x0 = std::floor(x), y0 = std::floor(y);
    // A button 100 high with a 15-point line centred has y from 42.5 to 57.5, which becomes a
    // frame from 42 to 58.
    double x1 = std::ceil(x + width), y1 = std::ceil(y + lineHeight);
    l->setFrame({x0, y0, x1 - x0, y1 - y0});
}
