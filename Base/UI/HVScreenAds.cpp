/*
 * Runs a screen's banner with the ads its services give for the name of its module. Starting
 * checks its conditions afresh, so the same call serves the first showing and the notifications of
 * the ads manager, and it turns into a stop when there is nothing to show. A tap first navigates
 * to the ad's target, and only a recognised target type goes on to the statistics.
 */
#include "Base/UI/HVScreenAds.h"

#include "Base/Model/HVModule.h"
#include "Base/UI/HVViewController.h"
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

bool adsOnPhone() {
    return ui::Screen::main().idiom() != ui::Idiom::Pad;
}

std::string moduleNameOf(const HVViewController& screen) {
    auto module = screen.module();
    return module ? module->name() : std::string();
}

} // namespace

HVScreenAds::HVScreenAds(HVViewController& screen) : screen_(screen) {
    observer_ = fnd::NotificationCenter::defaultCenter().addObserver(
        HVAdsManagerUpdateNotification, nullptr,
        [this](const fnd::Notification&) { start(true); });
}

void HVScreenAds::start(bool animated) {
    auto services = screen_.services();
    std::string name = moduleNameOf(screen_);
    if (screen_.doNotShowAds() || !services->hasAdsManager() || name.empty()) {
        stop(false);
        return;
    }
    auto set = services->adsForModuleNamed(name);
    if (!set || set->ads.empty()) {
        stop(false);
        return;
    }
    auto main = screen_.mainView();
    auto banner = main ? main->adView() : nullptr;
    // A screen without a main view or banner is left alone; a later start looks for them again.
    if (!banner)
        return;
    bool pad = !adsOnPhone();
    bool menu = screen_.isMenuScreen();
    // On a phone both flags are false. On a pad exactly one is true: a menu or a panel of width
    // 1.0 takes landscape images, any other screen, such as a panel of width 0.5, portrait ones.
    banner->setPortraitImageOnly(pad && !menu && screen_.panelWidth() != 1.0);
    banner->setLandscapeImageOnly(pad && (menu || screen_.panelWidth() == 1.0));
    // The place is compared in lower case, so "TOP" counts as "top"; a value other than the two
    // below leaves the banner's position unchanged.
    std::string loc = set->loc;
    std::transform(loc.begin(), loc.end(), loc.begin(), [](unsigned char c) { return std::tolower(c); });
    if (loc == "top")
        banner->setPosition(0);
    else if (loc == "bot")
        banner->setPosition(1);
    banner->setAdCfg(*set);
    banner->start();
    main->showAdViewAnimated(animated);
    if (auto view = screen_.viewIfLoaded())
        view->setNeedsLayout();
}

void HVScreenAds::stop(bool animated) {
    auto main = screen_.mainView();
    if (!main)
        return;
    if (auto banner = main->adView())
        banner->stop();
    main->hideAdViewAnimated(animated);
}

bool HVScreenAds::openTarget(const HVAdInfo& ad) {
    auto menu = screen_.menuViewController();
    // Without a menu a known type opens nothing but still returns true, so didTapAd() counts the
    // tap.
    const std::string& type = ad.targettype;
    if (type == "url") {
        if (menu)
            menu->goToWebUrl(ad.target, &screen_);
    } else if (type == "exhibitor" || type == "scheduler" || type == "speaker" || type == "product") {
        // A target that does not start with a number gives the id 0.
        if (menu)
            menu->performOperationWithId(HVViewController::operationNameWithModuleName(type, "", true),
                                         std::atoll(ad.target.c_str()), &screen_);
    } else if (type == "menu") {
        if (menu)
            menu->goToMenu();
    } else {
        return false;
    }
    return true;
}

void HVScreenAds::didTapAd(const HVAdInfo& ad) {
    if (!openTarget(ad))
        return;
    std::string moduleName = moduleNameOf(screen_);
    // An ad "12" on the module "news" is recorded as "12__news".
    screen_.addStatCode("ADVERTC", ad.id + "__" + moduleName);
    bool portrait = !ui::isLandscape(ui::Screen::main().orientation());
    screen_.services()->sendAdvertisement(ad, portrait, moduleName);
}

void HVScreenAds::didShowAd(const HVAdInfo& ad) {
    std::string moduleName = moduleNameOf(screen_);
    if (!moduleName.empty())
        screen_.services()->moduleNamedDidShowAd(moduleName, ad);
}
