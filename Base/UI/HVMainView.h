// The main view of every screen: background colour, gradient or picture, the content view screens fill, and
// the ad banner along its top or bottom edge with the room it takes; and the root view that holds it.
#pragma once

#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/ImageView.h"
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

    std::shared_ptr<ui::ImageView> bgImageView() const { return m_bgImageView.lock(); }
    void setBgImageView(const std::shared_ptr<ui::ImageView>& view) { m_bgImageView = view; }
    std::shared_ptr<ui::View> contentView() const { return m_contentView.lock(); }
    void setContentView(const std::shared_ptr<ui::View>& view) { m_contentView = view; }
    std::shared_ptr<HVAdView> adView() const { return m_adView.lock(); }
    void setAdView(const std::shared_ptr<HVAdView>& view) { m_adView = view; }

    ui::EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(ui::EdgeInsets insets) { m_contentInset = insets; }
    ui::EdgeInsets advertisementInsets() const { return m_advertisementInsets; }
    bool adViewIsDisappearing() const { return m_adViewIsDisappearing; }
    // The two colours of the vertical gradient (top, bottom), when there is one.
    const std::optional<std::pair<gfx::Color, gfx::Color>>& bgGradient() const { return m_gradient; }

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
    std::weak_ptr<ui::ImageView> m_bgImageView;
    std::weak_ptr<ui::View> m_contentView;
    std::weak_ptr<HVAdView> m_adView;
    ui::EdgeInsets m_contentInset, m_advertisementInsets;
    std::optional<std::pair<gfx::Color, gfx::Color>> m_gradient;
    bool m_adViewIsDisappearing = false;
    gfx::Rect m_lastBounds;
    gfx::Rect m_lastFrame;
    std::vector<std::pair<std::size_t, FrameObserver>> m_frameObservers;
    std::size_t m_nextFrameObserver = 1;
};

class HVRootView : public ui::View {
public:
    explicit HVRootView(const gfx::Rect& frame = {}) : ui::View(frame) {}
    std::shared_ptr<HVMainView> mainView() const { return m_mainView.lock(); }
    void setMainView(const std::shared_ptr<HVMainView>& view) { m_mainView = view; }
    void layoutSubviews() override;
    std::string className() const override { return "HVRootView"; }

private:
    std::weak_ptr<HVMainView> m_mainView;
    gfx::Rect m_lastFrame;
};
