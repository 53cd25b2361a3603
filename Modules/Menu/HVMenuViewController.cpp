/*
 * Common base of the menu screens: it holds the event's menu entries in sorted order and turns
 * taps, links, pushes and the startup setting into navigation. The entries are read at
 * construction and again by updateData() and by saves of the current event manager, which also
 * rebuild the top bar. Each appearance first handles a waiting link or push, then the startup
 * module, then polls for notifications and refreshes the entries. An idle timer raises the screen
 * saver, whose ad view reports back through the same delegate methods as the screen's other ads,
 * so those methods first check which view is calling. A factory picks the concrete class by device
 * and menu type.
 */
#include "Modules/Menu/HVMenuViewController.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDefaultDesignMenu.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVMediaCounts.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/Model/HVModuleSetting.h"
#include "Base/Model/HVNotification.h"
#include "Base/Model/HVScreenSaverModule.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Menu/HVMenuGridViewControllerIPad.h"
#include "Modules/Menu/HVMenuGridViewControllerIPhone.h"
#include "Modules/Menu/HVMenuTableViewControllerIPad.h"
#include "Modules/Menu/HVMenuTableViewControllerIPhone.h"
#include "Modules/Menu/HVScreenSaverWindow.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <utility>

namespace {

// A top-bar button with its entry attached.
class HVMenuTopButton : public ui::Button {
public:
    std::shared_ptr<HVMenuButton> entry;
};

bool hasUnreadNotification(const HVEvent& event) {
    auto notifications = event.notifications();
    return std::any_of(notifications.begin(), notifications.end(),
                       [](const auto& n) { return n->unreadValue() && !n->hiddenValue(); });
}

} // namespace

HVMenuTopButtonsView::HVMenuTopButtonsView() {
    setBackgroundColor(gfx::Color::clear());
}

// Ten points at each end and five between buttons, the same spacing layoutSubviews() uses, so the
// two must change together. Two buttons of 48 by 28 give 20 + 48 + 53 = 121 wide and 28 + 14 = 42
// high.
gfx::Size HVMenuTopButtonsView::sizeThatFits(gfx::Size) const {
    double width = 20, height = 0;
    const auto& buttons = subviews();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        width += buttons[i]->frame().width() + (i ? 5 : 0);
        height = std::max(height, buttons[i]->frame().height());
    }
    return {width, height + 14};
}

// Buttons keep their own size and are only placed. Two buttons 48 wide land at x = 10 and 63,
// ending at 111, which leaves the ten points at the right that sizeThatFits() counted.
void HVMenuTopButtonsView::layoutSubviews() {
    double x = 10;
    for (const auto& button : subviews()) {
        gfx::Rect f = button->frame();
        button->setFrame({x, 8, f.width(), f.height()});
        x += f.width() + 5;
    }
}

HVMenuViewController::HVMenuViewController() {
    auto ev = event();
    // Without an event the modules stay null and both lists empty, which the methods below allow
    // for.
    if (ev) {
        menuModule_ = std::dynamic_pointer_cast<HVMenuModule>(ev->moduleWithName("menu"));
        setModule(menuModule_);
        buttons_ = sorted(false);
        topButtons_ = sorted(true);
        setDesign(ev->designMenu());
        // Read here only; updateData() renews the menu module but not this one.
        screenSaverModule_ =
            std::dynamic_pointer_cast<HVScreenSaverModule>(ev->moduleWithName("screensaver"));
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observers and callbacks below capture a bare this, so none of them may fire after the
    // controller is gone.
    pushObserver_ = center.addObserver(HVPushNotification, nullptr,
                                        [this](const fnd::Notification& n) { handlePushNotification(n); });
    resetObserver_ = center.addObserver(HVScreenSaverResetTimerNotification, nullptr,
                                         [this](const fnd::Notification&) { resetScreenSaverTimer(); });
    saveObserver_ =
        center.addObserver(HVEventManagerNotificationDidSave, services()->eventManagerObject(),
                           [this](const fnd::Notification& n) { eventManagerDidSave(n.sender); });
    poller_ = std::make_shared<HVNotificationsPoller>();
    poller_->onImport = [this] { updateNotificationsButton(); };
    screenSaverTimer_.onIdle = [this] { showScreenSaver(); };
    analytics.xitiSubsite = 1;
    analytics.xitiPage = "Accueil";
}

HVMenuViewController::~HVMenuViewController() {
    // The poller is shared and may outlive the controller, so its callback to this has to be cut
    // here.
    poller_->onImport = nullptr;
}

// Sorts a copy, leaving the module's own list as it is. The sort is stable, so entries with equal
// indexes keep the module's order.
std::vector<std::shared_ptr<HVMenuButton>> HVMenuViewController::sorted(bool top) const {
    if (!menuModule_)
        return {};
    auto entries = top ? menuModule_->topButtons() : menuModule_->menuButtons();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a->indexValue() < b->indexValue(); });
    return entries;
}

