// The main view of every screen: background colour, gradient or picture, the content view screens fill, and
// the ad banner along its top or bottom edge with the room it takes; and the root view that holds it.
#pragma once

#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/Forward.h"
#include "Platform/UI/View.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class HVAdView;
class HVDesign;
class HVMainView;

inline constexpr const char* HVMainViewDidAdjustLayout = "HVMainViewDidAdjustLayout";
inline constexpr const char* HVScreenSaverResetTimerNotification = "HVScreenSaverResetTimerNotification";

class HVMainViewDelegate {
public:
    virtual ~HVMainViewDelegate() = default;
    virtual void mainViewDidUpdateBackgroundImageView(HVMainView& mainView, ui::ImageView& imageView) = 0;
};

class HVMainView : public ui::View {
public:
    explicit HVMainView(const gfx::Rect& frame = {});

    std::weak_ptr<HVMainViewDelegate> delegate;

    std::shared_ptr<ui::ImageView> bgImageView() const { return bgImageView_.lock(); }
    void setBgImageView(const std::shared_ptr<ui::ImageView>& view) { bgImageView_ = view; }
    std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }
    void setContentView(const std::shared_ptr<ui::View>& view) { contentView_ = view; }
    std::shared_ptr<HVAdView> adView() const { return adView_.lock(); }
    void setAdView(const std::shared_ptr<HVAdView>& view) { adView_ = view; }

    ui::EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(ui::EdgeInsets insets) { contentInset_ = insets; }
    ui::EdgeInsets advertisementInsets() const { return advertisementInsets_; }
    bool adViewIsDisappearing() const { return adViewIsDisappearing_; }
    // The two colours of the vertical gradient (top, bottom), when there is one.
    const std::optional<std::pair<gfx::Color, gfx::Color>>& bgGradient() const { return gradient_; }

    // Background colour or gradient from the design's content background colour.
    void setDesign(const HVDesign& design);
    void adjustLayout();
    void showAdViewAnimated(bool animated);
    void hideAdViewAnimated(bool animated);
    // Asks the delegate for the background picture.
    void updateBgImage();
    // Banner height for the current device and status bar orientation.
    static double adViewHeight();

    // Told at the layout pass after the view's frame changed (a pad's panel resized, a rotation); the token
    // removes the observer.
    using FrameObserver = std::function<void(HVMainView& view)>;
    std::size_t addFrameObserver(FrameObserver observer);
    void removeFrameObserver(std::size_t token);

    void layoutSubviews() override;
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    ui::ViewPtr hitTest(gfx::Point point, const ui::Event* event) override;
    std::string className() const override { return "HVMainView"; }

private:
    std::weak_ptr<ui::ImageView> bgImageView_;
    std::weak_ptr<ui::View> contentView_;
    std::weak_ptr<HVAdView> adView_;
    ui::EdgeInsets contentInset_, advertisementInsets_;
    std::optional<std::pair<gfx::Color, gfx::Color>> gradient_;
    bool adViewIsDisappearing_ = false;
    gfx::Rect lastBounds_;
    gfx::Rect lastFrame_;
    std::vector<std::pair<std::size_t, FrameObserver>> frameObservers_;
    std::size_t nextFrameObserver_ = 1;
};

class HVRootView : public ui::View {
public:
    explicit HVRootView(const gfx::Rect& frame = {}) : ui::View(frame) {}
    std::shared_ptr<HVMainView> mainView() const { return mainView_.lock(); }
    void setMainView(const std::shared_ptr<HVMainView>& view) { mainView_ = view; }
    void layoutSubviews() override;
    std::string className() const override { return "HVRootView"; }

private:
    std::weak_ptr<HVMainView> mainView_;
    gfx::Rect lastFrame_;
};
