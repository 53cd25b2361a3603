/*
 * Builds a window above the status bar with an image view at the back, the ad view over it and,
 * when there is text, the bouncing box on top. The view hierarchy owns these views, while the
 * window keeps weak pointers and locks them before use. A window has to come from create, since
 * the constructor alone adds no views. Showing and hiding drive the ads and the fade; the box's
 * timer instead runs from setText until the text changes or the window goes.
 */
#include "Modules/Menu/HVScreenSaverWindow.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVRandomSource.h"
#include "Base/UI/HVScreenServices.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Label.h"

#include <algorithm>
#include <filesystem>

namespace {

// Seconds between two moves and also the length of each move's animation, so one move ends as the
// next begins.
constexpr double BouncingInterval = 0.1;

bool screenSaverOnPad() {
    return ui::Screen::main().idiom() == ui::Idiom::Pad;
}

} // namespace

// MARK: Bouncing box

HVScreenSaverBouncingView::HVScreenSaverBouncingView(const gfx::Rect& frame) : ui::View(frame) {
    if (screenSaverOnPad()) {
        // Points per move: at ten moves a second, 10 to 30 means 100 to 300 points a second.
        speedMin_ = 10;
        speedMax_ = 30;
    }
    // Both steps start positive, so the first drift is to the right and down.
    direction_ = {randomSpeed(), randomSpeed()};
}

double HVScreenSaverBouncingView::randomSpeed() {
    // Up to speedMax, never slower than speedMin.
    return std::max(speedMin_, HVRandomSource::uniform(speedMax_));
}

// The step refers to the stored direction, so a turn lasts into the following moves. In a room of
// 300, a box 100 long at 195 with step 10 would reach 205 and end past the edge at 305; it is put
// at 200 and gets a negative step.
double HVScreenSaverBouncingView::bounce(double position, double& step, double length, double room) {
    position += step;
    if (position < 0) {
        step = randomSpeed();
        return 0;
    }
    if (position + length > room) {
        step = -randomSpeed();
        return room - length;
    }
    return position;
}

void HVScreenSaverBouncingView::updatePos(double duration) {
    auto parent = superview();
    if (!parent)
        return;
    gfx::Rect f = frame();
    gfx::Size room = parent->bounds().size;
    double x = bounce(f.x(), direction_.x, f.width(), room.width);
    double y = bounce(f.y(), direction_.y, f.height(), room.height);
    auto self = shared_from_this();
    gfx::Rect target{x, y, f.width(), f.height()};
    ui::View::animate(duration, [self, target] { self->setFrame(target); });
}

// MARK: Window

std::shared_ptr<HVScreenSaverWindow> HVScreenSaverWindow::create(const gfx::Rect& frame) {
    auto window = std::make_shared<HVScreenSaverWindow>(frame);
    // Runs once a shared pointer owns the window, because it binds the screen observer weakly to
    // it.
    window->build();
    return window;
}

HVScreenSaverWindow::HVScreenSaverWindow(const gfx::Rect& frame) : ui::Window(frame) {
    setWindowLevel(ui::Window::LevelStatusBar + 3);
    setBackgroundColor(gfx::Color::black());
    setHidden(true);
}

HVScreenSaverWindow::~HVScreenSaverWindow() {
    stopBouncing();
    // Zero means no observer was added, as when build never ran.
    if (screenObserver_)
        ui::Screen::main().removeChangeObserver(screenObserver_);
}

void HVScreenSaverWindow::build() {
    auto view = std::make_shared<ui::ImageView>(bounds());
    view->setUserInteractionEnabled(true);
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view->setBackgroundColor(gfx::Color::black());
    view->setAccessibilityIdentifier("HVScreenSaverWindow.view");
    addSubview(view);
    view_ = view;
    auto ads = std::make_shared<HVAdView>(view->bounds());
    ads->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    ads->setBackgroundColor(gfx::Color::black());
    view->addSubview(ads);
    adView_ = ads;
    // A touch anywhere reaches the ad view: it opens the ad shown, or ends the screen saver without one.
    ads->setAccessibilityLabel("Screen saver");
    didChangeStatusBarFrame();
    screenObserver_ = ui::Screen::main().addChangeObserver(
        fnd::bindWeak(this, &HVScreenSaverWindow::didChangeStatusBarFrame));
}

