/*
 * Implements a set of independent small views and alerts, plus two installers that route error
 * reports into HVAlertView. The label and the unread dot draw themselves, while the count icon is
 * composed of subviews with fixed starting frames. HVAlertView hands the pressed button to a
 * completion that runs once. The progress alert and the split view compute frames in their layout
 * pass, and the split view also does so inside its zoom animation.
 */
#include "Base/UI/SmallControls.h"

#include "Base/Core/HVError.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Network/HVAttendeeRequest.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Button.h"

#include <algorithm>
#include <cmath>

HVLabel::HVLabel(const gfx::Rect& frame) : ui::Label(frame) {}

void HVLabel::setAttributedText(std::optional<gfx::AttributedString> text) {
    if (text == attributed_)
        return;
    attributed_ = std::move(text);
    // The plain text is emptied so that the base label has nothing to draw under the attributed
    // text. The base setter is named explicitly because HVLabel::setText would reset the value
    // just stored.
    if (attributed_)
        ui::Label::setText({});
    setNeedsDisplay();
}

void HVLabel::setText(std::string text) {
    ui::Label::setText(std::move(text));
    // The base label knows nothing of the attributed text, so dropping it has to ask for a redraw
    // here.
    if (attributed_) {
        attributed_.reset();
        setNeedsDisplay();
    }
}

std::string HVLabel::text() const {
    return attributed_ ? attributed_->string() : ui::Label::text();
}

gfx::Size HVLabel::sizeThatFits(gfx::Size size) const {
    if (!attributed_)
        return ui::Label::sizeThatFits(size);
    gfx::TextLayout layout(*attributed_, size.width > 0 ? size.width : 0, 0);
    gfx::Size used = layout.size();
    // Rounded up so that a label given this size does not cut its text: 41.2 by 15.6 becomes 42 by
    // 16.
    return {std::ceil(used.width), std::ceil(used.height)};
}

void HVLabel::drawRect(gfx::Context& context, const gfx::Rect& rect) {
    ui::Label::drawRect(context, rect);
    if (!attributed_)
        return;
    // The whole text in the bounds from their top; lines that do not fit whole are left out.
    gfx::Rect b = bounds();
    gfx::TextLayout layout(*attributed_, b.width(), b.height());
    layout.draw(context, {0, 0});
}

HVCountImageView::HVCountImageView() : ui::View(gfx::Rect{0, 0, 44, 32}) {
    setBackgroundColor(gfx::Color::clear());
    icon_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 6, 26, 26});
    icon_->setContentMode(ui::ContentMode::ScaleAspectFit);
    bubble_ = std::make_shared<ui::ImageView>(gfx::Rect{18, 0, 26, 18});
    bubble_->setBackgroundColor(gfx::Color::rgb(0.87, 0.13, 0.13));
    // Half of the bubble's height of 18, which makes its ends round.
    bubble_->layer().setCornerRadius(9);
    bubble_->setClipsToBounds(true);
    count_ = std::make_shared<ui::Label>(gfx::Rect{21, 0, 20, 18});
    count_->setFont(gfx::Font::boldSystem(12));
    count_->setTextColor(gfx::Color::white());
    count_->setTextAlignment(gfx::TextAlignment::Center);
    count_->setBackgroundColor(gfx::Color::clear());
    count_->setAdjustsFontSizeToFitWidth(true);
    count_->setMinimumScaleFactor(0.5);
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(icon_), std::shared_ptr<ui::View>(bubble_),
          std::shared_ptr<ui::View>(count_)}) {
        view->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                  ui::Autoresizing::FlexibleBottomMargin);
        addSubview(view);
    }
    // Must follow the loop, which gave the icon the same mask as the others. The bubble and the
    // number stay at the top right when the view is resized, the icon at the bottom left.
    icon_->setAutoresizingMask(ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin);
}

void HVCountImageView::setCount(unsigned long count) {
    count_->setText(stringWithCount(count));
}

void HVCountImageView::showCountWhenNotEmpty() {
    // Goes by the label's text and not by a number, so a count of 0 still shows its bubble.
    // setCount does not call this; a caller that changes the text calls it afterwards.
    bool empty = count_->text().empty();
    count_->setHidden(empty);
    bubble_->setHidden(empty);
}

