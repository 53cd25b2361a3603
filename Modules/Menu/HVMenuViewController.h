// The home screen of an opened event: its entries and top bar, and the duties of a running event (pending
// link or push, start-up module, refresh after each save); it observes the notifications poller and the
// screen saver's idle timer.
#pragma once

#include "Base/Engagement/HVScreenSaverTimer.h"
#include "Base/Network/HVEventManager.h"
#include "Base/Network/HVNotificationsPoller.h"
#include "Base/UI/HVPushHandOff.h"
#include "Base/UI/HVViewController.h"
#include "Platform/UI/Button.h"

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

    std::shared_ptr<HVMenuModule> menuModule() const { return m_menuModule; }
    const std::vector<std::shared_ptr<HVMenuButton>>& buttons() const { return m_buttons; }
    const std::vector<std::shared_ptr<HVMenuButton>>& topButtons() const { return m_topButtons; }
    std::shared_ptr<ui::Control> selectedButton() const { return m_selectedButton.lock(); }
    bool isFirstAppearance() const { return m_firstAppearance; }
    void setFirstAppearance(bool first) { m_firstAppearance = first; }
    std::shared_ptr<HVScreenSaverModule> screenSaverModule() const { return m_screenSaverModule; }
    // The screen saver while it is shown.
    std::shared_ptr<HVScreenSaverWindow> screenSaverWindow() const { return m_screenSaverWindow; }
    std::shared_ptr<ui::Button> notificationsButton() const { return m_notificationsButton.lock(); }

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
    // Stores a push of the running event unless it is known, then opens the notification centre.
    void handlePushValues(const fnd::Value& push);

    std::shared_ptr<HVMenuModule> m_menuModule;
    std::vector<std::shared_ptr<HVMenuButton>> m_buttons, m_topButtons;
    std::weak_ptr<ui::Control> m_selectedButton;
    bool m_firstAppearance = true;
    bool isScreenSaverAdView(const HVAdView& adView) const;
    void closeScreenSaver();

    std::shared_ptr<HVScreenSaverModule> m_screenSaverModule;
    std::shared_ptr<HVScreenSaverWindow> m_screenSaverWindow;
    HVScreenSaverTimer m_screenSaverTimer;
    std::weak_ptr<ui::Button> m_notificationsButton;
    std::shared_ptr<HVNotificationsPoller> m_poller;
    fnd::ObserverToken m_pushObserver, m_resetObserver, m_saveObserver;
};
