// Carries the add-to-visit badge through its three stages: when the first ends the count shows and the badge
// swells, when the second ends it shrinks and fades, when the third ends it goes. A stage controller whose
// badge is already gone does nothing.
#pragma once

#include "Platform/UI/Animation.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
} // namespace ui

class HVVisitAnimationDelegate : public ui::AnimationDelegate,
                                 public std::enable_shared_from_this<HVVisitAnimationDelegate> {
public:
    HVVisitAnimationDelegate(const std::shared_ptr<ui::ImageView>& imageView, const std::shared_ptr<ui::Label>& label);

    static constexpr const char* stage1Key = "visitAnim1";
    static constexpr const char* stage2Key = "visitAnim2";
    static constexpr const char* stage3Key = "visitAnim3";
    static constexpr double stage1Duration = 0.4;
    static constexpr double stage2Duration = 0.3;
    static constexpr double stage3Duration = 0.3;

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }

    void animationDidStop(ui::Animation& animation, bool finished) override;

private:
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> label_;
};
