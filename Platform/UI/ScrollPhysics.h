// The motion of a scrolled axis: following a finger with rubber-banding past the edges, decelerating after a
// flick, springing back into range, settling on a page, and timed offset animations. Time comes from the
// caller (the scroll view reads the Clock), so the motion is exact under a virtual clock.
#pragma once

namespace ui {

class ScrollAxis {
public:
    // Deceleration per millisecond, as the platform's normal and fast rates.
    static constexpr double NormalDeceleration = 0.998;
    static constexpr double FastDeceleration = 0.99;

    // The range the offset rests in; `viewport` is the visible length (rubber-band scale and page size).
    void setRange(double minimum, double maximum, double viewport);
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    void setPaging(bool paging) { paging_ = paging; }
    void setDecelerationRate(double rate) { rate_ = rate; }
    double pageSize() const { return viewport_; }

    double offset() const { return offset_; }
    // Moves to `offset` at once, stopping any motion. Outside the range only while bouncing is allowed.
    void setOffset(double offset);

    // Finger tracking: positions are in content offset terms (finger moving up scrolls down: the caller
    // passes the offset the finger asks for).
    void beginDrag();
    void dragTo(double requestedOffset);
    // Ends the drag at `velocity` points per second (in offset terms) at time `now`. Returns true when a
    // motion (deceleration, spring back or paging) starts.
    bool endDrag(double velocity, double now);
    bool isDragging() const { return dragging_; }

    // Animates to `target` over `duration` seconds (ease in and out).
    void animateTo(double target, double duration, double now);

    // Advances the motion to time `now`; returns true while still moving.
    bool step(double now);
    bool isMoving() const { return mode_ != Mode::Idle; }
    bool isDecelerating() const { return mode_ == Mode::Decelerating || mode_ == Mode::Spring; }
    double velocity() const { return velocity_; }
    void stop();

    // The page the offset sits on, rounded.
    int currentPage() const;
    // Where a paging flick at `velocity` from the current offset settles.
    double pageTarget(double velocity) const;

private:
    enum class Mode { Idle, Decelerating, Spring, Animating };
    double clamp(double value) const;
    double rubberBand(double requested) const;
    void startSpring(double target, double velocity, double now);

    double min_ = 0, max_ = 0, viewport_ = 0;
    bool bounces_ = true, paging_ = false;
    double rate_ = NormalDeceleration;
    double offset_ = 0, velocity_ = 0;
    bool dragging_ = false;
    int dragStartPage_ = 0;

    Mode mode_ = Mode::Idle;
    double startTime_ = 0, startOffset_ = 0, startVelocity_ = 0, target_ = 0, duration_ = 0;
};

} // namespace ui
