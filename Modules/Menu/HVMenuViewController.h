// The home screen of an opened event: its entries and top bar, and the duties of a running event (pending
// link or push, start-up module, refresh after each save); it observes the notifications poller and the
// screen saver's idle timer.
#pragma once

#include "Base/Engagement/HVScreenSaverTimer.h"
#include "Base/Model/HVPushHandOff.h"
#include "Base/Network/HVEventManager.h"
#include "Base/Network/HVNotificationsPoller.h"
#include "Base/UI/HVViewController.h"
#include "Platform/UI/Forward.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVButton;
class HVMenuButton;
class HVMenuModule;
class HVModule;
class HVNotification;
class HVScreenSaverModule;
class HVScreenSaverWindow;

// The top bar of the menu: its buttons side by side.
class HVMenuTopButtonsView : public ui::View {
public:
    HVMenuTopButtonsView();
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    std::string className() const override { return "HVMenuTopButtonsView"; }
};

class HVMenuViewController : public HVViewController {
public:
    HVMenuViewController();
    ~HVMenuViewController() override;

    // The layout for the menu module's type ("modern": table, else grid) on this device.
    static std::shared_ptr<HVMenuViewController> viewControllerWithType(const std::string& type);

    HVScreenRole screenRole() const override { return HVScreenRole::Menu; }

    std::shared_ptr<HVMenuModule> menuModule() const { return menuModule_; }
    const std::vector<std::shared_ptr<HVMenuButton>>& buttons() const { return buttons_; }
    const std::vector<std::shared_ptr<HVMenuButton>>& topButtons() const { return topButtons_; }
    std::shared_ptr<ui::Control> selectedButton() const { return selectedButton_.lock(); }
    bool isFirstAppearance() const { return firstAppearance_; }
    void setFirstAppearance(bool first) { firstAppearance_ = first; }
    std::shared_ptr<HVScreenSaverModule> screenSaverModule() const { return screenSaverModule_; }
    // The screen saver while it is shown.
    std::shared_ptr<HVScreenSaverWindow> screenSaverWindow() const { return screenSaverWindow_; }
    std::shared_ptr<ui::Button> notificationsButton() const { return notificationsButton_.lock(); }

    void goToMenuButton(const std::shared_ptr<HVMenuButton>& entry);
    void launchStartupModuleWithFirstAppearance(bool firstAppearance);
    void buttonClicked(ui::Control& control);
    void topButtonClicked(ui::Control& button);
    // Observer of "HVPushNotification": the push's values under "push".
    void handlePushNotification(const fnd::Notification& notification);
    void handlePush(const std::shared_ptr<HVNotification>& push);
    void handleURL(const std::function<void()>& handler);
    // Polls for the event's notifications (at most every two minutes); an import updates the top button.
    void checkNotifications();
    void updateNotificationsButton();
    void resetScreenSaverTimer();
    void showScreenSaver();
    void showSponsorWindow();
    virtual void updateButtons();
    std::shared_ptr<HVMenuTopButtonsView> topButtonsView();
    void addMenuTopButton(const std::shared_ptr<HVMenuButton>& entry, HVMenuTopButtonsView& bar);
    static gfx::ImagePtr defaultIcon();
    std::size_t numberOfMediaWithType(const std::string& type) const;
    std::size_t numberOfMediaCategoryWithType(const std::string& type) const;
    // A save of an event manager (the sender); every layout extends it.
    virtual void eventManagerDidSave(const void* eventManager);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void updateData() override;
    void applicationWillEnterForeground() override;
    void adViewDidTapAd(HVAdView& adView, const HVAdInfo& ad) override;
    void adViewDidEnd(HVAdView& adView) override;
    void adViewDidTapWithoutAd(HVAdView& adView) override;

private:
    std::vector<std::shared_ptr<HVMenuButton>> sorted(bool top) const;
    // Runs the requests on the screen services once the next frame has been rendered, if the menu is still
    // there.
    void afterNextFrame(std::function<void(HVScreenServices&)> requests);
    // Stores a push of the running event unless it is known, then opens the notification centre.
    void handlePushValues(const fnd::Value& push);

    std::shared_ptr<HVMenuModule> menuModule_;
    std::vector<std::shared_ptr<HVMenuButton>> buttons_, topButtons_;
    std::weak_ptr<ui::Control> selectedButton_;
    bool firstAppearance_ = true;
    bool isScreenSaverAdView(const HVAdView& adView) const;
    void closeScreenSaver();

    std::shared_ptr<HVScreenSaverModule> screenSaverModule_;
    std::shared_ptr<HVScreenSaverWindow> screenSaverWindow_;
    HVScreenSaverTimer screenSaverTimer_;
    std::weak_ptr<ui::Button> notificationsButton_;
    std::shared_ptr<HVNotificationsPoller> poller_;
    fnd::ObserverToken pushObserver_, resetObserver_, saveObserver_;
};
