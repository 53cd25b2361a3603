#include "Modules/Entities/HVLiveViewController.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVLiveItem.h"
#include "Base/Model/HVLiveModule.h"
#include "Base/Network/HVRequest.h"

HVLiveViewController::HVLiveViewController() {
    if (auto running = event())
        liveModule_ = std::dynamic_pointer_cast<HVLiveModule>(running->moduleWithName("live"));
    if (liveModule_)
        setModule(liveModule_);
    setDoNotOpenInSafari(true);
    setDoNotShowAds(false);
}

std::string HVLiveViewController::urlForLiveItem(const HVLiveItem& item) {
    // A kind this application does not know asks the server for the page of its name, which a newer server
    // may have; the kind stays one segment of the path.
    const std::string kind = escapeString(item.module());
    HVRequest request = HVRequest::webRequest("live/" + kind, HVRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.finalizeRequest();
    return request.URL();
}

std::shared_ptr<HVLiveViewController> HVLiveViewController::screenForLiveItem(const std::shared_ptr<HVLiveItem>& item) {
    if (!item)
        return nullptr;
    auto screen = std::make_shared<HVLiveViewController>();
    screen->setUrl(urlForLiveItem(*item));
    screen->setLiveItem(item);
    screen->setTitle(item->name());
    screen->tabBarItem().title = item->name();
    // What the menus send when they show the page: news and the social feed have an analytics page of the
    // live subsite, the message wall only its statistic, a kind of another name nothing.
    const std::string kind = item->module();
    if (kind == "news")
        screen->analytics.pageStatistic = HVPageStatistic{"TLIVEN", "News", 10, {}};
    else if (kind == "wall")
        screen->analytics.pageStatistic = HVPageStatistic{"TLIVEW", "", 10, {}};
    else if (kind == "twitter")
        screen->analytics.pageStatistic = HVPageStatistic{"TLIVET", "Twitter", 10, {}};
    return screen;
}
