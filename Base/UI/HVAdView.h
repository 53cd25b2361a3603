// The ad banner of a screen: shows the ads of a module's configuration one after another and reports to its
// delegate.
#pragma once

#include "Base/UI/HVScreenServices.h"
#include "Platform/UI/View.h"

#include <memory>
#include <vector>

class HVAdView;

class HVAdViewDelegate {
public:
    virtual ~HVAdViewDelegate() = default;
    virtual void adViewDidTapAd(HVAdView& adView, const HVAd& ad) = 0;
    virtual void adViewDidEnd(HVAdView& adView) = 0;
    virtual void adViewDidShowAd(HVAdView& adView, const HVAd& ad) = 0;
};

class HVAdView : public ui::View {
public:
    explicit HVAdView(const gfx::Rect& frame);

    // 0: along the top edge; 1: along the bottom edge; other values leave the banner where it is.
    unsigned position() const { return position_; }
    void setPosition(unsigned position) { position_ = position; }
    void setAdCfg(HVAdSet cfg) { cfg_ = std::move(cfg); }
    void setAds(std::vector<HVAd> ads) { cfg_.ads = std::move(ads); }
    const std::vector<HVAd>& ads() const { return cfg_.ads; }
    void setPortraitImageOnly(bool only) { portraitOnly_ = only; }
    void setLandscapeImageOnly(bool only) { landscapeOnly_ = only; }
    bool portraitImageOnly() const { return portraitOnly_; }
    bool landscapeImageOnly() const { return landscapeOnly_; }

    // Starts the rotation with the first ad (reported as shown); stop ends it.
    void start();
    void stop();
    bool isRunning() const { return running_; }
    const HVAd* currentAd() const;
    // A tap on the banner opens the ad shown.
    void tapCurrentAd();

    std::weak_ptr<HVAdViewDelegate> delegate;

    std::string className() const override { return "HVAdView"; }
    std::string text() const override;

private:
    HVAdSet cfg_;
    unsigned position_ = 1;
    bool running_ = false;
    bool portraitOnly_ = false, landscapeOnly_ = false;
    std::size_t current_ = 0;
};
