/*
 * Scrolls and zooms content by moving the origin of the view's bounds, which is the content
 * offset. Two ScrollAxis objects compute the motion, one for each direction; handlePan feeds them
 * the finger, and after release or for an animated offset a repeating timer calls stepMotion,
 * which copies their offsets into the bounds. Offset changes place the indicators anew and then
 * tell the delegate and the observers. Zooming scales the delegate's view, resizes the content to
 * match and corrects the offset so that the anchor point holds still. The axes keep their own copy
 * of the offset, so a drag or an animation first sets them from the bounds.
 */
#include "Platform/UI/ScrollView.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Positions are computed from the clock, so this sets how smooth a motion looks, not how fast it
// runs.
constexpr double FrameInterval = 1.0 / 60;
constexpr double IndicatorThickness = 2.5;
} // namespace

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    horizontalIndicator_ = std::make_shared<View>();
    verticalIndicator_ = std::make_shared<View>();
    // The indicators are ordinary subviews, so they live in content coordinates and have to be
    // placed again whenever the offset changes.
    for (auto& indicator : {horizontalIndicator_, verticalIndicator_}) {
        indicator->setBackgroundColor(Color::rgb(0, 0, 0, 0.45));
        indicator->layer().setCornerRadius(IndicatorThickness / 2);
        indicator->setAlpha(0);
        indicator->setUserInteractionEnabled(false);
        addSubview(indicator);
    }
    updateRanges();
}

// A view destroyed in mid-motion must still end its repeating timer and take itself out of the
// count of moving views.
ScrollView::~ScrollView() {
    stopFrameTimer();
}

// Created on first use. The callbacks capture a plain pointer, because a shared one would tie the
// view and its recognizer into a cycle that is never freed.
std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() {
    if (!pan_) {
        pan_ = std::make_shared<PanGestureRecognizer>();
        pan_->setName("scrollViewPanGestureRecognizer");
        pan_->shouldBegin = [this](GestureRecognizer&) {
            if (!scrollEnabled_)
                return false;
            // A pan across the only scrolling direction is left to others (a swipe, an outer scroll view).
            Point t = pan_->translation();
            // An exact diagonal counts as vertical.
            bool horizontal = std::abs(t.x) > std::abs(t.y);
            return horizontal ? canScrollHorizontally() : canScrollVertically();
        };
        pan_->addTarget(this, [this](GestureRecognizer&) { handlePan(); });
    }
    return pan_;
}

std::shared_ptr<PinchGestureRecognizer> ScrollView::pinchGestureRecognizer() {
    if (!pinch_) {
        pinch_ = std::make_shared<PinchGestureRecognizer>();
        pinch_->setName("scrollViewPinchGestureRecognizer");
        pinch_->shouldBegin = [this](GestureRecognizer&) {
            // Without a range of scales or a view to zoom, the pinch does not begin.
            return maximumZoom_ > minimumZoom_ && zoomView();
        };
        pinch_->shouldRecognizeSimultaneously = [](GestureRecognizer&, GestureRecognizer&) { return true; };
        pinch_->addTarget(this, [this](GestureRecognizer&) { handlePinch(); });
    }
    return pinch_;
}

// Runs its work once, however often the view changes windows. The getters create pan_ and pinch_,
// so both can be used directly afterwards.
void ScrollView::attachRecognizers() {
    if (recognizersAttached_)
        return;
    recognizersAttached_ = true;
    addGestureRecognizer(*this, panGestureRecognizer());
    addGestureRecognizer(*this, pinchGestureRecognizer());
    // Both measure in window coordinates: in the view's own, which move as it scrolls and zooms, fingers
    // seen at different moments would not agree.
    pan_->locationConverter = nullptr;
    pinch_->locationConverter = nullptr;
}

void ScrollView::didMoveToWindow() {
    View::didMoveToWindow();
    if (window()) {
        attachRecognizers();
        installGestureSupport(*window());
    }
}

bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical || maximumContentOffset().y > minimumContentOffset().y;
}

