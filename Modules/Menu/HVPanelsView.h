// The area of the pad menu that shows its panels side by side, oldest on the left: when they are wider
// together than the area, the newest end on its right edge and the older ones slide under them toward the
// left edge. A horizontal drag slides them, releasing brings them back, and a panel dragged nearly off the
// right edge is reported so that the menu closes it.
#pragma once

#include "Platform/UI/View.h"

#include <functional>
#include <map>
#include <memory>

namespace ui {
class PanGestureRecognizer;
}

class HVPanelsView : public ui::View {
public:
    // Tags of a panel's view while it slides in (the layout waits for it) and while it slides out (the layout
    // leaves it out). No other view of a panel carries them.
    static constexpr long animPushTag = 0x48565075;
    static constexpr long animPopTag = 0x4856506F;
    // How close to the right edge a dragged panel counts as pushed off the screen.
    static constexpr double OutsideMargin = 100;

    explicit HVPanelsView(const gfx::Rect& frame);
    ~HVPanelsView() override;

    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    // Called when a drag has moved a panel nearly off the right edge.
    std::function<void()> onViewOutsideScreen;

    // A panel as wide as a fraction of the area follows the area's width (a rotation, a banner).
    void setWidthFraction(const ui::View& panel, double fraction);

    void layoutSubviews() override;
    void willRemoveSubview(ui::View* subview) override;
    // Places the panels where they rest, sliding there when animated.
    void resetLayoutAnimated(bool animated);
    // Places the panels shifted by a drag of t points.
    void adjustLayoutWithTranslation(double t);
    void didMoveToSuperview() override;
    std::string className() const override { return "HVPanelsView"; }

private:
    void panned();

    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::map<const ui::View*, double> fractions_;
    bool attached_ = false;
};
