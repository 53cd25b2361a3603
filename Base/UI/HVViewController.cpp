/*
 * Gives the app's screens their common frame and behaviour: root, main, background, content and
 * banner views, bar buttons, ads, and the ways to other screens. Loading the view builds whatever
 * is still absent, then applies design and title; appearing starts ads and refreshes data, and
 * disappearing saves and stops ads. Navigation runs through navController(), which has to be set
 * before the view loads because the bar buttons depend on it. Other screens are opened by
 * operation name: a few names are answered here and the rest go to the screen registry. Callbacks
 * that may outlive the screen hold it weakly.
 */
#include "Base/UI/HVViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVDesignModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVNotification.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVTabsController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/TableView.h"

#include <algorithm>

namespace {

// Whatever is not a pad counts as a phone.
bool isPhone() {
    return ui::Screen::main().idiom() != ui::Idiom::Pad;
}

// The operations every screen answers itself; the menus override the last three.
using OwnOperation = void (HVViewController::*)();
// The table is built once, on first use. A pointer to a virtual method still calls the override of
// the screen's actual class.
OwnOperation ownOperation(const std::string& name) {
    static const std::map<std::string, OwnOperation, std::less<>> own = {
        {"goToMenu", &HVViewController::goToMenu},
        {"goToInfo", &HVViewController::goToInfo},
        {"goToMedia", &HVViewController::goToMedia},
        {"goToLive", &HVViewController::goToLive},
    };
    auto it = own.find(name);
    return it == own.end() ? nullptr : it->second;
}

} // namespace

HVScreenRole screenRoleOf(const ui::ViewController* screen) {
    // The cast of a null pointer gives null, so no screen at all also counts as Other.
    if (auto* provider = dynamic_cast<const HVScreenRoleProvider*>(screen))
        return provider->screenRole();
    return HVScreenRole::Other;
}

HVViewController::HVViewController() {
    auto services = HVScreenServices::shared();
    // Design and event id are taken from the event running now; without one both stay unset. The
    // id is not refreshed by updateData, the design is.
    if (auto ev = services->event()) {
        design_ = ev->designModule();
        eventId_ = ev->idValue();
    }
    setPreferredContentSize({320, 480});
    // The observer captures a plain this, so the destructor has to remove it by the handle kept
    // here.
    stateObserver_ = ui::Application::shared().addStateObserver([this](const std::string& name) {
        if (name == ui::WillEnterForegroundNotification)
            applicationWillEnterForeground();
        else if (name == ui::DidEnterBackgroundNotification)
            applicationDidEnterBackground();
    });
}

HVViewController::~HVViewController() {
    mainView_.reset();
    options.clearNavigation();
    if (onDealloc) {
        // Moved out first, so the callback runs once even if it touches onDealloc. It gets a plain
        // reference and must not keep it, since the screen is already being destroyed.
        auto callback = std::move(onDealloc);
        callback(*this);
    }
    ui::Application::shared().removeStateObserver(stateObserver_);
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
    fnd::log("Deallocated a {}", "HVViewController");
}

std::weak_ptr<HVViewController> HVViewController::weakSelf() {
    // Works only once a shared pointer owns the screen, so it cannot be used in the constructor.
    return std::static_pointer_cast<HVViewController>(shared_from_this());
}

std::optional<gfx::Color> HVViewController::contentTextColor() const {
    // No design, or a design with an empty colour text, gives no colour, and the caller keeps its
    // own.
    if (design_ && !design_->contentTxtColor().empty())
        return color(design_->contentTxtColor());
    return std::nullopt;
}

std::shared_ptr<HVEvent> HVViewController::event() const {
    // Asked anew on each call, so it follows a change of the running event.
    return HVScreenServices::shared()->event();
}

// MARK: Life cycle

void HVViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto oldView = view();
    auto root = std::dynamic_pointer_cast<HVRootView>(oldView);
    // The frame built here relies on an HVRootView. Any other view is replaced by one with the
    // same frame and background colour, and its subviews move over.
    if (!root) {
        root = std::make_shared<HVRootView>(oldView->frame());
        root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        root->setBackgroundColor(oldView->backgroundColor());
        // A copy of the list, because adding a subview to the new root takes it out of the old
        // view while the loop runs.
        auto subviews = oldView->subviews();
        for (const auto& subview : subviews)
            root->addSubview(subview);
        setView(root);
    }
    auto main = mainView();
    // Each part is built only when it is absent, so a main view or content view set earlier is
    // kept.
    if (!main) {
        main = std::make_shared<HVMainView>(gfx::Rect{0, 0, root->bounds().width(), root->bounds().height()});
        main->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        root->setMainView(main);
        root->addSubview(main);
        mainView_ = main;
    }
    if (!main->bgImageView()) {
        // Added before the content and the banner, so the picture lies behind both.
        auto bg = std::make_shared<ui::ImageView>(main->bounds());
        bg->setClipsToBounds(true);
        bg->setBackgroundColor(gfx::Color::clear());
        bg->setContentMode(ui::ContentMode::ScaleAspectFill);
        bg->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        main->addSubview(bg);
        main->setBgImageView(bg);
    }
    // The pointer shares ownership with the screen's own shared pointer while pointing at its
    // delegate side, so no second owner arises. Without a background image in the design the
    // screen does not register for the picture.
    if (design_ && !design_->contentBgImage().empty())
        main->delegate = std::shared_ptr<HVMainViewDelegate>(shared_from_this(), this);
    if (!main->contentView()) {
        auto content =
            std::make_shared<ui::View>(gfx::Rect{0, 0, main->bounds().width(), main->bounds().height()});
        main->setContentView(content);
        main->addSubview(content);
    }
    if (!main->adView() && !doNotShowAds()) {
        // The banner starts hidden with no height, so it takes no room until there is an ad.
        auto banner = std::make_shared<HVAdView>(gfx::Rect{0, 0, main->bounds().width(), 0});
        main->setAdView(banner);
        main->addSubview(banner);
        banner->setHidden(true);
        banner->delegate = std::shared_ptr<HVAdViewDelegate>(shared_from_this(), this);
    }
    loadNavigationBarButtonItems();
    // The screen owns options, and options keeps this block; a strong pointer in it would keep the
    // screen alive for good.
    options.setCloseOptionsPanelBlock([weak = weakSelf()] {
        if (auto self = weak.lock())
            self->options.closePanelNow();
    });
    // A module's own design goes before that of the event and has to be chosen before the main
    // view takes its colours.
    if (module_ && module_->design())
        design_ = module_->design();
    if (design_)
        main->setDesign(*design_);
    // A title set on the screen wins. Otherwise the event's name for the module is used, and with
    // neither an event nor a title the bar's title is left alone.
    if (!title().empty())
        navigationItem().setTitle(title());
    else if (module_)
        if (auto ev = event())
            navigationItem().setTitle(ev->nameForModuleWithName(module_->name()));
    // A screen with the manual flag has to call sendXitiPage itself.
    if (!analytics.xitiManual)
        sendXitiPage();
    services()->checkUpdateWithThreshold(true);
}

void HVViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto* navigation = navigationController();
    if (navigation)
        navigation->setToolbarHidden(true, animated);
    // Without a design there are no bar colours to apply, and only the status bar is set to light
    // text.
    if (design_)
        applyBarColors(navigation, *design_);
    else
        ui::Screen::main().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    // Paired with the stop in viewDidDisappear; the foreground and background handlers do the same
    // while the app changes state.
    ads.start(false);
    // Checked here and not on loading, because a derived screen may add its options after the base
    // has loaded. Comparing the items leaves alone a right button that another piece of code has
    // put there.
    if (options.optionItem() && navigationItem().rightBarButtonItem() == options.optionItem() && options.isEmpty())
        navigationItem().setRightBarButtonItem(nullptr);
}

void HVViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (auto main = mainView()) {
        // The insets are worked out again on each pass and set before adjustLayout, so that it
        // places the parts with the current values.
        main->setContentInset(optimalContentInsets(*this));
        main->adjustLayout();
    }
}

void HVViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Runs on each appearance, not just the first, so a screen returned to shows current data.
    updateData();
    auto* navigation = navigationController();
    if (isPhone() && navigation) {
        // The swipe back is switched off on menu screens and on again for others, since the
        // navigation controller and its gesture are shared by the whole stack.
        if (auto gesture = navigation->interactivePopGestureRecognizer())
            gesture->setEnabled(!isMenuScreen());
        // Phones hide the status bar in landscape. This covers a screen that appears when the
        // device is already turned; willRotateToInterfaceOrientation covers later turns.
        ui::Screen::main().setStatusBarHidden(ui::isLandscape(ui::Screen::main().orientation()));
    }
    services()->applyUpdate();
}

void HVViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    services()->saveContext();
}

void HVViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    ads.stop(false);
}

unsigned HVViewController::supportedInterfaceOrientations() const {
    return isPhone() ? ui::OrientationMaskAllButUpsideDown : ui::OrientationMaskAll;
}

void HVViewController::willRotateToInterfaceOrientation(ui::Orientation orientation, double duration) {
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Uses the orientation being turned to, as the screen may still report the old one at this
    // point.
    if (isPhone())
        ui::Screen::main().setStatusBarHidden(ui::isLandscape(orientation));
}

// MARK: Hooks

void HVViewController::updateData() {
    // Without a running event the design held so far stays.
    if (auto ev = event())
        design_ = ev->designModule();
    if (auto main = mainView())
        main->updateBgImage();
}

void HVViewController::applicationWillEnterForeground() {
    ads.start(false);
    services()->checkUpdateWithThreshold(false);
}

void HVViewController::applicationDidEnterBackground() {
    ads.stop(false);
}

ui::BarButtonItemPtr HVViewController::barButtonItemWithTitle(const std::string& title,
                                                              std::function<void()> action) {
    // An empty action is allowed and gives a button that does nothing.
    return ui::BarButtonItem::make(title, ui::BarButtonItemStyle::Plain,
                                   [action = std::move(action)](ui::BarButtonItem&) {
                                       if (action)
                                           action();
                                   });
}

ui::BarButtonItemPtr HVViewController::barButtonItemWithImageName(const std::string& name,
                                                                  std::function<void()> action) {
    auto item = ui::BarButtonItem::make(ui::imageNamed(name), ui::BarButtonItemStyle::Plain,
                                        [action = std::move(action)](ui::BarButtonItem&) {
                                            if (action)
                                                action();
                                        });
    // The image name doubles as the accessibility label, for example "close" or "home".
    item->setAccessibilityLabel(name);
    return item;
}

ui::BarButtonItemPtr HVViewController::flexibleBarButtomItem() {
    return ui::BarButtonItem::make(ui::BarButtonSystemItem::FlexibleSpace);
}

void HVViewController::addNavigationOptions(bool withAbout) {
    auto weak = weakSelf();
    // Turns a method into a callback that holds the screen weakly, so choosing an option after the
    // screen is gone does nothing.
    auto call = [weak](void (HVViewController::*op)()) {
        return [weak, op] {
            if (auto self = weak.lock())
                ((*self).*op)();
        };
    };
    options.addNavigationOption(fnd::localizedString("global_home"), ui::imageNamed("home"),
                                 call(&HVViewController::goToMenu));
    auto ev = event();
    if (ev) {
        auto visit = ev->moduleWithName("visit");
        // The visit entry appears only when the event has that module and it is activated.
        if (visit && visit->activated()) {
            // The entry is added without an image, and options remembers it so that its icon can
            // be loaded from the event's address just below.
            options.setOptionGoToVisit(options.addNavigationOption(
                ev->nameForModuleWithName("visit"), nullptr, call(&HVViewController::goToVisitFromMenu)));
            options.optionGoToVisit()->loadURL(ev->iconForModuleWithName("visit"), nullptr);
        }
    }
    if (withAbout) {
        options.addNavigationOption(fnd::localizedString("global_about"), ui::imageNamed("info"), [weak] {
            // "goToCredits" is not among the operations a screen answers itself, so this goes on
            // to the screen registry.
            if (auto self = weak.lock())
                self->performOperation("goToCredits");
        });
    }
}

