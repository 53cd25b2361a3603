/*
 * Moves a badge picture through its later animation stages, each started from the callback that
 * ends the one before. The caller adds the first stage under stage1Key with this object as its
 * delegate, and animationDidStop then tells the stages apart by their keys on the picture's layer.
 * Picture and label are held weakly, so this object does not keep them alive.
 */
#include "Base/UI/HVVisitAnimationDelegate.h"

#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <cmath>

namespace {

// The model value of the layer's "transform.scale".
double layerScale(const ui::View& view) {
    // For a uniform scale the determinant is its square: 2 gives 4, and the root gives 2 back.
    // Rotation does not change it.
    return std::sqrt(std::abs(view.transform().determinant()));
}

// Kept on the layer at its end value once over.
std::shared_ptr<ui::BasicAnimation> basic(const char* keyPath, double from, double to, double duration) {
    auto animation = std::make_shared<ui::BasicAnimation>(keyPath);
    animation->removedOnCompletion = false;
    animation->fillMode = ui::FillMode::Forwards;
    animation->fromValue = from;
    animation->toValue = to;
    animation->duration = duration;
    return animation;
}

} // namespace

HVVisitAnimationDelegate::HVVisitAnimationDelegate(const std::shared_ptr<ui::ImageView>& imageView,
                                                   const std::shared_ptr<ui::Label>& label)
    : imageView_(imageView), label_(label) {}

void HVVisitAnimationDelegate::animationDidStop(ui::Animation& animation, bool) {
    auto picture = imageView_.lock();
    if (!picture)
        return;
    auto& layer = picture->layer();
    double scale = layerScale(*picture);
    // Comparing by identity works because a finished stage stays on the layer under its key; one
    // removed on completion would match no branch.
    if (&animation == layer.animationForKey(stage1Key).get()) {
        if (auto label = label_.lock())
            label->setHidden(false);
        // The animations leave the model scale alone, so at scale 1 this runs from 1 to 3 and the
        // last stage from 3 to 0, without a jump.
        auto swell = basic("transform.scale", scale, scale * 3, stage2Duration);
        swell->delegate = weak_from_this();
        layer.addAnimation(swell, stage2Key);
    } else if (&animation == layer.animationForKey(stage2Key).get()) {
        auto vanish = std::make_shared<ui::AnimationGroup>();
        vanish->removedOnCompletion = false;
        vanish->fillMode = ui::FillMode::Forwards;
        vanish->duration = stage3Duration;
        vanish->delegate = weak_from_this();
        vanish->animations = {basic("opacity", 1.0, 0.5, stage3Duration),
                              basic("transform.scale", scale * 3, 0, stage3Duration)};
        layer.addAnimation(vanish, stage3Key);
    } else if (&animation == layer.animationForKey(stage3Key).get()) {
        if (auto label = label_.lock())
            label->removeFromSuperview();
        picture->removeFromSuperview();
        imageView_.reset();
        label_.reset();
    }
}
