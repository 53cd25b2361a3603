// Animations on the Clock: basic, keyframe (values or a path), groups and transitions, driven by the
// Animator.
#pragma once

#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace fnd {
class Timer;
}

namespace ui {

using AnimValue = std::variant<double, Point, Rect, AffineTransform, Color, gfx::Transform3D>;

// The property a key path names ("position", "bounds", "transform", "opacity", "backgroundColor",
// "cornerRadius", "borderWidth", "borderColor", "shadowOpacity", "contentsRect", "transform.scale",
// "transform.rotation", "transform.rotation.z", "transform3D", "zPosition", "sublayerTransform.rotation.x").
std::optional<AnimatableProperty> propertyForKeyPath(const std::string& keyPath);

AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t);

// A cubic timing curve from (0, 0) to (1, 1).
struct TimingFunction {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    double apply(double t) const;
};

enum class FillMode { Removed, Forwards, Backwards, Both };

class Animation;

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation& animation) { (void)animation; }
    virtual void animationDidStop(Animation& animation, bool finished) {
        (void)animation;
        (void)finished;
    }
};

class Animation : public std::enable_shared_from_this<Animation> {
public:
    virtual ~Animation() = default;

    double duration = 0.25;
    // Seconds on the clock at which it begins; 0 means when it is added. Set by the layer when added.
    double beginTime = 0;
    double repeatCount = 0;
    bool autoreverses = false;
    TimingFunction timingFunction = TimingFunction::linear();
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    std::weak_ptr<AnimationDelegate> delegate;
    std::function<void(Animation&)> didStart;
    std::function<void(Animation&, bool finished)> didStop;

    // How long one run lasts with its repeats and reversals.
    double activeDuration() const;
    // The timing-adjusted progress (0 to 1) at the clock time, or none when it shows nothing then.
    std::optional<double> progressAt(double time) const;
    bool isFinishedAt(double time) const { return time >= beginTime + activeDuration(); }

    // The property values it shows at the progress.
    virtual void apply(View::Presentation& presentation, double progress, const View& view) const = 0;
    virtual bool animates(AnimatableProperty property) const = 0;

private:
    friend class Animator;
    friend class Layer;
    bool started_ = false;
    bool stopped_ = false;
};

class PropertyAnimation : public Animation {
public:
    explicit PropertyAnimation(std::string keyPath);
    const std::string& keyPath() const { return keyPath_; }
    std::optional<AnimatableProperty> property() const { return property_; }
    bool animates(AnimatableProperty property) const override;

protected:
    void store(View::Presentation& presentation, const AnimValue& value) const;
    AnimValue current(const View::Presentation& presentation) const;

    std::string keyPath_;
    std::optional<AnimatableProperty> property_;
};

class BasicAnimation : public PropertyAnimation {
public:
    using PropertyAnimation::PropertyAnimation;
    // A missing end is taken from what is shown (from) or the model value (to).
    std::optional<AnimValue> fromValue;
    std::optional<AnimValue> toValue;
    void apply(View::Presentation& presentation, double progress, const View& view) const override;
};

class KeyframeAnimation : public PropertyAnimation {
public:
    using PropertyAnimation::PropertyAnimation;
    std::vector<AnimValue> values;
    // Fractions of the duration for each value; evenly spread when empty.
    std::vector<double> keyTimes;
    // For "position": moves along the path at constant speed, overriding values.
    std::optional<gfx::Path> path;
    void apply(View::Presentation& presentation, double progress, const View& view) const override;

private:
    mutable std::vector<Point> flat_;
    mutable std::vector<double> lengths_;
};

class AnimationGroup : public Animation {
public:
    std::vector<std::shared_ptr<Animation>> animations;
    void apply(View::Presentation& presentation, double progress, const View& view) const override;
    bool animates(AnimatableProperty property) const override;
};

// The look a view in transition gives way from: a picture taken as the transition began, or one drawn when a
// frame first shows it and kept from then on, so that every frame shows the same.
class TransitionLook {
public:
    explicit TransitionLook(gfx::ImagePtr picture) : picture_(std::move(picture)) {}
    explicit TransitionLook(std::function<gfx::ImagePtr()> draw) : draw_(std::move(draw)) {}
    // Null when it could not be drawn.
    gfx::ImagePtr picture();
    // While its picture is drawn, the view is drawn without its transition.
    bool isBeingDrawn() const { return drawing_; }

private:
    gfx::ImagePtr picture_;
    std::function<gfx::ImagePtr()> draw_;
    bool drawing_ = false;
};

// Drives the animations of every layer on the main run loop's clock and finishes them on time.
class Animator {
public:
    static Animator& shared();

    double now() const;
    // Called by the frame timer (and by tests after moving the clock): stops finished animations, tells
    // their delegates and redraws the animated views.
    void tick();
    bool isAnimating() const { return !layers_.empty(); }
    // Stops every animation, telling each it did not finish: for a host that ends, so that no animation
    // keeps its views (or the window whose completion it holds) alive.
    void stopAll();

    // Block animations in progress collect the changes of animatable properties.
    struct Block {
        double duration = 0;
        double delay = 0;
        unsigned options = 0;
        std::shared_ptr<struct CompletionGroup> group;
    };
    const Block* currentBlock() const;
    void record(View& view, AnimatableProperty property, const AnimValue& shownBefore);

private:
    friend class View;
    friend class Layer;
    void layerGainedAnimation(Layer& layer);
    void layerLost(Layer& layer);
    void scheduleFrames();
    void stopAnimation(Layer& layer, std::size_t index, bool finished);

    std::set<Layer*> layers_;
    std::vector<Block> blocks_;
    std::shared_ptr<fnd::Timer> frameTimer_;
    bool enabled_ = true;
    int disabledDepth_ = 0;
};

} // namespace ui