void HVViewController::loadNavigationBarButtonItems() {
    auto weak = weakSelf();
    auto call = [weak](void (HVViewController::*op)()) {
        return [weak, op] {
            if (auto self = weak.lock())
                ((*self).*op)();
        };
    };
    auto toggleOptions = [weak] {
        if (auto self = weak.lock())
            self->options.toggleOptionsPanel();
    };
    auto navigation = navController();
    auto* hvNavigation = dynamic_cast<HVNavigationController*>(navigation.get());
    // Tested first: a modal screen gets a single close button and no options, whatever the device
    // or the screen's kind.
    if (std::dynamic_pointer_cast<HVModalNavigationController>(navigation)) {
        navigationItem().setLeftBarButtonItem(
            barButtonItemWithImageName("close", call(&HVViewController::goBack)));
        return;
    }
    // Phone screens, and menus on either device, carry their own options button at the right.
    if (std::dynamic_pointer_cast<HVNavigationControllerIPhone>(navigation) || isMenuScreen()) {
        options.setOptionItem(
            barButtonItemWithImageName("list1", toggleOptions));
        navigationItem().setRightBarButtonItem(options.optionItem());
        // No previous screen means there is nothing to go back to, so the left button reads as
        // close and no navigation options are added.
        auto previous = previousViewController(*this);
        if (!previous) {
            navigationItem().setLeftBarButtonItem(
                barButtonItemWithImageName("close", call(&HVViewController::goBack)));
            return;
        }
        // The left button depends on the screen beneath. From the menu, one step back is already
        // home, so a list shows just "home"; a screen deeper down shows both "back" and "home".
        switch (screenRoleOf(previous.get())) {
        case HVScreenRole::Menu:
        case HVScreenRole::Launchers:
            // A menu opened from the launchers shows "back", as it is itself what the other
            // screens call home. The action is goBack in both cases.
            navigationItem().setLeftBarButtonItem(barButtonItemWithImageName(
                isMenuScreen() ? "back" : "home", call(&HVViewController::goBack)));
            break;
        case HVScreenRole::EventBriefs:
            navigationItem().setLeftBarButtonItem(
                barButtonItemWithImageName("back", call(&HVViewController::goBack)));
            break;
        case HVScreenRole::Standalone:
            // The left side is left as it is.
            break;
        case HVScreenRole::Other:
            navigationItem().setLeftBarButtonItems(
                {barButtonItemWithImageName("back", call(&HVViewController::goBack)),
                 barButtonItemWithImageName("home", call(&HVViewController::goToMenu))});
            break;
        }
        // Inside a popover the list of destinations is left out.
        if (!hvNavigation || !hvNavigation->parentPopOverController())
            addNavigationOptions(true);
        return;
    }
    // Without a navigation controller the screen offers its options and a close button, but no
    // destinations.
    if (!navigation) {
        options.setOptionItem(
            barButtonItemWithImageName("list1", toggleOptions));
        navigationItem().setRightBarButtonItem(options.optionItem());
        navigationItem().setLeftBarButtonItem(
            barButtonItemWithImageName("close", call(&HVViewController::goBack)));
        return;
    }
    if (hvNavigation && hvNavigation->parentPopOverController())
        return;
    // What remains is a screen in a pad's navigation controller outside a popover; it gets the
    // destinations without the about entry, and its bar buttons are not touched.
    addNavigationOptions(false);
}

void HVViewController::sendXitiPage() {
    analytics.sendXitiPage(*services());
}

void HVViewController::addStatCode(const std::string& code, const std::optional<std::string>& data) {
    services()->addStatCode(code, data);
}

std::shared_ptr<HVOptionsViewController> HVViewController::currentOptionsViewController() const {
    // On a pad the options panel belongs to the menu, so a screen without a reachable menu has
    // none. On a phone each screen has its own.
    if (!isPhone()) {
        auto menu = menuViewController();
        return menu ? menu->options.optionsViewController() : nullptr;
    }
    return options.optionsViewController();
}

// MARK: Navigation