void HVScreenSaverWindow::didChangeStatusBarFrame() {
    // Our windows follow the screen's orientation themselves: the content stays upright.
    setFrame(ui::Screen::main().bounds());
    auto view = view_.lock();
    if (!view)
        return;
    view->setFrame(bounds());
    auto config = HVScreenServices::shared()->config();
    std::string name = config ? config->launchImage().value_or("") : "";
    // On the pad "launch.png" becomes "launch-Landscape.png" or "launch-Portrait.png"; elsewhere
    // the configured name is used as it is.
    if (!name.empty() && screenSaverOnPad()) {
        std::filesystem::path path(name);
        std::string stem = path.stem().string(), extension = path.extension().string();
        bool landscape = ui::isLandscape(ui::Screen::main().orientation());
        name = stem + (landscape ? "-Landscape" : "-Portrait") + extension;
    }
    view->setImage(name.empty() ? nullptr : ui::imageNamed(name));
}

void HVScreenSaverWindow::stopBouncing() {
    if (bouncingViewTimer_) {
        bouncingViewTimer_->invalidate();
        bouncingViewTimer_.reset();
    }
}

void HVScreenSaverWindow::setText(const std::string& text) {
    // The same text again leaves the box where it has drifted instead of centring a new one.
    if (text == text_)
        return;
    text_ = text;
    // The old box and its timer go before the early return below, so an empty text ends with
    // neither.
    if (auto box = bouncingView_.lock())
        box->removeFromSuperview();
    bouncingView_.reset();
    stopBouncing();
    auto view = view_.lock();
    if (text.empty() || !view)
        return;
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setTextColor(gfx::Color::white());
    label->setBackgroundColor(gfx::Color::clear());
    label->setNumberOfLines(0);
    // From 48 points down, one point at a time, until the text takes at most three quarters of the width.
    double limit = view->bounds().width() * 0.75;
    // A view 320 wide gives a limit of 240. Text still too wide at one point keeps that size.
    for (double size = 48; size >= 1; --size) {
        label->setFont(gfx::Font::system(size));
        label->sizeToFit();
        if (label->frame().width() <= limit)
            break;
    }
    gfx::Size size = label->frame().size;
    label->setFrame({10, 10, size.width, size.height});
    // Ten points of margin on each side: a label of 200 by 50 gets a box of 220 by 70.
    auto box =
        std::make_shared<HVScreenSaverBouncingView>(gfx::Rect{0, 0, size.width + 20, size.height + 20});
    // Touches pass through the box to the ad view under it.
    box->setUserInteractionEnabled(false);
    box->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
                             ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    box->setBackgroundColor(gfx::Color::rgb(0.33, 0.33, 0.33, 0.7));
    box->layer().setCornerRadius(8);
    box->addSubview(label);
    gfx::Rect b = view->bounds();
    box->setFrame({std::round(b.midX() - box->frame().width() / 2),
                   std::round(b.midY() - box->frame().height() / 2), box->frame().width(),
                   box->frame().height()});
    view->addSubview(box);
    bouncingView_ = box;
    // The timer must not keep a removed box alive.
    std::weak_ptr<HVScreenSaverBouncingView> weakBox = box;
    bouncingViewTimer_ = fnd::RunLoop::main().addTimer(BouncingInterval, true, [weakBox](fnd::Timer&) {
        if (auto bouncing = weakBox.lock())
            bouncing->updatePos(BouncingInterval);
    });
}

void HVScreenSaverWindow::showAnimated(bool animated) {
    auto ads = adView_.lock();
    if (ads) {
        // Without ads the launch image shows through.
        if (!ads->adCfg())
            ads->setBackgroundColor(gfx::Color::clear());
        ads->start();
    }
    makeKeyAndVisible();
    auto view = view_.lock();
    if (!view)
        return;
    if (!animated) {
        // An earlier animated hide leaves the view at alpha 0, so it is restored here.
        view->setAlpha(1);
        return;
    }
    view->setAlpha(0);
    ui::View::animate(0.2, [view] { view->setAlpha(1); });
}

void HVScreenSaverWindow::hideAnimated(bool animated) {
    if (auto ads = adView_.lock())
        ads->stop();
    auto view = view_.lock();
    if (!animated || !view) {
        setHidden(true);
        return;
    }
    // The animation keeps the window until it is hidden.
    auto self = fnd::sharedSelf(this);
    // Hiding waits for the completion, as doing it at once would cut the fade short.
    ui::View::animate(
        0.2, 0, 0, [view] { view->setAlpha(0); }, [self](bool) { self->setHidden(true); });
}
