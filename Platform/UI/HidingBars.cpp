/*
 * Watches the drags of one scroll view and tells a delegate their direction and distance, and
 * moves navigation and tool bars by their transforms. A drag sets tracking_, the scroll callbacks
 * in between report the change since lastOffset_, and the end of the drag reports the last
 * direction. The static bar functions are separate from the watching: a delegate calls them to act
 * on the reports, and the bar's position is kept in its transform alone.
 */
#include "Platform/UI/HidingBars.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>

namespace ui {

// The raw pointer is passed because weak_from_this() has already expired when the destructor runs.
HidingBars::~HidingBars() {
    if (auto scroll = scrollView_.lock())
        scroll->removeScrollObserver(this);
}

void HidingBars::attach(const std::shared_ptr<ScrollView>& scrollView) {
    // Detaching first means one scroll view is watched at a time; attaching null just stops the
    // watching. With tracking_ cleared, nothing is reported until the new view begins a drag.
    detach();
    scrollView_ = scrollView;
    tracking_ = false;
    if (scrollView)
        scrollView->addScrollObserver(weak_from_this());
}

void HidingBars::detach() {
    if (auto scroll = scrollView_.lock())
        scroll->removeScrollObserver(this);
    scrollView_.reset();
}

void HidingBars::scrollViewWillBeginDragging(ScrollView& scrollView) {
    tracking_ = true;
    moved_ = false;
    lastOffset_ = scrollView.contentOffset().y;
}

void HidingBars::scrollViewDidScroll(ScrollView& scrollView) {
    // Scrolling outside a drag, such as coasting after the finger is lifted, is not reported.
    if (!tracking_)
        return;
    // Bounces past either end move nothing: pulling down at the top must not bring a hidden bar back and
    // let it go again.
    double y = std::clamp(scrollView.contentOffset().y, scrollView.minimumContentOffset().y,
                          scrollView.maximumContentOffset().y);
    // From offset 100 to 130 the delta is 30, reported as scrolledUp by 30; back to 120 it is -10,
    // reported as scrolledDown by 10.
    double delta = y - lastOffset_;
    lastOffset_ = y;
    if (delta == 0)
        return;
    // Noted before the enabled check, so the direction is right even if reporting is switched on
    // in the middle of a drag.
    moved_ = true;
    lastUp_ = delta > 0;
    auto delegate = delegate_.lock();
    if (!enabled || !delegate)
        return;
    if (lastUp_)
        delegate->scrolledUp(*this, delta);
    else
        delegate->scrolledDown(*this, -delta);
}

void HidingBars::scrollViewDidEndDragging(ScrollView&, bool) {
    if (!tracking_)
        return;
    tracking_ = false;
    auto delegate = delegate_.lock();
    // Without a move, lastUp_ would still hold the direction of an earlier drag, so nothing is
    // reported.
    if (!moved_ || !enabled || !delegate)
        return;
    if (lastUp_)
        delegate->endedDraggingScrollingUp(*this);
    else
        delegate->endedDraggingScrollingDown(*this);
}

void HidingBars::setNavigationBarSlidOut(NavigationController& controller, bool out, bool animated) {
    NavigationBar& bar = controller.navigationBar();
    // A bar whose frame spans y 20 to 64 moves by -64, which puts its lower edge at 0. The
    // identity transform brings it back.
    AffineTransform target = out ? AffineTransform::translation(0, -bar.frame().maxY()) : AffineTransform();
    // The transform, not the frame: the controller's layout keeps the frame and the content stays put.
    std::weak_ptr<View> weak = bar.shared_from_this();
    auto apply = [weak, target] {
        if (auto view = weak.lock())
            view->setTransform(target);
    };
    if (animated && View::areAnimationsEnabled())
        View::animate(0.25, 0, View::AnimationOptions::BeginFromCurrentState, apply);
    else
        apply();
}

bool HidingBars::isNavigationBarSlidOut(NavigationController& controller) {
    // Any transform other than the identity counts as slid out, so nothing else should transform
    // the bar.
    return !controller.navigationBar().transform().isIdentity();
}

double HidingBars::toolbarOffset(NavigationController& controller) {
    return controller.toolbar().transform().ty;
}

void HidingBars::setToolbarOffset(NavigationController& controller, double offset, bool animated) {
    Toolbar& toolbar = controller.toolbar();
    // Callers can add distances without checking limits: for a bar 44 high, 30 + 20 ends at 44,
    // and a negative sum ends at 0.
    double moved = std::clamp(offset, 0.0, toolbar.bounds().height());
    // The closure holds the bar weakly, so it neither keeps the bar alive nor touches one that is
    // gone.
    std::weak_ptr<View> weak = toolbar.shared_from_this();
    auto apply = [weak, moved] {
        if (auto view = weak.lock())
            view->setTransform(AffineTransform::translation(0, moved));
    };
    if (animated && View::areAnimationsEnabled())
        View::animate(0.1, 0, View::AnimationOptions::BeginFromCurrentState, apply);
    else
        apply();
}

} // namespace ui