void HVViewController::goBack() {
    auto navigation = navController();
    auto tabs = tabsController();
    if (navigation) {
        auto* hvNavigation = dynamic_cast<HVNavigationController*>(navigation.get());
        auto popover = hvNavigation ? hvNavigation->parentPopOverController() : nullptr;
        // A modal navigation controller is asked separately for its popover when the first cast
        // found none.
        if (!popover)
            if (auto modal = std::dynamic_pointer_cast<HVModalNavigationController>(navigation))
                popover = modal->parentPopOverController();
        // The last screen in a popover closes the popover; with more on the stack the pop below
        // goes back one step.
        if (navigation->viewControllers().size() == 1 && popover) {
            popover->dismissPopoverAnimated(true);
            return;
        }
        navigation->popViewController(true);
    }
    if (!tabs) {
        // Closes the modal presentation that holds the screen, if any.
        if (navigation && navigation->presentingViewController())
            navigation->dismissViewController(true);
        else if (presentingViewController())
            dismissViewController(true);
    } else if (!navigation) {
        // A page without a navigation controller of its own goes back by popping the tabs screen
        // that holds it.
        if (auto tabsNavigation = tabs->navController())
            tabsNavigation->popViewController(true);
    }
}

std::shared_ptr<HVViewController> HVViewController::menuViewController() const {
    // The container that really holds the screen is asked first. A tab page may have none and then
    // uses the controller handed to it.
    auto* navigation = navigationController();
    if (!navigation) {
        if (auto nav = navController())
            navigation = nav.get();
    }
    if (!navigation)
        return nullptr;
    // A panel of the pad menu reaches the menu through its panel controller.
    if (auto* panel = dynamic_cast<HVPanelNavigationController*>(navigation)) {
        auto menu = panel->menuViewControllerIPad();
        return menu ? std::dynamic_pointer_cast<HVViewController>(menu->panelMenu().shared_from_this()) : nullptr;
    }
    const auto& stack = navigation->viewControllers();
    // Searched from the top of the stack, so the nearest menu wins: with two menus under a list,
    // the upper one is returned.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (auto hv = std::dynamic_pointer_cast<HVViewController>(*it); hv && hv->isMenuScreen())
            return hv;
    return nullptr;
}

void HVViewController::goToMenu() {
    // A modal screen lies above the menu's stack, so it is closed instead of popped.
    if (isModal()) {
        dismissModal();
        return;
    }
    auto menu = menuViewController();
    // Without a navigation controller or a menu on its stack, nothing happens.
    if (auto navigation = navController(); navigation && menu)
        navigation->popToViewController(menu.get(), true);
}

void HVViewController::goToVisitFromMenu() {
    auto menu = menuViewController();
    if (!menu)
        return;
    // Popped without animation, because the visit screen opens right after and two running
    // transitions would collide.
    if (auto navigation = navController())
        navigation->popToViewController(menu.get(), false);
    // Performed on the menu, since this screen may just have left the stack. The local pointer
    // keeps the menu alive for the call.
    menu->performOperation("goToVisit");
}

bool HVViewController::isModal() const {
    auto navigation = navController();
    // The container's type is enough here. The checks that follow ask in turn whether the parent,
    // the presenter, or the navigation controller's presenter shows this screen modally.
    if (std::dynamic_pointer_cast<HVModalNavigationController>(navigation))
        return true;
    if (auto parent = parentViewController(); parent && parent->presentedViewController().get() == this)
        return true;
    if (auto presenting = presentingViewController();
        presenting && presenting->presentedViewController().get() == this)
        return true;
    // Here the whole navigation controller was presented, so it is compared with what the
    // presenter shows, not the screen.
    if (navigation)
        if (auto presenting = navigation->presentingViewController();
            presenting && presenting->presentedViewController() == navigation)
            return true;
    return false;
}

void HVViewController::dismissModal() {
    auto navigation = navController();
    if (!navigation || std::dynamic_pointer_cast<HVModalNavigationController>(navigation)) {
        // The navigation controller is dismissed when it is what was presented; otherwise the
        // screen dismisses itself.
        if (navigation && navigation->presentingViewController())
            navigation->dismissViewController(true);
        else
            dismissViewController(true);
    }
}

void HVViewController::pushScreen(const std::shared_ptr<ui::ViewController>& screen, HVViewController* from,
                                  bool animated) {
    if (!screen)
        return;
    auto navigation = navController();
    if (!navigation)
        return;
    // The app's own navigation controllers also learn which screen asked for the push; a plain one
    // has no place for it, and from is dropped.
    if (auto* contract = dynamic_cast<HVNavigationController*>(navigation.get()))
        contract->pushViewController(screen, animated, from);
    else
        navigation->pushViewController(screen, animated);
}

