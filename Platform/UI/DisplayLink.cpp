#include "Platform/UI/DisplayLink.h"
#include "Platform/Foundation/Weak.h"

#include "Platform/Foundation/RunLoop.h"

namespace ui {

std::shared_ptr<DisplayLink> DisplayLink::make(const void* target, Action action) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(target, std::move(action)));
}

DisplayLink::~DisplayLink() {
    if (timer_)
        timer_->invalidate();
}

void DisplayLink::addToRunLoop(fnd::RunLoop& loop) {
    if (!valid_ || loop_)
        return;
    loop_ = &loop;
    schedule();
}

void DisplayLink::addToMainRunLoop() {
    addToRunLoop(fnd::RunLoop::main());
}

void DisplayLink::setFrameInterval(int interval) {
    if (interval >= 1)
        frameInterval_ = interval;
}

void DisplayLink::setPaused(bool paused) {
    if (paused == paused_)
        return;
    paused_ = paused;
    if (paused) {
        // A paused link keeps no timer, so an idle loop can sleep.
        if (timer_)
            timer_->invalidate();
        timer_.reset();
    } else {
        schedule();
    }
}

void DisplayLink::invalidate() {
    valid_ = false;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    loop_ = nullptr;
    // The action may own what calls invalidate (a screen tearing down): release it outside the call.
    Action released = std::move(action_);
    action_ = nullptr;
}

void DisplayLink::schedule() {
    if (!valid_ || !loop_ || paused_ || timer_)
        return;
    framesSinceCall_ = 0;
    timer_ = loop_->addTimer(RefreshInterval, true,
                             fnd::bindWeak(this, [](DisplayLink& link, fnd::Timer&) { link.fire(); }));
}

void DisplayLink::fire() {
    if (!valid_ || paused_ || ++framesSinceCall_ < frameInterval_)
        return;
    framesSinceCall_ = 0;
    timestamp_ = loop_ ? loop_->now() : 0;
    auto self = shared_from_this(); // the action may drop the last owner
    Action action = action_;
    if (action)
        action(*this);
}

} // namespace ui
