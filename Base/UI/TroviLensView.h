// The lenses of the rich text view: a round loupe over the caret and a wide magnifier over a selection's edge,
// each a frame of three pictures with the enlarged text clipped inside it.
#pragma once

#include "Platform/UI/View.h"

#include <string>

class TroviLensView : public ui::View {
public:
    gfx::ImagePtr contentImage() const { return contentImage_; }
    void setContentImage(gfx::ImagePtr image);
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

protected:
    // The pictures "<name>-lo", "<name>-mask" and "<name>-hi", over a view of the size.
    TroviLensView(const std::string& name, gfx::Size size);

private:
    gfx::ImagePtr lo_, mask_, hi_;
    gfx::ImagePtr contentImage_;
};

class TroviLoupeView : public TroviLensView {
public:
    TroviLoupeView() : TroviLensView("loupe", {127, 127}) {}
    std::string className() const override { return "TroviLoupeView"; }
};

class TroviMagnifyView : public TroviLensView {
public:
    TroviMagnifyView() : TroviLensView("magnifier-ranged", {145, 59}) {}
    std::string className() const override { return "TroviMagnifyView"; }
};