void HVViewController::presentModal(const std::shared_ptr<ui::ViewController>& screen) {
    if (!screen)
        return;
    // The wrapper is what makes loadNavigationBarButtonItems choose the close button and isModal
    // answer true.
    auto modal = HVModalNavigationController::make(screen);
    // The wrapper is what gets presented, so the transition chosen for the screen has to be copied
    // to it.
    modal->setModalTransitionStyle(screen->modalTransitionStyle());
    if (auto navigation = navController())
        navigation->presentViewController(modal, true);
    else
        presentViewController(modal, true);
}

// MARK: Ads

void HVViewController::adViewDidEnd(HVAdView&) {
    // Only the end reported by the banner passes true; leaving the screen or the app passes false.
    ads.stop(true);
}

void HVViewController::adViewDidShowAd(HVAdView&, const HVAdInfo& ad) {
    ads.didShowAd(ad);
}

void HVViewController::adViewDidTapAd(HVAdView&, const HVAdInfo& ad) {
    ads.didTapAd(ad);
}

// MARK: Background picture

void HVViewController::mainViewDidUpdateBackgroundImageView(HVMainView&, ui::ImageView& imageView) {
    // The address depends on the orientation at this moment, so landscape and portrait can show
    // different pictures.
    std::string url = HVScreenBackground::imageURLForDesign(
        design_.get(), ui::isLandscape(ui::Screen::main().orientation()));
    if (url.empty()) {
        // Cleared, so that a picture from an earlier design does not stay behind.
        imageView.setImage(nullptr);
        return;
    }
    setBgImageURLString(url);
}

void HVViewController::setBgImageURLString(const std::string& url) {
    auto main = mainView();
    auto weak = weakSelf();
    // The picture may arrive after the screen has closed; the weak pointer then drops it. Without
    // a main view a null image view is passed.
    background.load(url, main ? main->bgImageView() : nullptr, [weak](gfx::ImagePtr image) {
        if (auto self = weak.lock())
            self->didUpdateBackgroundImage(image);
    });
}

void HVViewController::onDeallocDeselectRowAtIndexPath(const ui::IndexPath& path,
                                                       const std::shared_ptr<ui::TableView>& table) {
    auto dataSource = table ? table->dataSource() : nullptr;
    auto delegate = table ? table->delegate() : nullptr;
    // Replaces any callback set before. The closure keeps the table, so the row in the list can
    // still be deselected when the detail screen opened from it is destroyed.
    onDealloc = [path, table, dataSource, delegate](HVViewController&) {
        if (table)
            table->deselectRowAtIndexPath(path, true);
    };
}

// MARK: Dispatch

std::string HVViewController::capitalizedModuleNameWithModuleName(const std::string& moduleName,
                                                                  const std::string& submoduleName) {
    auto capitalized = [](std::string text) {
        // Only the first letter changes and the rest keeps its case: "myList" becomes "MyList".
        // Empty text stays empty, so the index is valid.
        if (!text.empty())
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text;
    };
    std::string stem = capitalized(moduleName);
    if (!submoduleName.empty())
        stem += capitalized(submoduleName);
    return stem;
}

std::string HVViewController::operationNameWithModuleName(const std::string& moduleName,
                                                          const std::string& submoduleName,
                                                          bool withObjectId) {
    // Only the module is put in lower case; the submodule keeps its inner capitals. "VISIT" with
    // "myList" and an id gives "goToVisitMyListId:fromViewController:", and without an id
    // "goToVisitMyList".
    std::string lower = moduleName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::string name = "goTo" + capitalizedModuleNameWithModuleName(lower, submoduleName);
    return withObjectId ? name + "Id:fromViewController:" : name;
}

