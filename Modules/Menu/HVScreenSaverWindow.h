// The screen saver of an idle kiosk: the launch image, the ads of the "screensaver" module full screen, and
// the module's text in a box that drifts across the screen and bounces off its edges.
#pragma once

#include "Base/UI/HVAdView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Window.h"

#include <memory>
#include <string>

// The box with the text; each move steps it by its direction and turns it back at the edges of its
// superview with a new random speed.
class HVScreenSaverBouncingView : public ui::View {
public:
    explicit HVScreenSaverBouncingView(const gfx::Rect& frame);
    // One move, animated over the duration.
    void updatePos(double duration);
    gfx::Point direction() const { return direction_; }
    double speedMin() const { return speedMin_; }
    double speedMax() const { return speedMax_; }
    std::string className() const override { return "HVScreenSaverBouncingView"; }

private:
    double randomSpeed();
    // One axis of a move: the new position, the step turned back with a new speed at either edge.
    double bounce(double position, double& step, double length, double room);
    gfx::Point direction_;
    double speedMin_ = 5, speedMax_ = 20;
};

class HVScreenSaverWindow : public ui::Window {
public:
    static std::shared_ptr<HVScreenSaverWindow> create(const gfx::Rect& frame);
    explicit HVScreenSaverWindow(const gfx::Rect& frame);
    ~HVScreenSaverWindow() override;

    std::shared_ptr<ui::ImageView> view() const { return view_.lock(); }
    std::shared_ptr<HVAdView> adView() const { return adView_.lock(); }
    std::shared_ptr<HVScreenSaverBouncingView> bouncingView() const { return bouncingView_.lock(); }
    std::string text() const override { return text_; }
    // Shows the text in a new box, replacing any previous one; no text removes the box.
    void setText(const std::string& text);

    // Starts the ads and shows the window (fading the background in when animated).
    void showAnimated(bool animated);
    // Stops the ads and hides the window (after fading the background out when animated).
    void hideAnimated(bool animated);
    // Lays the window out for the screen's orientation.
    void didChangeStatusBarFrame();

    std::string className() const override { return "HVScreenSaverWindow"; }

private:
    void build();
    void stopBouncing();

    std::weak_ptr<ui::ImageView> view_;
    std::weak_ptr<HVAdView> adView_;
    std::weak_ptr<HVScreenSaverBouncingView> bouncingView_;
    std::string text_;
    std::shared_ptr<fnd::Timer> bouncingViewTimer_;
    std::size_t screenObserver_ = 0;
};
