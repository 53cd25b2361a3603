/*
 * Animates what layers show without touching their model values: an animation turns a time into a
 * progress, and its apply writes the result into a view's Presentation. Changes made inside an
 * animate block reach Animator::record, which adds one animation per property to the layer. The
 * shared Animator keeps the layers with running animations and ticks them from one run loop timer,
 * starting, ending and removing animations and telling their callbacks. Completion groups count
 * the animations of a block so that its completion comes once. Transitions use the same path, but
 * fade or move a picture of the old look.
 */
#include "Platform/UI/Animation.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/ViewInternals.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Names are compared whole, and the two rotation names mean the same property. A name not in the
// table gives nullopt, and the animation made from it then changes nothing.
std::optional<AnimatableProperty> propertyForKeyPath(const std::string& k) {
    static const std::pair<const char*, AnimatableProperty> names[] = {
        {"position", AnimatableProperty::Position},
        {"bounds", AnimatableProperty::Bounds},
        {"transform", AnimatableProperty::Transform},
        {"opacity", AnimatableProperty::Opacity},
        {"backgroundColor", AnimatableProperty::BackgroundColor},
        {"cornerRadius", AnimatableProperty::CornerRadius},
        {"borderWidth", AnimatableProperty::BorderWidth},
        {"borderColor", AnimatableProperty::BorderColor},
        {"shadowOpacity", AnimatableProperty::ShadowOpacity},
        {"contentsRect", AnimatableProperty::ContentsRect},
        {"transform.scale", AnimatableProperty::TransformScale},
        {"transform.rotation", AnimatableProperty::TransformRotation},
        {"transform.rotation.z", AnimatableProperty::TransformRotation},
        {"transform3D", AnimatableProperty::Transform3D},
        {"zPosition", AnimatableProperty::ZPosition},
        {"sublayerTransform.rotation.x", AnimatableProperty::SublayerTransformRotationX},
    };
    for (const auto& [name, property] : names)
        if (k == name)
            return property;
    return std::nullopt;
}

// Values of the same kind are mixed part by part: from 10 to 20 at t = 0.25 gives 12.5. Values of
// different kinds cannot be mixed, so the first holds until t reaches 1. A t beyond 0 to 1 is not
// clamped and carries on along the line.
AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t) {
    if (from.index() != to.index())
        return t < 1 ? from : to;
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    if (auto* a = std::get_if<double>(&from))
        return mix(*a, std::get<double>(to));
    if (auto* a = std::get_if<Point>(&from)) {
        Point b = std::get<Point>(to);
        return Point{mix(a->x, b.x), mix(a->y, b.y)};
    }
    if (auto* a = std::get_if<Rect>(&from)) {
        Rect b = std::get<Rect>(to);
        return Rect{mix(a->x(), b.x()), mix(a->y(), b.y()), mix(a->width(), b.width()),
                    mix(a->height(), b.height())};
    }
    if (auto* a = std::get_if<AffineTransform>(&from)) {
        AffineTransform b = std::get<AffineTransform>(to);
        return AffineTransform{mix(a->a, b.a), mix(a->b, b.b),   mix(a->c, b.c),
                               mix(a->d, b.d), mix(a->tx, b.tx), mix(a->ty, b.ty)};
    }
    if (auto* a = std::get_if<gfx::Transform3D>(&from)) {
        // Entry by entry: enough for the turns of a few tenths of a radian that layers make.
        auto x = a->entries(), y = std::get<gfx::Transform3D>(to).entries();
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = mix(x[i], y[i]);
        return gfx::Transform3D::fromEntries(x);
    }
    // Color is what remains after the checks above. A new alternative in AnimValue needs its own
    // branch before this line, or std::get throws here.
    Color::RGBA a = std::get<Color>(from).rgba(), b = std::get<Color>(to).rgba();
    return Color::rgb(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha));
}

// When both control points lie on the diagonal the curve is a straight line, and the search is
// skipped. Input at or beyond the ends is clamped to 0 or 1.
double TimingFunction::apply(double t) const {
    if (t <= 0 || t >= 1 || (x1 == y1 && x2 == y2))
        return std::clamp(t, 0.0, 1.0);
    // Solve x(s) = t for the curve parameter, then give y(s).
    auto bezier = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    // Halving needs x(s) to rise steadily, which holds while x1 and x2 lie within 0 to 1. Forty
    // rounds narrow s to less than a millionth of a millionth.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(y1, y2, s);
}

