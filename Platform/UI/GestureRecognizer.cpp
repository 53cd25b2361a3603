/*
 * Turns touches into gestures. An arena hands each touch event to its recognisers in turn; the
 * base class tracks the fingers and their centroid, then calls the subclass's began, moved or
 * ended, which judges the movement and asks for a new state through setState. Beginning or
 * recognising must there pass the delegate, the recognisers required to fail and the arena, and
 * may be refused or held back as pending. A finished recogniser ignores further movement until its
 * last finger lifts, then returns to Possible. Taps and long presses also move on from run loop
 * timers, between touch events.
 */
#include "Platform/UI/GestureRecognizer.h"

#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {

double distance(gfx::Point a, gfx::Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool isActive(GestureState state) {
    return state == GestureState::Began || state == GestureState::Changed;
}

} // namespace

// ---- GestureRecognizer

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    if (!enabled) {
        // The fingers are still listed here, so setState leaves the recogniser in Cancelled and
        // the reset below brings it back to Possible.
        if (isActive(state_))
            setState(GestureState::Cancelled);
        touches_.clear();
        reset();
    }
}

void GestureRecognizer::addTarget(const void* target, Action action) {
    actions_.emplace_back(target, std::move(action));
}

// A null target removes every action.
void GestureRecognizer::removeTarget(const void* target) {
    std::erase_if(actions_, [&](const auto& a) { return !target || a.first == target; });
}

// Both directions are stored weakly: this one reads the other's state when it wants to start, and
// the other calls back through dependents_ when it starts, fails or is cancelled.
void GestureRecognizer::requireToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this)
        return;
    requires_.push_back(other);
    other->dependents_.push_back(weak_from_this());
}

bool GestureRecognizer::isFinished() const {
    return state_ == GestureState::Ended || state_ == GestureState::Cancelled ||
           state_ == GestureState::Failed;
}

gfx::Point GestureRecognizer::centroid() const {
    // With no fingers left the last location stands, so actions run after the final lift can still
    // ask where the gesture was.
    if (touches_.empty())
        return location_;
    gfx::Point sum;
    for (const auto& t : touches_)
        sum = sum + t.location;
    return sum * (1.0 / touches_.size());
}

std::vector<GestureTouch> GestureRecognizer::convert(const std::vector<GestureTouch>& touches) const {
    if (!locationConverter)
        return touches;
    std::vector<GestureTouch> local = touches;
    for (auto& t : local)
        t.location = locationConverter(t.location);
    return local;
}

void GestureRecognizer::updateTouches(const std::vector<GestureTouch>& touches, bool remove) {
    for (const auto& t : touches) {
        // Fingers are matched by id, and new ones go to the end, which keeps touches_ in the order
        // they came down.
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const auto& o) { return o.id == t.id; });
        if (remove) {
            if (it != touches_.end())
                touches_.erase(it);
        } else if (it != touches_.end()) {
            it->location = t.location;
        } else {
            touches_.push_back(t);
        }
    }
}

void GestureRecognizer::touchesBegan(const std::vector<GestureTouch>& touches, double time) {
    if (!enabled_)
        return;
    auto local = convert(touches);
    updateTouches(local, false);
    location_ = centroid();
    // A finished or pending recogniser still tracks its fingers, so it knows when the last one
    // lifts, but its subclass is not called.
    if (state_ == GestureState::Possible && !isPending())
        began(local, time);
}

void GestureRecognizer::touchesMoved(const std::vector<GestureTouch>& touches, double time) {
    if (!enabled_)
        return;
    auto local = convert(touches);
    updateTouches(local, false);
    location_ = centroid();
    if ((state_ == GestureState::Possible && !isPending()) || isActive(state_))
        moved(local, time);
}

