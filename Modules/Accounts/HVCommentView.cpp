/*
 * Shows one comment and turns taps into delegate calls. The constructor builds the subviews once,
 * setComment fills them from the model, and layoutSubviews fits them to the current width with the
 * same text measurement that the static height functions offer to the list. The view hierarchy
 * owns the subviews, and the members refer to them weakly. The like button calls the delegate
 * directly, while reply and report are reached through the sheet that more opens.
 */
#include "Modules/Accounts/HVCommentView.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVComment.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RelativeTime.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Integral.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <cmath>
#include <utility>

namespace {

constexpr double Margin = 8;
constexpr double PictureSize = 40;

// Shared by the message label and the height estimate, so that both wrap the text alike.
const gfx::Font& messageFont() {
    static const gfx::Font font = gfx::Font::system(12);
    return font;
}

// Null when the comment has no parent or the parent no module; callers then treat likes and
// reports as switched off.
std::shared_ptr<HVEntityModule> moduleOfComment(const HVComment& comment) {
    auto parent = comment.parent();
    return parent ? parent->module() : nullptr;
}

// A grey head and shoulders on a light square: every comment's author picture.
gfx::ImagePtr authorPlaceholder() {
    auto person = ui::imageNamed("person");
    gfx::BitmapContext context({PictureSize, PictureSize}, ui::Screen::main().scale());
    context.setFillColor(gfx::Color::grey(0.88));
    context.fillRect({0, 0, PictureSize, PictureSize});
    // The figure is inset by 8 points on each side, 24 of the 40; without the image the plain
    // square is still returned.
    if (person)
        context.drawImage(*blendWithColor(person, gfx::Color::grey(0.6)),
                          {8, 8, PictureSize - 16, PictureSize - 16});
    return std::move(context).takeImage();
}

} // namespace

gfx::Color HVCommentView::actionColor() {
    return gfx::Color::rgb(0, 122.0 / 255, 1, 1);
}

// The frame has to be set before build runs, because build takes its positions from the bounds.
HVCommentView::HVCommentView() : ui::View(gfx::Rect{0, 0, 320, 80}) {
    build();
}

// The view has to be owned by a shared pointer: more calls shared_from_this.
std::shared_ptr<HVCommentView> HVCommentView::make() {
    return std::make_shared<HVCommentView>();
}

// The layout of the view's parts at a width of 320; the buttons keep to the right edge, the labels stretch.
void HVCommentView::build() {
    const double width = bounds().width();
    setBackgroundColor(gfx::Color::white());

    auto picture = std::make_shared<ui::ImageView>(gfx::Rect{Margin, Margin, PictureSize, PictureSize});
    picture->layer().setCornerRadius(4);
    picture->setClipsToBounds(true);
    addSubview(picture);
    authorImageView_ = picture;

    // 56 is margin, picture and margin (8 + 40 + 8); at a width of 320 the label is 256 wide and
    // ends at 312, 8 short of the edge.
    auto author = std::make_shared<ui::Label>(gfx::Rect{56, 10, width - 64, 18});
    author->setFont(gfx::Font::boldSystem(14));
    author->setTextColor(gfx::Color::grey(0.12));
    author->setBackgroundColor(gfx::Color::clear());
    author->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    addSubview(author);
    authorLabel_ = author;

    auto date = std::make_shared<ui::Label>(gfx::Rect{56, 29, width - 64, 16});
    date->setFont(gfx::Font::system(11));
    date->setTextColor(gfx::Color::grey(0.5));
    date->setBackgroundColor(gfx::Color::clear());
    date->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    addSubview(date);
    dateAndTimeLabel_ = date;

    // No autoresizing mask here: layoutSubviews sets this frame on every pass, so the height of 16
    // is only a start.
    auto message = std::make_shared<ui::Label>(gfx::Rect{Margin, MessageTop, width - 2 * Margin, 16});
    message->setFont(messageFont());
    message->setNumberOfLines(0);
    message->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    message->setVerticalAlignment(ui::Label::VerticalAlignment::Top);
    message->setTextColor(gfx::Color::grey(0.1));
    message->setBackgroundColor(gfx::Color::clear());
    addSubview(message);
    messageLabel_ = message;

    const gfx::Color tint = actionColor();
    auto like = ui::Button::make();
    // At a width of 320 this spans 228 to 274, and the more button 276 to 312, so the two touch
    // areas stay apart.
    like->setFrame({width - 92, 6, 46, 48});
    like->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    like->setTintColor(tint);
    like->setContentVerticalAlignment(ui::ContentVerticalAlignment::Top);
    like->setImage(blendWithColor(ui::imageNamed("thumbs-up"), tint));
    like->setAccessibilityLabel("like comment");
    like->addTarget(
        this, [this](ui::Control&) { this->like(); }, ui::ControlEventTouchUpInside);
    addSubview(like);
    likeButton_ = like;

    // In the button's own coordinates: a button of 46 by 48 gives the count 24 by 19 points,
    // centred across it.
    auto count = std::make_shared<ui::Label>(
        gfx::integral(gfx::Rect{12, 19, like->bounds().width() - 22, like->bounds().height() - 29}));
    count->setTextAlignment(gfx::TextAlignment::Center);
    count->setFont(gfx::Font::named("HelveticaNeue", 11).value_or(gfx::Font::system(11)));
    count->setBackgroundColor(gfx::Color::clear());
    count->setTextColor(like->tintColor());
    // A long count shrinks to as little as 60% of its size to fit the 24 points.
    count->setAdjustsFontSizeToFitWidth(true);
    count->setMinimumScaleFactor(0.6);
    // As a child of the button the count moves, hides and fades with it, so setComment needs to
    // switch only the button.
    like->addSubview(count);
    likeLabel_ = count;

    auto moreButton = ui::Button::make();
    moreButton->setFrame({width - 44, 6, 36, 22});
    moreButton->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    moreButton->setImage(blendWithColor(ui::imageNamed("more"), tint));
    moreButton->setAccessibilityLabel("comment choices");
    moreButton->addTarget(
        this, [this](ui::Control&) { more(); }, ui::ControlEventTouchUpInside);
    addSubview(moreButton);
    moreButton_ = moreButton;

    // Drawn once per view and reused for each comment shown in it.
    authorPlaceholderImage_ = authorPlaceholder();
    // layoutSubviews uses the labels without checking them, so it holds back until this is set.
    built_ = true;
}

