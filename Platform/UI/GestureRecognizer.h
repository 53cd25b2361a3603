// Gesture recognisers: state machines fed with touches that recognise taps, long presses, pans, pinches,
// rotations and swipes, and an arena that decides which of several recognisers on one touch sequence wins.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

namespace ui {

// One finger as a recogniser sees it: its identity, where it is in the recogniser's view, and when.
struct GestureTouch {
    std::uintptr_t id = 0;
    gfx::Point location;
};

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
// Discrete gestures go straight from Possible to Recognized.
inline constexpr GestureState GestureStateRecognized = GestureState::Ended;

// Recognisers are always owned by shared_ptr (std::make_shared): timers and dependents hold them weakly.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    virtual ~GestureRecognizer();

    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

    // Target/action: called on every state change that matters (began, changed, ended, cancelled).
    void addTarget(const void* target, Action action);
    void removeTarget(const void* target);

    // Delegate: may refuse to begin; may let another recogniser run at the same time.
    std::function<bool(GestureRecognizer&)> shouldBegin;
    std::function<bool(GestureRecognizer&, GestureRecognizer& other)> shouldRecognizeSimultaneously;
    // Observes every state change, for tests and debugging.
    std::function<void(GestureRecognizer&, GestureState)> stateObserver;

    // This recogniser may only recognise once `other` has failed.
    void requireToFail(const std::shared_ptr<GestureRecognizer>& other);

    // Where the gesture is (the centroid of its fingers), in the view's coordinates.
    gfx::Point location() const { return location_; }
    std::size_t numberOfTouches() const { return touches_.size(); }
    // Where one finger of the gesture is, in the order the fingers came down (index below numberOfTouches).
    gfx::Point locationOfTouch(std::size_t index) const { return touches_.at(index).location; }

    // Touch input, with the time on the clock.
    void touchesBegan(const std::vector<GestureTouch>& touches, double time);
    void touchesMoved(const std::vector<GestureTouch>& touches, double time);
    void touchesEnded(const std::vector<GestureTouch>& touches, double time);
    void touchesCancelled(const std::vector<GestureTouch>& touches, double time);

    // Back to Possible after a finished gesture, once every finger is up.
    virtual void reset();
    bool isFinished() const;

    // Moves the state on; an arena or a dependent recogniser may veto beginning. Public for the arena.
    void setState(GestureState state);
    // Set by the arena: asks whether moving to Began/Recognized is allowed now.
    std::function<bool(GestureRecognizer&)> arbiter;
    // Recognisers this one waits on.
    const std::vector<std::weak_ptr<GestureRecognizer>>& failureRequirements() const { return requires_; }
    // A recognition held back until the recognisers this one requires to fail have failed.
    bool isPending() const { return pending_ != GestureState::Possible; }
    // Turns window locations into the view's own before the recogniser sees them (identity by default).
    std::function<gfx::Point(gfx::Point)> locationConverter;

protected:
    virtual void began(const std::vector<GestureTouch>& touches, double time) = 0;
    virtual void moved(const std::vector<GestureTouch>& touches, double time) = 0;
    virtual void ended(const std::vector<GestureTouch>& touches, double time) = 0;
    virtual void cancelled(double time);

    const std::vector<GestureTouch>& touches() const { return touches_; }
    gfx::Point centroid() const;

private:
    std::vector<GestureTouch> convert(const std::vector<GestureTouch>& touches) const;
    void updateTouches(const std::vector<GestureTouch>& touches, bool remove);
    void resolvePending();
    void requirementRecognized();
    void resetIfDone();
    bool requirementsFailed(bool& anyRecognized) const;

    GestureState state_ = GestureState::Possible;
    GestureState pending_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::string name_;
    std::vector<std::pair<const void*, Action>> actions_;
    std::vector<std::weak_ptr<GestureRecognizer>> requires_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    std::vector<GestureTouch> touches_;
    gfx::Point location_;
};

// A tap of `numberOfTapsRequired` taps with `numberOfTouchesRequired` fingers. A single-tap recogniser does
// not wait to see whether a double tap follows; make it require the double tap's failure for that.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double MaximumTapInterval = 0.35;
    static constexpr double AllowableMovement = 10;

    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;

    void reset() override;

protected:
    void began(const std::vector<GestureTouch>& touches, double time) override;
    void moved(const std::vector<GestureTouch>& touches, double time) override;
    void ended(const std::vector<GestureTouch>& touches, double time) override;

private:
    int taps_ = 0;
    int maxFingers_ = 0;
    double lastUp_ = 0;
    gfx::Point start_;
    std::shared_ptr<fnd::Timer> timeout_;
};

// A press held for `minimumPressDuration` seconds without moving more than `allowableMovement`. Begins when
// the time is up (on the run loop's clock), changes as the finger moves, ends when it lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    int numberOfTouchesRequired = 1;

    void reset() override;

protected:
    void began(const std::vector<GestureTouch>& touches, double time) override;
    void moved(const std::vector<GestureTouch>& touches, double time) override;
    void ended(const std::vector<GestureTouch>& touches, double time) override;
    void cancelled(double time) override;

