// The share composer: the proposed message in a full-screen text view, a cancel button, a confirm button with
// the caller's title and, when the chosen network limits messages, a live count in the title that turns red
// and disables the confirm button once the message is too long.
#pragma once

#include "Base/UI/HVSocialSharing.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/TextView.h"

#include <cstdint>
#include <memory>
#include <string>

class HVTextEditViewController : public HVViewController, public ui::TextViewDelegate {
public:
    HVTextEditViewController();
    ~HVTextEditViewController() override;

    std::weak_ptr<HVTextEditViewControllerDelegate> delegate;
    // Set before the screen shows. The text becomes the edited one on confirmation.
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    // 0 turns the count and the limit off.
    std::uint64_t maxCharCount() const { return maxCharCount_; }
    void setMaxCharCount(std::uint64_t count) { maxCharCount_ = count; }
    // Empty gives the system's done button.
    const std::string& rightButtonTitle() const { return rightButtonTitle_; }
    void setRightButtonTitle(std::string title) { rightButtonTitle_ = std::move(title); }

    std::shared_ptr<ui::TextView> textView() const { return textView_.lock(); }
    const ui::BarButtonItemPtr& doneButton() const { return doneButton_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void textViewDidChange(ui::TextView& view) override;

    // The count in the title: the text's length in UTF-16 units, red over the limit.
    void updateCharCount();
    void cancel();
    void done();

private:
    void keyboardWillShow(const fnd::Notification& notification);
    void keyboardWillHide(const fnd::Notification& notification);
    // The content rectangle less the bars; with a keyboard, down to its top edge.
    gfx::Rect textFrame(std::optional<double> keyboardTop) const;

    std::string text_;
    std::uint64_t maxCharCount_ = 0;
    std::string rightButtonTitle_;
    std::weak_ptr<ui::TextView> textView_;
    ui::BarButtonItemPtr doneButton_;
    fnd::ObserverToken keyboardWillShow_, keyboardWillHide_;
};
