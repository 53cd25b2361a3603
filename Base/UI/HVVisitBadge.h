// The add-to-visit badge of a screen: a picture with the count ("+1", "-1") that pops out of a point, turns
// once, flies to another point when there is one, swells and fades away in one second. At most one at a time:
// a new badge replaces the running one at once. Pure decoration: nothing waits for it. A part of every screen.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

#include <memory>
#include <optional>

class HVViewController;
class HVVisitAnimationDelegate;
namespace ui {
class ImageView;
class Label;
class View;
} // namespace ui

class HVVisitBadge {
public:
    explicit HVVisitBadge(HVViewController& screen) : screen_(screen) {}

    // In place at the view's centre; with no colour the design's content text colour when it has one.
    void startFromView(ui::View& view, long count, std::optional<gfx::Color> color = std::nullopt);
    // From the view's centre to the target's, or in place without a target.
    void startFromViewToView(ui::View& view, ui::View* target, long count);
    // Points in the screen's view.
    void startFromPoint(gfx::Point from, gfx::Point to, long count, std::optional<gfx::Color> color);

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }
    const std::shared_ptr<HVVisitAnimationDelegate>& delegate() const { return delegate_; }

    // The count as the badge shows it: "+3", "0", "-1".
    static std::string countText(long count);

private:
    // The view's centre in the screen's view.
    gfx::Point centreInScreen(const ui::View& view) const;

    HVViewController& screen_;
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> label_;
    std::shared_ptr<HVVisitAnimationDelegate> delegate_;
};