void GestureRecognizer::touchesEnded(const std::vector<GestureTouch>& touches, double time) {
    if (!enabled_)
        return;
    auto local = convert(touches);
    // The final positions are stored and the centroid taken before the fingers are removed. In
    // ended, location() therefore includes the lifted fingers while numberOfTouches() no longer
    // counts them.
    updateTouches(local, false);
    location_ = centroid();
    updateTouches(local, true);
    if ((state_ == GestureState::Possible && !isPending()) || isActive(state_))
        ended(local, time);
    // Needed for a gesture that finished with fingers still down: setState resets only when none
    // are left.
    resetIfDone();
}

void GestureRecognizer::touchesCancelled(const std::vector<GestureTouch>& touches, double time) {
    if (!enabled_)
        return;
    updateTouches(convert(touches), true);
    cancelled(time);
    resetIfDone();
}

// A gesture that has not begun fails instead, so its targets hear nothing. A finished one keeps
// its state.
void GestureRecognizer::cancelled(double) {
    if (isActive(state_))
        setState(GestureState::Cancelled);
    else if (state_ == GestureState::Possible)
        setState(GestureState::Failed);
}

void GestureRecognizer::resetIfDone() {
    if (touches_.empty() && isFinished())
        reset();
}

// Assigns the state directly instead of through setState, so neither the observer nor the targets
// are told. Overrides must call this version too.
void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    pending_ = GestureState::Possible;
}

// True when nothing stands in the way: each requirement has failed, is disabled or is gone. A
// false result has two meanings, told apart by anyRecognized: set, a requirement has started and
// waiting is pointless; clear, one is still undecided.
bool GestureRecognizer::requirementsFailed(bool& anyRecognized) const {
    bool allFailed = true;
    anyRecognized = false;
    for (const auto& weak : requires_) {
        auto other = weak.lock();
        if (!other || !other->enabled_)
            continue;
        if (other->state_ == GestureState::Failed)
            continue;
        if (other->state_ == GestureState::Possible && !other->isPending())
            allFailed = false;
        else if (other->isPending())
            allFailed = false;
        else
            anyRecognized = true;
    }
    return allFailed && !anyRecognized;
}

// Refusals turn into Failed through a nested call, which skips the checks because Failed is not a
// starting state. A held-back start leaves state_ at Possible and is remembered in pending_;
// resolvePending later calls here again, so shouldBegin is asked a second time.
void GestureRecognizer::setState(GestureState state) {
    // Changed repeats for every move of a continuous gesture; other states are entered once.
    if (state == state_ && state != GestureState::Changed)
        return;
    bool starting =
        state_ == GestureState::Possible && (state == GestureState::Began || state == GestureState::Ended);
    if (starting) {
        if (shouldBegin && !shouldBegin(*this)) {
            setState(GestureState::Failed);
            return;
        }
        bool anyRecognized = false;
        if (!requirementsFailed(anyRecognized)) {
            if (anyRecognized) {
                setState(GestureState::Failed);
            } else {
                // Wait for the requirements; a begun continuous gesture collapses into one recognition.
                pending_ = state;
            }
            return;
        }
        // The arena is asked last because its consent has effects: it fails the competing
        // recognisers, which must not happen for a start that is refused or put off.
        if (arbiter && !arbiter(*this)) {
            setState(GestureState::Failed);
            return;
        }
    }
    auto self = weak_from_this().lock(); // actions may drop the last owner
    state_ = state;
    if (state != GestureState::Possible)
        pending_ = GestureState::Possible;
    if (stateObserver)
        stateObserver(*this, state);
    if (state != GestureState::Failed && state != GestureState::Possible) {
        // A copy, so an action may add or remove targets while the loop runs.
        auto actions = actions_;
        for (auto& [target, action] : actions)
            if (action)
                action(*this);
    }
    // Dependents are told before the reset below, since they read this recogniser's state and
    // would find Possible instead of Failed.
    if (state == GestureState::Failed || state == GestureState::Cancelled) {
        for (const auto& weak : dependents_)
            if (auto dependent = weak.lock())
                dependent->resolvePending();
    } else if (state == GestureState::Began || state == GestureState::Ended) {
        for (const auto& weak : dependents_)
            if (auto dependent = weak.lock())
                dependent->requirementRecognized();
    }
    if (state == GestureState::Failed || state == GestureState::Cancelled || state == GestureState::Ended) {
        if (touches_.empty())
            reset();
    }
}

