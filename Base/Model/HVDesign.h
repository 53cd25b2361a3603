// A colour scheme of a group of screens (header, content and row colours, content background image).
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVDesign.h"
#include "Platform/Graphics/Color.h"

#include <memory>
#include <optional>

class ImportOperation;
namespace gfx {
class Image;
}

class HVDesign : public _HVDesign {
public:
    // The colour of controls: the header background's mean colour under a light header text, else the header
    // text colour; clear without both colours.
    gfx::Color accentColor() const;

    // Same for all design entities and versions. Replaces the content background colour and image every time.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);

    // Stretchable row backgrounds that table screens put behind their cells, made from the row colours. They
    // live with this object in its context and are not stored.
    using ImagePtr = std::shared_ptr<gfx::Image>;
    const ImagePtr& oddBgImage() const { return oddBgImage_; }
    void setOddBgImage(ImagePtr image) { oddBgImage_ = std::move(image); }
    const ImagePtr& evenBgImage() const { return evenBgImage_; }
    void setEvenBgImage(ImagePtr image) { evenBgImage_ = std::move(image); }
    const ImagePtr& highlightBgImage() const { return highlightBgImage_; }
    void setHighlightBgImage(ImagePtr image) { highlightBgImage_ = std::move(image); }
    const ImagePtr& selectionBgImage() const { return selectionBgImage_; }
    void setSelectionBgImage(ImagePtr image) { selectionBgImage_ = std::move(image); }

    // Rebuilds the row backgrounds of the colours that are set; an unset colour keeps its image.
    void updateCellsBackgroundImages();
    // The base image of one row background: 22 x 26 points at the screen's scale, filled with the colour.
    static ImagePtr imageForColor(const gfx::Color& color);

    void awakeFromFetch() override;

private:
    ImagePtr oddBgImage_, evenBgImage_, highlightBgImage_, selectionBgImage_;
};