// --- Animation ---

double Animation::activeDuration() const {
    // Two seconds with autoreverse and a repeat count of 3 last 2 * 2 * 3 = 12 seconds. A count
    // below 1, zero included, plays once.
    double once = duration * (autoreverses ? 2 : 1);
    return once * std::max(1.0, repeatCount);
}

// Gives the eased progress at a run loop time, or nullopt when the animation should not show:
// before its start without a backwards fill, or after its end when it neither fills forwards nor
// is kept.
std::optional<double> Animation::progressAt(double time) const {
    double local = time - beginTime;
    if (local < 0) {
        if (fillMode == FillMode::Backwards || fillMode == FillMode::Both)
            return timingFunction.apply(0);
        return std::nullopt;
    }
    if (local >= activeDuration()) {
        if (fillMode == FillMode::Forwards || fillMode == FillMode::Both || !removedOnCompletion) {
            if (duration <= 0)
                return 1.0;
            // An autoreversing animation ends where it began, so a kept one rests at progress 0.
            double end = autoreverses ? 0 : 1;
            return timingFunction.apply(end);
        }
        return std::nullopt;
    }
    if (duration <= 0)
        return 1.0;
    double cycle = duration * (autoreverses ? 2 : 1);
    // Folds the elapsed time into one cycle, and the second half of an autoreversing cycle runs
    // back. With a duration of 2, an elapsed time of 5 gives 1 / 2 = 0.5 on the way out, while 7
    // gives 3 / 2 = 1.5, folded to 0.5 on the way back.
    double within = std::fmod(local, cycle);
    double t = within / duration;
    if (t > 1)
        t = 2 - t;
    return timingFunction.apply(t);
}

PropertyAnimation::PropertyAnimation(std::string keyPath)
    : keyPath_(std::move(keyPath)), property_(propertyForKeyPath(keyPath_)) {}

bool PropertyAnimation::animates(AnimatableProperty property) const {
    return property_ == property;
}

// Reads the value the presentation holds now, which stands in for a missing from or to value. The
// kind returned must match the kind store expects for the same property.
AnimValue PropertyAnimation::current(const View::Presentation& p) const {
    switch (property_.value_or(AnimatableProperty::Opacity)) {
    case AnimatableProperty::Position:
        return p.position;
    case AnimatableProperty::Bounds:
        return p.bounds;
    case AnimatableProperty::Transform:
        return p.transform;
    case AnimatableProperty::Opacity:
        return p.opacity;
    case AnimatableProperty::BackgroundColor:
        // A view without a background counts as clear, so a colour can fade in from nothing.
        return p.backgroundColor.value_or(Color::clear());
    case AnimatableProperty::CornerRadius:
        return p.cornerRadius;
    case AnimatableProperty::BorderWidth:
        return p.borderWidth;
    case AnimatableProperty::BorderColor:
        return p.borderColor;
    case AnimatableProperty::ShadowOpacity:
        return p.shadowOpacity;
    case AnimatableProperty::ContentsRect:
        return p.contentsRect;
    case AnimatableProperty::TransformScale:
        // The determinant is the factor by which area grows, so its root is the scale: 3 in both
        // directions gives 9 and then 3. An uneven scale gives the geometric mean, 4 for 2 by 8.
        return std::sqrt(std::abs(p.transform.determinant()));
    case AnimatableProperty::TransformRotation:
        return std::atan2(p.transform.b, p.transform.a);
    case AnimatableProperty::Transform3D:
        return p.transform3D;
    case AnimatableProperty::ZPosition:
        return p.zPosition;
    case AnimatableProperty::SublayerTransformRotationX:
        return std::atan2(p.sublayerTransform.m23, p.sublayerTransform.m22);
    }
    return 0.0;
}

