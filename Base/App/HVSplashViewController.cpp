#include "Base/App/HVSplashViewController.h"

#include "Base/App/HVStandaloneViewController.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

namespace {

enum AlertTag { PasswordAlert = 0, WrongPasswordAlert = 1, DisclaimerAlert = 2, SponsorLinkAlert = 3 };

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

std::optional<std::pair<std::string, std::string>> HVImagePair(const std::string& text) {
    auto pieces = split(text, ',');
    if (pieces.size() == 2)
        return std::make_pair(pieces[0], pieces[1]);
    if (pieces.size() == 1)
        return std::make_pair(pieces[0], pieces[0]);
    return std::nullopt;
}

std::string HVDisclaimerDigest(const std::string& title, const std::string& content) {
    return crypto::md5Hex(title + content);
}

HVSplashViewController::HVSplashViewController() = default;

HVSplashViewController::~HVSplashViewController() {
    for (auto& timer : {m_splashTimer, m_sponsorTimer})
        if (timer)
            timer->invalidate();
}

std::shared_ptr<HVSplashViewController> HVSplashViewController::self() {
    return std::static_pointer_cast<HVSplashViewController>(shared_from_this());
}

void HVSplashViewController::loadView() {
    auto view = ui::View::make(ui::Screen::main().bounds());
    view->setBackgroundColor(ui::Color::black());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setView(view);
}

void HVSplashViewController::viewDidLoad() {
    if (m_event) {
        if (auto pair = HVImagePair(m_event->splash()); pair && !m_event->splash().empty())
            std::tie(m_splashURLPortrait, m_splashURLLandscape) = *pair;
        m_splashDuration = SplashDuration;
        if (m_handler) {
            if (auto pair = HVImagePair(m_handler->image); pair && !m_handler->image.empty())
                std::tie(m_sponsorURLPortrait, m_sponsorURLLandscape) = *pair;
            m_sponsorDuration = m_handler->duration;
        } else {
            if (auto pair = HVImagePair(m_event->sponsorImage()); pair && !m_event->sponsorImage().empty())
                std::tie(m_sponsorURLPortrait, m_sponsorURLLandscape) = *pair;
            m_sponsorDuration =
                m_event->sponsorTime().isNull() ? DefaultSponsorDuration : m_event->sponsorTimeValue();
        }
    }
    showSplash();
    std::weak_ptr<HVSplashViewController> weak = self();
    m_splashTimer = fnd::RunLoop::main().addTimer(m_splashDuration, false, [weak](fnd::Timer&) {
        if (auto splash = weak.lock())
            splash->showSponsor();
    });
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

void HVSplashViewController::willAnimateRotationToInterfaceOrientation(ui::Orientation orientation,
                                                                       double duration) {
    ui::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    updateBgImage();
}

void HVSplashViewController::showSplash() {
    auto view = this->view();
    m_imageView = ui::View::make<ui::ImageView>(view->bounds());
    m_imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_imageView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    m_imageView->setAccessibilityIdentifier("HVSplashViewController.splash");
    updateBgImage();
    view->addSubview(m_imageView);
}

void HVSplashViewController::updateBgImage() {
    if (!m_imageView)
        return;
    if (!m_splashDidShow) {
        if (m_splashURLPortrait.empty() && m_splashURLLandscape.empty()) {
            m_imageView->setImage(HVLaunchImage());
            return;
        }
        hv_setImageWithURL(m_imageView, portrait() ? m_splashURLPortrait : m_splashURLLandscape);
    } else {
        hv_setImageWithURL(m_imageView, portrait() ? m_sponsorURLPortrait : m_sponsorURLLandscape);
    }
}

void HVSplashViewController::showSponsor() {
    m_splashTimer.reset();
    if (m_sponsorURLPortrait.empty()) {
        endSplashViewController();
        return;
    }
    m_splashDidShow = true;
    auto view = this->view();
    auto imageView = ui::View::make<ui::ImageView>(view->bounds());
    imageView->setUserInteractionEnabled(true);
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    imageView->setAccessibilityIdentifier("HVSplashViewController.sponsor");
    if (m_event && !m_event->sponsorLink().empty()) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setFrame(imageView->bounds());
        button->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        button->setAccessibilityLabel("Sponsor");
        std::weak_ptr<HVSplashViewController> weak = self();
        button->addTarget(
            this,
            [weak](ui::Control&) {
                if (auto splash = weak.lock())
                    splash->goToSponsorLink();
            },
            ui::ControlEventTouchUpInside);
        imageView->addSubview(button);
    }
    auto old = m_imageView;
    ui::View::transition(view, 0.6, ui::View::AnimationOptions::TransitionFlipFromRight,
                         [old, imageView, view] {
                             if (old)
                                 old->removeFromSuperview();
                             view->addSubview(imageView);
                         });
    m_imageView = imageView;
    updateBgImage();
    if (m_sponsorTimer)
        m_sponsorTimer->invalidate();
    std::weak_ptr<HVSplashViewController> weak = self();
    m_sponsorTimer = fnd::RunLoop::main().addTimer(m_sponsorDuration, false, [weak](fnd::Timer&) {
        if (auto splash = weak.lock()) {
            splash->m_sponsorTimer.reset();
            splash->endSplashViewController();
        }
    });
}

void HVSplashViewController::endSplashViewController() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    if (m_event) {
        if (!m_event->password().empty() && defaults.stringForKey(PasswordCheckKey) != m_event->password()) {
            showPasswordAlertView();
            return;
        }
        if (!m_event->disclaimerContent().empty() &&
            HVDisclaimerDigest(m_event->disclaimerTitle(), m_event->disclaimerContent()) !=
                defaults.stringForKey(DisclaimerCheckKey)) {
            showDisclaimerAlertView();
            return;
        }
    }
    end();
}

