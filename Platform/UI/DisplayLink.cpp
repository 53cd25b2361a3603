#include "Platform/UI/DisplayLink.h"

#include "Platform/Foundation/RunLoop.h"

namespace ui {

std::shared_ptr<DisplayLink> DisplayLink::make(const void* target, Action action) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(target, std::move(action)));
}

DisplayLink::~DisplayLink() {
    if (m_timer)
        m_timer->invalidate();
}

void DisplayLink::addToRunLoop(fnd::RunLoop& loop) {
    if (!m_valid || m_loop)
        return;
    m_loop = &loop;
    schedule();
}

void DisplayLink::addToMainRunLoop() {
    addToRunLoop(fnd::RunLoop::main());
}

void DisplayLink::setFrameInterval(int interval) {
    if (interval >= 1)
        m_frameInterval = interval;
}

void DisplayLink::setPaused(bool paused) {
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused) {
        // A paused link keeps no timer, so an idle loop can sleep.
        if (m_timer)
            m_timer->invalidate();
        m_timer.reset();
    } else {
        schedule();
    }
}

void DisplayLink::invalidate() {
    m_valid = false;
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    m_loop = nullptr;
    // The action may own what calls invalidate (a screen tearing down): release it outside the call.
    Action released = std::move(m_action);
    m_action = nullptr;
}

void DisplayLink::schedule() {
    if (!m_valid || !m_loop || m_paused || m_timer)
        return;
    m_framesSinceCall = 0;
    std::weak_ptr<DisplayLink> weak = weak_from_this();
    m_timer = m_loop->addTimer(RefreshInterval, true, [weak](fnd::Timer&) {
        if (auto link = weak.lock())
            link->fire();
    });
}

void DisplayLink::fire() {
    if (!m_valid || m_paused || ++m_framesSinceCall < m_frameInterval)
        return;
    m_framesSinceCall = 0;
    m_timestamp = m_loop ? m_loop->now() : 0;
    auto self = shared_from_this(); // the action may drop the last owner
    Action action = m_action;
    if (action)
        action(*this);
}

} // namespace ui
