#include "Base/UI/HVScreenAds.h"

#include "Base/Model/HVModule.h"
#include "Base/UI/HVViewController.h"
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

bool isPhone() {
    return ui::Screen::main().idiom() != ui::Idiom::Pad;
}

std::string moduleNameOf(const HVViewController& screen) {
    auto module = screen.module();
    return module ? module->name() : std::string();
}

} // namespace

HVScreenAds::HVScreenAds(HVViewController& screen) : m_screen(screen) {
    m_observer = fnd::NotificationCenter::defaultCenter().addObserver(
        HVAdsManagerUpdateNotification, nullptr,
        [this](const fnd::Notification&) { m_screen.startAdsAnimated(); });
}

void HVScreenAds::start(bool animated) {
    auto services = m_screen.services();
    std::string name = moduleNameOf(m_screen);
    if (m_screen.doNotShowAds() || !services->hasAdsManager() || name.empty()) {
        stop(false);
        return;
    }
    auto set = services->adsForModuleNamed(name);
    if (!set || set->ads.empty()) {
        stop(false);
        return;
    }
    auto main = m_screen.mainView();
    auto banner = main ? main->adView() : nullptr;
    if (!banner)
        return;
    bool pad = !isPhone();
    bool menu = m_screen.isMenuScreen();
    banner->setPortraitImageOnly(pad && !menu && m_screen.panelWidth() != 1.0);
    banner->setLandscapeImageOnly(pad && (menu || m_screen.panelWidth() == 1.0));
    std::string loc = set->loc;
    std::transform(loc.begin(), loc.end(), loc.begin(), [](unsigned char c) { return std::tolower(c); });
    if (loc == "top")
        banner->setPosition(0);
    else if (loc == "bot")
        banner->setPosition(1);
    banner->setAdCfg(*set);
    banner->start();
    main->showAdViewAnimated(animated);
    if (auto view = m_screen.viewIfLoaded())
        view->setNeedsLayout();
}

void HVScreenAds::stop(bool animated) {
    auto main = m_screen.mainView();
    if (!main)
        return;
    if (auto banner = main->adView())
        banner->stop();
    main->hideAdViewAnimated(animated);
}

bool HVScreenAds::openTarget(const HVAdInfo& ad) {
    auto menu = m_screen.menuViewController();
    const std::string& type = ad.targettype;
    if (type == "url") {
        if (menu)
            menu->goToWebUrl(ad.target, &m_screen);
    } else if (type == "exhibitor" || type == "scheduler" || type == "speaker" || type == "product") {
        if (menu)
            menu->performOperationWithId(HVViewController::operationNameWithModuleName(type, "", true),
                                         std::atoll(ad.target.c_str()), &m_screen);
    } else if (type == "menu") {
        if (menu)
            menu->goToMenu();
    } else {
        return false;
    }
    return true;
}

void HVScreenAds::didTapAd(const HVAdInfo& ad) {
    if (!m_screen.openAdTarget(ad))
        return;
    std::string moduleName = moduleNameOf(m_screen);
    m_screen.addStatCode("ADVERTC", ad.id + "__" + moduleName);
    bool portrait = !ui::isLandscape(ui::Screen::main().orientation());
    m_screen.services()->sendAdvertisement(ad, portrait, moduleName);
}

void HVScreenAds::didShowAd(const HVAdInfo& ad) {
    std::string moduleName = moduleNameOf(m_screen);
    if (!moduleName.empty())
        m_screen.services()->moduleNamedDidShowAd(moduleName, ad);
}