// Clear, so nothing is seen while an icon loads, yet the placeholder already has a size.
gfx::ImagePtr HVMenuViewController::defaultIcon() {
    return placeholderWithsize({76, 76}, gfx::Color::clear());
}

// MARK: Life cycle

void HVMenuViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    navigationItem().setTitle(fnd::localizedString("global_home"));
    auto config = services()->config();
    auto ev = event();
    // The credits button appears only if the open event is the one set in the app's configuration
    // and the screen before this one is a standalone one.
    if (config && ev && config->eventId() && *config->eventId() == ev->idValue() &&
        screenRoleOf(previousViewController(*this).get()) == HVScreenRole::Standalone) {
        navigationItem().setLeftBarButtonItem(barButtonItemWithImageName(
            "info",
            fnd::bindWeak(this, [](HVMenuViewController& self) { self.performOperation("goToCredits"); })));
    }
    navigationItem().setTitleView(topButtonsView());
    afterNextFrame([](HVScreenServices& services) {
        services.downloadAds();
        services.sendRemoteNotificationToken();
    });
}

void HVMenuViewController::afterNextFrame(std::function<void(HVScreenServices&)> requests) {
    // The menu's requests go out once it has been painted: at a start they are the first use of the network,
    // whose library would otherwise load before the menu shows. A menu gone by then asks for nothing.
    ui::Application::shared().afterNextFrame([weak = weak_from_this(), requests = std::move(requests)] {
        if (weak.lock())
            if (auto services = HVScreenServices::shared())
                requests(*services);
    });
}

void HVMenuViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    updateNotificationsButton();
}

void HVMenuViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    auto s = services();
    afterNextFrame([](HVScreenServices& services) { services.registerForRemoteNotification(); });
    // A waiting link goes before a waiting push. The notification is cleared in both cases, so the
    // next appearance does not handle it again, and a push that arrived along with a link is
    // dropped.
    if (auto handler = s->takeUrlHandler())
        handleURL(handler);
    else
        handlePush(s->notification());
    s->setNotification(nullptr);
    if (screenSaverModule_)
        resetScreenSaverTimer();
    launchStartupModuleWithFirstAppearance(firstAppearance_);
    firstAppearance_ = false;
    checkNotifications();
    // Treats each appearance like a save, so that picture and entries catch up with changes made
    // meanwhile. The call is virtual, so subclasses refresh their own views as well.
    eventManagerDidSave(s->eventManagerObject());
    s->startBeaconMonitoringIfNeeded();
}

// The menu module must be renewed before updateButtons(), which sorts that module's entries. If
// there is no event, the previous design and module stay in use.
void HVMenuViewController::updateData() {
    auto ev = event();
    if (ev)
        setDesign(ev->designMenu());
    if (auto main = mainView())
        main->updateBgImage();
    if (ev) {
        menuModule_ = std::dynamic_pointer_cast<HVMenuModule>(ev->moduleWithName("menu"));
        setModule(menuModule_);
    }
    updateButtons();
}

void HVMenuViewController::updateButtons() {
    buttons_ = sorted(false);
    topButtons_ = sorted(true);
    // Before the view is loaded the new lists are enough, since viewDidLoad() builds the bar from
    // them.
    if (isViewLoaded())
        navigationItem().setTitleView(topButtonsView());
}

