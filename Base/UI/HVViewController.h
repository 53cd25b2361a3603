// The base of every screen of an event: its life cycle (root and main view with content view, bar buttons
// and title, the bar colours of the design, update, save and ads on showing and going), its navigation, and
// the module dispatch that opens any module's screen by the module's name through the screen registry. Ads,
// analytics, options and the background picture are parts it composes (HVScreenAds, HVScreenAnalytics,
// HVScreenOptions, HVScreenBackground).
#pragma once

#include "Base/UI/HVAdView.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVScreenAds.h"
#include "Base/UI/HVScreenAnalytics.h"
#include "Base/UI/HVScreenBackground.h"
#include "Base/UI/HVScreenOptions.h"
#include "Base/UI/HVScreenRole.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVVisitBadge.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVDesign;
class HVEvent;
class HVLauncher;
class HVLauncherModule;
class HVModule;
class HVNotification;
class HVOptionsOverlayView;
class HVOptionsViewController;
class HVTabsController;
namespace ui {
class NavigationController;
class TableView;
struct IndexPath;
} // namespace ui

class HVViewController : public ui::ViewController,
                         public HVScreenRoleProvider,
                         public HVMainViewDelegate,
                         public HVAdViewDelegate {
public:
    HVViewController();
    ~HVViewController() override;

    // Main view, containers.
    std::shared_ptr<HVMainView> mainView() const { return mainView_.lock(); }
    void setMainView(const std::shared_ptr<HVMainView>& view) { mainView_ = view; }
    std::shared_ptr<ui::NavigationController> navController() const { return navController_.lock(); }
    virtual void setNavController(const std::shared_ptr<ui::NavigationController>& controller) {
        navController_ = controller;
    }
    std::shared_ptr<HVTabsController> tabsController() const { return tabsController_.lock(); }
    void setTabsController(const std::shared_ptr<HVTabsController>& tabs) { tabsController_ = tabs; }
    // Runs once when the screen is destroyed.
    std::function<void(HVViewController&)> onDealloc;

    // Module, design, event.
    // A screen may keep its module elsewhere (the entity screens do, so that the design stays the event's);
    // the design is taken from the module given to setModule.
    virtual std::shared_ptr<HVModule> module() const { return module_; }
    virtual void setModule(std::shared_ptr<HVModule> module) { module_ = std::move(module); }
    std::shared_ptr<HVDesign> design() const { return design_; }
    void setDesign(std::shared_ptr<HVDesign> design) { design_ = std::move(design); }
    // The design's content text colour, when it names one.
    std::optional<gfx::Color> contentTextColor() const;
    std::shared_ptr<HVScreenServices> services() const { return HVScreenServices::shared(); }
    std::shared_ptr<HVEvent> event() const;
    // The event that was running when the screen was created.
    std::optional<std::int64_t> eventId() const { return eventId_; }
    double panelWidth() const { return panelWidth_; }
    void setPanelWidth(double width) { panelWidth_ = width; }
    virtual bool doNotShowAds() const { return doNotShowAds_; }
    void setDoNotShowAds(bool value) { doNotShowAds_ = value; }

    // Analytics: the page sent when the view loads (xitiPage, xitiSubsite, ...) and the page statistic.
    HVScreenAnalytics analytics;
    void sendXitiPage();

    // Whether this screen is an event menu (the menus answer Menu).
    HVScreenRole screenRole() const override { return HVScreenRole::Other; }
    bool isMenuScreen() const { return screenRole() == HVScreenRole::Menu; }

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    void willRotateToInterfaceOrientation(ui::Orientation orientation, double duration) override;

    // Hooks.
    virtual void updateData();
    virtual void didUpdateBackgroundImage(const gfx::ImagePtr& image) { (void)image; }
    virtual void applicationWillEnterForeground();
    virtual void applicationDidEnterBackground();
    virtual void loadNavigationBarButtonItems();

    // Navigation.
    virtual void goBack();
    virtual void goToMenu();
    void goToVisitFromMenu();
    // The event menu below this screen, or none.
    std::shared_ptr<HVViewController> menuViewController() const;
    bool isModal() const;
    void dismissModal();
    // Pushes through the navigation contract, from `from`.
    void pushScreen(const std::shared_ptr<ui::ViewController>& screen, HVViewController* from,
                    bool animated = true);
    // Presents the screen wrapped in a modal navigation controller.
    void presentModal(const std::shared_ptr<ui::ViewController>& screen);

    // Bar buttons: plain items with the screen as target; the image's name is the item's accessibility label.
    ui::BarButtonItemPtr barButtonItemWithTitle(const std::string& title, std::function<void()> action);
    static ui::BarButtonItemPtr barButtonItemWithImageName(const std::string& name,
                                                           std::function<void()> action);
    static ui::BarButtonItemPtr flexibleBarButtomItem();

    // The panel that shows this screen's options: on a pad the menu's, otherwise the screen's own.
    std::shared_ptr<HVOptionsViewController> currentOptionsViewController() const;

    // Ads: the banner's delegate.
    void adViewDidTapAd(HVAdView& adView, const HVAdInfo& ad) override;
    void adViewDidEnd(HVAdView& adView) override;
    void adViewDidShowAd(HVAdView& adView, const HVAdInfo& ad) override;

    // Background picture: loads the address into the main view's background and tells didUpdateBackgroundImage.
    void setBgImageURLString(const std::string& url);
    void mainViewDidUpdateBackgroundImageView(HVMainView& mainView, ui::ImageView& imageView) override;

    // Keeps the table's row selected until this screen is gone.
    void onDeallocDeselectRowAtIndexPath(const ui::IndexPath& path,
                                         const std::shared_ptr<ui::TableView>& table);

    // Module dispatch: a module's name becomes the name of an operation ("exhibitor" gives "goToExhibitor",
    // with an object id "goToExhibitorId:fromViewController:"), which runs when this screen answers it.
    void goToModuleWithName(const std::string& moduleName, const std::string& submoduleName,
                            const std::string& objectId, HVViewController* fromViewController);
    void goToModuleWithName(const std::string& moduleName);
    static std::string capitalizedModuleNameWithModuleName(const std::string& moduleName,
                                                           const std::string& submoduleName);
    // The operation the dispatch performs for the module and submodule, with or without an object id.
    static std::string operationNameWithModuleName(const std::string& moduleName,
                                                   const std::string& submoduleName, bool withObjectId);
    void goToNotification(const std::shared_ptr<HVNotification>& notification,
                          HVViewController* fromViewController);
    // Whether this screen answers the operation: one of its own (goToMenu, goToInfo, goToMedia, goToLive)
    // or one of the screen registry's.
    bool respondsToOperation(const std::string& name) const;
    // Runs the operation of that name and shape (see HVScreenRegistry): this screen's own, else the
    // registry's. False when there is none; the registry then logs the name, once.
    bool performOperation(const std::string& name);
    bool performOperation(const std::string& name, HVViewController* fromViewController);
    bool performOperationWithId(const std::string& name, std::int64_t objectId,
                                HVViewController* fromViewController);
    bool performOperationWithText(const std::string& name, const std::string& text,
                                  HVViewController* fromViewController);

    // Operations of the base class.
    virtual void goToInfo() {}
    virtual void goToMedia() {}
    virtual void goToLive() {}
    void goToEntityModuleWithId(const std::string& moduleId);
    void goToLauncherModule(const std::shared_ptr<HVLauncherModule>& module);
    void goToLauncher(const std::shared_ptr<HVLauncher>& launcher);
    void goToEventWithId(std::optional<std::int64_t> eventId);
    void goToWebUrl(const std::string& url, HVViewController* fromViewController);

    // Usage statistic of the running event.
    void addStatCode(const std::string& code, const std::optional<std::string>& data = std::nullopt);

protected:
    // Weak pointers to this screen as its delegate roles.
    std::weak_ptr<HVViewController> weakSelf();

private:
    void addNavigationOptions(bool withAbout);

    std::weak_ptr<HVMainView> mainView_;
    std::weak_ptr<ui::NavigationController> navController_;
    std::weak_ptr<HVTabsController> tabsController_;
    std::shared_ptr<HVModule> module_;
    std::shared_ptr<HVDesign> design_;
    std::optional<std::int64_t> eventId_;
    double panelWidth_ = 0;
    bool doNotShowAds_ = false;
    std::size_t stateObserver_ = 0;

public:
    // The parts of every screen, which callers use directly. They come last so that they go first, while the
    // screen's state they reach is still there.
    // The groups of options by key, the four standard groups, and the panel that shows them. An option's
    // action is a callable (holding the screen weakly) or `HVOptionAction::bind(target, &Target::method)`.
    HVScreenOptions options{*this};
    // The ad banner, started and stopped with the screen.
    HVScreenAds ads{*this};
    HVScreenBackground background;
    // The add-to-visit badge: in place at a view, or flying to a target view.
    HVVisitBadge visitBadge{*this};
};
