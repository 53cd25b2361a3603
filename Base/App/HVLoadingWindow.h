// The overlay shown while an event is downloaded, imported and its files fetched: a light veil over the
// screen with a dark panel holding a spinner, a text, a progress bar and the cancel and skip buttons.
#pragma once

#include "Base/Network/HVLoadingWindowInterface.h"
#include "Platform/UI/Window.h"

namespace ui {
class ActivityIndicatorView;
class Button;
class Label;
class ProgressView;
} // namespace ui

class HVLoadingView : public ui::View {
public:
    explicit HVLoadingView(const ui::Rect& frame);

    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView() const { return activity_.lock(); }
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }
    std::shared_ptr<ui::ProgressView> progressView() const { return progress_.lock(); }
    std::shared_ptr<ui::Button> cancelButton() const { return cancel_.lock(); }
    std::shared_ptr<ui::Button> skipButton() const { return skip_.lock(); }

    // Width W - 20; the height of every row, the button row only when a button shows.
    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;
    std::string className() const override { return "HVLoadingView"; }

private:
    std::weak_ptr<ui::ActivityIndicatorView> activity_;
    std::weak_ptr<ui::Label> label_;
    std::weak_ptr<ui::ProgressView> progress_;
    std::weak_ptr<ui::Button> cancel_;
    std::weak_ptr<ui::Button> skip_;
};

class HVLoadingWindow : public ui::Window, public HVLoadingWindowInterface {
public:
    static std::shared_ptr<HVLoadingWindow> create(const ui::Rect& frame);
    explicit HVLoadingWindow(const ui::Rect& frame);
    ~HVLoadingWindow() override;

    // Installs this window as the one event managers show.
    static void install();

    std::shared_ptr<ui::View> view() const { return veil_.lock(); }
    std::shared_ptr<HVLoadingView> loadingView() const { return panel_.lock(); }

    void setCancellable(bool cancellable) override;
    void setSkippable(bool skippable) override;
    void setProgress(double progress) override;
    void setText(const std::string& text) override;
    void showAnimated(bool animated) override;
    void hideAnimated(bool animated) override;

    // Follows the screen's orientation: the veil turns, the panel stays centred.
    void didChangeStatusBarFrame();
    void layoutSubviews() override;
    std::string className() const override { return "HVLoadingWindow"; }

private:
    void build();

    std::weak_ptr<ui::View> veil_;
    std::weak_ptr<HVLoadingView> panel_;
    std::size_t screenObserver_ = 0;
};
