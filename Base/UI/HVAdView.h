// The rotating ad banner of the screens and of the screen saver: shows the ads of a placement one after
// another, each for its own time, from a random one and for as many passes as the placement asks, and reports
// every display, tap and the end to its delegate.
#pragma once

#include "Base/Model/HVAdInfo.h"
#include "Base/Model/HVAdSet.h"
#include "Platform/UI/Button.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}
class HVAdView;

class HVAdViewDelegate {
public:
    virtual ~HVAdViewDelegate() = default;
    virtual void adViewDidTapAd(HVAdView& adView, const HVAdInfo& ad) = 0;
    virtual void adViewDidEnd(HVAdView& adView) = 0;
    virtual void adViewDidShowAd(HVAdView& adView, const HVAdInfo& ad) = 0;
    // A tap while no ad is shown.
    virtual void adViewDidTapWithoutAd(HVAdView& /*adView*/) {}
};

class HVAdView : public ui::Button {
public:
    explicit HVAdView(const gfx::Rect& frame);
    ~HVAdView() override;

    // 0: along the top edge; 1: along the bottom edge; other values leave the banner where it is. Read by
    // the main view's layout.
    unsigned position() const { return position_; }
    void setPosition(unsigned position) { position_ = position; }
    // The placement shown, with its ads; its rotate is read at every step.
    const std::optional<HVAdSet>& adCfg() const { return cfg_; }
    // Also gives the placement's ads.
    void setAdCfg(HVAdSet cfg);
    void setAds(std::vector<HVAdInfo> ads) { ads_ = std::move(ads); }
    const std::vector<HVAdInfo>& ads() const { return ads_; }
    // Always the first (portrait) picture of an ad; the second (landscape) one of an ad with two whatever
    // the orientation.
    void setPortraitImageOnly(bool only) { portraitOnly_ = only; }
    void setLandscapeImageOnly(bool only) { landscapeOnly_ = only; }
    bool portraitImageOnly() const { return portraitOnly_; }
    bool landscapeImageOnly() const { return landscapeOnly_; }
    std::size_t index() const { return index_; }
    // Ads shown since start, the current one included.
    std::size_t displayedCount() const { return displayedCount_; }
    // The address of the picture asked for last (empty when none).
    const std::string& imageURL() const { return imageURL_; }

    // Starts from a random ad; the owner gives the placement and the flags first.
    void start();
    // Cancels the next step and forgets the placement; tells the delegate nothing.
    void stop();
    // One step: the next ad, or the end of the passes.
    void showNextAd();
    // The picture of the current ad for the orientation now.
    void updateImage();
    // Reports the ad shown to the delegate (a tap on the banner).
    void tapped();
    void tapCurrentAd() { tapped(); }

    bool isRunning() const;
    const HVAdInfo* currentAd() const;

    std::weak_ptr<HVAdViewDelegate> delegate;

    void layoutSubviews() override;
    std::string className() const override { return "HVAdView"; }
    std::string text() const override;

private:
    void cancelTimer();

    std::optional<HVAdSet> cfg_;
    std::vector<HVAdInfo> ads_;
    unsigned position_ = 1;
    bool portraitOnly_ = false, landscapeOnly_ = false;
    std::size_t index_ = 0;
    std::size_t displayedCount_ = 0;
    std::shared_ptr<fnd::Timer> timer_;
    std::string imageURL_;
    std::size_t screenObserver_ = 0;
};