// The lowest offset is negative when there is an inset: with a top inset of 20 the content rests
// at -20, which puts its top 20 points below the view's edge.
Point ScrollView::minimumContentOffset() const {
    return {-contentInset_.left, -contentInset_.top};
}

// Content 1000 high with a bottom inset of 30 in a view 600 high gives 430. For content that fits,
// the maximum falls back to the minimum, so it is never the smaller one and the std::clamp calls
// on this range stay valid.
Point ScrollView::maximumContentOffset() const {
    Size b = bounds().size;
    return {std::max(-contentInset_.left, contentSize_.width + contentInset_.right - b.width),
            std::max(-contentInset_.top, contentSize_.height + contentInset_.bottom - b.height)};
}

// Has to run after any change to the content size, insets, bounds size or scrolling options, as
// the axes hold copies of them. An axis at rest may clamp its own offset here, but the bounds do
// not move.
void ScrollView::updateRanges() {
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Size b = bounds().size;
    x_.setRange(lo.x, hi.x, b.width);
    y_.setRange(lo.y, hi.y, b.height);
    for (ScrollAxis* axis : {&x_, &y_}) {
        axis->setBounces(bounces_);
        axis->setPaging(paging_);
        axis->setDecelerationRate(rate_);
    }
}

void ScrollView::setContentSize(Size size) {
    if (size == contentSize_)
        return;
    contentSize_ = size;
    updateRanges();
    updateIndicators();
}

void ScrollView::setContentInset(EdgeInsets insets) {
    if (insets == contentInset_)
        return;
    Point offset = contentOffset();
    // Keep the content where it is on screen when it sat at the old top.
    if (offset.y == -contentInset_.top)
        offset.y = -insets.top;
    if (offset.x == -contentInset_.left)
        offset.x = -insets.left;
    // The comparisons above need the old insets, so these are replaced only now. With a top inset
    // going from 0 to 64, an offset of 0 becomes -64, while one of 200 stays at 200 if the range
    // allows.
    contentInset_ = insets;
    updateRanges();
    // applyOffset stops both axes, which would cut off a drag or a deceleration.
    if (!dragging_ && !isDecelerating())
        applyOffset({std::clamp(offset.x, minimumContentOffset().x, maximumContentOffset().x),
                     std::clamp(offset.y, minimumContentOffset().y, maximumContentOffset().y)});
}

// Read only when a pan is about to begin: a pan already under way goes on, and offsets can still
// be set from code.
void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
}
void ScrollView::setPagingEnabled(bool paging) {
    paging_ = paging;
    updateRanges();
}
void ScrollView::setBounces(bool bounces) {
    bounces_ = bounces;
    updateRanges();
}
void ScrollView::setDecelerationRate(double rate) {
    rate_ = rate;
    updateRanges();
}

bool ScrollView::isDecelerating() const {
    return x_.isDecelerating() || y_.isDecelerating();
}

// Calls the delegate first, then the observers still alive, so the callable runs once for each
// listener. The locked pointer keeps an observer alive while it is being told.
template <typename Call> void ScrollView::notify(const Call& call) {
    if (auto d = delegate())
        call(*d);
    if (observers_.empty())
        return;
    // A copy: an observer may add or remove observers while it is told.
    auto observers = observers_;
    for (const auto& weak : observers)
        if (auto observer = weak.lock())
            call(*observer);
}

// Clearing out expired entries here keeps the list from growing. An observer added twice is told
// twice, and removeScrollObserver drops both entries.
void ScrollView::addScrollObserver(std::weak_ptr<ScrollViewDelegate> observer) {
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(std::move(observer));
}

void ScrollView::removeScrollObserver(const ScrollViewDelegate* observer) {
    std::erase_if(observers_, [observer](const auto& weak) {
        auto locked = weak.lock();
        return !locked || locked.get() == observer;
    });
}

