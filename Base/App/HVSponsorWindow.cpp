/*
 * Covers the screen with a sponsor image for a limited time and follows its link on a tap. The
 * views are built first, then setEvent or setHandler supplies the duration, the image addresses
 * and, when there is a link to follow, a tap button; show starts the timer that ends in hide.
 * timer_ is also the showing state: a tap clears it before hiding, which is how hide tells a tap
 * from time running out. The timer, the fade and the alert each hold the window, so it outlives
 * its caller's reference while they need it.
 */
#include "Base/App/HVSponsorWindow.h"

#include "Base/Model/HVEvent.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

// The views are built after make_shared because the weak and shared references to the window need
// an owner to exist first.
std::shared_ptr<HVSponsorWindow> HVSponsorWindow::create(const ui::Rect& frame) {
    auto window = std::make_shared<HVSponsorWindow>(frame);
    window->build();
    return window;
}

HVSponsorWindow::HVSponsorWindow(const ui::Rect& frame) : ui::Window(frame) {
    setWindowLevel(ui::Window::LevelStatusBar + 2);
    setBackgroundColor(ui::Color::black());
    setHidden(true);
}

HVSponsorWindow::~HVSponsorWindow() {
    if (timer_)
        timer_->invalidate();
    // Zero means that build never registered an observer.
    if (screenObserver_)
        ui::Screen::main().removeChangeObserver(screenObserver_);
}

void HVSponsorWindow::build() {
    auto view = ui::View::make(bounds());
    view->setBackgroundColor(ui::Color::black());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    addSubview(view);
    // The view tree owns both views; the window keeps weak references and locks them at each use.
    view_ = view;
    auto imageView = ui::View::make<ui::ImageView>(view->bounds());
    imageView->setUserInteractionEnabled(true);
    imageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView->setBackgroundColor(ui::Color::black());
    imageView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    imageView->setAccessibilityIdentifier("HVSponsorWindow.image");
    view->addSubview(imageView);
    imageView_ = imageView;
    // Both addresses are still empty here, so this call only settles the frames; show loads the
    // image again.
    didChangeStatusBarFrame();
    screenObserver_ =
        ui::Screen::main().addChangeObserver(fnd::bindWeak(this, &HVSponsorWindow::didChangeStatusBarFrame));
}

void HVSponsorWindow::addTapButton() {
    auto imageView = imageView_.lock();
    // setEvent and setHandler may both ask for the button; a second one would only stack on the
    // first.
    if (!imageView || hasButton_)
        return;
    hasButton_ = true;
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setFrame(imageView->bounds());
    button->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    button->setAccessibilityLabel("Sponsor");
    // The button lives inside this window's own views, so a strong reference in its action would
    // form a cycle.
    button->addTarget(this,
                      fnd::bindWeak(this, [](HVSponsorWindow& window, ui::Control&) { window.sponsorTap(); }),
                      ui::ControlEventTouchUpInside);
    imageView->addSubview(button);
}

void HVSponsorWindow::setEvent(std::shared_ptr<HVEvent> event) {
    if (event == event_)
        return;
    event_ = std::move(event);
    if (!event_)
        return;
    // Without a sponsor time the duration stays as it was, 3 seconds on a new window.
    if (!event_->sponsorTime().isNull())
        duration_ = event_->sponsorTimeValue();
    if (auto pair = HVImagePair(event_->sponsorImage()))
        std::tie(portraitURL_, landscapeURL_) = *pair;
    if (!event_->sponsorLink().empty())
        addTapButton();
}

void HVSponsorWindow::setHandler(HVSplashLink handler) {
    duration_ = handler.duration;
    if (auto pair = HVImagePair(handler.image))
        std::tie(portraitURL_, landscapeURL_) = *pair;
    // Read before the move below, which may leave handler.tap empty.
    bool tappable = static_cast<bool>(handler.tap);
    handler_ = std::move(handler);
    if (tappable)
        addTapButton();
}

void HVSponsorWindow::didChangeStatusBarFrame() {
    // Our windows follow the screen's orientation themselves: the content stays upright.
    setFrame(ui::Screen::main().bounds());
    // bounds() follows the frame set just above, so this cannot come first.
    if (auto view = view_.lock())
        view->setFrame(bounds());
    updateBgImage();
}

void HVSponsorWindow::updateBgImage() {
    if (auto imageView = imageView_.lock()) {
        bool landscape = ui::isLandscape(ui::Screen::main().orientation());
        hv_setImageWithURL(imageView, landscape ? landscapeURL_ : portraitURL_);
    }
}

void HVSponsorWindow::show() {
    updateBgImage();
    // Showing again starts the full duration anew; the earlier timer would otherwise hide the
    // window too soon.
    if (timer_)
        timer_->invalidate();
    // The timer keeps the window alive until it hides it.
    auto self = fnd::sharedSelf(this);
    timer_ = fnd::RunLoop::main().addTimer(duration_, false, [self](fnd::Timer&) { self->hide(); });
    makeKeyAndVisible();
    // The last fade left the view at alpha 0.
    if (auto view = view_.lock())
        view->setAlpha(1);
}

void HVSponsorWindow::hide() {
    // The completion link runs only when the time ran out.
    bool runComplete = timer_ && handler_ && handler_->complete;
    // runComplete had to be taken before this reset. isShowing() is false from here on, although
    // the fade still lasts 0.2 seconds.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    auto self = fnd::sharedSelf(this);
    auto view = view_.lock();
    ui::View::animate(
        0.2, 0, 0,
        [view] {
            if (view)
                view->setAlpha(0);
        },
        [self, runComplete](bool) {
            self->setHidden(true);
            // Checked again because setHandler may have replaced the handler during the fade.
            if (runComplete && self->handler_ && self->handler_->complete)
                self->handler_->complete();
        });
}

// Stops the clock first, so that the hide that follows does not count as time running out and the
// completion link stays unused.
void HVSponsorWindow::sponsorTap() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    // A splash link acts at once; an event's sponsor link leaves the application and is confirmed
    // first.
    if (handler_) {
        handleTap();
        return;
    }
    alert_ = ui::AlertView::make("", fnd::localizedString("global_exit_to_follow_link"),
                                  fnd::localizedString("global_cancel"),
                                  std::vector<std::string>{fnd::localizedString("global_ok")});
    // With the timer gone, this reference to itself keeps the window alive until the alert is
    // dismissed.
    sponsorWindow_ = fnd::sharedSelf(this);
    alert_->onDismiss = [this](ui::AlertView& alert, int index) {
        // Resetting sponsorWindow_ may drop the last member reference; this copy keeps the window
        // valid to the end of the block.
        auto keep = sponsorWindow_;
        hide();
        sponsorWindow_.reset();
        if (index != alert.cancelButtonIndex() && event_ && !event_->sponsorLink().empty())
            ui::Application::shared().openURL(event_->sponsorLink());
        fnd::RunLoop::main().post([old = std::move(alert_)] {});
    };
    alert_->show();
}

void HVSponsorWindow::handleTap() {
    hide();
    if (handler_ && handler_->tap)
        handler_->tap();
}