// Example: a single tap requires a double tap to fail. The first lift leaves the single tap
// pending; 0.35 seconds later the double tap times out and fails, which calls this and lets the
// single tap recognise. Had the second tap come in time, requirementRecognized would have failed
// it.
void GestureRecognizer::resolvePending() {
    if (!isPending())
        return;
    bool anyRecognized = false;
    if (!requirementsFailed(anyRecognized)) {
        if (anyRecognized)
            requirementRecognized();
        return;
    }
    GestureState wanted = pending_;
    // Cleared first, because setState may refuse the start or put it off again, and then sets what
    // applies.
    pending_ = GestureState::Possible;
    setState(wanted);
    // A continuous gesture whose fingers lifted while it waited ends at once.
    if (wanted == GestureState::Began && touches_.empty() && isActive(state_))
        setState(GestureState::Ended);
}

// Acts on a pending recogniser only. One that has not tried to start yet meets the same answer in
// setState when it does.
void GestureRecognizer::requirementRecognized() {
    if (isPending()) {
        pending_ = GestureState::Possible;
        setState(GestureState::Failed);
    }
}

// ---- Tap

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    taps_ = 0;
    maxFingers_ = 0;
    if (timeout_)
        timeout_->invalidate();
    timeout_.reset();
}

void TapGestureRecognizer::began(const std::vector<GestureTouch>&, double time) {
    // The next tap has arrived, so the timer that would fail the sequence is stopped.
    if (timeout_)
        timeout_->invalidate();
    // Checks the gap by the touches' own times as well, in case the timer has not fired yet: a
    // lift at 1.00 and a touch at 1.40 are 0.40 apart, over the 0.35 allowed.
    if (taps_ > 0 && time - lastUp_ > MaximumTapInterval) {
        setState(GestureState::Failed);
        return;
    }
    int fingers = static_cast<int>(numberOfTouches());
    if (fingers > numberOfTouchesRequired) {
        setState(GestureState::Failed);
        return;
    }
    if (maxFingers_ == 0 || fingers == 1)
        start_ = location();
    // The peak is kept because fingers may lift one by one, and the count at the last lift would
    // not tell how many took part.
    maxFingers_ = std::max(maxFingers_, fingers);
}

void TapGestureRecognizer::moved(const std::vector<GestureTouch>&, double) {
    if (distance(location(), start_) > AllowableMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::ended(const std::vector<GestureTouch>&, double time) {
    if (numberOfTouches() > 0)
        return;
    if (distance(location(), start_) > AllowableMovement || maxFingers_ != numberOfTouchesRequired) {
        setState(GestureState::Failed);
        return;
    }
    // Between taps the state stays Possible, so resetIfDone does not run reset and the count
    // survives until the next touch.
    ++taps_;
    maxFingers_ = 0;
    lastUp_ = time;
    if (taps_ >= numberOfTapsRequired) {
        setState(GestureStateRecognized);
        return;
    }
    // The timer gets a weak pointer, so waiting for another tap does not keep the recogniser
    // alive.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timeout_ = fnd::RunLoop::main().performAfterDelay(MaximumTapInterval, this, [weak] {
        if (auto self = weak.lock(); self && self->state() == GestureState::Possible)
            self->setState(GestureState::Failed);
    });
}

// ---- Long press

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