// For jumps only: setOffset ends any motion on both axes, so stepMotion and handlePan write the
// bounds themselves. The bounds change first because updateIndicators and the listeners read the
// new offset from them.
void ScrollView::applyOffset(Point offset) {
    if (offset == contentOffset())
        return;
    Rect b = bounds();
    setBounds({offset, b.size});
    x_.setOffset(offset.x);
    y_.setOffset(offset.y);
    updateIndicators();
    contentOffsetChanged();
    notify([&](ScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated || !View::areAnimationsEnabled()) {
        bool wasAnimating = animatingOffset_;
        // Stopped here as well because applyOffset returns early, leaving the axes alone, when the
        // offset is already the wanted one.
        x_.stop();
        y_.stop();
        animatingOffset_ = false;
        stopFrameTimer();
        applyOffset(offset);
        // An animation cut short still reports its end, so listeners waiting for it are not left
        // hanging.
        if (wasAnimating)
            motionEnded(false, true);
        return;
    }
    double now = fnd::RunLoop::main().now();
    // Brings the axes back in line with the bounds and ends any earlier motion, so the animation
    // starts from what is on screen.
    x_.setOffset(contentOffset().x);
    y_.setOffset(contentOffset().y);
    // Both axes share one start time and duration, so the content moves in a straight line.
    x_.animateTo(offset.x, 0.3, now);
    y_.animateTo(offset.y, 0.3, now);
    animatingOffset_ = true;
    startFrameTimer();
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Rect visible = bounds();
    Point offset = visible.origin;
    // The far edge is handled before the near one, so a rectangle larger than the view ends with
    // its left or top edge showing. With 0 to 320 visible, 300 to 400 gives an offset of 80; 300
    // to 700 gives 380 first, then 300.
    if (rect.maxX() > visible.maxX())
        offset.x = rect.maxX() - visible.width();
    if (rect.minX() < offset.x)
        offset.x = rect.minX();
    if (rect.maxY() > visible.maxY())
        offset.y = rect.maxY() - visible.height();
    if (rect.minY() < offset.y)
        offset.y = rect.minY();
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    offset = {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
    if (offset != visible.origin)
        setContentOffset(offset, animated);
}

// Returns false when the option is off or the delegate refuses. The horizontal offset is kept.
bool ScrollView::scrollToTop() {
    if (!scrollsToTop)
        return false;
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this))
        return false;
    setContentOffset({contentOffset().x, minimumContentOffset().y}, true);
    if (auto d = delegate())
        d->scrollViewDidScrollToTop(*this);
    return true;
}

namespace {

// Scroll views whose frame timer runs.
std::size_t scrollViewsMoving = 0;

} // namespace

std::size_t ScrollView::movingCount() {
    return scrollViewsMoving;
}

// Leaves a running timer alone, so a new motion can start over an old one. A view is counted only
// when it held no timer, and stopFrameTimer subtracts only when it holds one, which keeps the
// count balanced over repeated calls.
void ScrollView::startFrameTimer() {
    if (frameTimer_ && frameTimer_->isValid())
        return;
    if (!frameTimer_)
        ++scrollViewsMoving;
    // The timer must not keep the view alive. This needs the view to be owned by a shared pointer;
    // otherwise the weak pointer is empty and no tick moves anything.
    std::weak_ptr<View> weak = weak_from_this();
    frameTimer_ = fnd::RunLoop::main().addTimer(FrameInterval, true, [weak](fnd::Timer&) {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock()))
            self->stepMotion();
    });
}

void ScrollView::stopFrameTimer() {
    if (frameTimer_) {
        frameTimer_->invalidate();
        --scrollViewsMoving;
    }
    frameTimer_.reset();
}

