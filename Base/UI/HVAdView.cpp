#include "Base/UI/HVAdView.h"

HVAdView::HVAdView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::black());
    setAccessibilityIdentifier("HVAdView");
}

void HVAdView::start() {
    running_ = true;
    current_ = 0;
    setNeedsDisplay();
    if (auto d = delegate.lock(); d && !cfg_.ads.empty())
        d->adViewDidShowAd(*this, cfg_.ads.front());
}

void HVAdView::stop() {
    running_ = false;
    setNeedsDisplay();
}

const HVAd* HVAdView::currentAd() const {
    return running_ && current_ < cfg_.ads.size() ? &cfg_.ads[current_] : nullptr;
}

void HVAdView::tapCurrentAd() {
    const HVAd* ad = currentAd();
    if (!ad)
        return;
    HVAd copy = *ad;
    if (auto d = delegate.lock())
        d->adViewDidTapAd(*this, copy);
}

std::string HVAdView::text() const {
    const HVAd* ad = currentAd();
    return ad ? ad->name : std::string();
}