void LongPressGestureRecognizer::began(const std::vector<GestureTouch>&, double) {
    if (static_cast<int>(numberOfTouches()) > numberOfTouchesRequired) {
        setState(GestureState::Failed);
        return;
    }
    // Too few fingers so far: the press starts counting when the last required one comes down.
    if (static_cast<int>(numberOfTouches()) != numberOfTouchesRequired)
        return;
    start_ = location();
    if (timer_)
        timer_->invalidate();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = fnd::RunLoop::main().performAfterDelay(minimumPressDuration, this, [weak] {
        // The state is checked again because a press that failed by moving keeps its timer until
        // the fingers lift and reset runs.
        if (auto self = weak.lock();
            self && self->state() == GestureState::Possible && self->numberOfTouches() > 0)
            self->setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::moved(const std::vector<GestureTouch>&, double) {
    if (state() == GestureState::Possible) {
        if (distance(location(), start_) > allowableMovement)
            setState(GestureState::Failed);
    } else {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::ended(const std::vector<GestureTouch>&, double) {
    if (numberOfTouches() > 0)
        return;
    if (timer_)
        timer_->invalidate();
    // Lifting before the timer fires is a failure, which also releases recognisers waiting for
    // this one to fail.
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Ended);
}

void LongPressGestureRecognizer::cancelled(double time) {
    if (timer_)
        timer_->invalidate();
    GestureRecognizer::cancelled(time);
}

// ---- Pan

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    translation_ = velocity_ = {};
    fingers_ = 0;
}

// Moves the origin so that later moves count from the given value. With the fingers at x 130,
// setting zero puts the origin at 130, and a move to 135 then reports 5.
void PanGestureRecognizer::setTranslation(gfx::Point translation) {
    origin_ = location() - translation;
    translation_ = translation;
}

void PanGestureRecognizer::began(const std::vector<GestureTouch>&, double time) {
    if (static_cast<int>(numberOfTouches()) > maximumNumberOfTouches) {
        setState(GestureState::Failed);
        return;
    }
    // A finger joining keeps the translation continuous.
    origin_ = location() - translation_;
    lastLocation_ = location();
    lastTime_ = time;
    fingers_ = numberOfTouches();
}

void PanGestureRecognizer::moved(const std::vector<GestureTouch>&, double time) {
    gfx::Point now = location();
    double dt = time - lastTime_;
    // Two events with the same time would divide by zero; the velocity then stays as it was.
    if (dt > 0) {
        gfx::Point instant = (now - lastLocation_) * (1.0 / dt);
        // The newest move weighs most: a velocity of 100 followed by a move at 200 points per
        // second gives 20 + 160 = 180.
        velocity_ = velocity_ * 0.2 + instant * 0.8;
    }
    lastLocation_ = now;
    lastTime_ = time;
    translation_ = now - origin_;
    if (state() == GestureState::Possible) {
        if (static_cast<int>(numberOfTouches()) < minimumNumberOfTouches)
            return;
        // The distance covered before beginning is kept: fingers that moved 6 and then 11 points
        // begin with a translation of 11, not 1.
        if (std::hypot(translation_.x, translation_.y) >= Hysteresis)
            setState(GestureState::Began);
    } else {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::ended(const std::vector<GestureTouch>&, double time) {
    if (numberOfTouches() > 0) {
        origin_ = location() - translation_;
        lastLocation_ = location();
        return;
    }
    // A finger that rested before lifting has no velocity left.
    if (time - lastTime_ > 0.1)
        velocity_ = {};
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Ended);
}

// ---- Pinch and rotation: two fingers

namespace {
// Both measures use the two fingers that came down first and need at least two in the list; their
// callers check that.
double spread(const std::vector<GestureTouch>& t) {
    return distance(t[0].location, t[1].location);
}
double angle(const std::vector<GestureTouch>& t) {
    return std::atan2(t[1].location.y - t[0].location.y, t[1].location.x - t[0].location.x);
}
} // namespace

void TwoFingerGestureRecognizer::reset() {
    GestureRecognizer::reset();
    base_ = value_ = identity_;
    start_ = velocity_ = 0;
    started_ = false;
}

// Makes the present finger positions the new start. After setting a scale of 1 at a spread of 200,
// a spread of 300 gives 1.5.
void TwoFingerGestureRecognizer::setValue(double value) {
    base_ = value_ = value;
    if (touches().size() >= 2)
        start_ = measure();
}

void TwoFingerGestureRecognizer::began(const std::vector<GestureTouch>&, double time) {
    // The start is measured when the second finger arrives; a third one does not move it.
    if (touches().size() == 2) {
        start_ = measure();
        lastTime_ = time;
        started_ = true;
    }
}

void TwoFingerGestureRecognizer::moved(const std::vector<GestureTouch>&, double time) {
    if (touches().size() < 2 || !started_)
        return;
    double now = measure();
    double value = valueFrom(base_, now, start_);
    if (time > lastTime_)
        velocity_ = (value - value_) / (time - lastTime_);
    lastTime_ = time;
    // Below the threshold value_ keeps its old value, so small tremors are not reported.
    if (state() == GestureState::Possible && !farEnough(now, start_))
        return;
    value_ = value;
    setState(state() == GestureState::Possible ? GestureState::Began : GestureState::Changed);
}

void TwoFingerGestureRecognizer::ended(const std::vector<GestureTouch>&, double) {
    if (touches().size() >= 2)
        return;
    // With one finger left before beginning, the state stays Possible: a second finger may come
    // down again and began measures afresh.
    if (state() != GestureState::Possible)
        setState(GestureState::Ended);
    else if (touches().empty())
        setState(GestureState::Failed);
}

double PinchGestureRecognizer::measure() const {
    return spread(touches());
}
double PinchGestureRecognizer::valueFrom(double base, double measure, double start) const {
    // Fingers that started on the same spot have no spread to divide by, so the base is kept.
    // Otherwise base 1, start 100 and measure 150 give 1.5.
    return start > 0 ? base * measure / start : base;
}
bool PinchGestureRecognizer::farEnough(double measure, double start) const {
    // Eight points of change: from a spread of 100, 107 is not enough and 108 is.
    return start > 0 && std::abs(measure - start) >= 8;
}

double RotationGestureRecognizer::measure() const {
    return angle(touches());
}
double RotationGestureRecognizer::valueFrom(double base, double measure, double start) const {
    // The remainder takes the shorter way round where atan2 jumps from pi to -pi: from 3.1 to -3.1
    // the difference is -6.2, which becomes about 0.083 and not almost a full turn.
    return base + std::remainder(measure - start, 2 * std::numbers::pi);
}
bool RotationGestureRecognizer::farEnough(double measure, double start) const {
    return std::abs(std::remainder(measure - start, 2 * std::numbers::pi)) >= 0.08;
}

// ---- Swipe

unsigned SwipeGestureRecognizer::directionOf(gfx::Point d) const {
    if (std::abs(d.x) >= std::abs(d.y))
        return d.x >= 0 ? SwipeDirectionRight : SwipeDirectionLeft;
    return d.y >= 0 ? SwipeDirectionDown : SwipeDirectionUp;
}

void SwipeGestureRecognizer::began(const std::vector<GestureTouch>&, double time) {
    if (static_cast<int>(numberOfTouches()) > numberOfTouchesRequired) {
        setState(GestureState::Failed);
        return;
    }
    start_ = location();
    startTime_ = time;
}

void SwipeGestureRecognizer::moved(const std::vector<GestureTouch>&, double time) {
    if (time - startTime_ > maximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    gfx::Point d = location() - start_;
    double along = std::max(std::abs(d.x), std::abs(d.y));
    double across = std::min(std::abs(d.x), std::abs(d.y));
    // Too short a stroke to judge its direction, so it is neither failed nor recognised yet.
    if (along < 10)
        return;
    // A stroke that heads the wrong way or wanders sideways is not this swipe.
    if (!(directionOf(d) & direction) || across > along * 0.5) {
        setState(GestureState::Failed);
        return;
    }
    // Recognised during the move, without waiting for the lift; with fewer fingers than required
    // it stays Possible.
    if (along >= minimumDistance && static_cast<int>(numberOfTouches()) == numberOfTouchesRequired)
        setState(GestureStateRecognized);
}

void SwipeGestureRecognizer::ended(const std::vector<GestureTouch>&, double) {
    if (numberOfTouches() == 0 && state() == GestureState::Possible)
        setState(GestureState::Failed);
}

// ---- Arena

GestureArena::GestureArena(std::vector<std::shared_ptr<GestureRecognizer>> recognizers)
    : recognizers_(std::move(recognizers)) {
    // Recognisers disabled at this moment are left out for the whole life of the arena, even if
    // they are enabled later.
    std::erase_if(recognizers_, [](const auto& r) { return !r || !r->isEnabled(); });
    for (auto& r : recognizers_) {
        r->arbiter = [this](GestureRecognizer& candidate) { return allowed(candidate); };
    }
}

// The arbiters capture this arena, so they must not outlive it.
GestureArena::~GestureArena() {
    for (auto& r : recognizers_) {
        r->arbiter = nullptr;
    }
}

// Runs from setState while the candidate is still Possible. First any active rival refuses it,
// then it fails the rivals that have not begun. Finished rivals do not block, which lets a double
// tap follow a recognised single tap.
bool GestureArena::allowed(GestureRecognizer& candidate) {
    // Consent from either side is enough.
    auto together = [&](GestureRecognizer& a, GestureRecognizer& b) {
        return (a.shouldRecognizeSimultaneously && a.shouldRecognizeSimultaneously(a, b)) ||
               (b.shouldRecognizeSimultaneously && b.shouldRecognizeSimultaneously(b, a));
    };
    for (auto& other : recognizers_)
        if (other.get() != &candidate && isActive(other->state()) && !together(candidate, *other))
            return false;
    if (candidate.cancelsTouchesInView())
        claimed_ = true;
    // The winner pushes out the others still hoping, unless they may run together or wait on it.
    for (auto& other : recognizers_) {
        if (other.get() == &candidate || other->state() != GestureState::Possible ||
            together(candidate, *other))
            continue;
        bool waitsOnCandidate = false;
        // A recogniser waiting on the candidate is left alone: setState tells it the outcome
        // through its dependents.
        for (const auto& weak : other->failureRequirements())
            waitsOnCandidate |= weak.lock().get() == &candidate;
        // A tap does not end a tap of more taps under way: both are recognised, the shorter first.
        auto* tap = dynamic_cast<TapGestureRecognizer*>(&candidate);
        auto* longerTap = dynamic_cast<TapGestureRecognizer*>(other.get());
        if (tap && longerTap && longerTap->numberOfTapsRequired > tap->numberOfTapsRequired)
            continue;
        if (!waitsOnCandidate)
            other->setState(GestureState::Failed);
    }
    return true;
}

void GestureArena::forward(void (GestureRecognizer::*fn)(const std::vector<GestureTouch>&, double),
                           const std::vector<GestureTouch>& touches, double time) {
    // The copy shares ownership, so the recognisers live until the loop ends whatever their
    // actions release.
    auto recognizers = recognizers_;
    for (auto& r : recognizers)
        ((*r).*fn)(touches, time);
}

void GestureArena::touchesBegan(const std::vector<GestureTouch>& t, double time) {
    forward(&GestureRecognizer::touchesBegan, t, time);
}
void GestureArena::touchesMoved(const std::vector<GestureTouch>& t, double time) {
    forward(&GestureRecognizer::touchesMoved, t, time);
}
void GestureArena::touchesEnded(const std::vector<GestureTouch>& t, double time) {
    forward(&GestureRecognizer::touchesEnded, t, time);
}
void GestureArena::touchesCancelled(const std::vector<GestureTouch>& t, double time) {
    forward(&GestureRecognizer::touchesCancelled, t, time);
}

bool GestureArena::claimsTouches() const {
    return claimed_;
}

bool GestureArena::isSettled() const {
    // A finished recogniser with a finger still down is not settled, but a tap waiting for its
    // next tap or a pending one without fingers is.
    for (const auto& r : recognizers_)
        if (isActive(r->state()) || r->numberOfTouches() > 0)
            return false;
    return true;
}

} // namespace ui
