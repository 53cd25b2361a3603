/*
 * Shows an event's opening pictures and then its gates. A timer leads from the splash to the
 * sponsor picture, or straight to the end when there is none, and a second timer or a tap ends the
 * sponsor. endSplashViewController() then checks password and disclaimer: each open gate shows an
 * alert and returns, and a good answer calls the method again until nothing is left to ask. The
 * delegate learns either that the screen ended or, after a refusal, that it failed. Timers and
 * alerts refer to the screen weakly, so they do not keep it alive.
 */
#include "Base/App/HVSplashViewController.h"

#include "Base/App/HVStandaloneViewController.h"
#include "Base/Engagement/HVXitiManager.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVEventPictureView.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/TextField.h"

namespace {

// The tag given to showAlert() comes back in alertViewDidDismiss(), where it selects what the
// answer means.
enum SplashAlertTag { PasswordAlert = 0, WrongPasswordAlert = 1, DisclaimerAlert = 2, SponsorLinkAlert = 3 };

// Empty pieces are kept: "a,,b" gives three pieces and an empty text gives one empty piece, so the
// result is never empty.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (true) {
        auto at = text.find(separator, start);
        pieces.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return pieces;
}

bool portrait() {
    return !ui::isLandscape(ui::Screen::main().orientation());
}

} // namespace

// Portrait comes first, then landscape: "a,b" gives a and b, "a" serves for both, and "a,b,c"
// gives nothing. An empty text gives a pair of empty strings, which is why viewDidLoad() also
// tests for emptiness.
std::optional<std::pair<std::string, std::string>> HVImagePair(const std::string& text) {
    auto pieces = split(text, ',');
    if (pieces.size() == 2)
        return std::make_pair(pieces[0], pieces[1]);
    if (pieces.size() == 1)
        return std::make_pair(pieces[0], pieces[0]);
    return std::nullopt;
}

// Covers title and content together, so a change to either gives another digest and the disclaimer
// is asked again.
std::string HVDisclaimerDigest(const std::string& title, const std::string& content) {
    return crypto::md5Hex(title + content);
}

HVSplashViewController::HVSplashViewController() = default;

// Either timer may be empty here, since showSponsor(), the sponsor timer and the sponsor tap let
// go of theirs.
HVSplashViewController::~HVSplashViewController() {
    for (auto& timer : {splashTimer_, sponsorTimer_})
        if (timer)
            timer->invalidate();
}

std::shared_ptr<ui::ImageView> HVSplashViewController::imageView() const {
    return imageView_;
}

std::shared_ptr<HVSplashViewController> HVSplashViewController::self() {
    return fnd::sharedSelf(this);
}

void HVSplashViewController::loadView() {
    auto view = ui::View::make(ui::Screen::main().bounds());
    view->setBackgroundColor(ui::Color::black());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setView(view);
}

void HVSplashViewController::viewDidLoad() {
    if (event_) {
        if (auto pair = HVImagePair(event_->splash()); pair && !event_->splash().empty())
            std::tie(splashURLPortrait_, splashURLLandscape_) = *pair;
        splashDuration_ = SplashDuration;
        // A handler's picture and duration take the place of the event's own sponsor values.
        if (handler_) {
            if (auto pair = HVImagePair(handler_->image); pair && !handler_->image.empty())
                std::tie(sponsorURLPortrait_, sponsorURLLandscape_) = *pair;
            sponsorDuration_ = handler_->duration;
        } else {
            if (auto pair = HVImagePair(event_->sponsorImage()); pair && !event_->sponsorImage().empty())
                std::tie(sponsorURLPortrait_, sponsorURLLandscape_) = *pair;
            // Only a missing time falls back to the default; a stored 0 is used as it is.
            sponsorDuration_ =
                event_->sponsorTime().isNull() ? DefaultSponsorDuration : event_->sponsorTimeValue();
        }
    }
    // The splash has to exist before the timer can fire, because showSponsor() flips away from
    // imageView_.
    showSplash();
    splashTimer_ = fnd::RunLoop::main().addTimer(
        splashDuration_, false,
        fnd::bindWeak(this, [](HVSplashViewController& splash, fnd::Timer&) { splash.showSponsor(); }));
}

void HVSplashViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    ui::Screen::main().setStatusBarHidden(true);
}

void HVSplashViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    ui::Screen::main().setStatusBarHidden(false);
}

unsigned HVSplashViewController::supportedInterfaceOrientations() const {
    return ui::Screen::main().idiom() == ui::Idiom::Pad ? ui::OrientationMaskAll
                                                        : ui::OrientationMaskAllButUpsideDown;
}

// The pictures come in a portrait and a landscape version, so a rotation has to load the other
// one.
void HVSplashViewController::willAnimateRotationToInterfaceOrientation(ui::Orientation orientation,
                                                                       double duration) {
    ui::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    updateBgImage();
}

