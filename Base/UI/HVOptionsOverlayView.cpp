/*
 * Turns a pan and a tap on the overlay into calls to its weakly held delegate, and brings the
 * overlay back to the front after the parent's layout. Both recognisers are made in the
 * constructor but attached only once the view has a superview. During a drag panned() sends the
 * horizontal step since the last point; the state observer clears that point and reports the end.
 */
#include "Base/UI/HVOptionsOverlayView.h"

#include "Base/UI/HVMainView.h"
#include "Base/UI/HVOptionsOverlayViewDelegate.h"
#include "Platform/UI/GestureSupport.h"

HVOptionsOverlayView::HVOptionsOverlayView(const gfx::Rect& frame)
    : pan_(std::make_shared<ui::PanGestureRecognizer>()),
      tap_(std::make_shared<ui::TapGestureRecognizer>()) {
    setFrame(frame);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setBackgroundColor(gfx::Color::clear());
    setAccessibilityIdentifier("HVOptionsOverlayView");
    pan_->addTarget(this, [this](ui::GestureRecognizer&) { panned(); });
    // Only the end of a drag is reported; a cancelled or failed drag is not.
    pan_->stateObserver = [this](ui::GestureRecognizer&, ui::GestureState state) {
        if (state != ui::GestureState::Ended)
            return;
        lastPoint_.reset();
        if (auto d = delegate())
            d->panGestureEnded(*this);
    };
    tap_->addTarget(this, [this](ui::GestureRecognizer& tap) {
        if (tap.state() == ui::GestureStateRecognized)
            tapped();
    });
}

HVOptionsOverlayView::~HVOptionsOverlayView() {
    // The handlers capture this, and the recognisers are shared through the getters, so they may
    // outlive the view and must be unhooked first.
    pan_->stateObserver = nullptr;
    pan_->removeTarget(this);
    tap_->removeTarget(this);
}

void HVOptionsOverlayView::didMoveToSuperview() {
    ui::Button::didMoveToSuperview();
    layoutObserver_.reset();
    if (auto* parent = superviewPointer())
        layoutObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
            HVMainViewDidAdjustLayout, parent, [this, parent](const fnd::Notification&) {
                if (superviewPointer() == parent && parent->subviews().back().get() != this)
                    parent->bringSubviewToFront(this);
            });
    // The recognisers hold the view weakly, so they join once the view is owned.
    if (attached_ || !superview())
        return;
    attached_ = true;
    ui::addGestureRecognizer(*this, pan_);
    ui::addGestureRecognizer(*this, tap_);
}

void HVOptionsOverlayView::panned() {
    auto state = pan_->state();
    if (state != ui::GestureState::Began && state != ui::GestureState::Changed)
        return;
    // Touched at x 200 and first reported at 190 with a translation of -10, the drag starts from
    // 190 + 10 = 200 and the delegate gets -10; the next report at 185 gives -5.
    gfx::Point now = convertPointTo(pan_->location(), nullptr);
    // The drag counts from where the finger first touched down.
    gfx::Point last = lastPoint_.value_or(now - pan_->translation());
    lastPoint_ = now;
    pan_->setTranslation({0, 0});
    if (auto d = delegate())
        d->panGestureTranslation(*this, {now.x - last.x, 0});
}

void HVOptionsOverlayView::tapped() {
    if (auto d = delegate())
        d->tapped(*this);
}
