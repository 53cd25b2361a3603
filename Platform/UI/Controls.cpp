/*
 * Draws and runs the small standard controls: switch, slider, segments, page dots, progress bar
 * and spinner. The touchable ones build on Control's tracking hooks: a hook works out the new
 * value from the finger's place, stores it and then sends ValueChanged, while setters called from
 * code change the value silently. Drawing and hit testing share the same geometry, so a change to
 * one has to be matched in the other. The progress bar and the spinner are plain views; the
 * spinner is driven by a run loop timer that lives from startAnimating to stopAnimating.
 */
#include "Platform/UI/Controls.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Path.h"
#include "Platform/Graphics/TextLayout.h"

#include <cmath>
#include <numbers>

namespace ui {

namespace {
const Color Green = Color::rgb(0.3, 0.85, 0.39);
const Color Track = Color::rgb(0.72, 0.72, 0.72);
} // namespace

// ---- Switch

Switch::Switch(const Rect& frame) : Control({frame.origin, {51, 31}}) {}

// Sends no event, so code may set the switch from within a ValueChanged action without a loop. The
// second argument is ignored: the change shows at the next redraw.
void Switch::setOn(bool on, bool) {
    if (on_ == on)
        return;
    on_ = on;
    setNeedsDisplay();
}

// The switch flips when the finger lifts, not while it moves; a lift outside the tracker's margin
// leaves it as it was.
void Switch::endTracking(Point, bool inside) {
    if (!inside)
        return;
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::drawRect(gfx::Context& context, const Rect&) {
    Rect b = Rect{0, 0, 51, 31};
    auto track = gfx::Path::roundedRect(b.insetBy(0.5, 0.5), 15);
    if (on_) {
        context.setFillColor(onTintColor ? *onTintColor : Green);
        context.fill(track);
    } else {
        context.setFillColor(Color::white());
        context.fill(track);
        context.setStrokeColor(Color::rgb(0.9, 0.9, 0.9));
        context.setLineWidth(1.5);
        context.stroke(track);
    }
    // The thumb keeps 1.5 to the track's edge on both sides: when on it spans 21.5 to 49.5 of the
    // 51.
    Rect thumb = on_ ? Rect{b.width() - 29.5, 1.5, 28, 28} : Rect{1.5, 1.5, 28, 28};
    context.setShadow({0, 2}, 3, Color::rgb(0, 0, 0, 0.25));
    context.setFillColor(thumbTintColor ? *thumbTintColor : Color::white());
    context.fillEllipse(thumb);
    // Cleared here so that the veil drawn over a disabled switch casts no shadow.
    context.clearShadow();
    if (!isEnabled()) {
        context.setFillColor(Color::rgb(1, 1, 1, 0.5));
        context.fill(track);
    }
}

// ---- Slider

Slider::Slider(const Rect& frame) : Control(frame) {}

void Slider::setValue(double value, bool) {
    // Clamping needs min_ <= max_, which the two limit setters keep true.
    value = std::clamp(value, min_, max_);
    if (value == value_)
        return;
    value_ = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(double value) {
    min_ = value;
    // Pushes the other limit along rather than refusing: a minimum of 5 with a maximum of 1 makes
    // both 5, and the value then clamps to 5.
    max_ = std::max(max_, min_);
    setValue(value_);
}

void Slider::setMaximumValue(double value) {
    max_ = value;
    min_ = std::min(min_, max_);
    setValue(value_);
}

Rect Slider::thumbRect() const {
    Rect b = bounds();
    // Equal limits would divide by zero, so the thumb rests at the left end instead.
    double t = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    // The thumb travels the width less its own 28: in a 128 wide slider the value halfway gives x
    // = 50, and so a centre at 64.
    double x = t * (b.width() - 28);
    return {x, b.midY() - 14, 28, 28};
}

double Slider::valueAt(Point location) const {
    Rect b = bounds();
    // The inverse of thumbRect, measured to the thumb's centre: x = 64 in a width of 128 gives (64
    // - 14) / 100 = 0.5. The lower bound of 1 avoids a zero or negative divisor when the slider is
    // no wider than its thumb.
    double t = std::clamp((location.x - 14) / std::max(1.0, b.width() - 28), 0.0, 1.0);
    return min_ + t * (max_ - min_);
}

bool Slider::beginTracking(Point location) {
    changedWhileTracking_ = false;
    // Only a touch on the thumb (or near it) drags it.
    if (!thumbRect().insetBy(-10, -10).contains(location))
        return false;
    // Returning false above keeps Control from calling the other hooks, so a touch elsewhere on
    // the track leaves the value alone.
    return true;
}

bool Slider::continueTracking(Point location) {
    double before = value_;
    setValue(valueAt(location));
    // Compares after clamping, so dragging on past an end sends no further events.
    if (value_ != before) {
        changedWhileTracking_ = true;
        if (continuous)
            sendActionsForControlEvents(ControlEventValueChanged);
    }
    return true;
}

void Slider::endTracking(Point location, bool) {
    // Takes in the lifting position first, as the finger may have moved since the last move event.
    continueTracking(location);
    // Without `continuous` the whole drag is reported once, here, and only if the value changed at
    // some point along the way.
    if (!continuous && changedWhileTracking_)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::drawRect(gfx::Context& context, const Rect&) {
    Rect b = bounds();
    Rect thumb = thumbRect();
    context.setFillColor(maximumTrackTintColor ? *maximumTrackTintColor : Track);
    context.fill(gfx::Path::roundedRect({2, b.midY() - 1, b.width() - 4, 2}, 1));
    context.setFillColor(minimumTrackTintColor ? *minimumTrackTintColor : tintColor());
    // Painted over the full track and ending under the thumb's centre, so the thumb hides the
    // seam.
    context.fill(gfx::Path::roundedRect({2, b.midY() - 1, std::max(0.0, thumb.midX() - 2), 2}, 1));
    context.setShadow({0, 2}, 3, Color::rgb(0, 0, 0, 0.25));
    context.setFillColor(thumbTintColor ? *thumbTintColor : Color::white());
    context.fillEllipse(thumb.insetBy(0.5, 0.5));
    context.clearShadow();
}

// ---- Segmented control

SegmentedControl::SegmentedControl(std::vector<std::string> items) : Control(Rect{0, 0, 0, 29}) {
    for (auto& item : items)
        segments_.push_back(Segment{std::move(item), nullptr, true, 0});
    // Measured only after the segments are in place, since the width comes from their titles.
    Size size = sizeThatFits({});
    setFrame({0, 0, size.width, size.height});
}

void SegmentedControl::insertSegment(std::string title, int at, bool) {
    at = std::clamp(at, 0, static_cast<int>(segments_.size()));
    // A width of 0 marks a segment that shares the space left by the fixed ones.
    segments_.insert(segments_.begin() + at, Segment{std::move(title), nullptr, true, 0});
    // Keeps the same segment selected: inserting at 1 while 2 is selected moves the selection to
    // 3.
    if (selected_ >= at)
        ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegment(int at, bool) {
    if (at < 0 || at >= static_cast<int>(segments_.size()))
        return;
    segments_.erase(segments_.begin() + at);
    // Removing the selected segment clears the selection rather than passing it to a neighbour; no
    // event is sent.
    if (selected_ == at)
        selected_ = NoSegment;
    else if (selected_ > at)
        --selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = NoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(int segment) const {
    return segment >= 0 && segment < static_cast<int>(segments_.size()) ? segments_[segment].title
                                                                        : std::string();
}

void SegmentedControl::setTitle(std::string title, int segment) {
    if (segment >= 0 && segment < static_cast<int>(segments_.size())) {
        segments_[segment].title = std::move(title);
        // drawRect prefers an image to the title, so an old image would hide the new title.
        segments_[segment].image.reset();
        setNeedsDisplay();
    }
}

void SegmentedControl::setImage(gfx::ImagePtr image, int segment) {
    if (segment >= 0 && segment < static_cast<int>(segments_.size())) {
        segments_[segment].image = std::move(image);
        setNeedsDisplay();
    }
}

void SegmentedControl::setEnabledForSegment(bool enabled, int segment) {
    if (segment >= 0 && segment < static_cast<int>(segments_.size())) {
        segments_[segment].enabled = enabled;
        setNeedsDisplay();
    }
}

bool SegmentedControl::isEnabledForSegment(int segment) const {
    return segment >= 0 && segment < static_cast<int>(segments_.size()) && segments_[segment].enabled;
}

void SegmentedControl::setWidth(double width, int segment) {
    if (segment >= 0 && segment < static_cast<int>(segments_.size())) {
        segments_[segment].width = std::max(0.0, width);
        setNeedsDisplay();
    }
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // An index past the end clears the selection instead of being clamped to the last segment.
    if (index < NoSegment || index >= static_cast<int>(segments_.size()))
        index = NoSegment;
    if (index == selected_)
        return;
    selected_ = index;
    setNeedsDisplay();
}

Rect SegmentedControl::segmentRect(int segment) const {
    Rect b = bounds();
    int n = static_cast<int>(segments_.size());
    if (segment < 0 || segment >= n)
        return {};
    double fixed = 0;
    int flexible = 0;
    for (const auto& s : segments_) {
        if (s.width > 0)
            fixed += s.width;
        else
            ++flexible;
    }
    // Fixed widths are taken off first: in a width of 300 with segments of 60, 0 and 0, the two
    // flexible ones get 120 each and start at 60 and 180.
    double share = flexible ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double x = 0;
    for (int i = 0; i < segment; ++i)
        x += segments_[i].width > 0 ? segments_[i].width : share;
    return {x, 0, segments_[segment].width > 0 ? segments_[segment].width : share, b.height()};
}

// Tests the same rectangles that drawRect paints; a point outside them all gives NoSegment.
int SegmentedControl::segmentAt(Point point) const {
    for (int i = 0; i < static_cast<int>(segments_.size()); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return NoSegment;
}

Size SegmentedControl::sizeThatFits(Size) const {
    gfx::Font font = gfx::Font::system(13);
    double widest = 0;
    for (const auto& s : segments_) {
        double width =
            s.image ? s.image->size().width
                    : gfx::TextLayout(gfx::AttributedString(s.title, {{gfx::attr::Font, font}})).size().width;
        widest = std::max(widest, width);
    }
    // Every segment gets the widest one's room plus 20, so titles 30 and 50 wide make (50 + 20) *
    // 2 = 140.
    return {std::ceil((widest + 20) * segments_.size()), 29};
}

bool SegmentedControl::beginTracking(Point location) {
    touched_ = segmentAt(location);
    // A disabled segment counts as not touched, and the false result then stops the hooks for this
    // touch.
    if (!isEnabledForSegment(touched_))
        touched_ = NoSegment;
    setNeedsDisplay();
    return touched_ != NoSegment;
}

void SegmentedControl::endTracking(Point location, bool inside) {
    int segment = touched_;
    touched_ = NoSegment;
    // The finger must lift on the segment it first touched. `inside` alone is too loose, as it
    // includes the margin around the control.
    if (inside && segment != NoSegment && segmentAt(location) == segment) {
        // Momentary controls report the tap and show no lasting selection.
        if (momentary) {
            // Set just for the duration of the event, so that an action can read which segment was
            // tapped.
            selected_ = segment;
            sendActionsForControlEvents(ControlEventValueChanged);
            selected_ = NoSegment;
        } else if (segment != selected_) {
            selected_ = segment;
            sendActionsForControlEvents(ControlEventValueChanged);
        }
    }
    setNeedsDisplay();
}

void SegmentedControl::drawRect(gfx::Context& context, const Rect&) {
    Rect b = bounds().insetBy(0.5, 0.5);
    Color tint = tintColor();
    auto outline = gfx::Path::roundedRect(b, 4);
    context.save();
    // Gives the end segments' square fills the outline's rounded corners.
    context.clip(outline);
    gfx::Font font = gfx::Font::system(13);
    for (int i = 0; i < static_cast<int>(segments_.size()); ++i) {
        Rect r = segmentRect(i);
        bool on = i == selected_ || i == touched_;
        if (on) {
            // A selected segment is filled solid even while touched; the faint tint shows only on
            // one pressed but not yet chosen.
            context.setFillColor(i == selected_ ? tint : tint.withAlpha(0.15));
            context.fillRect(r);
        }
        Color text = i == selected_ ? Color::white() : tint;
        if (!segments_[i].enabled || !isEnabled())
            text = text.withAlpha(0.4);
        if (auto image = segments_[i].image) {
            Size s = image->size();
            context.drawImage(*image, {r.midX() - s.width / 2, r.midY() - s.height / 2, s.width, s.height});
        } else {
            context.setFillColor(text);
            double lineHeight = font.lineHeight();
            context.drawText(segments_[i].title,
                             Rect{r.x() + 4, r.midY() - lineHeight / 2, r.width() - 8, lineHeight}, font,
                             gfx::LineBreakMode::TruncatingTail, gfx::TextAlignment::Center);
        }
        if (i > 0) {
            context.setFillColor(tint);
            // The divider is centred on the boundary with the segment before, hence none for the
            // first.
            context.fillRect({r.x() - 0.5, 0, 1, bounds().height()});
        }
    }
    // The clip is dropped before stroking, or it would cut off the outer half of the outline.
    context.restore();
    context.setStrokeColor(tint);
    context.setLineWidth(1);
    context.stroke(outline);
}

// ---- Page control

PageControl::PageControl(const Rect& frame) : Control(frame) {}

Size PageControl::sizeForNumberOfPages(int pages) {
    // Dots are 7 wide and start 16 apart, so the last one needs no gap: three span 3 * 16 - 9 =
    // 39, and 14 of padding makes 53.
    return {pages > 0 ? pages * 16.0 - 9 + 14 : 0, 37};
}

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // The inner maximum keeps the range valid with no pages, when the current page becomes 0.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    displayed_ = current_;
    updateVisibility();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    displayed_ = current_;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updateVisibility();
}

void PageControl::updateVisibility() {
    if (hidesForSinglePage_)
        setHidden(pages_ <= 1);
}

void PageControl::updateCurrentPageDisplay() {
    // Moves the drawn dot to the real page. With defersCurrentPageDisplay set, a tap changes
    // current_ only, and the dot waits for this call.
    displayed_ = current_;
    setNeedsDisplay();
}

void PageControl::endTracking(Point location, bool inside) {
    // With no pages the step below could yield page -1.
    if (!inside || pages_ == 0)
        return;
    // A tap right of the current dot goes one page on, left of it one page back.
    Rect b = bounds();
    double dotsWidth = pages_ * 16.0 - 9;
    double x0 = (b.width() - dotsWidth) / 2;
    // The centre of the dot on show: in a width of 200 with three pages and page 1 displayed, x0
    // is 80.5 and the centre is 80.5 + 16 + 3.5 = 100.
    double currentX = x0 + displayed_ * 16 + 3.5;
    int page = location.x > currentX ? std::min(current_ + 1, pages_ - 1) : std::max(current_ - 1, 0);
    // A tap beyond the first or last page changes nothing and sends no event.
    if (page == current_)
        return;
    current_ = page;
    if (!defersCurrentPageDisplay)
        displayed_ = current_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(gfx::Context& context, const Rect&) {
    Rect b = bounds();
    double dotsWidth = pages_ * 16.0 - 9;
    double x = (b.width() - dotsWidth) / 2;
    double y = b.midY() - 3.5;
    for (int i = 0; i < pages_; ++i, x += 16) {
        context.setFillColor(
            i == displayed_
                ? (currentPageIndicatorTintColor ? *currentPageIndicatorTintColor : Color::white())
                : (pageIndicatorTintColor ? *pageIndicatorTintColor : Color::rgb(1, 1, 1, 0.35)));
        context.fillEllipse({x, y, 7, 7});
    }
}

// ---- Progress view

ProgressView::ProgressView(Style style) : View(Rect{0, 0, 150, 2}), style_(style) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
}

void ProgressView::setProgress(double progress, bool) {
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == progress_)
        return;
    progress_ = progress;
    setNeedsDisplay();
}

void ProgressView::drawRect(gfx::Context& context, const Rect&) {
    Rect b = bounds();
    // Styles other than Default show a track only when given a colour for it.
    if (style_ == Style::Default || trackTintColor) {
        context.setFillColor(trackTintColor ? *trackTintColor : Track);
        context.fillRect(b);
    }
    context.setFillColor(progressTintColor ? *progressTintColor : tintColor());
    context.fillRect({0, 0, b.width() * progress_, b.height()});
}

// ---- Activity indicator

ActivityIndicatorView::ActivityIndicatorView(Style style) : View(Rect{}), style_(style) {
    Size size = sizeThatFits({});
    setFrame({0, 0, size.width, size.height});
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
    // Stays hidden until startAnimating shows it.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (timer_)
        timer_->invalidate();
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    return style_ == Style::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::startAnimating() {
    if (animating_)
        return;
    animating_ = true;
    setHidden(false);
    // Weak, so that the timer does not keep the view alive. The view must already be owned by a
    // shared_ptr here: otherwise the pointer is empty and the first tick ends the timer.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = fnd::RunLoop::main().addTimer(1.0 / 12, true, [weak](fnd::Timer& timer) {
        auto self = std::static_pointer_cast<ActivityIndicatorView>(weak.lock());
        if (!self) {
            timer.invalidate();
            return;
        }
        // Twelve steps at twelve ticks a second make one turn per second.
        self->phase_ = (self->phase_ + 1) % 12;
        self->setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_)
        setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // Applies at once to a stopped spinner; a running one stays visible and follows the setting
    // when it stops.
    if (!animating_)
        setHidden(hides);
}

void ActivityIndicatorView::drawRect(gfx::Context& context, const Rect&) {
    Rect b = bounds();
    Color base = color ? *color : style_ == Style::Gray ? Color::rgb(0.5, 0.5, 0.5) : Color::white();
    double radius = std::min(b.width(), b.height()) / 2;
    context.setLineWidth(radius * 0.2);
    context.setLineCap(gfx::LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        // Spokes are 30 degrees apart, and the quarter turn taken off puts spoke 0 at the top.
        double angle = i * std::numbers::pi / 6 - std::numbers::pi / 2;
        // Steps since the spoke was the leading one; adding 12 keeps the remainder from going
        // negative. At phase 3, spoke 3 has age 0 and full alpha, spoke 2 has 13/14 of it, and
        // spoke 4, at age 11, has 3/14, so no spoke vanishes entirely.
        int age = (phase_ - i + 12) % 12;
        context.setStrokeColor(base.withAlpha(base.alpha() * (1.0 - age / 14.0)));
        Point c = b.center();
        context.strokeLine({c.x + std::cos(angle) * radius * 0.45, c.y + std::sin(angle) * radius * 0.45},
                           {c.x + std::cos(angle) * radius * 0.9, c.y + std::sin(angle) * radius * 0.9});
    }
}

} // namespace ui
