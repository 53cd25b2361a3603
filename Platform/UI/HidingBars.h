// Navigation and tool bars that hide while a list scrolls: a watcher of a scroll view's drags that reports
// their direction and distance, and the bar movements the screens make of them.
#pragma once

#include "Platform/UI/ScrollView.h"

#include <memory>

namespace ui {

class HidingBars;
class NavigationController;

class HidingBarsDelegate {
public:
    virtual ~HidingBarsDelegate() = default;
    // The reader moved the content up (further down the list) by the distance in points (positive).
    virtual void scrolledUp(HidingBars&, double distance) { (void)distance; }
    // The reader moved the content down (back towards the top) by the distance in points (positive).
    virtual void scrolledDown(HidingBars&, double distance) { (void)distance; }
    // The finger was lifted; the direction is the one of the drag's last move.
    virtual void endedDraggingScrollingUp(HidingBars&) {}
    virtual void endedDraggingScrollingDown(HidingBars&) {}
};

class HidingBars : public ScrollViewDelegate, public std::enable_shared_from_this<HidingBars> {
public:
    // Make it with std::make_shared, then attach it.
    HidingBars() = default;
    ~HidingBars() override;

    // Starts watching the scroll view (beside its delegate, which keeps hearing everything).
    void attach(const std::shared_ptr<ScrollView>& scrollView);
    void detach();
    std::shared_ptr<ScrollView> scrollView() const { return scrollView_.lock(); }

    void setDelegate(std::weak_ptr<HidingBarsDelegate> delegate) { delegate_ = std::move(delegate); }
    // Off: nothing is reported (the iPad screens ignore the reports).
    bool enabled = true;

    // Slides the navigation bar out above the screen or back, without resizing the content under it.
    static void setNavigationBarSlidOut(NavigationController& controller, bool out, bool animated);
    static bool isNavigationBarSlidOut(NavigationController& controller);
    // How far the tool bar is moved down from its place (0 to its height); screens add the distances
    // reported to it.
    static double toolbarOffset(NavigationController& controller);
    static void setToolbarOffset(NavigationController& controller, double offset, bool animated);

    void scrollViewWillBeginDragging(ScrollView&) override;
    void scrollViewDidScroll(ScrollView&) override;
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override;

private:
    std::weak_ptr<ScrollView> scrollView_;
    std::weak_ptr<HidingBarsDelegate> delegate_;
    double lastOffset_ = 0;
    bool tracking_ = false;
    bool lastUp_ = false, moved_ = false;
};

} // namespace ui
