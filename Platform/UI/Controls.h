// The small standard controls: switch, slider, segmented control, page indicator, progress view and
// activity indicator.
#pragma once

#include "Platform/UI/Control.h"

namespace fnd {
// A forward declaration is enough here because a std::shared_ptr member may hold an incomplete
// type; code that creates the timer or calls it needs the full definition.
class Timer;
}

namespace ui {

class Switch : public Control {
public:
    explicit Switch(const Rect& frame = {0, 0, 51, 31});
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor;
    std::optional<Color> thumbTintColor;

    // The offered size is ignored, so fitting a switch gives the same 51 by 31 as its default
    // frame.
    Size sizeThatFits(Size) const override { return {51, 31}; }
    // Only the end of tracking is overridden, so the switch's own reaction comes when the touch
    // ends, not when it begins or moves.
    void endTracking(Point location, bool inside) override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "Switch"; }
    // The driver's text search and tree dump read this, so a script sees an on switch as "1" and
    // an off one as "0".
    std::string text() const override { return on_ ? "1" : "0"; }

private:
    bool on_ = false;
};

class Slider : public Control {
public:
    explicit Slider(const Rect& frame = {0, 0, 200, 31});
    double value() const { return value_; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double value);
    double maximumValue() const { return max_; }
    void setMaximumValue(double value);
    // Sends value changed while dragging (true) or only at the end (false).
    bool continuous = true;
    // An empty optional means no colour was set, which keeps that case apart from any real colour,
    // black or clear included.
    std::optional<Color> minimumTrackTintColor, maximumTrackTintColor, thumbTintColor;

    // The slider overrides begin, continue and end of tracking, since its value can change while
    // the finger is still moving.
    bool beginTracking(Point location) override;
    bool continueTracking(Point location) override;
    void endTracking(Point location, bool inside) override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "Slider"; }

private:
    double valueAt(Point location) const;
    Rect thumbRect() const;
    double value_ = 0, min_ = 0, max_ = 1;
    bool changedWhileTracking_ = false;
};

class SegmentedControl : public Control {
public:
    // Lies outside the valid indices, which run from 0 to numberOfSegments() - 1, so it cannot be
    // confused with a real segment.
    static constexpr int NoSegment = -1;
    explicit SegmentedControl(std::vector<std::string> items = {});

    // The cast keeps comparisons with segment indices signed. Against the unsigned size(), a
    // NoSegment of -1 would turn into a huge number.
    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    void insertSegment(std::string title, int at, bool animated = false);
    void removeSegment(int at, bool animated = false);
    void removeAllSegments();
    std::string titleForSegment(int segment) const;
    void setTitle(std::string title, int segment);
    void setImage(gfx::ImagePtr image, int segment);
    void setEnabledForSegment(bool enabled, int segment);
    bool isEnabledForSegment(int segment) const;
    // A fixed width for a segment; 0 shares the width evenly.
    void setWidth(double width, int segment);

    int selectedSegmentIndex() const { return selected_; }
    // Setting by program sends no value-changed event.
    void setSelectedSegmentIndex(int index);
    // Momentary: the segment is selected only while touched.
    bool momentary = false;
    Rect segmentRect(int segment) const;
    int segmentAt(Point point) const;

    Size sizeThatFits(Size size) const override;
    bool beginTracking(Point location) override;
    void endTracking(Point location, bool inside) override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "SegmentedControl"; }

private:
    struct Segment {
        std::string title;
        gfx::ImagePtr image;
        bool enabled = true;
        double width = 0;
    };
    std::vector<Segment> segments_;
    // The selection and the touched segment are separate fields, so a touch in progress can be
    // recorded without overwriting the selection. Both start with no segment.
    int selected_ = NoSegment;
    int touched_ = NoSegment;
};

// The page indicator: one dot a page, the current one filled; hidden for a single page when asked.
class PageControl : public Control {
public:
    explicit PageControl(const Rect& frame = {});
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    // Whether tapping only updates after the owner calls updateCurrentPageDisplay.
    bool defersCurrentPageDisplay = false;
    void updateCurrentPageDisplay();
    std::optional<Color> pageIndicatorTintColor, currentPageIndicatorTintColor;
    static Size sizeForNumberOfPages(int pages);

    // The size follows the page count and not the space offered, so a new number of pages can call
    // for a new layout.
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(pages_); }
    void endTracking(Point location, bool inside) override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "PageControl"; }

private:
    void updateVisibility();
    // The current page and the displayed one are stored apart, so that with deferred display the
    // current page can move on before the dots do.
    int pages_ = 0, current_ = 0, displayed_ = 0;
    bool hidesForSinglePage_ = false;
};

class ProgressView : public View {
public:
    enum class Style { Default, Bar };
    explicit ProgressView(Style style = Style::Default);
    double progress() const { return progress_; }
    void setProgress(double progress, bool animated = false);
    std::optional<Color> progressTintColor, trackTintColor;
    // Takes the offered width, or 150 when that is zero or negative, and ignores the offered
    // height: {0, 40} gives {150, 2} in the default style, and {200, 40} gives {200, 2.5} for a
    // bar.
    Size sizeThatFits(Size size) const override {
        return {size.width > 0 ? size.width : 150, style_ == Style::Bar ? 2.5 : 2};
    }
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "ProgressView"; }

private:
    // Set by the constructor and without a setter, so the height that sizeThatFits derives from it
    // does not change later.
    Style style_;
    double progress_ = 0;
};

class ActivityIndicatorView : public View {
public:
    enum class Style { WhiteLarge, White, Gray };
    explicit ActivityIndicatorView(Style style = Style::White);
    ~ActivityIndicatorView() override;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    std::optional<Color> color;
    int phase() const { return phase_; }

    Size sizeThatFits(Size) const override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    // Shorter than the C++ class name. Tree dumps print this string, so text that compares dumps
    // depends on it.
    std::string className() const override { return "ActivityIndicator"; }

private:
    Style style_;
    // A new indicator starts out stopped, with hiding while stopped turned on.
    bool animating_ = false, hidesWhenStopped_ = true;
    int phase_ = 0;
    std::shared_ptr<fnd::Timer> timer_;
};

} // namespace ui
