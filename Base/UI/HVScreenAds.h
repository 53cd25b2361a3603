// The ad banner of a screen: started with the ads of the screen's module whenever the screen shows or the ads
// manager has new ones, stopped when it goes, and the taps on an ad turned into navigation and statistics.
// A part of every screen, owned by it.
#pragma once

#include "Base/Network/HVEventManagerServices.h"
#include "Platform/Foundation/NotificationCenter.h"

struct HVAdInfo;
class HVViewController;

class HVScreenAds {
public:
    explicit HVScreenAds(HVViewController& screen);

    void start(bool animated);
    void stop(bool animated);
    // Opens what an ad points at by its target type, from the event's menu; false for a type that opens
    // nothing.
    bool openTarget(const HVAdInfo& ad);
    // A tap on an ad of the banner: its target, then its statistic and analytics.
    void didTapAd(const HVAdInfo& ad);
    void didShowAd(const HVAdInfo& ad);

private:
    HVViewController& screen_;
    fnd::ObserverToken observer_;
};
