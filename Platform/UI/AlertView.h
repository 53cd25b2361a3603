// Alerts (title, message, buttons, plain or secure text input) and action sheets, shown above everything
// in a window of their own and answered with the index of the tapped button.
#pragma once

#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"

#include <functional>

namespace ui {

class Window;
class AlertView;
class ActionSheet;

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int index) { (void)index; }
    virtual void willDismissWithButtonIndex(AlertView&, int index) { (void)index; }
    virtual void didDismissWithButtonIndex(AlertView&, int index) { (void)index; }
    virtual void alertViewCancel(AlertView&) {}
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

class AlertView : public View {
public:
    AlertView(std::string title, std::string message, std::string cancelButtonTitle = {},
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;
    template <typename... Args> static std::shared_ptr<AlertView> make(Args&&... args) {
        return std::make_shared<AlertView>(std::forward<Args>(args)...);
    }

    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Called once the alert is gone, with the index of the button that dismissed it.
    std::function<void(AlertView&, int buttonIndex)> onDismiss;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // The text fields of the input styles (0: text or login, 1: password of the login style).
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int firstOtherButtonIndex() const;
    long tag() const { return View::tag(); }

    // Shows the alert over the key window.
    void show();
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    // A tap on a button (what the driver's taps end in).
    void buttonTapped(int index);

    void layoutSubviews() override;
    std::string className() const override { return "AlertView"; }

private:
    void rebuild();

    std::weak_ptr<AlertViewDelegate> delegate_;
    std::string title_, message_;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<Window> window_;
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

class ActionSheet : public View {
public:
    ActionSheet(std::string title, std::string cancelButtonTitle = {},
                std::string destructiveButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
    ~ActionSheet() override;
    template <typename... Args> static std::shared_ptr<ActionSheet> make(Args&&... args) {
        return std::make_shared<ActionSheet>(std::forward<Args>(args)...);
    }

    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    std::function<void(ActionSheet&, int buttonIndex)> onDismiss;

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index) { destructiveIndex_ = index; }
    int firstOtherButtonIndex() const;

    // From the bottom of the screen (phones) or as a popover by the rectangle (pads).
    void showInView(View& view);
    void showFromRect(const Rect& rect, View& view, bool animated);
    void showFromBarButtonItem(View& barView, bool animated);
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    void buttonTapped(int index);

    void layoutSubviews() override;
    std::string className() const override { return "ActionSheet"; }

private:
    void present(std::optional<Rect> anchor);

    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::string title_;
    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1, destructiveIndex_ = -1;
    bool visible_ = false;
    std::optional<Rect> anchor_;
    std::shared_ptr<Window> window_;
    ViewPtr panel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Label> titleLabel_;
};

} // namespace ui