void PropertyAnimation::store(View::Presentation& p, const AnimValue& v) const {
    if (!property_)
        return;
    // A value that is not a number counts as 0 for the numeric properties, whereas the other
    // properties are left as they were.
    auto number = [&]() { return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0; };
    switch (*property_) {
    case AnimatableProperty::Position:
        if (auto* x = std::get_if<Point>(&v))
            p.position = *x;
        break;
    case AnimatableProperty::Bounds:
        if (auto* x = std::get_if<Rect>(&v))
            p.bounds = *x;
        break;
    case AnimatableProperty::Transform:
        if (auto* x = std::get_if<AffineTransform>(&v))
            p.transform = *x;
        break;
    case AnimatableProperty::Opacity:
        p.opacity = number();
        break;
    case AnimatableProperty::BackgroundColor:
        if (auto* x = std::get_if<Color>(&v))
            p.backgroundColor = *x;
        break;
    case AnimatableProperty::CornerRadius:
        p.cornerRadius = number();
        break;
    case AnimatableProperty::BorderWidth:
        p.borderWidth = number();
        break;
    case AnimatableProperty::BorderColor:
        if (auto* x = std::get_if<Color>(&v))
            p.borderColor = *x;
        break;
    case AnimatableProperty::ShadowOpacity:
        p.shadowOpacity = number();
        break;
    case AnimatableProperty::ContentsRect:
        if (auto* x = std::get_if<Rect>(&v))
            p.contentsRect = *x;
        break;
    case AnimatableProperty::TransformScale:
        // Scale and rotation are combined with the transform already in the presentation and do
        // not replace it. That is why their neutral values, 1 and 0, leave the view as its model
        // has it.
        p.transform = AffineTransform::scaling(number(), number()).concat(p.transform);
        break;
    case AnimatableProperty::TransformRotation:
        p.transform = AffineTransform::rotation(number()).concat(p.transform);
        break;
    case AnimatableProperty::Transform3D:
        if (auto* x = std::get_if<gfx::Transform3D>(&v))
            p.transform3D = *x;
        break;
    case AnimatableProperty::ZPosition:
        p.zPosition = number();
        break;
    case AnimatableProperty::SublayerTransformRotationX: {
        // Starts from a fresh transform with only the perspective entry carried over, so the angle
        // is absolute and does not add up over frames. Other parts of the sublayer transform do
        // not survive.
        gfx::Transform3D perspective;
        perspective.m34 = p.sublayerTransform.m34;
        p.sublayerTransform = perspective.rotated(number(), 1, 0, 0);
        break;
    }
    }
}

void BasicAnimation::apply(View::Presentation& p, double progress, const View& view) const {
    (void)view;
    AnimValue model = current(p);
    // Scale and rotation are applied on top of the model transform, so a missing end means the
    // neutral value. Using the model's own scale would count it twice. A scale with only toValue =
    // 2 stands at 1.5 halfway, times whatever the model has.
    bool relative = property_ == AnimatableProperty::TransformScale ||
                    property_ == AnimatableProperty::TransformRotation;
    AnimValue identity = property_ == AnimatableProperty::TransformScale ? AnimValue(1.0) : AnimValue(0.0);
    AnimValue from = fromValue.value_or(relative ? identity : model);
    AnimValue to = toValue.value_or(relative ? identity : model);
    store(p, interpolate(from, to, progress));
}

