/*
 * Moves the slide view with the overlay's drag, then either runs the close callback or animates
 * the view back to its open place at -PanelWidth. Both drag methods do nothing once the slide view
 * is gone, while a tap needs only the callback.
 */
#include "Base/UI/HVOptionsOverlayViewDelegate.h"

#include "Base/UI/HVMainView.h"
#include "Base/UI/HVScreenOptions.h"

#include <algorithm>

HVOptionsOverlayViewDelegate::HVOptionsOverlayViewDelegate(std::weak_ptr<HVMainView> optionsSlideView,
                                                           std::function<void()> closeOptionsPanelBlock)
    : slideView_(std::move(optionsSlideView)), closeOptionsPanelBlock_(std::move(closeOptionsPanelBlock)) {}

HVOptionsOverlayViewDelegate::~HVOptionsOverlayViewDelegate() = default;

void HVOptionsOverlayViewDelegate::closePanel() const {
    if (closeOptionsPanelBlock_)
        closeOptionsPanelBlock_();
}

void HVOptionsOverlayViewDelegate::panGestureTranslation(HVOptionsOverlayView&, gfx::Point translation) {
    auto slide = optionsSlideView();
    if (!slide)
        return;
    gfx::Rect frame = slide->frame().offsetBy(translation.x, translation.y);
    // Steps add to the clamped place: with a width of 300, a view at -290 moved by -20 stops at
    // -300, and a following +5 gives -295.
    frame.origin.x = std::clamp(frame.origin.x, -HVScreenOptions::PanelWidth, 0.0);
    slide->setFrame(frame);
}

void HVOptionsOverlayViewDelegate::panGestureEnded(HVOptionsOverlayView&) {
    auto slide = optionsSlideView();
    if (!slide)
        return;
    // Pulled back by more than a third of the panel: it closes; otherwise the screen slides open again.
    if (slide->frame().x() > -HVScreenOptions::PanelWidth + 100) {
        // With a width of 300 a view left at -199 closes, one at exactly -200 slides back.
        closePanel();
        return;
    }
    std::weak_ptr<HVMainView> weak = slide;
    ui::View::animate(HVScreenOptions::SlideDuration, [weak] {
        if (auto view = weak.lock())
            view->setFrame(
                {-HVScreenOptions::PanelWidth, 0, view->bounds().width(), view->bounds().height()});
    });
}

void HVOptionsOverlayViewDelegate::tapped(HVOptionsOverlayView&) {
    closePanel();
}
