/*
 * Turns touches into control events and state changes. Each touch handler asks the tracker which
 * events apply, updates the highlight, runs the subclass's tracking hook and sends the events
 * last, so that actions see the control already up to date. The setters report real changes
 * through stateChanged, and state() derives the mask from the flags.
 */
#include "Platform/UI/Control.h"

namespace ui {

Control::Control() : Control(Rect{}) {}
Control::Control(const Rect& frame) : View(frame) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // Cleared directly rather than through setHighlighted, so that stateChanged runs once for both
    // changes.
    if (!enabled && highlighted_)
        highlighted_ = false;
    stateChanged();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    stateChanged();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateChanged();
}

ControlStates Control::state() const {
    ControlStates s = ControlStateNormal;
    if (highlighted_)
        s |= ControlStateHighlighted;
    if (!enabled_)
        s |= ControlStateDisabled;
    if (selected_)
        s |= ControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    horizontal_ = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    vertical_ = alignment;
    setNeedsLayout();
}

void Control::addTarget(const void* target, Action action, ControlEvents events) {
    targets_.add(target, events, std::move(action));
}

void Control::removeTarget(const void* target, ControlEvents events) {
    targets_.remove(target, events);
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    auto self = shared_from_this(); // an action may remove the control
    targets_.send(events, *this);
}

void Control::touchesBegan(const Touches& touches, const Event&) {
    if (!enabled_ || touches.empty())
        return;
    Point p = touches.front()->locationInView(this);
    ControlEvents events = tracker_.began(p, bounds(), touches.front()->tapCount());
    // A false answer stops only the later hooks: the tracker goes on, so the highlight and the
    // touch events still follow the finger.
    trackingContinues_ = beginTracking(p);
    setHighlighted(true);
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const Touches& touches, const Event&) {
    if (!tracker_.isTracking() || touches.empty())
        return;
    Point p = touches.front()->locationInView(this);
    ControlEvents events = tracker_.moved(p, bounds());
    // The tracker's margin counts as inside, so the highlight stays on up to 70 points beyond the
    // bounds by default.
    setHighlighted(tracker_.isTouchInside());
    if (trackingContinues_)
        trackingContinues_ = continueTracking(p);
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const Touches& touches, const Event&) {
    if (!tracker_.isTracking() || touches.empty())
        return;
    Point p = touches.front()->locationInView(this);
    ControlEvents events = tracker_.ended(p, bounds());
    setHighlighted(false);
    // Runs before the touch events go out: a ValueChanged sent from the hook reaches its targets
    // ahead of TouchUpInside.
    if (trackingContinues_)
        endTracking(p, events & ControlEventTouchUpInside);
    trackingContinues_ = false;
    sendActionsForControlEvents(events);
}

void Control::touchesCancelled(const Touches&, const Event&) {
    ControlEvents events = tracker_.cancelled();
    // Zero means no touch was being tracked, so there is nothing to undo.
    if (!events)
        return;
    setHighlighted(false);
    cancelTracking();
    trackingContinues_ = false;
    sendActionsForControlEvents(events);
}

} // namespace ui