void HVMenuViewController::eventManagerDidSave(const void* eventManager) {
    if (!eventManager)
        return;
    // The picture is refreshed for a save by whichever event manager is passed, the entries only
    // for the current one.
    if (auto main = mainView())
        main->updateBgImage();
    if (eventManager == services()->eventManagerObject())
        updateButtons();
}

void HVMenuViewController::applicationWillEnterForeground() {
    HVViewController::applicationWillEnterForeground();
    services()->downloadAds();
    showSponsorWindow();
}

void HVMenuViewController::showSponsorWindow() {
    if (auto ev = event(); ev && ev->sponsorReloadValue())
        services()->showSponsorWindow();
}

// MARK: Top bar

std::shared_ptr<HVMenuTopButtonsView> HVMenuViewController::topButtonsView() {
    // Without top entries there is no title view, and the navigation item keeps its text title.
    if (topButtons_.empty())
        return nullptr;
    auto bar = std::make_shared<HVMenuTopButtonsView>();
    for (const auto& entry : topButtons_)
        addMenuTopButton(entry, *bar);
    // The size is the sum of the buttons, so they all have to be added before this.
    bar->sizeToFit();
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
                             ui::Autoresizing::FlexibleBottomMargin);
    double contentWidth = 0;
    if (auto main = mainView())
        if (auto content = main->contentView())
            contentWidth = content->bounds().width();
    // Centres the bar across the content and rounds to whole points: a bar 121 wide in a content
    // of 375 starts at 127.
    gfx::Size size = bar->frame().size;
    bar->setFrame({std::round(contentWidth / 2 - size.width / 2),
                   std::round(size.height / 2 - size.height / 2), size.width, size.height});
    bar->layoutIfNeeded();
    return bar;
}

void HVMenuViewController::addMenuTopButton(const std::shared_ptr<HVMenuButton>& entry,
                                            HVMenuTopButtonsView& bar) {
    // Without a camera the QR code entry gets no button, so the bar can hold fewer buttons than
    // topButtons_ has entries.
    if (entry->module() == "qrcode" && !services()->isCameraAvailable())
        return;
    auto button = std::make_shared<HVMenuTopButton>();
    button->entry = entry;
    button->setFrame({0, 0, 48, 28});
    button->setAccessibilityLabel(entry->title().empty() ? entry->module() : entry->title());
    button->addTarget(this, fnd::bindWeak(this, &HVMenuViewController::topButtonClicked),
                      ui::ControlEventTouchUpInside);
    bar.addSubview(button);
    std::string imageName = entry->defaultImageName();
    if (entry->module() == "notifcenter") {
        // Remembered so that updateNotificationsButton() can swap the icon later without
        // rebuilding the bar.
        notificationsButton_ = button;
        if (auto ev = event(); ev && hasUnreadNotification(*ev))
            imageName = "open-envelope";
    }
    button->setImageEdgeInsets({0, 0, 4, 0});
    button->imageView().setContentMode(ui::ContentMode::ScaleAspectFit);
    button->setImage(imageName.empty() ? nullptr : ui::imageNamed(imageName), ui::ControlStateNormal);
}

void HVMenuViewController::updateNotificationsButton() {
    auto button = notificationsButton();
    if (!button)
        return;
    auto ev = event();
    button->setImage(ui::imageNamed(ev && hasUnreadNotification(*ev) ? "open-envelope" : "envelope"),
                     ui::ControlStateNormal);
}

// MARK: Entries

void HVMenuViewController::buttonClicked(ui::Control& control) {
    auto* button = dynamic_cast<HVButton*>(&control);
    if (!button)
        return;
    // The pointer form of any_cast gives null instead of throwing when the button carries
    // something else. The stored type must be exactly this shared pointer, or the tap does
    // nothing.
    auto* entry = std::any_cast<std::shared_ptr<HVMenuButton>>(&button->attachedObject);
    if (!entry || !*entry)
        return;
    selectedButton_ = std::static_pointer_cast<ui::Control>(control.shared_from_this());
    goToMenuButton(*entry);
}