HVAlertView::HVAlertView(std::string title, std::string message, std::string cancelButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : ui::AlertView(std::move(title), std::move(message), std::move(cancelButtonTitle), otherButtonTitles) {
    onDismiss = [this](ui::AlertView& alert, int index) {
        // The completion is taken out of the member before it runs, so it can set a new one for a
        // later dismissal without that being wiped on return. The explicit null matters because a
        // moved-from std::function has no specified content.
        auto completion = std::move(completion_);
        completion_ = nullptr;
        if (completion)
            completion(index == alert.cancelButtonIndex(), index);
    };
}

void installErrorAlertPresenter() {
    HVError::setAlertPresenter([](const HVError& error, const std::shared_ptr<void>&) {
        auto alert = std::make_shared<HVAlertView>("", error.localizedDescription(), fnd::localizedString("global_ok"),
                                                   std::vector<std::string>{});
        alert->show();
    });
}

void installAttendeeErrorPresenter() {
    HVAttendeeRequest::setErrorPresenter([](const std::string& message, const std::string& otherButtonTitle) {
        std::vector<std::string> others;
        if (!otherButtonTitle.empty())
            others.push_back(otherButtonTitle);
        auto alert = std::make_shared<HVAlertView>(fnd::localizedString("global_warning"), message,
                                                   fnd::localizedString("global_ok"), others);
        alert->setCompletion([](bool cancelled, long index) {
            // Signing out needs a button other than cancel and an index of at least 1, so a
            // dismissal with a negative index does nothing.
            if (!cancelled && index >= 1)
                HVAttendeeRequest::signOut();
        });
        alert->show();
    });
}

void HVAlertView::setCompletion(std::function<void(bool, long)> completion) {
    completion_ = std::move(completion);
}

// The two line breaks added to the message reserve the room for the bar. Only the first of the
// other titles is used, and the list is tested first because front() on an empty vector is
// undefined.
HVProgressAlertView::HVProgressAlertView(std::string title, const std::string& message,
                                         std::string cancelButtonTitle,
                                         const std::vector<std::string>& otherButtonTitles)
    : ui::AlertView(std::move(title), message + "\n\n", std::move(cancelButtonTitle),
                    otherButtonTitles.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{otherButtonTitles.front()}) {
    progress_ = std::make_shared<ui::ProgressView>(ui::ProgressView::Style::Bar);
    addSubview(progress_);
}

void HVProgressAlertView::layoutSubviews() {
    // The base layout runs first, since the code below reads the frames it gives to the box and
    // the buttons.
    ui::AlertView::layoutSubviews();
    // The alert covers the window; its box is the one other subview. The bar goes in the box, in the room
    // the message's two extra lines leave above the buttons.
    std::shared_ptr<ui::View> box;
    for (const auto& view : subviews())
        if (view != progress_)
            box = view;
    if (!box) {
        progress_->setFrame({12, bounds().height() - 85, bounds().width() - 24, 11});
        return;
    }
    // Starts at the box's bottom edge, which stands when there is no button; otherwise the topmost
    // button wins.
    double buttonsTop = box->bounds().height();
    for (const auto& view : box->subviews())
        if (std::dynamic_pointer_cast<ui::Button>(view))
            buttonsTop = std::min(buttonsTop, view->frame().y());
    gfx::Rect frame = box->frame();
    // The box's origin is added because the bar is a subview of the alert, not of the box. With a
    // box at (40, 200), 270 wide, and buttons from 120, the bar is at (56, 281) and 238 wide.
    progress_->setFrame({frame.x() + 16, frame.y() + buttonsTop - 15 - 24, frame.width() - 32, 11});
    bringSubviewToFront(progress_.get());
}

HVSplitView::HVSplitView(const gfx::Rect& frame) : ui::View(frame) {
    // placePanes sets every pane's frame, so automatic resizing would only compete with it.
    setAutoresizesSubviews(false);
}

void HVSplitView::zoomSubview(const std::shared_ptr<ui::View>& pane, double duration) {
    if (!pane || pane->superview().get() != this)
        return;
    // Zooming the zoomed pane again restores the split; zooming another pane moves the zoom to it.
    zoomed_ = zoomed_ == pane ? nullptr : pane;
    if (zoomed_)
        bringSubviewToFront(zoomed_.get());
    animating_ = true;
    // The shared pointer held by both callbacks keeps the view alive until the animation has
    // ended.
    auto self = fnd::sharedSelf(this);
    ui::View::animate(
        duration, [self] { self->placePanes(); }, [self](bool) { self->animating_ = false; });
}

void HVSplitView::layoutSubviews() {
    // One layout pass after a zoom starts is skipped, because the animation block places the panes
    // itself. Clearing the flag lets the next pass place them as usual.
    if (animating_) {
        animating_ = false;
        return;
    }
    placePanes();
}

void HVSplitView::didAddSubview(ui::View* subview) {
    // A pane already listed keeps its place, so its position in the split does not depend on which
    // pane is in front.
    if (std::find(panes_.begin(), panes_.end(), subview) == panes_.end())
        panes_.push_back(subview);
}

void HVSplitView::willRemoveSubview(ui::View* subview) {
    // The list holds raw pointers, so a pane must leave it when it leaves the view.
    panes_.erase(std::remove(panes_.begin(), panes_.end(), subview), panes_.end());
}

void HVSplitView::placePanes() {
    const auto& panes = panes_;
    if (panes.empty())
        return;
    double n = static_cast<double>(panes.size()), m = margin_;
    double W = bounds().width(), H = bounds().height();
    for (std::size_t i = 0; i < panes.size(); ++i) {
        // The zoomed pane still counts in n and keeps its index, so the other panes stay in their
        // slots behind it.
        if (panes[i] == zoomed_.get()) {
            panes[i]->setFrame({m, m, frame().width() - 2 * m, frame().height() - 2 * m});
            continue;
        }
        double k = static_cast<double>(i);
        gfx::Rect r;
        if (vertical_) {
            // There is a margin before, between and after the panes: W 320, m 10 and two panes
            // give (320 - 30) / 2 = 145, at x 10 and 165.
            double w = (W - m * (n + 1)) / n;
            r = {m + k * (w + m), m, w, H - 2 * m};
        } else {
            double h = (H - m * (n + 1)) / n;
            r = {m, m + k * (h + m), W - 2 * m, h};
        }
        // Edges are rounded outward, so neighbours without a margin may overlap by a point but
        // leave no gap: a width of 101 split in two gives 0 to 51 and 50 to 101.
        double x0 = std::floor(r.x()), y0 = std::floor(r.y());
        panes[i]->setFrame({x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0});
    }
}

HVUnreadIndicatorView::HVUnreadIndicatorView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
}

void HVUnreadIndicatorView::drawRect(gfx::Context& context, const gfx::Rect& rect) {
    // A dot with no colour set is drawn black. The default radius of 3 makes it 6 by 6.
    context.setFillColor(dotColor.value_or(gfx::Color::black()));
    context.fillEllipse({rect.midX() - radius, rect.midY() - radius, 2 * radius, 2 * radius});
}