// Follows either a path at even speed, for positions, or a list of values with their times. A path
// takes precedence over values, and an empty path or list leaves the presentation alone.
void KeyframeAnimation::apply(View::Presentation& p, double progress, const View& view) const {
    (void)view;
    if (path && property_ == AnimatableProperty::Position) {
        // The path is turned into points once, at the first frame, and kept. lengths_[i] is the
        // distance travelled to reach flat_[i], so both lists stay equally long.
        if (flat_.empty()) {
            for (const auto& sub : path->flattened(0.25))
                for (Point pt : sub)
                    flat_.push_back(pt);
            double total = 0;
            lengths_.push_back(0);
            for (std::size_t i = 1; i < flat_.size(); ++i) {
                total += std::hypot(flat_[i].x - flat_[i - 1].x, flat_[i].y - flat_[i - 1].y);
                lengths_.push_back(total);
            }
        }
        if (flat_.empty())
            return;
        // For the points (0,0), (10,0), (10,30) the lengths are 0, 10, 40. Progress 0.5 asks for
        // distance 20, which falls in the second segment a third of the way along: (10,10). The
        // index is at least 1 so that a previous point exists.
        double target = progress * lengths_.back();
        auto it = std::lower_bound(lengths_.begin(), lengths_.end(), target);
        std::size_t i = std::size_t(std::max<std::ptrdiff_t>(1, it - lengths_.begin()));
        // Reached when the path has a single point or progress overshoots 1; the position stays at
        // the last point.
        if (i >= flat_.size()) {
            p.position = flat_.back();
            return;
        }
        double segment = lengths_[i] - lengths_[i - 1];
        double t = segment > 0 ? (target - lengths_[i - 1]) / segment : 0;
        p.position = std::get<Point>(interpolate(flat_[i - 1], flat_[i], t));
        return;
    }
    if (values.empty())
        return;
    if (values.size() == 1) {
        store(p, values[0]);
        return;
    }
    std::vector<double> times = keyTimes;
    // Without one time per value the values are spread evenly: five get 0, 0.25, 0.5, 0.75 and 1.
    // At least two values are left here, so the divisor is not zero.
    if (times.size() != values.size()) {
        times.clear();
        for (std::size_t i = 0; i < values.size(); ++i)
            times.push_back(double(i) / double(values.size() - 1));
    }
    std::size_t i = 1;
    // Stops at the last segment whatever the progress, so i stays a valid index. Two equal times
    // make a segment without length, which jumps straight to its later value.
    while (i < times.size() - 1 && progress > times[i])
        ++i;
    double span = times[i] - times[i - 1];
    double t = span > 0 ? std::clamp((progress - times[i - 1]) / span, 0.0, 1.0) : 1.0;
    store(p, interpolate(values[i - 1], values[i], t));
}

void AnimationGroup::apply(View::Presentation& p, double progress, const View& view) const {
    // The group's own time, in seconds, runs each member on its own begin time and duration.
    double time = progress * duration;
    // Members count beginTime from the group's start, not from the run loop clock. In a group of 2
    // seconds at progress 0.5, a member beginning at 0.5 and lasting 1 second is at t = 0.5. They
    // are applied in order, so a later member overwrites an earlier one on properties that are
    // replaced.
    for (const auto& a : animations) {
        double local = time - a->beginTime;
        double span = a->activeDuration();
        double t = span > 0 ? std::clamp(local / a->duration, 0.0, 1.0) : 1.0;
        // A member that has not begun is left out unless it fills backwards; then the clamped t of
        // 0 shows its first value.
        if (local < 0 && a->fillMode != FillMode::Backwards && a->fillMode != FillMode::Both)
            continue;
        if (a->duration > 0 && local > span && a->fillMode != FillMode::Forwards &&
            a->fillMode != FillMode::Both && a->removedOnCompletion)
            continue;
        a->apply(p, a->timingFunction.apply(t), view);
    }
}

bool AnimationGroup::animates(AnimatableProperty property) const {
    return std::any_of(animations.begin(), animations.end(),
                       [&](const auto& a) { return a->animates(property); });
}

// The timing function of the curve an animation block's options name (ease in and out unless one is named).
static TimingFunction timingOfCurve(unsigned options) {
    // The curve is a field of two bits compared as a whole, because its values are not independent
    // flags.
    unsigned curve = options & (3u << 16);
    return curve == View::AnimationOptions::CurveLinear    ? TimingFunction::linear()
           : curve == View::AnimationOptions::CurveEaseIn  ? TimingFunction::easeIn()
           : curve == View::AnimationOptions::CurveEaseOut ? TimingFunction::easeOut()
                                                           : TimingFunction::easeInEaseOut();
}

// Makes the picture on first request and keeps it. While it is being drawn, drawing_ is set, and
// TransitionAnimation::apply stands back so the transition does not appear in its own old look.
gfx::ImagePtr TransitionLook::picture() {
    if (draw_) {
        // Taken out first: the drawing is made once, even when it fails.
        auto draw = std::move(draw_);
        // A moved-from std::function may still hold something, so it is cleared explicitly for the
        // check above to fail next time.
        draw_ = nullptr;
        drawing_ = true;
        picture_ = draw();
        drawing_ = false;
    }
    return picture_;
}

