// The base of controls: enabled, selected and highlighted states, target/action by control event, and
// touch tracking that raises the touch events.
#pragma once

#include "Platform/UI/ControlEvents.h"
#include "Platform/UI/View.h"

namespace ui {

// Subclasses add behaviour through the tracking hooks and stateChanged, and leave the touch
// handlers to keep the tracker, highlight and events in step.
class Control : public View {
public:
    Control();
    explicit Control(const Rect& frame);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // Combines the flags into a mask: disabled and selected gives 2 | 4 = 6, and no flag set gives
    // ControlStateNormal, 0.
    ControlStates state() const;
    bool isTracking() const { return tracker_.isTracking(); }
    bool isTouchInside() const { return tracker_.isTouchInside(); }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontal_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return vertical_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    using Action = ControlTargets<Control>::Action;
    // Adds an entry even if the target already has one, so registering the same action twice runs
    // it twice.
    void addTarget(const void* target, Action action, ControlEvents events);
    void removeTarget(const void* target, ControlEvents events = ControlEventAllEvents);
    ControlEvents allControlEvents() const { return targets_.allEvents(); }
    // Needs a shared_ptr to own the control, since it holds a reference to it while the actions
    // run; without an owner shared_from_this throws.
    void sendActionsForControlEvents(ControlEvents events);

    // Tracking hooks for subclasses (switches, sliders): return false to stop tracking.
    virtual bool beginTracking(Point location) {
        (void)location;
        return true;
    }
    virtual bool continueTracking(Point location) {
        (void)location;
        return true;
    }
    // `inside` tells whether the finger lifted within the bounds grown by the tracker's margin.
    // Not called once a hook has returned false.
    virtual void endTracking(Point location, bool inside) {
        (void)location;
        (void)inside;
    }
    // Called on every cancelled touch that was being tracked, even after a hook has returned
    // false.
    virtual void cancelTracking() {}

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;
    std::string className() const override { return "Control"; }

protected:
    // Called after any of enabled, selected, highlighted changed.
    virtual void stateChanged() { setNeedsDisplay(); }

private:
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    ContentHorizontalAlignment horizontal_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vertical_ = ContentVerticalAlignment::Center;
    ControlTargets<Control> targets_;
    ControlTracker tracker_;
    // Whether the hooks still want this touch; separate from tracker_.isTracking(), which stays
    // true until the finger lifts or the touch is cancelled.
    bool trackingContinues_ = false;
};

} // namespace ui
