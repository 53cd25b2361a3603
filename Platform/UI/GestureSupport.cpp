/*
 * Keeps, outside the views themselves, which gesture recognisers belong to which view, and feeds
 * them the touches of each window. Adding a recogniser records it in one shared registry and hooks
 * an observer into every window the application has. On the first finger down, that observer
 * gathers the enabled recognisers from the touched view upwards into an arena, which then receives
 * the window's touches until the last finger lifts. Once the arena claims the touches, the
 * observer returns true for the rest of the sequence.
 */
#include "Platform/UI/GestureSupport.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"

#include <map>

namespace ui {

namespace {

struct Attachment {
    std::weak_ptr<View> view;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
};

// One touch sequence of one window: from the first finger down to the last one up.
struct Sequence {
    std::unique_ptr<GestureArena> arena;
    bool claimed = false;
    int fingers = 0;
};

// The maps are keyed by raw address, so an entry can outlive its object and a new object can get
// the same address. The weak pointers in the first three maps tell the two apart: an expired one
// marks a stale entry.
struct Registry {
    std::map<const View*, Attachment> attachments;
    std::map<const GestureRecognizer*, std::weak_ptr<View>> owners;
    std::map<const Window*, std::weak_ptr<View>> windows;
    std::map<const Window*, Sequence> sequences;

    // Drops the attachments of dead views. Their recognisers leave owners first, while the list
    // that names them still exists.
    void prune() {
        std::erase_if(attachments, [this](const auto& entry) {
            if (!entry.second.view.expired())
                return false;
            for (const auto& r : entry.second.recognizers)
                owners.erase(r.get());
            return true;
        });
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

std::uintptr_t touchId(const Touch& touch) {
    return reinterpret_cast<std::uintptr_t>(&touch);
}

bool observe(Window& window, const Touch& touch, const Event& event) {
    auto& reg = registry();
    auto& sequence = reg.sequences[&window];
    const auto phase = touch.phase();
    if (phase == Touch::Phase::Began) {
        // Only the first finger picks the recognisers; a second finger joins the existing arena
        // even when it lands on another view.
        if (sequence.fingers == 0) {
            // The recognisers of the touched view and its ancestors, innermost first.
            std::vector<std::shared_ptr<GestureRecognizer>> found;
            for (View* v = touch.view().get(); v; v = v->superviewPointer()) {
                auto it = reg.attachments.find(v);
                if (it == reg.attachments.end() || it->second.view.expired())
                    continue;
                for (const auto& r : it->second.recognizers)
                    if (r->isEnabled())
                        found.push_back(r);
            }
            sequence.arena = found.empty() ? nullptr : std::make_unique<GestureArena>(std::move(found));
            sequence.claimed = false;
        }
        ++sequence.fingers;
    }
    // Copied to a local because the sequence can be erased below before the return.
    bool taken = sequence.claimed;
    if (sequence.arena) {
        GestureTouch t{touchId(touch), touch.locationInView(nullptr)};
        switch (phase) {
        case Touch::Phase::Began:
            sequence.arena->touchesBegan({t}, touch.timestamp());
            break;
        case Touch::Phase::Moved:
        case Touch::Phase::Stationary:
            sequence.arena->touchesMoved({t}, touch.timestamp());
            break;
        case Touch::Phase::Ended:
            sequence.arena->touchesEnded({t}, touch.timestamp());
            break;
        case Touch::Phase::Cancelled:
            sequence.arena->touchesCancelled({t}, touch.timestamp());
            break;
        }
        if (!sequence.claimed && sequence.arena->claimsTouches()) {
            sequence.claimed = true;
            // The views that saw these touches begin hear that they were cancelled.
            if (phase != Touch::Phase::Began) {
                for (const auto& other : event.allTouches) {
                    if (auto view = other->view())
                        view->touchesCancelled({other}, event);
                }
            }
            taken = true;
        }
    }
    if (phase == Touch::Phase::Ended || phase == Touch::Phase::Cancelled) {
        // With two fingers down the count goes 2, 1, 0, and only the last lift erases the entry.
        // An end without a matching start gives -1, which the comparison also clears away.
        if (--sequence.fingers <= 0)
            reg.sequences.erase(&window);
    }
    return taken;
}

} // namespace

void installGestureSupport(Window& window) {
    auto& reg = registry();
    auto it = reg.windows.find(&window);
    // An expired entry under this address means an earlier window is gone, so the new one still
    // needs its observer.
    if (it != reg.windows.end() && !it->second.expired())
        return;
    reg.windows[&window] = window.weak_from_this();
    Window* w = &window;
    window.addTouchObserver(
        [w](const Touch& touch, const Event& event) { return observe(*w, touch, event); });
}

void addGestureRecognizer(View& view, std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer)
        return;
    auto& reg = registry();
    reg.prune();
    // A recogniser has one view at a time: attaching it again first takes it off the old one,
    // which also stops it being listed twice on the same view.
    if (auto owner = reg.owners.find(recognizer.get()); owner != reg.owners.end())
        if (auto old = owner->second.lock())
            removeGestureRecognizer(*old, recognizer.get());
    auto& attachment = reg.attachments[&view];
    if (attachment.view.expired()) {
        attachment.view = view.weak_from_this();
        attachment.recognizers.clear();
    }
    // The registry keeps the recogniser alive, so a strong pointer captured here would keep the
    // view alive with it, and prune would never see it expire.
    std::weak_ptr<View> weakView = view.weak_from_this();
    recognizer->locationConverter = [weakView](gfx::Point p) {
        auto v = weakView.lock();
        return v ? v->convertPointFrom(p, nullptr) : p;
    };
    reg.owners[recognizer.get()] = weakView;
    attachment.recognizers.push_back(std::move(recognizer));
    for (Window* window : Application::shared().windows())
        installGestureSupport(*window);
}

void removeGestureRecognizer(View& view, const GestureRecognizer* recognizer) {
    auto& reg = registry();
    auto it = reg.attachments.find(&view);
    if (it == reg.attachments.end())
        return;
    std::erase_if(it->second.recognizers, [&](const auto& r) { return r.get() == recognizer; });
    reg.owners.erase(recognizer);
}

std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers(const View& view) {
    auto& reg = registry();
    auto it = reg.attachments.find(&view);
    if (it == reg.attachments.end() || it->second.view.expired())
        return {};
    return it->second.recognizers;
}

ViewPtr gestureRecognizerView(const GestureRecognizer& recognizer) {
    auto& reg = registry();
    auto it = reg.owners.find(&recognizer);
    return it == reg.owners.end() ? nullptr : it->second.lock();
}

} // namespace ui