// A transition: the old look gives way to the new.
class TransitionAnimation : public Animation {
public:
    std::shared_ptr<TransitionLook> look;
    unsigned kind = 0;
    // Computes nothing itself: it passes the look, progress and kind on in the presentation.
    void apply(View::Presentation& p, double progress, const View&) const override {
        // The old look being drawn is the view as it was, without the transition.
        if (look->isBeingDrawn())
            return;
        p.transitionLook = look;
        p.transitionProgress = progress;
        p.transitionKind = kind;
    }
    bool animates(AnimatableProperty) const override { return false; }
};

// --- Completion groups of block animations ---

struct CompletionGroup {
    // The number of animations still to end, plus one while a block is running.
    int pending = 0;
    bool allFinished = true;
    std::function<void(bool)> completion;
    // Called once for each unit in pending. One animation cut short makes the whole group report
    // false. The completion is moved out before the call, so it runs once and what it captured is
    // released afterwards.
    void stopped(bool finished) {
        allFinished = allFinished && finished;
        if (--pending == 0 && completion) {
            auto done = std::move(completion);
            completion = nullptr;
            done(allFinished);
        }
    }
};

// --- Animator ---

Animator& Animator::shared() {
    static Animator animator;
    return animator;
}

double Animator::now() const {
    return fnd::RunLoop::main().now();
}

// The innermost open block applies. There is none while animations are switched off or inside
// performWithoutAnimation, and changes then take effect at once.
const Animator::Block* Animator::currentBlock() const {
    if (blocks_.empty() || !enabled_ || disabledDepth_ > 0)
        return nullptr;
    return &blocks_.back();
}

// Turns one property change inside a block into an animation from what was shown before. toValue
// stays unset, so each frame heads for the model value in place at that time. The property's name
// is the key, so a second change of the same property replaces the running animation.
void Animator::record(View& view, AnimatableProperty property, const AnimValue& shownBefore) {
    const Block* block = currentBlock();
    if (!block || block->duration <= 0)
        return;
    // Indexed by the enum's number, so the names must stay in the order of AnimatableProperty, and
    // a new property needs an entry at its place.
    static const char* keys[] = {"position",        "bounds",       "transform",       "opacity",
                                 "backgroundColor", "cornerRadius", "borderWidth",     "borderColor",
                                 "shadowOpacity",   "contentsRect", "transform.scale", "transform.rotation",
                                 "transform3D",     "zPosition",    "sublayerTransform.rotation.x"};
    std::string key = keys[int(property)];
    auto animation = std::make_shared<BasicAnimation>(key);
    animation->fromValue = shownBefore;
    animation->duration = block->duration;
    animation->beginTime = now() + block->delay;
    // The model already has its new value, so without the fill the view would jump there during
    // the delay and back when the animation begins.
    if (block->delay > 0)
        animation->fillMode = FillMode::Backwards;
    animation->timingFunction = timingOfCurve(block->options);
    if (block->options & View::AnimationOptions::Repeat)
        animation->repeatCount = 1e30;
    animation->autoreverses = block->options & View::AnimationOptions::Autoreverse;
    std::shared_ptr<CompletionGroup> group = block->group;
    // Counted before the animation is added, because adding may stop an earlier one of the same
    // group under the same key, and the count must not run out then.
    group->pending++;
    animation->didStop = [group](Animation&, bool finished) { group->stopped(finished); };
    view.layer().addAnimation(animation, key);
}

// The set holds plain pointers, so a layer must be reported through layerLost before it is
// destroyed.
void Animator::layerGainedAnimation(Layer& layer) {
    layers_.insert(&layer);
    scheduleFrames();
}

void Animator::layerLost(Layer& layer) {
    layers_.erase(&layer);
}

// One repeating timer serves all layers; a call while it is valid changes nothing, so this can be
// called for every new animation.
void Animator::scheduleFrames() {
    if (frameTimer_ && frameTimer_->isValid())
        return;
    frameTimer_ = fnd::RunLoop::main().addTimer(1.0 / 60, true, [this](fnd::Timer&) { tick(); });
}

