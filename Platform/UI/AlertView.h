// Alerts (title, message, buttons, plain or secure text input) and action sheets, shown above everything
// in a window of their own and answered with the index of the tapped button.
#pragma once

#include "Platform/UI/Forward.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <functional>

namespace ui {

class Window;
class AlertView;
class ActionSheet;

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

// What alerts and action sheets share: the button titles with the cancel and destructive indexes, the
// window they are shown in, and the answer: the delegate's calls and the dismiss callback with the index
// of the tapped button.
template <typename Self, typename Delegate> class ButtonDialog : public View {
public:
    using View::View;

    void setDelegate(std::weak_ptr<Delegate> delegate) { delegate_ = std::move(delegate); }
    // Called once it is gone, with the index of the button that dismissed it.
    std::function<void(Self&, int buttonIndex)> onDismiss;

    int addButtonWithTitle(std::string title) {
        buttonTitles_.push_back(std::move(title));
        buttonsChanged();
        return numberOfButtons() - 1;
    }
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const {
        return index >= 0 && index < numberOfButtons() ? buttonTitles_[index] : std::string();
    }
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int firstOtherButtonIndex() const {
        for (int i = 0; i < numberOfButtons(); ++i)
            if (i != cancelIndex_ && i != destructiveIndex_)
                return i;
        return -1;
    }

    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated) {
        (void)animated;
        if (!visible_)
            return;
        auto keep = shared_from_this();
        auto d = delegate_.lock();
        if (d)
            d->willDismissWithButtonIndex(self(), index);
        willDismiss();
        visible_ = false;
        removeFromSuperview();
        window_.reset();
        if (d)
            d->didDismissWithButtonIndex(self(), index);
        if (onDismiss)
            onDismiss(self(), index);
    }
    // A tap on a button (what the driver's taps end in).
    void buttonTapped(int index) {
        auto keep = shared_from_this();
        if (auto d = delegate_.lock())
            d->clickedButtonAtIndex(self(), index);
        dismissWithClickedButtonIndex(index, true);
    }

protected:
    virtual void buttonsChanged() {}
    virtual void willDismiss() {}
    Self& self() { return static_cast<Self&>(*this); }

    std::weak_ptr<Delegate> delegate_;
    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1, destructiveIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<Window> window_;
};

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int index) { (void)index; }
    virtual void willDismissWithButtonIndex(AlertView&, int index) { (void)index; }
    virtual void didDismissWithButtonIndex(AlertView&, int index) { (void)index; }
    virtual void alertViewCancel(AlertView&) {}
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

class AlertView : public ButtonDialog<AlertView, AlertViewDelegate> {
public:
    AlertView(std::string title, std::string message, std::string cancelButtonTitle = {},
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;
    template <typename... Args> static std::shared_ptr<AlertView> make(Args&&... args) {
        return std::make_shared<AlertView>(std::forward<Args>(args)...);
    }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // A message longer than `maxMessageBytes` is shortened before it is laid out: laying out a text of
    // megabytes would hold the main thread for minutes, and no alert shows that much.
    static constexpr std::size_t maxMessageBytes = 1024;
    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // The text fields of the input styles (0: text or login, 1: password of the login style).
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    long tag() const { return View::tag(); }

    // Shows the alert over the key window.
    void show();

    void layoutSubviews() override;
    std::string className() const override { return "AlertView"; }

protected:
    void buttonsChanged() override;
    void willDismiss() override;

private:
    void rebuild();

    std::string title_, message_;
    AlertViewStyle style_ = AlertViewStyle::Default;
    ViewPtr box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int index) { (void)index; }
    virtual void willDismissWithButtonIndex(ActionSheet&, int index) { (void)index; }
    virtual void didDismissWithButtonIndex(ActionSheet&, int index) { (void)index; }
    virtual void actionSheetCancel(ActionSheet&) {}
};

class ActionSheet : public ButtonDialog<ActionSheet, ActionSheetDelegate> {
public:
    ActionSheet(std::string title, std::string cancelButtonTitle = {},
                std::string destructiveButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
    ~ActionSheet() override;
    template <typename... Args> static std::shared_ptr<ActionSheet> make(Args&&... args) {
        return std::make_shared<ActionSheet>(std::forward<Args>(args)...);
    }

    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index) { destructiveIndex_ = index; }

    // From the bottom of the screen (phones) or as a popover by the rectangle (pads).
    void showInView(View& view);
    void showFromRect(const Rect& rect, View& view, bool animated);
    void showFromBarButtonItem(View& barView, bool animated);

    void layoutSubviews() override;
    std::string className() const override { return "ActionSheet"; }

private:
    void present(std::optional<Rect> anchor);

    std::string title_;
    std::optional<Rect> anchor_;
    ViewPtr panel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Label> titleLabel_;
};

} // namespace ui
