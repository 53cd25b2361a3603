/*
 * Blinking is an endless opacity animation on the layer, added when the caret enters a superview
 * and removed when it leaves.
 */
#include "Base/UI/TroviCaretView.h"
#include "Base/UI/TroviTextView.h"
#include "Platform/UI/Animation.h"

#include <limits>

namespace {
const std::string BlinkAnimationKey = "BlinkAnimation";
}

TroviCaretView::TroviCaretView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(TroviTextView::caretColor());
    setUserInteractionEnabled(false);
}

void TroviCaretView::show() {
    layer().removeAllAnimations();
}

void TroviCaretView::delayBlink() {
    auto blink = std::make_shared<ui::KeyframeAnimation>("opacity");
    // The paired equal values hold the caret fully shown, then fully hidden; it changes only
    // between the middle two.
    blink->values = {1.0, 1.0, 0.0, 0.0};
    blink->duration = 1.0;
    blink->beginTime = ui::Animator::shared().now() + 0.6;
    blink->repeatCount = std::numeric_limits<double>::infinity();
    layer().addAnimation(blink, BlinkAnimationKey);
}

void TroviCaretView::didMoveToSuperview() {
    if (superview())
        delayBlink();
    else
        show();
}
