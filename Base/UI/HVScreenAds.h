// The ad banner of a screen: started with the ads of the screen's module whenever the screen shows or the ads
// manager has new ones, stopped when it goes, and the taps on an ad turned into navigation and statistics.
// A part of every screen, owned by it.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"

struct HVAd;
class HVViewController;

inline constexpr const char* HVAdsManagerUpdateNotification = "HVAdsManagerUpdateNotification";

class HVScreenAds {
public:
    explicit HVScreenAds(HVViewController& screen);

    void start(bool animated);
    void stop(bool animated);
    // Opens what an ad points at by its target type, from the event's menu; false for a type that opens
    // nothing.
    bool openTarget(const HVAd& ad);
    // A tap on an ad of the banner: its target, then its statistic and analytics.
    void didTapAd(const HVAd& ad);
    void didShowAd(const HVAd& ad);

private:
    HVViewController& screen_;
    fnd::ObserverToken observer_;
};