private:
    gfx::Point start_;
    std::shared_ptr<fnd::Timer> timer_;
};

// A drag: begins once the fingers moved `hysteresis` points, reports translation and velocity.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double Hysteresis = 10;
    int minimumNumberOfTouches = 1;
    int maximumNumberOfTouches = 1000;

    gfx::Point translation() const { return translation_; }
    void setTranslation(gfx::Point translation);
    // Points per second, smoothed over the last moves.
    gfx::Point velocity() const { return velocity_; }
    void reset() override;

protected:
    void began(const std::vector<GestureTouch>& touches, double time) override;
    void moved(const std::vector<GestureTouch>& touches, double time) override;
    void ended(const std::vector<GestureTouch>& touches, double time) override;

private:
    gfx::Point origin_;
    gfx::Point translation_;
    gfx::Point velocity_;
    gfx::Point lastLocation_;
    double lastTime_ = 0;
    std::size_t fingers_ = 0;
};

// Two fingers followed by one measure of them (their spread, their angle) against where they started: begins
// once the measure moved far enough, reports a value and its velocity.
class TwoFingerGestureRecognizer : public GestureRecognizer {
public:
    double velocity() const { return velocity_; }
    void reset() override;

protected:
    explicit TwoFingerGestureRecognizer(double identity)
        : identity_(identity), base_(identity), value_(identity) {}
    double value() const { return value_; }
    // Restarts the value from `value` at the fingers as they are.
    void setValue(double value);
    // The fingers' measure now; the value a measure gives against the start; whether it moved enough to
    // begin.
    virtual double measure() const = 0;
    virtual double valueFrom(double base, double measure, double start) const = 0;
    virtual bool farEnough(double measure, double start) const = 0;

    void began(const std::vector<GestureTouch>& touches, double time) override;
    void moved(const std::vector<GestureTouch>& touches, double time) override;
    void ended(const std::vector<GestureTouch>& touches, double time) override;

private:
    double identity_, base_, value_;
    double start_ = 0, velocity_ = 0, lastTime_ = 0;
    bool started_ = false;
};

// Two fingers moving apart or together: scale relative to their first distance.
class PinchGestureRecognizer : public TwoFingerGestureRecognizer {
public:
    PinchGestureRecognizer() : TwoFingerGestureRecognizer(1) {}
    double scale() const { return value(); }
    void setScale(double scale) { setValue(scale); }

protected:
    double measure() const override;
    double valueFrom(double base, double measure, double start) const override;
    bool farEnough(double measure, double start) const override;
};

// Two fingers turning: rotation in radians relative to their first angle.
class RotationGestureRecognizer : public TwoFingerGestureRecognizer {
public:
    RotationGestureRecognizer() : TwoFingerGestureRecognizer(0) {}
    double rotation() const { return value(); }
    void setRotation(double rotation) { setValue(rotation); }

protected:
    double measure() const override;
    double valueFrom(double base, double measure, double start) const override;
    bool farEnough(double measure, double start) const override;
};

enum SwipeDirection : unsigned {
    SwipeDirectionRight = 1u << 0,
    SwipeDirectionLeft = 1u << 1,
    SwipeDirectionUp = 1u << 2,
    SwipeDirectionDown = 1u << 3,
};

// A quick stroke in one of `direction`'s directions: at least `minimumDistance` points along it, mostly
// straight, within `maximumDuration` seconds.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    unsigned direction = SwipeDirectionRight;
    int numberOfTouchesRequired = 1;
    double minimumDistance = 50;
    double maximumDuration = 0.5;

protected:
    void began(const std::vector<GestureTouch>& touches, double time) override;
    void moved(const std::vector<GestureTouch>& touches, double time) override;
    void ended(const std::vector<GestureTouch>& touches, double time) override;

private:
    unsigned directionOf(gfx::Point delta) const;
    gfx::Point start_;
    double startTime_ = 0;
};

// The recognisers that saw one touch sequence (those of the touched view and its ancestors, innermost
// first). Forwards touches to them and lets only one recognise unless their delegates allow company.
class GestureArena {
public:
    explicit GestureArena(std::vector<std::shared_ptr<GestureRecognizer>> recognizers);
    ~GestureArena();

    void touchesBegan(const std::vector<GestureTouch>& touches, double time);
    void touchesMoved(const std::vector<GestureTouch>& touches, double time);
    void touchesEnded(const std::vector<GestureTouch>& touches, double time);
    void touchesCancelled(const std::vector<GestureTouch>& touches, double time);

    // True once a recogniser that cancels touches in the view has begun or recognised: the view's own
    // touch handling is then cancelled.
    bool claimsTouches() const;
    // Whether every recogniser is finished (failed, ended or cancelled) or still possible with no fingers.
    bool isSettled() const;
    const std::vector<std::shared_ptr<GestureRecognizer>>& recognizers() const { return recognizers_; }

private:
    bool allowed(GestureRecognizer& candidate);
    void forward(void (GestureRecognizer::*fn)(const std::vector<GestureTouch>&, double),
                 const std::vector<GestureTouch>& touches, double time);

    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    bool claimed_ = false;
};

} // namespace ui