// Top buttons navigate by module name alone; the entry's module id, which goToMenuButton() uses
// for some kinds, plays no part here.
void HVMenuViewController::topButtonClicked(ui::Control& button) {
    if (auto* top = dynamic_cast<HVMenuTopButton*>(&button); top && top->entry)
        goToModuleWithName(top->entry->module());
}

void HVMenuViewController::goToMenuButton(const std::shared_ptr<HVMenuButton>& entry) {
    if (!entry)
        return;
    // These first two kinds are found by module id, the rest by name. For a launcher entry, null
    // is passed on if there is no event or the id does not lead to a launcher module.
    std::string name = entry->module();
    if (name == "lns") {
        goToEntityModuleWithId(entry->moduleId());
    } else if (name == "events-launcher") {
        auto ev = event();
        goToLauncherModule(
            ev ? std::dynamic_pointer_cast<HVLauncherModule>(ev->moduleWithId(entry->moduleId())) : nullptr);
    } else {
        goToModuleWithName(name);
    }
}

void HVMenuViewController::launchStartupModuleWithFirstAppearance(bool firstAppearance) {
    auto ev = event();
    if (!firstAppearance || !ev)
        return;
    // A startup module of "menu" means staying here, even if an id is set too. Otherwise the id
    // wins over the name, and with both empty nothing is opened.
    if (ev->startupModule() == "menu")
        return;
    if (!ev->startupModuleId().empty())
        goToEntityModuleWithId(ev->startupModuleId());
    else if (!ev->startupModule().empty())
        goToModuleWithName(ev->startupModule());
}

// MARK: Pushes and links

void HVMenuViewController::handlePushNotification(const fnd::Notification& notification) {
    const fnd::Value& push = notification.userInfo[HVPushNotificationPushKey];
    if (push.isDictionary())
        handlePushValues(push);
}

void HVMenuViewController::handlePush(const std::shared_ptr<HVNotification>& push) {
    if (!push)
        return;
    auto context = services()->managedObjectContext();
    // A notification that already belongs to the main context needs no copy, so the list is opened
    // directly. One from another context goes on as plain values and may be inserted.
    if (context && push->context() == context.get()) {
        performOperation("goToNotifcenter");
        return;
    }
    handlePushValues(pushValues(*push));
}

void HVMenuViewController::handlePushValues(const fnd::Value& push) {
    auto s = services();
    auto ev = event();
    auto context = s->managedObjectContext();
    // With no current event id, a push counts as meant for another event. It is then not stored,
    // but the notification centre still opens.
    bool otherEvent = !s->eventId() || push["eventId"].asInt() != *s->eventId();
    if (!otherEvent && ev && context) {
        const std::string& id = push["id"].textOr("");
        auto notifications = ev->notifications();
        // Keeps a push that is already stored from being inserted twice. Empty ids never match, so
        // a push without an id is inserted each time it is handled.
        bool known = std::any_of(notifications.begin(), notifications.end(),
                                 [&](const auto& n) { return !n->id().empty() && n->id() == id; });
        if (!known) {
            auto copy = HVNotification::insertInManagedObjectContext(*context);
            // Goes by the entity's own attributes: keys in the push that the entity does not know
            // are ignored, and attributes the push lacks keep their initial value.
            for (const auto& attribute : copy->entity().attributes())
                if (const fnd::Value* value = push.find(attribute.name))
                    copy->setAttributeValue(attribute.name, *value);
            copy->setEvent(ev);
            // A missing or generic title is replaced by the event's name, unless that is empty as
            // well.
            if ((copy->title().empty() || copy->title() == fnd::localizedString("global_notification")) &&
                !ev->name().empty())
                copy->setTitle(fnd::Value(ev->name()));
        }
    }
    performOperation("goToNotifcenter");
}

void HVMenuViewController::handleURL(const std::function<void()>& handler) {
    if (handler)
        handler();
}

// MARK: Notifications poll

void HVMenuViewController::checkNotifications() {
    auto config = services()->config();
    poller_->check(eventId(), event(), config ? config->apiVersion() : "1.1");
}

// MARK: Screen saver