void HVSplashViewController::end() {
    if (m_handler) {
        auto complete = m_handler->complete;
        m_handler.reset();
        if (complete)
            complete();
    }
    if (auto delegate = m_delegate.lock())
        delegate->splashViewControllerDidEnd(*this);
}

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
    m_alert = alert;
    alert->show();
}

void HVSplashViewController::showPasswordAlertView() {
    auto alert = ui::AlertView::make(m_event ? m_event->name() : std::string(),
                                     fnd::localizedString("global_password_hint"),
                                     m_singleEvent ? std::string() : fnd::localizedString("global_cancel"),
                                     std::vector<std::string>{fnd::localizedString("global_ok")});
    alert->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    showAlert(alert, PasswordAlert);
}

void HVSplashViewController::showDisclaimerAlertView() {
    auto alert = ui::AlertView::make(m_event->disclaimerTitle(), m_event->disclaimerContent(),
                                     m_singleEvent ? std::string() : fnd::localizedString("global_decline"),
                                     std::vector<std::string>{fnd::localizedString("global_accept")});
    showAlert(alert, DisclaimerAlert);
}

void HVSplashViewController::goToSponsorLink() {
    if (m_sponsorTimer) {
        m_sponsorTimer->invalidate();
        m_sponsorTimer.reset();
    }
    auto alert = ui::AlertView::make(
        "", fnd::localizedString("Exit the app and follow the link you have just clicked ?"),
        fnd::localizedString("global_cancel"), std::vector<std::string>{fnd::localizedString("global_ok")});
    showAlert(alert, SponsorLinkAlert);
}

void HVSplashViewController::alertViewDidDismiss(int tag, int buttonIndex, const std::string& typedText) {
    const bool cancelled = m_alert && buttonIndex == m_alert->cancelButtonIndex();
    // The alert is still answering: let it go once it is done.
    fnd::RunLoop::main().post([old = std::move(m_alert)] {});
    auto& defaults = fnd::UserDefaults::standard();
    switch (tag) {
    case PasswordAlert:
        if (cancelled) {
            if (auto delegate = m_delegate.lock())
                delegate->splashViewControllerFailed(*this);
            return;
        }
        // Only the digest is compared and kept; the typed text goes nowhere else.
        if (m_event && crypto::md5Hex(typedText) == m_event->password()) {
            defaults.setString(m_event->password(), PasswordCheckKey);
            defaults.synchronize();
            endSplashViewController();
        } else {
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
            if (auto delegate = m_delegate.lock())
                delegate->splashViewControllerFailed(*this);
            return;
        }
        defaults.setString(HVDisclaimerDigest(m_event->disclaimerTitle(), m_event->disclaimerContent()),
                           DisclaimerCheckKey);
        defaults.synchronize();
        endSplashViewController();
        return;
    case SponsorLinkAlert: {
        if (cancelled) {
            endSplashViewController();
            return;
        }
        auto link = m_handler;
        if (link) {
            // The tap action replaces the completion action as the pending link.
            m_handler.reset();
            endSplashViewController();
            if (link->tap)
                link->tap();
        } else {
            if (addStatCode)
                addStatCode("SPLASHC");
            std::string sponsorLink = m_event ? m_event->sponsorLink() : std::string();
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