// Removes one entry and then tells its callbacks. The entry goes first and the animation is held
// locally, because a callback may add or remove animations on the same layer. The index must be
// valid, and indexes taken before the call may be stale after it.
void Animator::stopAnimation(Layer& layer, std::size_t index, bool finished) {
    std::shared_ptr<Animation> animation = layer.animations_[index].animation;
    layer.animations_.erase(layer.animations_.begin() + std::ptrdiff_t(index));
    if (layer.animations_.empty())
        layers_.erase(&layer);
    layer.changed();
    // An animation kept after its end was told when it ended; removing it later must not tell it
    // again.
    if (animation->stopped_)
        return;
    animation->stopped_ = true;
    if (animation->didStop)
        animation->didStop(*animation, finished);
    if (auto delegate = animation->delegate.lock())
        delegate->animationDidStop(*animation, finished);
}

void Animator::stopAll() {
    // Completions may start further animations: a few rounds stop those too, and each round stops only
    // what a layer held when the round began.
    for (int round = 0; round < 8 && !layers_.empty(); ++round) {
        // Works on a copy, since stopping changes the set, and checks each pointer against the set
        // before use because a callback may have destroyed a later layer. After eight rounds it
        // gives up on completions that keep starting animations.
        std::vector<Layer*> layers(layers_.begin(), layers_.end());
        for (Layer* layer : layers)
            for (std::size_t n = layers_.count(layer) ? layer->animations_.size() : 0;
                 n > 0 && layers_.count(layer) && !layer->animations_.empty(); --n)
                stopAnimation(*layer, layer->animations_.size() - 1, false);
    }
}

void Animator::tick() {
    double time = now();
    // Copy: delegates may add and remove animations while they are told.
    std::vector<Layer*> layers(layers_.begin(), layers_.end());
    std::vector<std::pair<std::weak_ptr<View>, std::shared_ptr<Animation>>> finished;
    for (Layer* layer : layers) {
        // An earlier callback may have removed or destroyed this layer, so the pointer is not
        // followed until it is found in the set.
        if (!layers_.count(layer))
            continue;
        layer->changed();
        for (auto& entry : layer->animations_) {
            Animation& a = *entry.animation;
            // A delayed animation is told of its start on the first tick at or after beginTime,
            // and started_ keeps it to one call.
            if (!a.started_ && time >= a.beginTime) {
                a.started_ = true;
                if (a.didStart)
                    a.didStart(a);
                if (auto delegate = a.delegate.lock())
                    delegate->animationDidStart(a);
            }
            // Ended animations are first gathered and told afterwards, as telling them changes the
            // lists being walked. The view is held weakly because it may go in between.
            if (a.isFinishedAt(time) && !a.stopped_)
                finished.push_back({layer->view().weak_from_this(), entry.animation});
        }
    }
    for (auto& [weakView, animation] : finished) {
        ViewPtr view = weakView.lock();
        if (!view)
            continue;
        Layer& layer = view->layer();
        auto& list = layer.animations_;
        // Looked up again by identity, since a callback for an earlier entry may have removed it
        // or shifted its index.
        auto it = std::find_if(list.begin(), list.end(), [&, animation = animation](const auto& e) {
            return e.animation == animation;
        });
        if (it == list.end())
            continue;
        if (animation->removedOnCompletion) {
            stopAnimation(layer, std::size_t(it - list.begin()), true);
        } else {
            // An animation that is not removed stays in the list to hold its final look. Marking
            // it stopped keeps later ticks from reporting it again.
            animation->stopped_ = true;
            if (animation->didStop)
                animation->didStop(*animation, true);
            if (auto delegate = animation->delegate.lock())
                delegate->animationDidStop(*animation, true);
        }
    }
    // Layers whose remaining animations all stopped (kept, filled) need no more frames.
    for (Layer* layer : std::vector<Layer*>(layers_.begin(), layers_.end())) {
        bool running = std::any_of(layer->animations_.begin(), layer->animations_.end(),
                                   [](const auto& e) { return !e.animation->stopped_; });
        if (!running)
            layers_.erase(layer);
    }
    // With nothing running the timer ends, so an idle program draws no frames;
    // layerGainedAnimation starts a new one.
    if (layers_.empty() && frameTimer_) {
        frameTimer_->invalidate();
        frameTimer_.reset();
    }
}

// --- Layer animations ---