void HVSplashViewController::showSplash() {
    auto view = this->view();
    imageView_ = ui::View::make<HVEventPictureView>(view->bounds());
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill can make the picture larger than the view, so the overhang is clipped.
    imageView_->setClipsToBounds(true);
    imageView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    imageView_->setAccessibilityIdentifier("HVSplashViewController.splash");
    updateBgImage();
    view->addSubview(imageView_);
}

// Loads the picture for the current stage and orientation into the current image view:
// splashDidShow_ chooses between the splash pair and the sponsor pair. Without any splash address
// the launch image stands in.
void HVSplashViewController::updateBgImage() {
    if (!imageView_)
        return;
    if (!splashDidShow_) {
        if (splashURLPortrait_.empty() && splashURLLandscape_.empty()) {
            imageView_->setImage(HVLaunchImage());
            return;
        }
        imageView_->setImageURL(portrait() ? splashURLPortrait_ : splashURLLandscape_);
    } else {
        imageView_->setImageURL(portrait() ? sponsorURLPortrait_ : sponsorURLLandscape_);
    }
}

void HVSplashViewController::showSponsor() {
    splashTimer_.reset();
    // The portrait address alone decides whether a sponsor is shown; a sponsor given as one
    // address has filled both.
    if (sponsorURLPortrait_.empty()) {
        endSplashViewController();
        return;
    }
    // Set before updateBgImage() runs below, which would otherwise load the splash again; later
    // rotations rely on it too.
    splashDidShow_ = true;
    auto view = this->view();
    auto imageView = ui::View::make<HVEventPictureView>(view->bounds());
    // The link button lies inside the image view, so the view has to let touches through to it.
    imageView->setUserInteractionEnabled(true);
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    imageView->setAccessibilityIdentifier("HVSplashViewController.sponsor");
    if (event_ && !event_->sponsorLink().empty()) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setFrame(imageView->bounds());
        button->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        button->setAccessibilityLabel("Sponsor");
        button->addTarget(this,
                          fnd::bindWeak(this, [](HVSplashViewController& splash,
                                                 ui::Control&) { splash.goToSponsorLink(); }),
                          ui::ControlEventTouchUpInside);
        imageView->addSubview(button);
    }
    // The splash's picture is drawn for the flip only if a frame shows it turning (a start run headless
    // shows none).
    ui::View::transition(imageView_, imageView, 0.6, ui::View::AnimationOptions::TransitionFlipFromRight);
    // The member changes only after the transition has been given the old view, and before
    // updateBgImage(), which fills whatever view the member names.
    imageView_ = imageView;
    updateBgImage();
    if (sponsorTimer_)
        sponsorTimer_->invalidate();
    sponsorTimer_ = fnd::RunLoop::main().addTimer(
        sponsorDuration_, false, fnd::bindWeak(this, [](HVSplashViewController& splash, fnd::Timer&) {
            // The timer is let go first, because the end may only bring up a gate's alert and
            // leave this screen in place.
            splash.sponsorTimer_.reset();
            splash.endSplashViewController();
        }));
}

// Entered again after each passed gate. For an event with a password and a disclaimer, the first
// call asks for the password, the second for the disclaimer and the third reaches end(). Answers
// accepted earlier are found in the user defaults, so those gates are skipped until the event's
// password or disclaimer changes.
void HVSplashViewController::endSplashViewController() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    if (event_) {
        if (!event_->password().empty() && defaults.stringForKey(PasswordCheckKey) != event_->password()) {
            showPasswordAlertView();
            return;
        }
        if (!event_->disclaimerContent().empty() &&
            HVDisclaimerDigest(event_->disclaimerTitle(), event_->disclaimerContent()) !=
                defaults.stringForKey(DisclaimerCheckKey)) {
            showDisclaimerAlertView();
            return;
        }
        // Past the gates the event is open: its analytics pages go to its own site.
        HVXitiManager::setSiteId(event_->xitiSiteId(), event_->xitiSubdomain());
    }
    end();
}

void HVSplashViewController::end() {
    if (handler_) {
        // The action is copied and the handler dropped before the call, so the action cannot run a
        // second time if it leads back here.
        auto complete = handler_->complete;
        handler_.reset();
        if (complete)
            complete();
    }
    // Comes last, as the delegate may let go of this screen; no member is used afterwards.
    if (auto delegate = delegate_.lock())
        delegate->splashViewControllerDidEnd(*this);
}

// The screen holds the alert, so the alert's callback holds the screen only weakly. The typed text
// is read from the alert itself while it is answering, and stays empty for alerts without a secure
// field.
void HVSplashViewController::showAlert(std::shared_ptr<ui::AlertView> alert, int tag) {
    alert->setTag(tag);
    std::weak_ptr<HVSplashViewController> weak = self();
    alert->onDismiss = [weak, tag](ui::AlertView& shown, int index) {
        std::string typed;
        if (shown.alertViewStyle() == ui::AlertViewStyle::SecureTextInput)
            if (auto field = shown.textFieldAtIndex(0))
                typed = field->text();
        if (auto splash = weak.lock())
            splash->alertViewDidDismiss(tag, index, typed);
    };
    alert_ = alert;
    alert->show();
}