void HVCommentView::setComment(const std::shared_ptr<HVComment>& comment) {
    // Objects are compared by identity, not by content; null leaves the comment already shown in
    // place.
    if (comment == comment_ || !comment)
        return;
    comment_ = comment;
    authorLabel()->setText(comment->author());
    messageLabel()->setText(comment->message());
    auto now = fnd::Clock::current()->date();
    auto date = comment->date();
    dateAndTimeLabel()->setText(date ? fnd::timeAgo(*date, now, fnd::Calendar::current()) : std::string());
    likeLabel()->setText(std::to_string(comment->likesValue()));
    // A reused view may still have the grey of a waiting comment, so white is restored before the
    // status is looked at.
    setBackgroundColor(gfx::Color::white());

    auto more = moreButton();
    // Has to come after the date was set, since the waiting notice replaces it. Reply and report
    // go away together with the more button.
    if (comment->status() == "waiting") {
        dateAndTimeLabel()->setText(fnd::localizedString("global_waiting_moderation"));
        setBackgroundColor(gfx::Color::grey(0.9));
        more->setHidden(true);
        more->setAlpha(0);
    } else {
        // Undoes what a waiting comment shown earlier in this view left behind.
        more->setHidden(false);
        more->setAlpha(1);
    }
    auto module = moduleOfComment(*comment);
    bool likes = module && module->isCommentLikeEnabled();
    likeButton()->setHidden(!likes);
    likeButton()->setAlpha(likes ? 1 : 0);
    authorImageView()->setImage(authorPlaceholderImage_);
    // The message's height depends on the new text, so its frame has to be worked out again.
    setNeedsLayout();
}

void HVCommentView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!built_)
        return;
    const double width = bounds().width();
    auto message = messageLabel();
    message->setFrame(
        {Margin, MessageTop, width - 2 * Margin, estimatedMessageHeightWithMessage(message->text(), width)});
    auto picture = authorImageView();
    // With a picture the labels start at 40 + 16 = 56, as built; without one they move left to the
    // margin of 8.
    double x = picture->image() ? picture->frame().width() + 16 : Margin;
    for (const auto& label : {authorLabel(), dateAndTimeLabel()}) {
        gfx::Rect frame = label->frame();
        label->setFrame({x, frame.y(), width - x - Margin, frame.height()});
    }
}

// Font, wrapping and the width less both margins have to match the message label, or rows would
// come out too short or too tall for their text.
double HVCommentView::estimatedMessageHeightWithMessage(const std::string& message, double width) {
    gfx::TextLayout layout(gfx::AttributedString(message, {{gfx::attr::Font, messageFont()}}),
                           width - 2 * Margin, 0);
    layout.setLineBreakMode(gfx::LineBreakMode::WordWrap);
    return layout.size().height;
}

// The 64 added cover the 56 above the message and leave 8 below it: a message 30 high gives a row
// of 94 and ends at 86.
double HVCommentView::estimatedHeightWithMessageHeight(double messageHeight) {
    return messageHeight + HeightAboveMessage + HeightBelowMessage;
}

double HVCommentView::estimatedHeightWithMessage(const std::string& message, double width) {
    return estimatedHeightWithMessageHeight(estimatedMessageHeightWithMessage(message, width));
}

// Leaves the count as it is; acting on the tap is up to the delegate. The comment passed on is
// null until setComment has been given one.
void HVCommentView::like() {
    if (auto d = delegate())
        d->didLikeComment(*this, comment_);
}

void HVCommentView::reply() {
    if (auto d = delegate())
        d->didReplyComment(*this, comment_);
}

void HVCommentView::report() {
    if (auto d = delegate())
        d->didReportComment(*this, comment_);
}

void HVCommentView::more() {
    auto module = comment_ ? moduleOfComment(*comment_) : nullptr;
    bool reports = module && module->isCommentReportEnabled();
    auto sheet = ui::ActionSheet::make(std::string(), fnd::localizedString("global_cancel"),
                                       reports ? fnd::localizedString("global_report") : std::string(),
                                       std::vector<std::string>{fnd::localizedString("global_reply")});
    // This pointer shares ownership of the view but points to its delegate base.
    sheet->setDelegate(std::shared_ptr<ui::ActionSheetDelegate>(shared_from_this(), this));
    sheet->showInView(*this);
}

// Choices are told apart by title, not index, so it makes no difference whether the report button
// is there. Cancel matches neither title and does nothing.
void HVCommentView::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    const std::string title = sheet.buttonTitleAtIndex(index);
    if (title == fnd::localizedString("global_reply"))
        reply();
    else if (title == fnd::localizedString("global_report"))
        report();
}
