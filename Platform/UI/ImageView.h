// An image view: an image (or its highlighted form) drawn by the content mode.
#pragma once

#include "Platform/UI/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    explicit ImageView(gfx::ImagePtr image);

    gfx::ImagePtr image() const { return image_; }
    void setImage(gfx::ImagePtr image);
    gfx::ImagePtr highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(gfx::ImagePtr image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // The image shown now.
    gfx::ImagePtr shownImage() const {
        return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    }

    Size sizeThatFits(Size size) const override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "ImageView"; }

private:
    gfx::ImagePtr image_, highlightedImage_;
    bool highlighted_ = false;
};

} // namespace ui
