// Between a ready event and its menu: the splash image, then the sponsor image, then the event's password and
// disclaimer gates; tells its delegate when it ended or the user gave up.
#pragma once

#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HVEvent;
class HVEventPictureView;
class HVSplashViewController;
namespace fnd {
class Timer;
}
namespace ui {
class AlertView;
class ImageView;
} // namespace ui

class HVSplashViewControllerDelegate {
public:
    virtual ~HVSplashViewControllerDelegate() = default;
    virtual void splashViewControllerDidEnd(HVSplashViewController& /*splash*/) {}
    virtual void splashViewControllerFailed(HVSplashViewController& /*splash*/) {}
};

// A splash deep link's sponsor: its image, how long it stays, and the links it hands over.
struct HVSplashLink {
    std::string image;
    double duration = 3;
    // What a tap on the sponsor does with the link's tap action: the sponsor window runs it, the splash
    // screen makes it the pending link (none when the link has none). Empty: the image takes no tap action.
    std::function<void()> tap;
    // Makes the link's completion action the pending link; empty when it has none.
    std::function<void()> complete;
};

// Splits "portrait,landscape" (or one address for both); other shapes give nothing.
std::optional<std::pair<std::string, std::string>> HVImagePair(const std::string& text);

// The digest stored for the disclaimer: lower-case hexadecimal MD5 of the title followed by the content.
std::string HVDisclaimerDigest(const std::string& title, const std::string& content);

class HVSplashViewController : public ui::ViewController {
public:
    // Both keys hold one digest for the whole application.
    static constexpr const char* PasswordCheckKey = "HVSplashViewControllerPasswordCheck";
    static constexpr const char* DisclaimerCheckKey = "HVSplashViewControllerDisclaimerCheck";
    static constexpr double SplashDuration = 1.0;
    static constexpr double DefaultSponsorDuration = 3.0;

    HVSplashViewController();
    ~HVSplashViewController() override;

    void setDelegate(std::weak_ptr<HVSplashViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<HVEvent>& event() const { return event_; }
    void setEvent(std::shared_ptr<HVEvent> event) { event_ = std::move(event); }
    // A pending splash link shows its image as the sponsor (set before the screen loads); when the splash
    // ends, its completion or, after a tap on the sponsor, its tap action becomes the pending link.
    void setSplashLink(std::optional<HVSplashLink> link) { handler_ = std::move(link); }
    // Whether the application has a single configured event (no way out of the gates then).
    void setSingleEvent(bool single) { singleEvent_ = single; }
    // Opens the sponsor's link outside the application; counts "SPLASHC" through this hook first.
    std::function<void(const std::string& code)> addStatCode;

    std::shared_ptr<ui::ImageView> imageView() const;
    bool splashDidShow() const { return splashDidShow_; }
    double sponsorDuration() const { return sponsorDuration_; }
    const std::shared_ptr<ui::AlertView>& alertView() const { return alert_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    void willAnimateRotationToInterfaceOrientation(ui::Orientation orientation, double duration) override;

    void showSplash();
    void showSponsor();
    void updateBgImage();
    // The gates: password, disclaimer, then the end.
    void endSplashViewController();
    void end();
    void goToSponsorLink();
    void showPasswordAlertView();
    void showDisclaimerAlertView();
    void alertViewDidDismiss(int tag, int buttonIndex, const std::string& typedText);

private:
    void showAlert(std::shared_ptr<ui::AlertView> alert, int tag);
    std::shared_ptr<HVSplashViewController> self();

    std::weak_ptr<HVSplashViewControllerDelegate> delegate_;
    std::shared_ptr<HVEvent> event_;
    // The splash's picture, then the sponsor's: each read only if a frame draws it.
    std::shared_ptr<HVEventPictureView> imageView_;
    std::string splashURLPortrait_, splashURLLandscape_;
    double splashDuration_ = 0;
    std::string sponsorURLPortrait_, sponsorURLLandscape_;
    double sponsorDuration_ = 0;
    std::shared_ptr<fnd::Timer> splashTimer_;
    std::shared_ptr<fnd::Timer> sponsorTimer_;
    bool splashDidShow_ = false;
    std::optional<HVSplashLink> handler_;
    bool singleEvent_ = false;
    std::shared_ptr<ui::AlertView> alert_;
};
