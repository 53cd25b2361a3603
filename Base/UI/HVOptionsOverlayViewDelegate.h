// The overlay's answer for a screen: a drag moves the slid-away view between -300 and 0, a release more than
// 100 points from the open place or a tap closes the panel, a shorter release slides the view back open.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <functional>
#include <memory>

class HVMainView;
class HVOptionsOverlayView;

class HVOptionsOverlayViewDelegate {
public:
    // The slide view is held weakly; the close callback is the screen's.
    HVOptionsOverlayViewDelegate(std::weak_ptr<HVMainView> optionsSlideView,
                                 std::function<void()> closeOptionsPanelBlock);
    virtual ~HVOptionsOverlayViewDelegate();

    // How far the finger moved across since the previous call (y is 0).
    virtual void panGestureTranslation(HVOptionsOverlayView& overlay, gfx::Point translation);
    // Told only when a drag ends, not when it is cancelled or fails.
    virtual void panGestureEnded(HVOptionsOverlayView& overlay);
    virtual void tapped(HVOptionsOverlayView& overlay);

    std::shared_ptr<HVMainView> optionsSlideView() const { return slideView_.lock(); }

private:
    void closePanel() const;

    std::weak_ptr<HVMainView> slideView_;
    std::function<void()> closeOptionsPanelBlock_;
};