void Layer::addAnimation(std::shared_ptr<Animation> animation, const std::string& key) {
    if (!animation)
        return;
    // A begin time of 0 stands for now. Members of a group do not pass through here, so theirs
    // stays relative to the group.
    if (animation->beginTime == 0)
        animation->beginTime = Animator::shared().now();
    // Replacing stops the old animation first, with finished false. Animations with an empty key
    // are not replaced and pile up side by side.
    if (!key.empty())
        removeAnimation(key);
    animations_.push_back({key, std::move(animation)});
    Animator::shared().layerGainedAnimation(*this);
    changed();
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
    for (const Entry& e : animations_)
        if (e.key == key)
            return e.animation;
    return nullptr;
}

void Layer::removeAnimation(const std::string& key) {
    for (std::size_t i = 0; i < animations_.size(); ++i)
        if (animations_[i].key == key) {
            Animator::shared().stopAnimation(*this, i, false);
            return;
        }
}

void Layer::removeAllAnimations() {
    // The size is read anew each time, because a callback may change the list. Going from the end
    // spares the shifting of entries.
    while (!animations_.empty())
        Animator::shared().stopAnimation(*this, animations_.size() - 1, false);
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const Entry& e : animations_)
        if (!e.key.empty())
            keys.push_back(e.key);
    return keys;
}

// --- Block animations on View ---

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                   std::function<void(bool finished)> completion) {
    Animator& animator = Animator::shared();
    auto group = std::make_shared<CompletionGroup>();
    group->completion = std::move(completion);
    group->pending = 1; // held until the block has run
    // Blocks form a stack, so an inner animate call uses its own duration and options, and the
    // outer ones apply again when it returns.
    animator.blocks_.push_back({duration, delay, options, group});
    if (animations)
        animations();
    animator.blocks_.pop_back();
    // Nothing animated (or no time): the completion still comes, on the next pass of the run loop.
    if (group->pending == 1) {
        // Posted rather than called, so the completion never runs before animate has returned to
        // its caller.
        fnd::RunLoop::main().post([group] { group->stopped(true); });
        return;
    }
    // Gives up the block's own hold. With two properties animated, pending went from 1 to 3, falls
    // to 2 here, and reaches 0 when both have ended.
    group->stopped(true);
}

void View::animate(double duration, const std::function<void()>& animations,
                   std::function<void(bool finished)> completion) {
    animate(duration, 0, 0, animations, std::move(completion));
}

namespace {

// The view as it is drawn now, a picture of its bounds; null when it cannot be.
gfx::ImagePtr pictureOf(View& view, const Rect& bounds, double scale) {
    gfx::BitmapContext context(bounds.size, scale);
    if (!context.isValid())
        return nullptr;
    // A scrolled view has bounds that do not begin at zero; the shift brings their corner to the
    // corner of the picture.
    context.translate(-bounds.x(), -bounds.y());
    Renderer::render(context.cairo(), view, scale, false);
    return std::move(context).takeImage();
}

// The pictures of a transition are made at twice the points in a window.
double transitionScale(const View& view) {
    return view.window() ? 2 : 1;
}

// Starts the transition on the view's layer under one fixed key, so a new transition on the same
// view ends the running one with finished false. The group holds a single animation here, so its
// count starts at 1 with nothing held back.
void runTransition(const ViewPtr& view, std::shared_ptr<TransitionLook> look, unsigned kind, double duration,
                   unsigned options, std::function<void(bool finished)> completion) {
    auto transition = std::make_shared<TransitionAnimation>();
    transition->look = std::move(look);
    transition->kind = kind;
    transition->duration = duration;
    transition->timingFunction = timingOfCurve(options);
    auto group = std::make_shared<CompletionGroup>();
    group->completion = std::move(completion);
    group->pending = 1;
    transition->didStop = [group](Animation&, bool finished) { group->stopped(finished); };
    view->layer().addAnimation(transition, "transition");
}

} // namespace

