// One comment of the comments screen: the author's picture and name, how long ago it was written (or that it
// waits for moderation), the message, the like button with its count and the more button with the reply and
// report choices. Row heights come from the class operations, from the text alone.
#pragma once

#include "Platform/UI/AlertView.h"
#include "Platform/UI/View.h"

#include <memory>
#include <string>

class HVComment;
class HVCommentView;
namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

// Every callback is optional.
class HVCommentViewDelegate {
public:
    virtual ~HVCommentViewDelegate() = default;
    virtual void didLikeComment(HVCommentView& view, const std::shared_ptr<HVComment>& comment) {
        (void)view, (void)comment;
    }
    virtual void didReplyComment(HVCommentView& view, const std::shared_ptr<HVComment>& comment) {
        (void)view, (void)comment;
    }
    virtual void didReportComment(HVCommentView& view, const std::shared_ptr<HVComment>& comment) {
        (void)view, (void)comment;
    }
};

class HVCommentView : public ui::View, public ui::ActionSheetDelegate {
public:
    // The colour of the like and more pictures and of the like count.
    static gfx::Color actionColor();
    // Where the message starts, and what a row adds to the message's height (64 in all).
    static constexpr double MessageTop = 56;
    static constexpr double HeightAboveMessage = 40, HeightBelowMessage = 24;

    HVCommentView();
    static std::shared_ptr<HVCommentView> make();

    std::shared_ptr<HVCommentViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVCommentViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<HVComment>& comment() const { return comment_; }
    // Shows the comment; the same comment again changes nothing.
    void setComment(const std::shared_ptr<HVComment>& comment);

    std::shared_ptr<ui::ImageView> authorImageView() const { return authorImageView_.lock(); }
    std::shared_ptr<ui::Button> likeButton() const { return likeButton_.lock(); }
    std::shared_ptr<ui::Button> moreButton() const { return moreButton_.lock(); }
    std::shared_ptr<ui::Label> authorLabel() const { return authorLabel_.lock(); }
    std::shared_ptr<ui::Label> dateAndTimeLabel() const { return dateAndTimeLabel_.lock(); }
    std::shared_ptr<ui::Label> messageLabel() const { return messageLabel_.lock(); }
    std::shared_ptr<ui::Label> likeLabel() const { return likeLabel_.lock(); }

    // The message's height in the system font of size 12, wrapped within the width less 16.
    static double estimatedMessageHeightWithMessage(const std::string& message, double width);
    static double estimatedHeightWithMessageHeight(double messageHeight);
    static double estimatedHeightWithMessage(const std::string& message, double width);

    // Actions.
    void like();
    void reply();
    void report();
    // The sheet of choices: reply, report when reports of comments are on, cancel.
    void more();
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

    void layoutSubviews() override;
    std::string className() const override { return "HVCommentView"; }

private:
    void build();

    std::weak_ptr<HVCommentViewDelegate> delegate_;
    std::shared_ptr<HVComment> comment_;
    std::weak_ptr<ui::ImageView> authorImageView_;
    std::weak_ptr<ui::Button> likeButton_, moreButton_;
    std::weak_ptr<ui::Label> authorLabel_, dateAndTimeLabel_, messageLabel_, likeLabel_;
    gfx::ImagePtr authorPlaceholderImage_;
    bool built_ = false;
};