void HVViewController::goToModuleWithName(const std::string& moduleName, const std::string& submoduleName,
                                          const std::string& objectId, HVViewController* fromViewController) {
    if (moduleName.empty())
        return;
    // Without an object the module's own screen opens, under the name without the id suffix.
    if (objectId.empty()) {
        performOperation(operationNameWithModuleName(moduleName, submoduleName, false));
        return;
    }
    // The leading decimal digits; text that starts with no digit gives 0.
    std::int64_t value = 0;
    std::size_t i = 0;
    bool negative = false;
    // One leading sign is accepted: "-12ab" is read as 1, then 12, stops at the letter and is
    // passed on as -12.
    if (i < objectId.size() && (objectId[i] == '-' || objectId[i] == '+'))
        negative = objectId[i++] == '-';
    for (; i < objectId.size() && std::isdigit(static_cast<unsigned char>(objectId[i])); ++i)
        value = value * 10 + (objectId[i] - '0');
    performOperationWithId(operationNameWithModuleName(moduleName, submoduleName, true),
                           negative ? -value : value, fromViewController);
}

void HVViewController::goToModuleWithName(const std::string& moduleName) {
    // The empty object id leads to the operation without an id.
    goToModuleWithName(moduleName, "", "", this);
}

void HVViewController::goToNotification(const std::shared_ptr<HVNotification>& notification,
                                        HVViewController* fromViewController) {
    if (!notification)
        return;
    // These notifications name their module by id, so no operation name can be built from them.
    // With a target the single entity opens, without one the module's screen.
    if (notification->module() == "lns" && !notification->moduleId().empty()) {
        if (!notification->target().empty())
            performOperationWithText("goToEntityWithId:", notification->target(), this);
        else
            goToEntityModuleWithId(notification->moduleId());
        return;
    }
    goToModuleWithName(notification->module(), notification->submodule(), notification->target(),
                       fromViewController);
}

bool HVViewController::respondsToOperation(const std::string& name) const {
    // Only looks the name up; nothing is opened.
    return ownOperation(name) || HVScreenRegistry::shared()->contains(name);
}

bool HVViewController::performOperation(const std::string& name) {
    // Own operations go first, so a registry entry under one of these names is not reached from
    // here.
    if (auto own = ownOperation(name)) {
        (this->*own)();
        return true;
    }
    return HVScreenRegistry::shared()->open(name, *this);
}

bool HVViewController::performOperation(const std::string& name, HVViewController* fromViewController) {
    // Goes straight to the registry; the screen's own operations are not looked up in this form.
    return HVScreenRegistry::shared()->open(name, *this, fromViewController);
}

bool HVViewController::performOperationWithId(const std::string& name, std::int64_t objectId,
                                              HVViewController* fromViewController) {
    // The name has to match the registered one exactly, colons included, which is why
    // operationNameWithModuleName builds the suffix.
    return HVScreenRegistry::shared()->openWithId(name, *this, objectId, fromViewController);
}

bool HVViewController::performOperationWithText(const std::string& name, const std::string& text,
                                                HVViewController* fromViewController) {
    return HVScreenRegistry::shared()->openWithText(name, *this, text, fromViewController);
}

void HVViewController::goToEntityModuleWithId(const std::string& moduleId) {
    performOperationWithText("goToEntityModuleWithId:", moduleId, this);
}

void HVViewController::goToLauncherModule(const std::shared_ptr<HVLauncherModule>& module) {
    if (!module)
        return;
    auto launchers = module->launchers();
    if (launchers.empty())
        return;
    // A single launcher opens directly, sparing the user a list of one; an empty module does
    // nothing.
    if (launchers.size() == 1) {
        goToLauncher(launchers.front());
        return;
    }
    // The list of launchers is a screen of its own.
    performOperationWithText("goToLauncherModule:", module->id(), this);
}

void HVViewController::goToLauncher(const std::shared_ptr<HVLauncher>& launcher) {
    if (!launcher)
        return;
    goToEventWithId(launcher->idValue());
}

void HVViewController::goToEventWithId(std::optional<std::int64_t> eventId) {
    // Absence is told by the optional alone, so an id of 0 is launched like any other.
    if (eventId)
        services()->launchEventId(*eventId);
}

void HVViewController::goToWebUrl(const std::string& url, HVViewController* fromViewController) {
    // The address travels as the operation's text, so the web screen is found through the registry
    // like the others.
    performOperationWithText("goToWebUrl:fromViewController:", url, fromViewController);
}
