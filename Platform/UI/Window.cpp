/*
 * Ties a view tree to the application: it registers the window, routes touches into the views and
 * gathers the areas to redraw. A finger's Began fixes the view by hit test, and later phases find
 * the same Touch by finger id, so a drag stays with that view after leaving it. Observers see each
 * touch first and can withhold it from the view. Redraw state lasts until clearDirty.
 */
#include "Platform/UI/Window.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/ViewInternals.h"

#include <algorithm>

namespace ui {

Window::Window(const Rect& frame) : View(frame) {
    window_ = this;
    setBackgroundColor(std::nullopt);
    Application::shared().windowCreated(this);
}

Window::~Window() {
    // The subviews outlive nothing of ours: forget the window before they go.
    for (const ViewPtr& sub : subviews())
        sub->propagateWindow(nullptr);
    ViewController::forgetRootViewController(*this);
    Application::shared().windowDestroyed(this);
}

void Window::setWindowLevel(double level) {
    level_ = level;
    invalidateAll();
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow() == this;
}

void Window::makeKeyWindow() {
    Application::shared().setKeyWindow(this);
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    invalidateAll();
}

void Window::setRootView(const ViewPtr& view) {
    if (rootView_ == view)
        return;
    if (rootView_)
        rootView_->removeFromSuperview();
    rootView_ = view;
    if (view) {
        view->setFrame(bounds());
        view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        addSubview(view);
    }
}

std::size_t Window::addTouchObserver(TouchObserver observer) {
    observers_.push_back({nextObserver_, std::move(observer)});
    return nextObserver_++;
}

void Window::removeTouchObserver(std::size_t id) {
    std::erase_if(observers_, [&](const auto& o) { return o.first == id; });
}

void Window::sendTouch(int finger, Touch::Phase phase, Point location, double timestamp) {
    std::shared_ptr<Touch> touch;
    if (phase == Touch::Phase::Began) {
        touch = std::make_shared<Touch>();
        touch->window_ = this;
        touch->location_ = touch->previousLocation_ = location;
        touch->view_ = hitTest(location, nullptr);
        touches_[finger] = touch;
    } else {
        auto it = touches_.find(finger);
        // A finger without a Began here, or one already ended or cancelled, is ignored.
        if (it == touches_.end())
            return;
        touch = it->second;
        touch->previousLocation_ = touch->location_;
        touch->location_ = location;
    }
    touch->phase_ = phase;
    touch->timestamp_ = timestamp;

    Event event;
    event.timestamp = timestamp;
    for (const auto& [id, t] : touches_)
        event.allTouches.push_back(t);
    // Erased only after the event is filled, so with two fingers down the lift of one still lists
    // both, yet before the handlers run, so a cancelTouches from inside them does not cancel this
    // finger again.
    if (phase == Touch::Phase::Ended || phase == Touch::Phase::Cancelled)
        touches_.erase(finger);

    bool taken = false;
    // The copy lets an observer add or remove observers during the loop. The call stands left of
    // ||, so each observer runs even after one has returned true.
    for (const auto& [id, observer] : std::vector(observers_))
        taken = observer(*touch, event) || taken;
    ViewPtr view = touch->view();
    if (taken || !view)
        return;
    Touches touches{touch};
    switch (phase) {
    case Touch::Phase::Began:
        view->touchesBegan(touches, event);
        break;
    case Touch::Phase::Moved:
    case Touch::Phase::Stationary:
        view->touchesMoved(touches, event);
        break;
    case Touch::Phase::Ended:
        view->touchesEnded(touches, event);
        break;
    case Touch::Phase::Cancelled:
        view->touchesCancelled(touches, event);
        break;
    }
}

void Window::cancelTouches() {
    // sendTouch erases the finger from touches_, which would break a loop running over the map
    // itself.
    std::vector<int> fingers;
    for (const auto& [finger, touch] : touches_)
        fingers.push_back(finger);
    for (int finger : fingers) {
        auto touch = touches_[finger];
        sendTouch(finger, Touch::Phase::Cancelled, touch->location_, touch->timestamp_);
    }
}

void Window::invalidateRect(const Rect& rect) {
    addDirtyArea(dirty_, dirtyAll_, rect);
}

void Window::invalidateAll() {
    dirtyAll_ = true;
    // The flag covers the whole window, so the single areas are no longer needed.
    dirty_.clear();
}

void Window::clearDirty() {
    dirtyAll_ = false;
    dirty_.clear();
}

} // namespace ui
