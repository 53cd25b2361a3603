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

    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView() const { return m_activity.lock(); }
    std::shared_ptr<ui::Label> label() const { return m_label.lock(); }
    std::shared_ptr<ui::ProgressView> progressView() const { return m_progress.lock(); }
    std::shared_ptr<ui::Button> cancelButton() const { return m_cancel.lock(); }
    std::shared_ptr<ui::Button> skipButton() const { return m_skip.lock(); }

    // Width W - 20; the height of every row, the button row only when a button shows.
    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;
    std::string className() const override { return "HVLoadingView"; }

private:
    std::weak_ptr<ui::ActivityIndicatorView> m_activity;
    std::weak_ptr<ui::Label> m_label;
    std::weak_ptr<ui::ProgressView> m_progress;
    std::weak_ptr<ui::Button> m_cancel;
    std::weak_ptr<ui::Button> m_skip;
};

class HVLoadingWindow : public ui::Window, public HVLoadingWindowInterface {
public:
    static std::shared_ptr<HVLoadingWindow> create(const ui::Rect& frame);
    explicit HVLoadingWindow(const ui::Rect& frame);
    ~HVLoadingWindow() override;

    // Installs this window as the one event managers show.
    static void install();

    std::shared_ptr<ui::View> view() const { return m_veil.lock(); }
    std::shared_ptr<HVLoadingView> loadingView() const { return m_panel.lock(); }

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

    std::weak_ptr<ui::View> m_veil;
    std::weak_ptr<HVLoadingView> m_panel;
    std::size_t m_screenObserver = 0;
};
