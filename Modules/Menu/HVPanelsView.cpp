/*
 * Places the panels in one row and moves them with a horizontal pan. One routine,
 * adjustLayoutWithTranslation, computes the frames for a drag and, with a shift of zero, for the
 * resting place; the pan's target, its state observer and layoutSubviews all lead to it. Widths
 * given as fractions are applied before placing, because the row is computed from the frames'
 * widths. Tags take a panel sliding out of the row and hold the layout back while one slides in.
 */
#include "Modules/Menu/HVPanelsView.h"

#include "Platform/Graphics/Path.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"

#include <algorithm>

namespace {

// The duration of an animation that names none.
constexpr double PanelsDefaultDuration = 0.2;

} // namespace

HVPanelsView::HVPanelsView(const gfx::Rect& frame) : ui::View(frame), pan_(std::make_shared<ui::PanGestureRecognizer>()) {
    pan_->addTarget(this, [this](ui::GestureRecognizer&) { panned(); });
    pan_->stateObserver = [this](ui::GestureRecognizer&, ui::GestureState state) {
        // A released drag, or one the system took away, lets the panels slide back into place.
        if (state == ui::GestureState::Ended || state == ui::GestureState::Cancelled)
            resetLayoutAnimated(true);
    };
}

HVPanelsView::~HVPanelsView() {
    // Both callbacks capture a bare this and the recogniser is shared, so it could outlive the
    // view and call into it unless they are removed.
    pan_->stateObserver = nullptr;
    pan_->removeTarget(this);
}

void HVPanelsView::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    // The recogniser holds the view weakly, so it joins once the view is owned.
    if (attached_ || !superview())
        return;
    attached_ = true;
    ui::addGestureRecognizer(*this, pan_);
}

void HVPanelsView::panned() {
    if (pan_->state() == ui::GestureState::Ended || pan_->state() == ui::GestureState::Cancelled)
        return;
    adjustLayoutWithTranslation(pan_->translation().x);
}

// Three panels of 400 in a width of 1000 total 1200, so the row ends at 1000 and, from the newest
// back, they get x 600, 200 and 0, the last clamped from -200. Two of them total 800 and rest at
// 400 and 0.
void HVPanelsView::adjustLayoutWithTranslation(double t) {
    auto panels = subviews();
    double total = 0;
    for (const auto& panel : panels)
        if (panel->tag() != animPopTag)
            total += panel->frame().width();
    double W = bounds().width();
    double right = W - std::max(W - total, 0.0);
    bool outside = false;
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        auto& panel = *it;
        if (panel->tag() == animPopTag)
            continue;
        gfx::Rect f = panel->frame();
        double width = f.width();
        double x = std::max(right - width + t, 0.0);
        panel->setFrame({x, f.y(), width, f.height()});
        if (x > W - OutsideMargin) {
            // The drag counts again from where the panel stops following it.
            pan_->setTranslation({total - width > W ? t - width : x - (total - width), 0});
            outside = true;
        }
        right -= width;
    }
    // Called once after the loop, however many panels passed the margin.
    if (outside && onViewOutsideScreen)
        onViewOutsideScreen();
}

void HVPanelsView::resetLayoutAnimated(bool animated) {
    if (!animated) {
        adjustLayoutWithTranslation(0);
        return;
    }
    ui::View::animate(PanelsDefaultDuration, [this] { adjustLayoutWithTranslation(0); });
}

void HVPanelsView::setWidthFraction(const ui::View& panel, double fraction) {
    fractions_[&panel] = fraction;
}

void HVPanelsView::willRemoveSubview(ui::View* subview) {
    ui::View::willRemoveSubview(subview);
    // The map is keyed by address, so a stale entry could pass its fraction to a later view
    // allocated there.
    fractions_.erase(subview);
}

void HVPanelsView::layoutSubviews() {
    ui::View::layoutSubviews();
    for (const auto& panel : subviews())
        if (auto it = fractions_.find(panel.get()); it != fractions_.end()) {
            gfx::Rect f = panel->frame();
            panel->setFrame({f.x(), f.y(), it->second * bounds().width(), f.height()});
        }
    bool sliding = std::any_of(subviews().begin(), subviews().end(),
                               [](const auto& panel) { return panel->tag() == animPushTag; });
    // A layout pass during a drag or a slide-in must not pull the panels back to rest.
    if (pan_->state() == ui::GestureState::Possible && !sliding)
        resetLayoutAnimated(false);
    for (const auto& panel : subviews()) {
        auto& layer = panel->layer();
        if (!layer.shadowPath()) {
            layer.setShadowColor(gfx::Color::black());
            layer.setShadowOffset({0, 0});
            layer.setShadowOpacity(0.5);
            layer.setShadowRadius(4);
        }
        layer.setShadowPath(gfx::Path::rect(panel->bounds()));
    }
}
