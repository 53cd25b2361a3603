#include "Base/UI/HVAdView.h"

HVAdView::HVAdView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::black());
    setAccessibilityIdentifier("HVAdView");
}

void HVAdView::start() {
    m_running = true;
    m_current = 0;
    setNeedsDisplay();
    if (auto d = delegate.lock(); d && !m_cfg.ads.empty())
        d->adViewDidShowAd(*this, m_cfg.ads.front());
}

void HVAdView::stop() {
    m_running = false;
    setNeedsDisplay();
}

const HVAd* HVAdView::currentAd() const {
    return m_running && m_current < m_cfg.ads.size() ? &m_cfg.ads[m_current] : nullptr;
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
