/*
 * Runs a banner through a list of ads, one step at a time. The owner sets the placement, then
 * calls start(), which draws a random place and takes the first step. Each step counts a display
 * and either ends the run or advances, arms a one-shot timer if the ad has a time, and asks for
 * the picture. List, index and count together define the current ad, which taps and text() read.
 * stop() empties the list, so another run needs its ads set again.
 */
#include "Base/UI/HVAdView.h"

#include "Base/Core/HVRandomSource.h"
#include "Base/Core/StringHelpers.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"

HVAdView::HVAdView(const gfx::Rect& frame) {
    setFrame(frame);
    setUserInteractionEnabled(true);
    setBackgroundColor(gfx::Color::black());
    setAccessibilityIdentifier("HVAdView");
    adjustsImageWhenHighlighted = false;
    imageView().setContentMode(ui::ContentMode::ScaleAspectFit);
    addTarget(
        this, [](ui::Control& control) { static_cast<HVAdView&>(control).tapped(); },
        ui::ControlEventTouchUpInside);
    // The object outlives no observer: it is removed on the way out.
    screenObserver_ = ui::Screen::main().addChangeObserver([this] { updateImage(); });
}

HVAdView::~HVAdView() {
    cancelTimer();
    ui::Screen::main().removeChangeObserver(screenObserver_);
}

void HVAdView::setAdCfg(HVAdSet cfg) {
    // Copied before the move, which may leave cfg.ads empty. Steps walk ads_, while cfg_ supplies
    // rotate.
    ads_ = cfg.ads;
    cfg_ = std::move(cfg);
}

void HVAdView::layoutSubviews() {
    ui::Button::layoutSubviews();
    // The picture fills the banner, keeping its proportions.
    imageView().setFrame(bounds());
}

void HVAdView::cancelTimer() {
    if (auto timer = std::exchange(timer_, nullptr))
        timer->invalidate();
}

void HVAdView::start() {
    cancelTimer();
    displayedCount_ = 0;
    if (ads_.empty() || !cfg_)
        return;
    // showNextAd() advances before showing: with 3 ads and a draw of 7, index_ is 1 here and index
    // 2 shows first.
    index_ = HVRandomSource::next() % ads_.size();
    showNextAd();
}

void HVAdView::stop() {
    cancelTimer();
    ads_.clear();
    cfg_.reset();
    displayedCount_ = 0;
}

void HVAdView::showNextAd() {
    cancelTimer();
    ++displayedCount_;
    const std::size_t count = ads_.size();
    const std::int64_t rotate = cfg_ ? cfg_->rotate : 0;
    // Compared unsigned: any negative rotate goes on for ever, 0 ends at once.
    const std::uint64_t passes = count ? (displayedCount_ - 1) / count : 0;
    // With 3 ads and rotate 2, displays 1 to 6 give passes 0 or 1 and go on; the seventh gives 2
    // and ends.
    const bool goOn = rotate == -1 || passes < static_cast<std::uint64_t>(rotate);
    auto delegate = this->delegate.lock();
    if (!goOn || count == 0) {
        // Stopping comes first, so a placement the delegate sets and starts from its call is not
        // wiped afterwards.
        stop();
        if (delegate)
            delegate->adViewDidEnd(*this);
        return;
    }
    index_ = (index_ + 1) % count;
    // A copy, so the delegate may replace the list while it holds the reference.
    HVAdInfo ad = ads_[index_];
    // A time of zero or less would step again at once, for ever: such an ad stays like one without time.
    if (ad.time && *ad.time > 0) {
        timer_ = fnd::RunLoop::main().addTimer(
            *ad.time, false, fnd::bindWeak(this, [](HVAdView& view, fnd::Timer&) { view.showNextAd(); }));
    }
    updateImage();
    if (delegate)
        delegate->adViewDidShowAd(*this, ad);
}

void HVAdView::updateImage() {
    const HVAdInfo* ad = index_ < ads_.size() ? &ads_[index_] : nullptr;
    if (!ad) {
        setImage(nullptr);
        imageURL_.clear();
        return;
    }
    auto parts = componentsSeparatedBy(ad->src, ',');
    std::string address;
    if (parts.size() == 1) {
        address = parts[0];
    } else if (parts.size() == 2) {
        // With "a,b", a is the portrait picture and b the landscape one; portraitOnly_ wins if
        // both flags are set.
        bool landscape = !portraitOnly_ &&
                         (landscapeOnly_ || ui::isLandscape(ui::Screen::main().orientation()));
        address = parts[landscape ? 1 : 0];
    } else {
        return; // the picture stays as it was
    }
    imageURL_ = address;
    hv_setImageWithURL(fnd::sharedSelf(this), address);
}

void HVAdView::tapped() {
    auto delegate = this->delegate.lock();
    if (!delegate)
        return;
    // Keeps the banner alive should the delegate release it during the call.
    auto self = shared_from_this();
    if (const HVAdInfo* ad = currentAd()) {
        HVAdInfo copy = *ad;
        delegate->adViewDidTapAd(*this, copy);
    } else {
        delegate->adViewDidTapWithoutAd(*this);
    }
}

bool HVAdView::isRunning() const {
    return cfg_ && !ads_.empty() && displayedCount_ > 0;
}

const HVAdInfo* HVAdView::currentAd() const {
    // setAds() can shorten the list during a run, hence the index check. The pointer holds only
    // until ads_ changes.
    return isRunning() && index_ < ads_.size() ? &ads_[index_] : nullptr;
}

std::string HVAdView::text() const {
    const HVAdInfo* ad = currentAd();
    return ad ? ad->name : std::string();
}