void HVSplashViewController::showPasswordAlertView() {
    // With singleEvent_ set, an empty title is passed in place of the cancel title.
    auto alert = ui::AlertView::make(event_ ? event_->name() : std::string(),
                                     fnd::localizedString("global_password_hint"),
                                     singleEvent_ ? std::string() : fnd::localizedString("global_cancel"),
                                     std::vector<std::string>{fnd::localizedString("global_ok")});
    alert->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    showAlert(alert, PasswordAlert);
}

// Needs event_ to be set; endSplashViewController() calls it only after checking that.
void HVSplashViewController::showDisclaimerAlertView() {
    auto alert = ui::AlertView::make(event_->disclaimerTitle(), event_->disclaimerContent(),
                                     singleEvent_ ? std::string() : fnd::localizedString("global_decline"),
                                     std::vector<std::string>{fnd::localizedString("global_accept")});
    showAlert(alert, DisclaimerAlert);
}

void HVSplashViewController::goToSponsorLink() {
    // Stops the countdown, which could otherwise end the screen beneath the open question. From
    // here on the answer has to end it.
    if (sponsorTimer_) {
        sponsorTimer_->invalidate();
        sponsorTimer_.reset();
    }
    auto alert = ui::AlertView::make(
        "", fnd::localizedString("Exit the app and follow the link you have just clicked ?"),
        fnd::localizedString("global_cancel"), std::vector<std::string>{fnd::localizedString("global_ok")});
    showAlert(alert, SponsorLinkAlert);
}

void HVSplashViewController::alertViewDidDismiss(int tag, int buttonIndex, const std::string& typedText) {
    // Has to be worked out before the next statement moves alert_ away. That move in turn comes
    // before the switch, so that a follow-up alert can take the member without destroying the one
    // still answering.
    const bool cancelled = alert_ && buttonIndex == alert_->cancelButtonIndex();
    // The alert is still answering: let it go once it is done.
    fnd::RunLoop::main().post([old = std::move(alert_)] {});
    auto& defaults = fnd::UserDefaults::standard();
    switch (tag) {
    case PasswordAlert:
        if (cancelled) {
            if (auto delegate = delegate_.lock())
                delegate->splashViewControllerFailed(*this);
            return;
        }
        // Only the digest is compared and kept; the typed text goes nowhere else.
        if (event_ && crypto::md5Hex(typedText) == event_->password()) {
            // Stores the very value that endSplashViewController() compares, so the call below
            // gets past this gate and goes on to the disclaimer.
            defaults.setString(event_->password(), PasswordCheckKey);
            defaults.synchronize();
            endSplashViewController();
        } else {
            // A wrong password leads to this notice and its dismissal back to the question, as
            // often as it takes.
            showAlert(ui::AlertView::make(fnd::localizedString("global_error"),
                                          fnd::localizedString("global_password_invalid"), std::string(),
                                          std::vector<std::string>{fnd::localizedString("global_ok")}),
                      WrongPasswordAlert);
        }
        return;
    case WrongPasswordAlert:
        showPasswordAlertView();
        return;
    case DisclaimerAlert:
        if (cancelled) {
            if (auto delegate = delegate_.lock())
                delegate->splashViewControllerFailed(*this);
            return;
        }
        // The same digest is computed again on the next pass and then matches. event_ is set here,
        // since this alert is shown only for an event.
        defaults.setString(HVDisclaimerDigest(event_->disclaimerTitle(), event_->disclaimerContent()),
                           DisclaimerCheckKey);
        defaults.synchronize();
        endSplashViewController();
        return;
    case SponsorLinkAlert: {
        // The tap stopped the sponsor timer, so declining the link has to end the screen here;
        // nothing else would.
        if (cancelled) {
            endSplashViewController();
            return;
        }
        // The handler is taken out and the member emptied, so end() finds no completion action to
        // run.
        auto link = std::move(handler_);
        handler_.reset();
        if (link) {
            // The tap action replaces the completion action as the pending link, before the end brings the
            // menu that runs it.
            if (link->tap)
                link->tap();
            endSplashViewController();
        } else {
            // The callback is optional, and the code is reported only when the sponsor belongs to
            // the event and not to a handler.
            if (addStatCode)
                addStatCode("SPLASHC");
            // The link is copied first, because ending may release this screen through its
            // delegate; only the local copy is used after that.
            std::string sponsorLink = event_ ? event_->sponsorLink() : std::string();
            endSplashViewController();
            if (!sponsorLink.empty())
                ui::Application::shared().openURL(sponsorLink);
        }
        return;
    }
    default:
        return;
    }
}
