// An image view: an image (or its highlighted form) drawn by the content mode.
#pragma once

#include "Platform/UI/View.h"

namespace ui {

// How an image view fills the pixels between the image's own where it shows the image larger than stored.
enum class MagnificationFilter { Linear, Nearest };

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

    // Linear (blended) unless set; Nearest repeats each pixel as a block, for bands of colour that stay sharp.
    MagnificationFilter magnificationFilter() const { return magnificationFilter_; }
    void setMagnificationFilter(MagnificationFilter filter);

    Size sizeThatFits(Size size) const override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "ImageView"; }

private:
    gfx::ImagePtr image_, highlightedImage_;
    bool highlighted_ = false;
    MagnificationFilter magnificationFilter_ = MagnificationFilter::Linear;
    // The shown image magnified block-wise to the device pixels last drawn at, made again only for another
    // image or size.
    struct Magnified {
        gfx::ImagePtr source, image;
        int width = 0, height = 0;
    } magnified_;
};

} // namespace ui
