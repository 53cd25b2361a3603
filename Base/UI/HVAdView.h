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
    unsigned position() const { return m_position; }
    void setPosition(unsigned position) { m_position = position; }
    void setAdCfg(HVAdSet cfg) { m_cfg = std::move(cfg); }
    void setAds(std::vector<HVAd> ads) { m_cfg.ads = std::move(ads); }
    const std::vector<HVAd>& ads() const { return m_cfg.ads; }
    void setPortraitImageOnly(bool only) { m_portraitOnly = only; }
    void setLandscapeImageOnly(bool only) { m_landscapeOnly = only; }
    bool portraitImageOnly() const { return m_portraitOnly; }
    bool landscapeImageOnly() const { return m_landscapeOnly; }

    // Starts the rotation with the first ad (reported as shown); stop ends it.
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    const HVAd* currentAd() const;
    // A tap on the banner opens the ad shown.
    void tapCurrentAd();

    std::weak_ptr<HVAdViewDelegate> delegate;

    std::string className() const override { return "HVAdView"; }
    std::string text() const override;

private:
    HVAdSet m_cfg;
    unsigned m_position = 1;
    bool m_running = false;
    bool m_portraitOnly = false, m_landscapeOnly = false;
    std::size_t m_current = 0;
};
