// The overlay that lies on a screen slid away by its options panel: it takes every touch, a drag moves the
// screen, and a release or a tap closes the panel (through its delegate).
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Button.h"

#include <memory>
#include <optional>

class HVOptionsOverlayViewDelegate;
namespace ui {
class PanGestureRecognizer;
class TapGestureRecognizer;
} // namespace ui

class HVOptionsOverlayView : public ui::Button {
public:
    explicit HVOptionsOverlayView(const gfx::Rect& frame);
    ~HVOptionsOverlayView() override;

    void setDelegate(std::weak_ptr<HVOptionsOverlayViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<HVOptionsOverlayViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return tap_; }

    void didMoveToSuperview() override;
    std::string className() const override { return "HVOptionsOverlayView"; }

private:
    void panned();
    void tapped();

    std::weak_ptr<HVOptionsOverlayViewDelegate> delegate_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    bool attached_ = false;
    // The main view brings its banner forward at each layout; the overlay then goes on top again.
    fnd::ObserverToken layoutObserver_;
    // Where the finger was at the previous move, in window coordinates: the overlay moves with the finger,
    // so its own coordinates cannot measure the drag.
    std::optional<gfx::Point> lastPoint_;
};