void HVMenuViewController::resetScreenSaverTimer() {
    // Without a screen saver module the timer is never started here, so no screen saver comes up
    // on idling.
    if (screenSaverModule_)
        screenSaverTimer_.reset(screenSaverModule_->timeValue());
}

void HVMenuViewController::showScreenSaver() {
    // Never two screen savers over each other.
    if (auto shown = std::exchange(screenSaverWindow_, nullptr))
        shown->hideAnimated(false);
    auto cfg = services()->adsForModuleNamed("screensaver");
    auto window = HVScreenSaverWindow::create(ui::Screen::main().bounds());
    if (auto ads = window->adView()) {
        // Taps and the end of the ads are reported to this controller, which tells this view from
        // its other ads by isScreenSaverAdView().
        ads->delegate = std::shared_ptr<HVAdViewDelegate>(shared_from_this(), this);
        if (cfg)
            ads->setAdCfg(*cfg);
    }
    window->setText(screenSaverModule_ ? screenSaverModule_->text() : std::string());
    // Stored before it is shown, so a report from its ad view during showing is already
    // recognised.
    screenSaverWindow_ = window;
    window->showAnimated(true);
}

bool HVMenuViewController::isScreenSaverAdView(const HVAdView& adView) const {
    return screenSaverWindow_ && screenSaverWindow_->adView().get() == &adView;
}

void HVMenuViewController::closeScreenSaver() {
    // A screen saver must be showing; callers make sure through isScreenSaverAdView(). Moving the
    // pointer out empties the member first, so a further report from the same ad view while it
    // hides no longer matches and cannot close it twice. The local pointer keeps the window alive
    // through the call that hides it.
    auto window = std::move(screenSaverWindow_);
    window->hideAnimated(true);
    resetScreenSaverTimer();
}

void HVMenuViewController::adViewDidTapAd(HVAdView& adView, const HVAdInfo& ad) {
    if (!isScreenSaverAdView(adView)) {
        HVViewController::adViewDidTapAd(adView, ad);
        return;
    }
    // The screen saver goes first, so that the target opens on an uncovered screen. A "menu"
    // target returns to this screen instead of opening another. A target that fails to open
    // returns early and is not counted; an ad with id "42" is otherwise counted as
    // "42__screensaver".
    closeScreenSaver();
    if (ad.targettype == "menu") {
        if (auto nav = navController())
            nav->popToViewController(this, true);
    } else if (!ads.openTarget(ad)) {
        return;
    }
    addStatCode("ADVERTC", ad.id + "__screensaver");
}

void HVMenuViewController::adViewDidTapWithoutAd(HVAdView& adView) {
    // A touch on a screen saver without ads only ends it.
    if (isScreenSaverAdView(adView))
        closeScreenSaver();
}

void HVMenuViewController::adViewDidEnd(HVAdView& adView) {
    // When the screen saver's ads have run out, it closes and the idle timer starts over.
    if (isScreenSaverAdView(adView))
        closeScreenSaver();
    else
        HVViewController::adViewDidEnd(adView);
}

// MARK: Media counts

std::size_t HVMenuViewController::numberOfMediaWithType(const std::string& type) const {
    // The leading :: is needed, because the member's name would otherwise hide the free function.
    return ::numberOfMediaWithType(services()->managedObjectContext(), type);
}

std::size_t HVMenuViewController::numberOfMediaCategoryWithType(const std::string& type) const {
    return ::numberOfMediaCategoryWithType(services()->managedObjectContext(), type);
}

// MARK: Factory

std::shared_ptr<HVMenuViewController> HVMenuViewController::viewControllerWithType(const std::string& type) {
    // Only "modern" selects the table menus; an empty or unknown type gets the grid for the
    // device.
    if (ui::Screen::main().idiom() == ui::Idiom::Pad) {
        if (type == "modern")
            return std::make_shared<HVMenuTableViewControllerIPad>();
        return std::make_shared<HVMenuGridViewControllerIPad>();
    }
    if (type == "modern")
        return std::make_shared<HVMenuTableViewControllerIPhone>();
    return std::make_shared<HVMenuGridViewControllerIPhone>();
}
