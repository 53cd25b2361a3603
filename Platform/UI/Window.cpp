#include "Platform/UI/Window.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/ViewInternals.h"

#include <algorithm>

namespace ui {

Window::Window(const Rect& frame) : View(frame) {
    m_window = this;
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
    m_level = level;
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
    if (m_rootView == view)
        return;
    if (m_rootView)
        m_rootView->removeFromSuperview();
    m_rootView = view;
    if (view) {
        view->setFrame(bounds());
        view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        addSubview(view);
    }
}

std::size_t Window::addTouchObserver(TouchObserver observer) {
    m_observers.push_back({m_nextObserver, std::move(observer)});
    return m_nextObserver++;
}

void Window::removeTouchObserver(std::size_t id) {
    std::erase_if(m_observers, [&](const auto& o) { return o.first == id; });
}

void Window::sendTouch(int finger, Touch::Phase phase, Point location, double timestamp) {
    std::shared_ptr<Touch> touch;
    if (phase == Touch::Phase::Began) {
        touch = std::make_shared<Touch>();
        touch->m_window = this;
        touch->m_location = touch->m_previousLocation = location;
        touch->m_view = hitTest(location, nullptr);
        m_touches[finger] = touch;
    } else {
        auto it = m_touches.find(finger);
        if (it == m_touches.end())
            return;
        touch = it->second;
        touch->m_previousLocation = touch->m_location;
        touch->m_location = location;
    }
    touch->m_phase = phase;
    touch->m_timestamp = timestamp;

    Event event;
    event.timestamp = timestamp;
    for (const auto& [id, t] : m_touches)
        event.allTouches.push_back(t);
    if (phase == Touch::Phase::Ended || phase == Touch::Phase::Cancelled)
        m_touches.erase(finger);

    bool taken = false;
    for (const auto& [id, observer] : std::vector(m_observers))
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
    std::vector<int> fingers;
    for (const auto& [finger, touch] : m_touches)
        fingers.push_back(finger);
    for (int finger : fingers) {
        auto touch = m_touches[finger];
        sendTouch(finger, Touch::Phase::Cancelled, touch->m_location, touch->m_timestamp);
    }
}

void Window::invalidateRect(const Rect& rect) {
    addDirtyArea(m_dirty, m_dirtyAll, rect);
}

void Window::invalidateAll() {
    m_dirtyAll = true;
    m_dirty.clear();
}

void Window::clearDirty() {
    m_dirtyAll = false;
    m_dirty.clear();
}

} // namespace ui
