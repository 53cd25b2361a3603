// One live page of the event (news, message wall or social feed): the server's web page, with the ad banner
// and without the open-in-browser option.
#pragma once

#include "Base/UI/HVWebViewController.h"

#include <memory>
#include <string>

class HVLiveItem;
class HVLiveModule;

class HVLiveViewController : public HVWebViewController {
public:
    HVLiveViewController();

    // The address of the item's server page ("live/news", "live/wall", "live/twitter", and "live/<kind>" for
    // a kind of another name).
    static std::string urlForLiveItem(const HVLiveItem& item);
    // A page for the item, titled with its name, with the statistic the menus send for its kind (none for a
    // kind of another name); none without an item.
    static std::shared_ptr<HVLiveViewController> screenForLiveItem(const std::shared_ptr<HVLiveItem>& item);

    const std::shared_ptr<HVLiveModule>& liveModule() const { return liveModule_; }
    const std::shared_ptr<HVLiveItem>& liveItem() const { return liveItem_; }
    void setLiveItem(std::shared_ptr<HVLiveItem> item) { liveItem_ = std::move(item); }

private:
    std::shared_ptr<HVLiveModule> liveModule_;
    std::shared_ptr<HVLiveItem> liveItem_;
};
