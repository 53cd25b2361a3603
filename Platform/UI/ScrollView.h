// A scroll view: content larger than the view, moved by dragging with deceleration, bounce and paging,
// scrolled by program with or without animation, and zoomed between a minimum and a maximum scale.
#pragma once

#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/ScrollPhysics.h"
#include "Platform/UI/View.h"

namespace fnd {
class Timer;
}

namespace ui {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
    virtual ViewPtr viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* view) { (void)view; }
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* view, double scale) {
        (void)view;
        (void)scale;
    }
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    // Others that hear the scrolling calls (did scroll, dragging, decelerating, end of scrolling animation)
    // after the delegate, held weakly: bars that hide while a list scrolls.
    void addScrollObserver(std::weak_ptr<ScrollViewDelegate> observer);
    void removeScrollObserver(const ScrollViewDelegate* observer);

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets insets) { indicatorInsets_ = insets; }

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging);
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces);
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool scrollsToTop = true;
    bool delaysContentTouches = true;
    double decelerationRate() const { return rate_; }
    void setDecelerationRate(double rate);

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const;
    // Scroll views of the process whose content is moving on its own (decelerating, springing back or onto a
    // page, or in an animated scroll): a watcher of the screen waits for none before it looks. Main thread.
    static std::size_t movingCount();
    bool isTracking() const { return dragging_; }

    // The offsets the content rests between.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls as little as needed to show the rectangle (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    // What a tap on the status bar does.
    bool scrollToTop();
    void flashScrollIndicators();

    // Zoom.
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minimumZoom_; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return maximumZoom_; }
    void setMaximumZoomScale(double scale);
    void zoomToRect(const Rect& rect, bool animated);
    bool bouncesZoom = true;
    bool isZooming() const { return zooming_; }

    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer();
    std::shared_ptr<PinchGestureRecognizer> pinchGestureRecognizer();

    void didMoveToWindow() override;
    void layoutSubviews() override;
    std::string className() const override { return "ScrollView"; }

    // Steps the motion by the clock (the frame timer calls it; tests may too).
    void stepMotion();

protected:
    // Subclasses (tables) hear of every offset change.
    virtual void contentOffsetChanged() {}

private:
    void attachRecognizers();
    void updateRanges();
    void applyOffset(Point offset);
    void startFrameTimer();
    void stopFrameTimer();
    void motionEnded(bool wasDecelerating, bool wasAnimating);
    void handlePan();
    void handlePinch();
    void updateIndicators();
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    ViewPtr zoomView();
    void applyZoom(double scale, Point anchorInView);

    // Calls the delegate, then every observer still alive.
    template <typename Call> void notify(const Call& call);

    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::vector<std::weak_ptr<ScrollViewDelegate>> observers_;
    Size contentSize_;
    EdgeInsets contentInset_, indicatorInsets_;
    bool scrollEnabled_ = true, paging_ = false, bounces_ = true;
    double rate_ = ScrollAxis::NormalDeceleration;
    ScrollAxis x_, y_;
    bool dragging_ = false, animatingOffset_ = false;
    Point dragStart_;
    std::shared_ptr<fnd::Timer> frameTimer_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    bool recognizersAttached_ = false;
    ViewPtr horizontalIndicator_, verticalIndicator_;
    double zoomScale_ = 1, minimumZoom_ = 1, maximumZoom_ = 1, pinchStartScale_ = 1;
    bool zooming_ = false;
};

} // namespace ui