void View::transition(const ViewPtr& view, double duration, unsigned options,
                      const std::function<void()>& animations,
                      std::function<void(bool finished)> completion) {
    if (!view) {
        if (animations)
            animations();
        return;
    }
    unsigned kind = options & (7u << 20);
    gfx::ImagePtr snapshot;
    // The old look must be drawn before the changes run, as afterwards the view shows the new one.
    if (duration > 0 && kind != 0)
        snapshot = pictureOf(*view, view->bounds(), transitionScale(*view));
    // The changes take effect at once, even inside an animate block, so the transition alone
    // moves.
    performWithoutAnimation([&] {
        if (animations)
            animations();
    });
    if (!snapshot) {
        // With no time, no kind or no picture there is nothing to show; an empty animation still
        // delivers the completion on the next pass of the run loop.
        animate(0, 0, 0, nullptr, std::move(completion));
        return;
    }
    runTransition(view, std::make_shared<TransitionLook>(std::move(snapshot)), kind, duration, options,
                  std::move(completion));
}

// Swaps one view for another within the same container and runs the transition on the container.
// The picture of the old look is not made here but by a callback when it is first asked for.
void View::transition(const ViewPtr& from, const ViewPtr& to, double duration, unsigned options,
                      std::function<void(bool finished)> completion) {
    ViewPtr container = from ? from->superview() : nullptr;
    if (!container || !to || to == from) {
        animate(0, 0, 0, nullptr, std::move(completion));
        return;
    }
    const unsigned kind = options & (7u << 20);
    const Rect bounds = container->bounds();
    const double scale = transitionScale(*container);
    // Looked up before the removal, so that the new view takes the same place among its siblings.
    const auto at = std::size_t(std::find(container->subviews_.begin(), container->subviews_.end(), from) -
                                container->subviews_.begin());
    performWithoutAnimation([&] {
        from->removeFromSuperview();
        container->insertSubview(to, at);
    });
    if (duration <= 0 || kind == 0 || bounds.isEmpty()) {
        animate(0, 0, 0, nullptr, std::move(completion));
        return;
    }
    // The old look is the container with `from` back in `to`'s place. It is drawn that way only for the
    // picture: the views are put back as they were, and nothing is told or laid out.
    std::weak_ptr<View> weakContainer = container, weakTo = to;
    // The look hangs on the container's layer, so the container is captured weakly to avoid a
    // cycle. The old view is captured strongly, because it has just left its container and may
    // have no other owner.
    auto look = std::make_shared<TransitionLook>([weakContainer, from, weakTo, bounds, scale]() -> gfx::ImagePtr {
        ViewPtr container = weakContainer.lock();
        if (!container)
            return nullptr;
        auto& subviews = container->subviews_;
        ViewPtr to = weakTo.lock();
        const auto index = std::size_t(std::find(subviews.begin(), subviews.end(), to) - subviews.begin());
        // If the new view has gone or moved away by now, the old one is drawn in front of the
        // remaining views.
        const bool appended = !to || index == subviews.size();
        if (appended)
            subviews.push_back(from);
        else
            subviews[index] = from;
        // Set directly, not through insertSubview, so no callback or layout runs. The old values
        // are saved because the view may already have found another parent.
        View* const fromSuperview = from->superviewRaw_;
        const std::weak_ptr<View> fromSuperviewWeak = from->superview_;
        from->superviewRaw_ = container.get();
        from->superview_ = container;
        gfx::ImagePtr picture = pictureOf(*container, bounds, scale);
        from->superviewRaw_ = fromSuperview;
        from->superview_ = fromSuperviewWeak;
        // The list is restored only if the old view is still in the slot it was given.
        if (index < subviews.size() && subviews[index] == from) {
            if (appended)
                subviews.erase(subviews.begin() + std::ptrdiff_t(index));
            else
                subviews[index] = to;
        }
        return picture;
    });
    runTransition(container, std::move(look), kind, duration, options, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    Animator& animator = Animator::shared();
    // A counter, not a flag, so that nested calls turn animations on again only when the outermost
    // one returns.
    animator.disabledDepth_++;
    changes();
    animator.disabledDepth_--;
}

bool View::areAnimationsEnabled() {
    // Reports the global switch alone, so it can be true inside performWithoutAnimation, where
    // changes are not animated.
    return Animator::shared().enabled_;
}
void View::setAnimationsEnabled(bool enabled) {
    Animator::shared().enabled_ = enabled;
}

} // namespace ui
