/*
 * Shows a view controller's view in a panel laid over the window, and draws a spinner overlay over
 * a view. Presenting measures the anchor in window coordinates, picks a side for the panel, then
 * adds a backdrop and the panel to the window and the content's view to the panel. A touch that
 * ends on the backdrop goes back to the controller, which asks its delegate before it dismisses.
 * The controller owns both layers while the backdrop knows it only weakly, so somebody else has to
 * hold the controller for as long as the popover is to stay up. The progress overlay is
 * independent of all this and lives among its host view's subviews.
 */
#include "Platform/UI/Controls.h"
#include "Platform/UI/Popover.h"

#include "Platform/UI/Window.h"

#include <cmath>

namespace ui {

namespace {

// The full-window layer behind a popover: a tap on it is a tap outside.
class Backdrop : public View {
public:
    Backdrop(const Rect& frame, std::weak_ptr<PopoverController> owner)
        : View(frame), owner_(std::move(owner)) {
        setBackgroundColor(Color::rgb(0, 0, 0, 0.15));
        setOpaque(false);
    }
    void touchesEnded(const Touches&, const Event&) override {
        if (auto owner = owner_.lock())
            owner->tappedOutside();
    }
    // Does nothing on purpose: the popover reacts when the touch ends, not when it starts.
    void touchesBegan(const Touches&, const Event&) override {}
    // A touch on one of the popover's pass-through views goes to that view, the popover staying up.
    ViewPtr hitTest(Point point, const Event* event) override {
        if (auto owner = owner_.lock())
            for (const auto& weak : owner->passthroughViews()) {
                auto through = weak.lock();
                // Entries that have died, sit in another window or none, or are hidden themselves
                // are skipped, so a stale list does no harm.
                if (!through || through->window() != window() || through->isHidden())
                    continue;
                // The two views may lie in different branches, so the point goes through window
                // coordinates (null stands for the window).
                Point inside = through->convertPointFrom(convertPointTo(point, nullptr), nullptr);
                if (through->pointInside(inside, event))
                    return nullptr;
            }
        return View::hitTest(point, event);
    }
    std::string className() const override { return "PopoverBackdrop"; }

private:
    // Weak because the controller owns the backdrop: a strong pointer back would keep both alive
    // for ever.
    std::weak_ptr<PopoverController> owner_;
};

// The gap left between the anchor and the panel, counted in the room each side offers.
constexpr double ArrowSize = 13;
constexpr double Margin = 10;

} // namespace

// A preferred width of zero or less keeps the default size of 320 by 480.
PopoverController::PopoverController(std::shared_ptr<ViewController> content) : content_(std::move(content)) {
    if (content_ && content_->preferredContentSize().width > 0)
        size_ = content_->preferredContentSize();
}

// Takes the layers out of the window without the appearance calls a regular dismissal makes.
PopoverController::~PopoverController() {
    if (backdrop_)
        backdrop_->removeFromSuperview();
    if (panel_)
        panel_->removeFromSuperview();
}

Size PopoverController::popoverContentSize() const {
    return size_;
}

// While shown, the panel keeps its top-left corner: the side and the fit to the window are worked
// out only when presenting.
void PopoverController::setPopoverContentSize(Size size, bool) {
    size_ = size;
    if (visible_ && panel_) {
        Rect f = panel_->frame();
        panel_->setFrame({f.origin, size});
    }
}

Rect PopoverController::panelFrame() const {
    return panel_ ? panel_->frame() : Rect{};
}

// Without content, or with a view that is in no window, nothing happens and a popover already up
// stays. Otherwise one already up is dismissed first, without word to the delegate.
void PopoverController::presentPopoverFromRect(const Rect& rect, View& view, unsigned directions, bool) {
    Window* window = view.window();
    if (!window || !content_)
        return;
    if (visible_)
        dismissPopoverAnimated(false);
    Rect anchor = view.convertRectTo(rect, nullptr);
    Rect screen = window->bounds().insetBy(Margin, Margin);
    // Cut to the screen area before x and y are clamped below, since std::clamp needs its lower
    // bound not above its upper one. In a window 320 wide the area runs from 10 to 310, so a width
    // of 320 becomes 300 and x can only be 10.
    Size size{std::min(size_.width, screen.width()), std::min(size_.height, screen.height())};
    // The first allowed direction with room wins: below, above, right, left.
    struct Option {
        // The way the arrow points, so the panel lies on the opposite side: Up means below the
        // anchor.
        PopoverArrowDirection arrow;
        double room;
        Rect frame;
    };
    double x = std::clamp(anchor.midX() - size.width / 2, screen.minX(), screen.maxX() - size.width);
    double y = std::clamp(anchor.midY() - size.height / 2, screen.minY(), screen.maxY() - size.height);
    std::vector<Option> options = {
        {PopoverArrowDirectionUp,
         screen.maxY() - anchor.maxY() - ArrowSize,
         {x, anchor.maxY() + ArrowSize, size.width, size.height}},
        {PopoverArrowDirectionDown,
         anchor.minY() - ArrowSize - screen.minY(),
         {x, anchor.minY() - ArrowSize - size.height, size.width, size.height}},
        {PopoverArrowDirectionLeft,
         screen.maxX() - anchor.maxX() - ArrowSize,
         {anchor.maxX() + ArrowSize, y, size.width, size.height}},
        {PopoverArrowDirectionRight,
         anchor.minX() - ArrowSize - screen.minX(),
         {anchor.minX() - ArrowSize - size.width, y, size.width, size.height}},
    };
    const Option* chosen = nullptr;
    for (const auto& o : options)
        if ((directions & o.arrow) &&
            o.room >= (o.arrow & (PopoverArrowDirectionUp | PopoverArrowDirectionDown) ? size.height
                                                                                       : size.width)) {
            chosen = &o;
            break;
        }
    // Nothing fits: the allowed side with the most room is taken, the earlier one on a tie.
    if (!chosen)
        for (const auto& o : options)
            if ((directions & o.arrow) && (!chosen || o.room > chosen->room))
                chosen = &o;
    // Reached only when the mask names none of the four directions.
    if (!chosen)
        chosen = &options[0];
    arrow_ = chosen->arrow;
    Rect frame = chosen->frame;
    // A side chosen without enough room is pushed back on screen and may then cover the anchor. In
    // a window 480 high with an anchor from 200 to 240, a panel 300 high has 217 below and 177
    // above; it goes below at 253 and is moved up to 170.
    frame = {std::clamp(frame.x(), screen.minX(), std::max(screen.minX(), screen.maxX() - frame.width())),
             std::clamp(frame.y(), screen.minY(), std::max(screen.minY(), screen.maxY() - frame.height())),
             frame.width(), frame.height()};

    auto windowView = std::static_pointer_cast<View>(window->shared_from_this());
    backdrop_ = std::make_shared<Backdrop>(window->bounds(), weak_from_this());
    panel_ = std::make_shared<View>(frame);
    panel_->setBackgroundColor(Color::white());
    panel_->layer().setCornerRadius(8);
    panel_->layer().setShadowOpacity(0.3);
    panel_->layer().setShadowRadius(10);
    panel_->setClipsToBounds(false);
    // The backdrop goes in before the panel so that the panel lies above it.
    windowView->addSubview(backdrop_);
    windowView->addSubview(panel_);
    auto contentView = content_->view();
    contentView->setFrame(panel_->bounds());
    content_->beginAppearanceTransition(true, false);
    panel_->addSubview(contentView);
    content_->layoutView();
    content_->endAppearanceTransition();
    // Set last: the content's appearance calls still see the popover as not visible.
    visible_ = true;
}

void PopoverController::dismissPopoverAnimated(bool) {
    if (!visible_)
        return;
    // Cleared before the content is told, so that a dismissal asked for from its appearance calls
    // returns at once.
    visible_ = false;
    content_->beginAppearanceTransition(false, false);
    // The content's view leaves the panel too, which frees it for another presentation.
    if (auto v = content_->viewIfLoaded())
        v->removeFromSuperview();
    content_->endAppearanceTransition();
    if (panel_)
        panel_->removeFromSuperview();
    if (backdrop_)
        backdrop_->removeFromSuperview();
    panel_.reset();
    backdrop_.reset();
}

// With no delegate, or one that has gone, the popover is simply dismissed. Only this path tells
// the delegate; a dismissal by program does not.
void PopoverController::tappedOutside() {
    // Keeps the controller alive to the end of the call, even if the delegate drops the last other
    // reference to it.
    auto self = shared_from_this();
    auto d = delegate_.lock();
    if (d && !d->popoverControllerShouldDismissPopover(*this))
        return;
    dismissPopoverAnimated(true);
    if (d)
        d->popoverControllerDidDismissPopover(*this);
}

// ---- Progress overlay

ProgressOverlay::ProgressOverlay(const Rect& frame) : View(frame) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(Color::rgb(0, 0, 0, 0.75));
    panel_->layer().setCornerRadius(10);
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    label_ = std::make_shared<Label>();
    label_->setTextColor(Color::white());
    label_->setFont(gfx::Font::boldSystem(15));
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setNumberOfLines(0);
    panel_->addSubview(spinner_);
    panel_->addSubview(label_);
    addSubview(panel_);
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::show(View& over, std::string text) {
    // Any earlier overlay goes first, so the view never gathers several.
    hide(over);
    auto overlay = std::make_shared<ProgressOverlay>(over.bounds());
    overlay->setText(std::move(text));
    over.addSubview(overlay);
    overlay->spinner_->startAnimating();
    overlay->layoutIfNeeded();
    return overlay;
}

bool ProgressOverlay::hide(View& over) {
    bool found = false;
    // Walks a copy, because removing an overlay changes the view's own list. Only direct subviews
    // are searched.
    for (auto& sub : std::vector(over.subviews()))
        if (auto overlay = std::dynamic_pointer_cast<ProgressOverlay>(sub)) {
            overlay->spinner_->stopAnimating();
            overlay->removeFromSuperview();
            found = true;
        }
    return found;
}

void ProgressOverlay::setShowing(bool showing) {
    setHidden(!showing);
    if (showing)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
}

void ProgressOverlay::setText(std::string text) {
    label_->setText(std::move(text));
    // The panel's height depends on the text, so it has to be laid out again.
    setNeedsLayout();
}

void ProgressOverlay::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    double width = 160;
    Size textSize = label_->text().empty() ? Size{} : label_->sizeThatFits({width - 20, 0});
    // Margin 20, spinner 37, then a gap of 10 and the text if there is one, margin 20. Without
    // text that is 77; a text 36 high gives 123, the label running from 67 to 103.
    double height = 20 + 37 + (textSize.height > 0 ? 10 + textSize.height : 0) + 20;
    panel_->setFrame({std::round(b.midX() - width / 2), std::round(b.midY() - height / 2), width, height});
    spinner_->setFrame({width / 2 - 18.5, 20, 37, 37});
    label_->setFrame({10, 67, width - 20, textSize.height});
}

} // namespace ui
