/*
 * Opens the info, media and live entries as full screens on the navigation stack and keeps the
 * menu's navigation bar see-through while the menu is shown. One page is pushed alone, several go
 * into a tabs controller, and either way each page's statistic passes through
 * sendStatForViewController. The bar is shared with the pushed screens, so its look is set on
 * appearing and partly undone on leaving.
 */
#include "Modules/Menu/HVMenuViewControllerIPhone.h"

#include "Base/Model/HVEvent.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

// Does nothing if the event lacks the module or the provider returns no pages; a module without a
// provider is reported as missing.
void HVMenuViewControllerIPhone::openPages(const std::string& moduleName, bool withModule) {
    auto ev = event();
    auto module = ev ? ev->moduleWithName(moduleName) : nullptr;
    if (!module)
        return;
    auto provider = HVScreenRegistry::shared()->pages(moduleName);
    if (!provider) {
        HVScreenRegistry::shared()->reportMissing("pages of " + moduleName);
        return;
    }
    auto pages = provider(*this);
    if (pages.empty())
        return;
    if (pages.size() == 1) {
        pushScreen(pages.front(), this);
        // A lone page has no tabs controller to announce it, so its statistic is sent here; with
        // several pages the delegate call does this.
        sendStatForViewController(*pages.front());
        return;
    }
    auto tabs = std::make_shared<HVTabsController>();
    // Set before the pages, so that a page announced while they are being set already reaches the
    // menu.
    tabs->delegate = std::shared_ptr<HVTabsControllerDelegate>(shared_from_this(), this);
    tabs->setViewControllers(pages);
    if (withModule)
        tabs->setModule(module);
    else
        // Without the module the tabs would have no title: the menu's name of the module gives it.
        tabs->setTitle(ev->nameForModuleWithName(moduleName));
    pushScreen(tabs, this);
}

void HVMenuViewControllerIPhone::goToInfo() {
    HVMenuViewController::goToInfo();
    openPages("info", true);
}

void HVMenuViewControllerIPhone::goToMedia() {
    HVMenuViewController::goToMedia();
    openPages("media", false);
}

void HVMenuViewControllerIPhone::goToLive() {
    HVMenuViewController::goToLive();
    openPages("live", false);
}

// The code and the page are independent: an empty one is skipped and the other is still sent.
void HVMenuViewControllerIPhone::sendStatForViewController(HVViewController& page) {
    const auto& stat = page.analytics.pageStatistic;
    if (!stat)
        return;
    if (!stat->code.empty())
        addStatCode(stat->code);
    if (!stat->page.empty())
        services()->sendPage(stat->page, stat->subsite, stat->categories);
}

void HVMenuViewControllerIPhone::tabsControllerWillShowViewController(HVViewController& page) {
    sendStatForViewController(page);
}

namespace {

// The colours are set only when the menu is about to appear; the later calls, after appearing and
// after a rotation, just renew the transparency.
void styleMenuBar(ui::NavigationController* navigation, bool appearing) {
    if (!navigation)
        return;
    auto& bar = navigation->navigationBar();
    if (appearing) {
        bar.setTitleTextAttributes({{gfx::attr::ForegroundColor, gfx::Color::white()}});
        bar.setTintColor(gfx::Color::white());
        bar.setBarTintColor(gfx::Color::black());
    }
    bar.setAlpha(0.75);
}

} // namespace

void HVMenuViewControllerIPhone::viewDidLoad() {
    if (auto* navigation = navigationController()) {
        navigation->navigationBar().setBarTintColor(gfx::Color::black());
        navigation->navigationBar().setTranslucent(true);
        navigation->navigationBar().setAlpha(0.75);
    }
    HVMenuViewController::viewDidLoad();
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false);
}

void HVMenuViewControllerIPhone::viewWillAppear(bool animated) {
    HVMenuViewController::viewWillAppear(animated);
    styleMenuBar(navigationController(), true);
}

void HVMenuViewControllerIPhone::viewDidAppear(bool animated) {
    HVMenuViewController::viewDidAppear(animated);
    styleMenuBar(navigationController(), false);
}

void HVMenuViewControllerIPhone::didRotateFromInterfaceOrientation(ui::Orientation from) {
    HVMenuViewController::didRotateFromInterfaceOrientation(from);
    styleMenuBar(navigationController(), false);
}

void HVMenuViewControllerIPhone::viewWillDisappear(bool animated) {
    HVMenuViewController::viewWillDisappear(animated);
    if (auto* navigation = navigationController()) {
        // Gives the next screen an opaque bar without the menu's images; the colours are left as
        // they are.
        navigation->navigationBar().setAlpha(1.0);
        navigation->navigationBar().setBackgroundImage(nullptr);
        navigation->navigationBar().setShadowImage(nullptr);
    }
}