void ScrollView::stepMotion() {
    // Read before stepping, because an axis that comes to rest in this step no longer says what
    // kind of motion it was in.
    bool wasDecelerating = isDecelerating();
    bool wasAnimating = animatingOffset_;
    double now = fnd::RunLoop::main().now();
    // Both axes are stepped into variables of their own; joining the calls with || would skip the
    // second while the first still moves.
    bool movingX = x_.step(now);
    bool movingY = y_.step(now);
    Point offset{x_.offset(), y_.offset()};
    if (offset != contentOffset()) {
        Rect b = bounds();
        setBounds({offset, b.size});
        updateIndicators();
        contentOffsetChanged();
        notify([&](ScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
    }
    if (!movingX && !movingY) {
        stopFrameTimer();
        animatingOffset_ = false;
        motionEnded(wasDecelerating, wasAnimating);
    }
}

// Hides the indicators and reports which motion ended, an offset animation taking precedence over
// a deceleration. With both flags false, as after a drag that ends at rest, it only hides them.
void ScrollView::motionEnded(bool wasDecelerating, bool wasAnimating) {
    for (auto& indicator : {horizontalIndicator_, verticalIndicator_})
        indicator->setAlpha(0);
    notify([&](ScrollViewDelegate& d) {
        if (wasAnimating)
            d.scrollViewDidEndScrollingAnimation(*this);
        else if (wasDecelerating)
            d.scrollViewDidEndDecelerating(*this);
    });
}

void ScrollView::handlePan() {
    auto state = pan_->state();
    double now = fnd::RunLoop::main().now();
    // Touching content in motion stops it where it is, and the drag goes on from that offset. This
    // state also runs through the dragging code below, so the translation gathered before the pan
    // began is applied at once.
    if (state == GestureState::Began) {
        stopFrameTimer();
        animatingOffset_ = false;
        dragging_ = true;
        dragStart_ = contentOffset();
        x_.setOffset(dragStart_.x);
        y_.setOffset(dragStart_.y);
        x_.beginDrag();
        y_.beginDrag();
        notify([&](ScrollViewDelegate& d) { d.scrollViewWillBeginDragging(*this); });
    }
    // Ignores later states of a pan whose beginning was not handled here.
    if (!dragging_)
        return;
    if (state == GestureState::Began || state == GestureState::Changed) {
        // The translation counts from the start of the pan, so it is taken from the starting
        // offset rather than added up. A finger 50 points up gives -50, which raises the offset by
        // 50.
        Point t = pan_->translation();
        if (canScrollHorizontally())
            x_.dragTo(dragStart_.x - t.x);
        if (canScrollVertically())
            y_.dragTo(dragStart_.y - t.y);
        Point offset{x_.offset(), y_.offset()};
        if (offset != contentOffset()) {
            setBounds({offset, bounds().size});
            updateIndicators();
            contentOffsetChanged();
            notify([&](ScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
        }
        return;
    }
    // Ended or cancelled: let go with the finger's speed.
    dragging_ = false;
    // A cancelled pan is let go at zero speed, yet endDrag still runs so that an axis past its
    // edge springs back.
    Point v = state == GestureState::Ended ? pan_->velocity() : Point{};
    // The sign turns because the offset runs against the finger. Each axis is ended in a statement
    // of its own so that neither call is skipped.
    bool movesX = x_.endDrag(canScrollHorizontally() ? -v.x : 0, now);
    bool movesY = y_.endDrag(canScrollVertically() ? -v.y : 0, now);
    bool decelerate = movesX || movesY;
    notify([&](ScrollViewDelegate& d) {
        d.scrollViewDidEndDragging(*this, decelerate);
        if (decelerate)
            d.scrollViewWillBeginDecelerating(*this);
    });
    if (decelerate)
        startFrameTimer();
    else
        motionEnded(false, false);
}

void ScrollView::updateIndicators() {
    Rect b = bounds();
    bool moving = dragging_ || isDecelerating() || animatingOffset_;
    if (contentSize_.height > b.height() && showsVerticalScrollIndicator) {
        // For a view 600 high over content 2400 high, without insets, the visible share is 0.25
        // and the track 596, so the bar is 149 long. Halfway down, it starts 2 + 447 * 0.5 = 225.5
        // below the top of the bounds.
        double visible = b.height() / (contentSize_.height + contentInset_.top + contentInset_.bottom);
        double track = b.height() - indicatorInsets_.top - indicatorInsets_.bottom - 4;
        // The bar never gets shorter than 7 points, however long the content. The cap at 1 matters
        // when negative insets make the scrolled length smaller than the view.
        double length = std::max(7.0, track * std::min(1.0, visible));
        Point lo = minimumContentOffset(), hi = maximumContentOffset();
        double progress = hi.y > lo.y ? std::clamp((b.y() - lo.y) / (hi.y - lo.y), 0.0, 1.0) : 0;
        verticalIndicator_->setFrame({b.maxX() - IndicatorThickness - 1 - indicatorInsets_.right,
                                      b.y() + indicatorInsets_.top + 2 + (track - length) * progress,
                                      IndicatorThickness, length});
        // At rest the alpha is left as it is, so a layout neither reveals a hidden bar nor cuts
        // short a flash.
        verticalIndicator_->setAlpha(moving ? 1 : verticalIndicator_->alpha());
    } else {
        verticalIndicator_->setAlpha(0);
    }
    if (contentSize_.width > b.width() && showsHorizontalScrollIndicator) {
        double visible = b.width() / (contentSize_.width + contentInset_.left + contentInset_.right);
        double track = b.width() - indicatorInsets_.left - indicatorInsets_.right - 4;
        double length = std::max(7.0, track * std::min(1.0, visible));
        Point lo = minimumContentOffset(), hi = maximumContentOffset();
        double progress = hi.x > lo.x ? std::clamp((b.x() - lo.x) / (hi.x - lo.x), 0.0, 1.0) : 0;
        horizontalIndicator_->setFrame({b.x() + indicatorInsets_.left + 2 + (track - length) * progress,
                                        b.maxY() - IndicatorThickness - 1 - indicatorInsets_.bottom, length,
                                        IndicatorThickness});
        horizontalIndicator_->setAlpha(moving ? 1 : horizontalIndicator_->alpha());
    } else {
        horizontalIndicator_->setAlpha(0);
    }
    // The indicators stay above the content.
    if (subviews().back() != verticalIndicator_) {
        // Vertical goes last, so the test above passes next time and the subviews are not
        // reordered on every scroll.
        bringSubviewToFront(horizontalIndicator_.get());
        bringSubviewToFront(verticalIndicator_.get());
    }
}

void ScrollView::flashScrollIndicators() {
    updateIndicators();
    // A bar with zero width has nothing to show and is skipped.
    for (auto& indicator : {horizontalIndicator_, verticalIndicator_})
        if (indicator->frame().size.width > 0)
            indicator->setAlpha(1);
    std::weak_ptr<View> weak = weak_from_this();
    // After half a second the bars go away again, unless a drag or a deceleration is using them by
    // then; that motion hides them when it ends.
    fnd::RunLoop::main().performAfterDelay(0.5, this, [weak] {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            self && !self->dragging_ && !self->isDecelerating())
            for (auto& indicator : {self->horizontalIndicator_, self->verticalIndicator_})
                indicator->setAlpha(0);
    });
}

// The bounds size may have changed, and the range, page size and bar lengths all depend on it.
void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    updateRanges();
    updateIndicators();
}

// ---- Zoom

ViewPtr ScrollView::zoomView() {
    auto d = delegate();
    return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

// The floor of 0.01 keeps the scale above zero, since applyZoom divides by it. A minimum above the
// maximum pulls the maximum up with it, while setMaximumZoomScale never goes below the minimum, so
// clamping between the two stays valid.
void ScrollView::setMinimumZoomScale(double scale) {
    minimumZoom_ = std::max(0.01, scale);
    maximumZoom_ = std::max(maximumZoom_, minimumZoom_);
}

void ScrollView::setMaximumZoomScale(double scale) {
    maximumZoom_ = std::max(minimumZoom_, scale);
}

void ScrollView::applyZoom(double scale, Point anchorInView) {
    auto view = zoomView();
    if (!view || scale <= 0)
        return;
    // The content point under the anchor stays under it.
    Point offset = contentOffset();
    // Needs the old scale, so it comes before the assignment. At offset 100 with the anchor at 50,
    // going from scale 1 to 2, the content point is 150 and the wanted offset 150 * 2 - 50 = 250.
    Point contentPoint = (offset + anchorInView) * (1 / zoomScale_);
    zoomScale_ = scale;
    // The bounds give the size before the transform, so repeated zooms do not multiply up.
    Size natural = view->bounds().size;
    view->setTransform(gfx::AffineTransform::scaling(scale, scale));
    // Centring at half the scaled size keeps the view's top left corner at the content's origin.
    view->setCenter({natural.width * scale / 2, natural.height * scale / 2});
    // Must come before the limits are read, as they follow from the content size. Near an edge the
    // clamp wins over keeping the anchor in place.
    setContentSize({natural.width * scale, natural.height * scale});
    Point wanted = contentPoint * scale - anchorInView;
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    applyOffset({std::clamp(wanted.x, lo.x, hi.x), std::clamp(wanted.y, lo.y, hi.y)});
    if (auto d = delegate())
        d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    scale = std::clamp(scale, minimumZoom_, maximumZoom_);
    Point centre{bounds().width() / 2, bounds().height() / 2};
    if (!animated || !View::areAnimationsEnabled()) {
        applyZoom(scale, centre);
        return;
    }
    View::animate(0.3, [this, scale, centre] { applyZoom(scale, centre); });
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
    if (rect.isEmpty())
        return;
    Rect b = bounds();
    // The smaller ratio makes the whole rectangle fit: 100 by 100 in a view of 300 by 600 gives 3,
    // not 6.
    double scale = std::clamp(std::min(b.width() / rect.width(), b.height() / rect.height()), minimumZoom_,
                              maximumZoom_);
    auto apply = [this, rect, scale, b] {
        // The rectangle is in unscaled content coordinates. Zooming first sets the content size
        // that the limits below depend on, and the second offset then centres the rectangle as far
        // as they allow.
        applyZoom(scale, {0, 0});
        Point lo = minimumContentOffset(), hi = maximumContentOffset();
        Point target{rect.midX() * scale - b.width() / 2, rect.midY() * scale - b.height() / 2};
        applyOffset({std::clamp(target.x, lo.x, hi.x), std::clamp(target.y, lo.y, hi.y)});
    };
    if (animated && View::areAnimationsEnabled())
        View::animate(0.3, apply);
    else
        apply();
}

void ScrollView::handlePinch() {
    auto view = zoomView();
    if (!view)
        return;
    auto state = pinch_->state();
    if (state == GestureState::Began) {
        zooming_ = true;
        pinchStartScale_ = zoomScale_;
        if (auto d = delegate())
            d->scrollViewWillBeginZooming(*this, view.get());
    }
    // The converted point includes the content offset, and applyZoom wants the distance from the
    // view's visible corner, so the offset is taken off.
    Point anchor = convertPointFrom(pinch_->location(), nullptr) - contentOffset();
    if (state == GestureState::Began || state == GestureState::Changed) {
        // The recognizer's scale is applied to the scale at the start of the pinch, not to the
        // last one, so changes do not compound.
        double wanted = pinchStartScale_ * pinch_->scale();
        // With limits of 1 and 4 a bouncing pinch may reach 0.8 to 5; letting go at 5 then settles
        // at 4.
        double lo = bouncesZoom ? minimumZoom_ * 0.8 : minimumZoom_;
        double hi = bouncesZoom ? maximumZoom_ * 1.25 : maximumZoom_;
        applyZoom(std::clamp(wanted, lo, hi), anchor);
        return;
    }
    zooming_ = false;
    double settled = std::clamp(zoomScale_, minimumZoom_, maximumZoom_);
    if (settled != zoomScale_)
        applyZoom(settled, anchor);
    // Told after settling, so the delegate gets the final scale.
    if (auto d = delegate())
        d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
}

} // namespace ui
