// The live picture of a camera: the newest frame fills the view (cropped to its shape, never stretched),
// turned by an affine transform about the view's centre, as a phone turns its camera's picture with the
// interface. It shows what it is given; the screen hands it each new frame.
#pragma once

#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/View.h"

namespace ui {

class CameraPreviewView : public View {
public:
    explicit CameraPreviewView(const Rect& frame = {});

    const gfx::ImagePtr& image() const { return image_; }
    void setImage(gfx::ImagePtr image);
    const gfx::AffineTransform& previewTransform() const { return transform_; }
    void setPreviewTransform(const gfx::AffineTransform& transform);
    // Frames shown since the view was made.
    std::size_t shownFrames() const { return shown_; }

    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "CameraPreviewView"; }

private:
    gfx::ImagePtr image_;
    gfx::AffineTransform transform_;
    std::size_t shown_ = 0;
};

} // namespace ui
