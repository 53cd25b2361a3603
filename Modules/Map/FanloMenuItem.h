// One item of the radial menu, or its central add button: a background image with an icon centred over it,
// highlighted while a touch is on it. A toggle item flips its selected state when a touch ends on it.
#pragma once

#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <memory>

class FanloMenuItem;

// The menu hears its items' touches.
class FanloMenuItemDelegate {
public:
    virtual ~FanloMenuItemDelegate() = default;
    virtual void fanloMenuItemTouchesBegan(FanloMenuItem& item) = 0;
    virtual void fanloMenuItemTouchesEnd(FanloMenuItem& item) = 0;
};

class FanloMenuItem : public ui::ImageView {
public:
    enum Type : int { Action = 0, Toggle = 1 };

    // Any image may be null; the bounds take the first image's size.
    FanloMenuItem(gfx::ImagePtr image, gfx::ImagePtr highlightedImage, gfx::ImagePtr contentImage,
                  gfx::ImagePtr highlightedContentImage);
    std::string className() const override { return "FanloMenuItem"; }

    const std::shared_ptr<ui::ImageView>& contentImageView() const { return contentImageView_; }
    // What the item does, in a small tag under it (none while empty): an icon alone does not say it. Also
    // the item's accessibility label.
    void setTitle(const std::string& title);
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    // How far the tag reaches below the item, 0 without one.
    double titleHeight() const;
    void layoutSubviews() override;
    // Also highlights the icon.
    void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    // Highlighted while selected.
    void setSelected(bool selected);
    // 0 an action item, 1 a toggle item; any other value makes the item inert.
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    void setDelegate(std::weak_ptr<FanloMenuItemDelegate> delegate) { delegate_ = std::move(delegate); }

    // Where the menu throws the item: from the start, overshooting to far, back to near, settling at end.
    gfx::Point startPoint, nearPoint, endPoint, farPoint;

    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;

private:
    // Within the bounds grown by half their size on every side.
    bool isInside(const ui::Touches& touches) const;
    // The highlight a touch that is on the item gives it.
    void highlightForTouchOn();

    std::shared_ptr<ui::ImageView> contentImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    int type_ = Action;
    bool selected_ = false;
    std::weak_ptr<FanloMenuItemDelegate> delegate_;
};
