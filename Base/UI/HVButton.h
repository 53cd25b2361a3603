// An image with a title line placed over, above or below it: the entries of the grid menus and of picture
// grids.
#pragma once

#include "Platform/UI/Control.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <any>
#include <memory>
#include <string>

class HVButton : public ui::Control {
public:
    explicit HVButton(const gfx::Rect& frame = {});

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }
    ui::EdgeInsets labelEdgeInsets() const { return labelInsets_; }
    void setLabelEdgeInsets(ui::EdgeInsets insets) {
        labelInsets_ = insets;
        setNeedsLayout();
    }
    // Shows the placeholder, then the image of the address.
    void loadURL(const std::string& url, gfx::ImagePtr placeholder);
    // Any object the owner attaches (the menu entry of a menu button).
    std::any attachedObject;

    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;
    std::string text() const override { return label_.lock() ? label_.lock()->text() : std::string(); }
    std::string className() const override { return "HVButton"; }

private:
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> label_;
    ui::EdgeInsets labelInsets_;
};
