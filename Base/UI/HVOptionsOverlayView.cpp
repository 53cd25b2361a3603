#include "Base/UI/HVOptionsOverlayView.h"

#include "Base/UI/HVMainView.h"
#include "Base/UI/HVOptionsOverlayViewDelegate.h"
#include "Platform/UI/GestureSupport.h"

HVOptionsOverlayView::HVOptionsOverlayView(const gfx::Rect& frame)
    : m_pan(std::make_shared<ui::PanGestureRecognizer>()),
      m_tap(std::make_shared<ui::TapGestureRecognizer>()) {
    setFrame(frame);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setBackgroundColor(gfx::Color::clear());
    setAccessibilityIdentifier("HVOptionsOverlayView");
    m_pan->addTarget(this, [this](ui::GestureRecognizer&) { panned(); });
    // Only the end of a drag is reported; a cancelled or failed drag is not.
    m_pan->stateObserver = [this](ui::GestureRecognizer&, ui::GestureState state) {
        if (state != ui::GestureState::Ended)
            return;
        m_lastPoint.reset();
        if (auto d = delegate())
            d->panGestureEnded(*this);
    };
    m_tap->addTarget(this, [this](ui::GestureRecognizer& tap) {
        if (tap.state() == ui::GestureStateRecognized)
            tapped();
    });
}

HVOptionsOverlayView::~HVOptionsOverlayView() {
    m_pan->stateObserver = nullptr;
    m_pan->removeTarget(this);
    m_tap->removeTarget(this);
}

void HVOptionsOverlayView::didMoveToSuperview() {
    ui::Button::didMoveToSuperview();
    m_layoutObserver.reset();
    if (auto* parent = superviewPointer())
        m_layoutObserver = fnd::NotificationCenter::defaultCenter().addObserver(
            HVMainViewDidAdjustLayout, parent, [this, parent](const fnd::Notification&) {
                if (superviewPointer() == parent && parent->subviews().back().get() != this)
                    parent->bringSubviewToFront(this);
            });
    // The recognisers hold the view weakly, so they join once the view is owned.
    if (m_attached || !superview())
        return;
    m_attached = true;
    ui::addGestureRecognizer(*this, m_pan);
    ui::addGestureRecognizer(*this, m_tap);
}

void HVOptionsOverlayView::panned() {
    auto state = m_pan->state();
    if (state != ui::GestureState::Began && state != ui::GestureState::Changed)
        return;
    gfx::Point now = convertPointTo(m_pan->location(), nullptr);
    // The drag counts from where the finger first touched down.
    gfx::Point last = m_lastPoint.value_or(now - m_pan->translation());
    m_lastPoint = now;
    m_pan->setTranslation({0, 0});
    if (auto d = delegate())
        d->panGestureTranslation(*this, {now.x - last.x, 0});
}

void HVOptionsOverlayView::tapped() {
    if (auto d = delegate())
        d->tapped(*this);
}
