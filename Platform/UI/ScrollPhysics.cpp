/*
 * Computes where one scrolled axis stands at a given time: under a finger, after a flick, past an
 * edge or during a timed move. A drag runs through beginDrag, dragTo and endDrag, and endDrag
 * chooses between a page spring, an edge spring, deceleration and rest. A motion stores its start
 * time and offset, and step evaluates a formula from those rather than from the previous frame.
 * The caller keeps calling step until it returns false.
 */
#include "Platform/UI/ScrollPhysics.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr double SpringFrequency = 12; // radians per second of the critically damped spring
constexpr double RestVelocity = 8;     // points per second under which motion stops
constexpr double PagingVelocity = 150; // a flick faster than this turns the page
} // namespace

void ScrollAxis::setRange(double minimum, double maximum, double viewport) {
    min_ = minimum;
    max_ = std::max(minimum, maximum);
    viewport_ = std::max(0.0, viewport);
    // A drag or a running motion keeps its offset when the range changes; only an axis at rest is
    // pulled into the new range at once.
    if (!dragging_ && mode_ == Mode::Idle)
        offset_ = clamp(offset_);
}

double ScrollAxis::clamp(double value) const {
    return std::clamp(value, min_, max_);
}

void ScrollAxis::setOffset(double offset) {
    stop();
    offset_ = offset;
}

void ScrollAxis::stop() {
    mode_ = Mode::Idle;
    velocity_ = 0;
}

double ScrollAxis::rubberBand(double requested) const {
    if (requested >= min_ && requested <= max_)
        return requested;
    double limit = requested < min_ ? min_ : max_;
    if (!bounces_)
        return limit;
    // Past the edge the offset follows ever more slowly and stays less than a viewport away: with
    // a viewport of 500, a request 100 past the edge gives (1 - 1 / 1.11) * 500, about 49.5.
    double over = std::abs(requested - limit);
    double dimension = viewport_ > 0 ? viewport_ : 1;
    double banded = (1.0 - 1.0 / (over * 0.55 / dimension + 1.0)) * dimension;
    return requested < min_ ? limit - banded : limit + banded;
}

void ScrollAxis::beginDrag() {
    stop();
    dragging_ = true;
    dragStartPage_ = currentPage();
}

void ScrollAxis::dragTo(double requestedOffset) {
    if (dragging_)
        offset_ = rubberBand(requestedOffset);
}

int ScrollAxis::currentPage() const {
    if (viewport_ <= 0)
        return 0;
    return static_cast<int>(std::lround((offset_ - min_) / viewport_));
}

double ScrollAxis::pageTarget(double velocity) const {
    if (viewport_ <= 0)
        return clamp(offset_);
    // With a minimum of 0, a viewport of 320 and an offset of 400 the position is 1.25: a fast
    // forward flick gives page 2, a fast backward flick or a slow release page 1.
    double position = (offset_ - min_) / viewport_;
    int page;
    if (velocity > PagingVelocity)
        page = static_cast<int>(std::floor(position)) + 1;
    else if (velocity < -PagingVelocity)
        page = static_cast<int>(std::ceil(position)) - 1;
    else
        page = static_cast<int>(std::lround(position));
    // One flick turns one page at most.
    page = std::clamp(page, dragStartPage_ - 1, dragStartPage_ + 1);
    // A partial last page counts as a page, and the final clamp stops it at the range's end. The
    // small subtraction keeps a rounding error from adding a page.
    int lastPage = static_cast<int>(std::ceil((max_ - min_) / viewport_ - 1e-9));
    page = std::clamp(page, 0, std::max(0, lastPage));
    return clamp(min_ + page * viewport_);
}

bool ScrollAxis::endDrag(double velocity, double now) {
    dragging_ = false;
    if (paging_) {
        double target = pageTarget(velocity);
        if (std::abs(target - offset_) < 0.5 && std::abs(velocity) < RestVelocity) {
            offset_ = target;
            return false;
        }
        startSpring(target, velocity, now);
        return true;
    }
    // Released past an edge, the axis springs back even at zero velocity.
    if (offset_ < min_ || offset_ > max_) {
        startSpring(clamp(offset_), velocity, now);
        return true;
    }
    if (std::abs(velocity) < RestVelocity)
        return false;
    mode_ = Mode::Decelerating;
    startTime_ = now;
    startOffset_ = offset_;
    startVelocity_ = velocity;
    velocity_ = velocity;
    return true;
}

void ScrollAxis::startSpring(double target, double velocity, double now) {
    mode_ = Mode::Spring;
    startTime_ = now;
    startOffset_ = offset_;
    startVelocity_ = velocity;
    target_ = target;
    velocity_ = velocity;
}

void ScrollAxis::animateTo(double target, double duration, double now) {
    dragging_ = false;
    if (duration <= 0) {
        setOffset(target);
        return;
    }
    mode_ = Mode::Animating;
    startTime_ = now;
    startOffset_ = offset_;
    target_ = target;
    duration_ = duration;
}

bool ScrollAxis::step(double now) {
    double t = std::max(0.0, now - startTime_);
    switch (mode_) {
    case Mode::Idle:
        return false;
    case Mode::Animating: {
        double p = std::min(1.0, t / duration_);
        double eased = p < 0.5 ? 2 * p * p : 1 - std::pow(-2 * p + 2, 2) / 2;
        offset_ = startOffset_ + (target_ - startOffset_) * eased;
        if (p >= 1 - 1e-9) {
            offset_ = target_;
            stop();
        }
        return isMoving();
    }
    case Mode::Decelerating: {
        // v(t) = v0 * rate^(1000 t); the offset is its integral.
        double k = 1000 * std::log(rate_);
        // k is negative for rates below 1. At 0.998 it is about -2, so a flick at 1000 points per
        // second travels just under 500 points if it meets no edge.
        double decay = std::exp(k * t);
        velocity_ = startVelocity_ * decay;
        offset_ = startOffset_ + startVelocity_ * (decay - 1) / k;
        if (offset_ < min_ || offset_ > max_) {
            if (!bounces_) {
                offset_ = clamp(offset_);
                stop();
                return false;
            }
            // The spring takes over at the current offset and speed, so the motion runs on past
            // the edge without a jump before it returns.
            startSpring(clamp(offset_), velocity_, now);
            return true;
        }
        if (std::abs(velocity_) < RestVelocity)
            stop();
        return isMoving();
    }
    case Mode::Spring: {
        // Critically damped: x(t) = target + (d + (v0 + w d) t) e^(-w t).
        const double w = SpringFrequency;
        double d = startOffset_ - target_;
        double e = std::exp(-w * t);
        offset_ = target_ + (d + (startVelocity_ + w * d) * t) * e;
        velocity_ = (startVelocity_ - (startVelocity_ + w * d) * w * t) * e;
        // Both must be small, since a spring can pass through its target at speed.
        if (std::abs(offset_ - target_) < 0.5 && std::abs(velocity_) < RestVelocity) {
            offset_ = target_;
            stop();
        }
        return isMoving();
    }
    }
    return false;
}

} // namespace ui
