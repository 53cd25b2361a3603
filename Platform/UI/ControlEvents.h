// Control events and states, the targets that listen to them, and the touch tracking that turns a finger's
// path into events.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ui {

enum ControlEvent : std::uint32_t {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    ControlEventAllTouchEvents = 0x00000FFFu,
    ControlEventAllEditingEvents = 0x000F0000u,
    ControlEventAllEvents = 0xFFFFFFFFu,
};
using ControlEvents = std::uint32_t;

enum ControlState : std::uint32_t {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};
using ControlStates = std::uint32_t;

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// Targets and their actions, by event. A target is named by an opaque identity (usually its address) so
// that it can be removed again; the action holds whatever it needs, weakly where it refers to an owner.
template <typename Sender> class ControlTargets {
public:
    using Action = std::function<void(Sender&)>;

    void add(const void* target, ControlEvents events, Action action) {
        entries_.push_back({target, events, std::move(action)});
    }
    // Removes `target`'s actions for `events` (a null target removes every target's).
    void remove(const void* target, ControlEvents events) {
        for (auto& e : entries_)
            if (!target || e.target == target)
                e.events &= ~events;
        std::erase_if(entries_, [](const Entry& e) { return e.events == 0; });
    }
    ControlEvents eventsFor(const void* target) const {
        ControlEvents events = 0;
        for (const auto& e : entries_)
            if (e.target == target)
                events |= e.events;
        return events;
    }
    ControlEvents allEvents() const {
        ControlEvents events = 0;
        for (const auto& e : entries_)
            events |= e.events;
        return events;
    }
    // Calls, in the order added, every action registered for any of `events`. Actions may add or remove
    // targets while this runs; a copy keeps the pass stable.
    void send(ControlEvents events, Sender& sender) const {
        auto entries = entries_;
        for (const auto& e : entries)
            if ((e.events & events) && e.action)
                e.action(sender);
    }
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        const void* target;
        ControlEvents events;
        Action action;
    };
    std::vector<Entry> entries_;
};

// Follows one finger over a control and says which touch events it raises. A finger counts as inside while
// it is within the control's bounds grown by a margin, as fingers are wide.
class ControlTracker {
public:
    static constexpr double TrackingMargin = 70;

    explicit ControlTracker(double margin = TrackingMargin) : margin_(margin) {}

    ControlEvents began(gfx::Point location, const gfx::Rect& bounds, int tapCount = 1) {
        tracking_ = true;
        inside_ = true;
        (void)location;
        (void)bounds;
        return ControlEventTouchDown | (tapCount > 1 ? ControlEvents(ControlEventTouchDownRepeat) : 0u);
    }
    ControlEvents moved(gfx::Point location, const gfx::Rect& bounds) {
        if (!tracking_)
            return 0;
        bool inside = isInside(location, bounds);
        ControlEvents events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
        if (inside != inside_)
            events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
        inside_ = inside;
        return events;
    }
    ControlEvents ended(gfx::Point location, const gfx::Rect& bounds) {
        if (!tracking_)
            return 0;
        tracking_ = false;
        inside_ = isInside(location, bounds);
        return inside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside;
    }
    ControlEvents cancelled() {
        if (!tracking_)
            return 0;
        tracking_ = false;
        return ControlEventTouchCancel;
    }
    bool isTracking() const { return tracking_; }
    // Whether the finger is inside now: a tracked control shows itself highlighted while it is.
    bool isTouchInside() const { return tracking_ && inside_; }
    bool isInside(gfx::Point location, const gfx::Rect& bounds) const {
        return bounds.insetBy(-margin_, -margin_).contains(location);
    }

private:
    double margin_;
    bool tracking_ = false;
    bool inside_ = false;
};

} // namespace ui
