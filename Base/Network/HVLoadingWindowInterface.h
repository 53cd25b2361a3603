// What the event manager drives of the loading window: text, progress, buttons, showing and hiding. The
// screen itself lives above this layer and is installed as a factory; without one a headless window keeps the
// state.
#pragma once

#include <functional>
#include <memory>
#include <string>

class HVLoadingWindowInterface;

// Receives the taps of the loading window's buttons; both are optional.
class HVLoadingWindowDelegate {
public:
    virtual ~HVLoadingWindowDelegate() = default;
    virtual void loadingWindowCanceled(HVLoadingWindowInterface& /*window*/) {}
    virtual void loadingWindowSkipped(HVLoadingWindowInterface& /*window*/) {}
};

class HVLoadingWindowInterface {
public:
    virtual ~HVLoadingWindowInterface() = default;

    void setDelegate(std::weak_ptr<HVLoadingWindowDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<HVLoadingWindowDelegate> delegate() const { return delegate_.lock(); }

    virtual void setCancellable(bool cancellable) = 0;
    virtual void setSkippable(bool skippable) = 0;
    // 0...1 shows the progress bar at that value; anything else (the manager uses -1) hides it.
    virtual void setProgress(double progress) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void showAnimated(bool animated) = 0;
    virtual void hideAnimated(bool animated) = 0;

    // The buttons' actions: tell the delegate.
    void cancel();
    void skip();

    // Makes the window the manager shows; the screen layer installs its own. The default (also when given
    // an empty function) is an HVHeadlessLoadingWindow.
    using Factory = std::function<std::shared_ptr<HVLoadingWindowInterface>()>;
    static void setFactory(Factory factory);
    static std::shared_ptr<HVLoadingWindowInterface> make();

private:
    std::weak_ptr<HVLoadingWindowDelegate> delegate_;
};

// A loading window without a screen: keeps what it was told, for headless runs and tests.
class HVHeadlessLoadingWindow : public HVLoadingWindowInterface {
public:
    void setCancellable(bool cancellable) override { cancellable_ = cancellable; }
    void setSkippable(bool skippable) override { skippable_ = skippable; }
    void setProgress(double progress) override { progress_ = progress; }
    void setText(const std::string& text) override { text_ = text; }
    void showAnimated(bool) override { visible_ = true; }
    void hideAnimated(bool) override { visible_ = false; }

    bool isCancellable() const { return cancellable_; }
    bool isSkippable() const { return skippable_; }
    // -1 while the bar is hidden.
    double progress() const { return progress_; }
    bool isProgressVisible() const { return progress_ >= 0 && progress_ <= 1; }
    const std::string& text() const { return text_; }
    bool isVisible() const { return visible_; }

private:
    bool cancellable_ = false;
    bool skippable_ = false;
    double progress_ = -1;
    std::string text_;
    bool visible_ = false;
};
