/*
 * Keeps an attributed text, lays it out, draws it through a child content view and maps between
 * points and text indexes. A new text goes through setAttributedString, which marks the layout
 * stale where needed; textChanged then resizes the content view and places the attachment views.
 * One cached layout, fetched through layout(), serves measuring, drawing and hit-testing. Layout
 * lines count y downwards, while the caret, selection and hit-test geometry is flipped, with y
 * growing upwards from the bottom of the content view, so the content view's height has to be
 * current before that geometry is used.
 */
#include "Base/UI/TroviTextView.h"
#include "Base/UI/TroviCaretView.h"
#include "Base/UI/TroviSelectionView.h"
#include "Base/UI/TroviTextAttachment.h"
#include "Base/UI/TroviTextWindow.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Path.h"
#include "Platform/Graphics/TextDetection.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/TextChecker.h"

#include <algorithm>
#include <cmath>
#include <optional>

using gfx::Point;
using gfx::Range;
using gfx::Rect;

// The child that draws the text: it takes no touches and lays the text out again on each of its layouts.
class TroviContentView : public ui::View {
public:
    // The text view owns this child and is held here by plain reference, so the child must not be
    // laid out or drawn once the text view is gone.
    TroviContentView(const Rect& frame, TroviTextView& textView) : ui::View(frame), textView_(textView) {
        setBackgroundColor(std::nullopt);
        setOpaque(false);
        setUserInteractionEnabled(false);
        setDrawingExtent([this](const Rect& bounds) { return textView_.contentRectToDraw(bounds); });
    }
    void layoutSubviews() override { textView_.textChanged(); }
    void drawRect(gfx::Context& context, const Rect& rect) override { textView_.drawContentInRect(context, rect); }
    std::string className() const override { return "TroviContentView"; }

private:
    TroviTextView& textView_;
};

std::optional<gfx::Size> TroviTextAttachment::size() const {
    if (troviAttachmentSize)
        return troviAttachmentSize;
    if (troviAttachmentView)
        return troviAttachmentView->frame().size;
    return std::nullopt;
}

namespace {

// The gap between the scroll view's bounds and the content view on each side; layoutWidthNow takes
// it off twice while there is no content view.
constexpr double ContentInset = 8;
constexpr double CaretWidth = 3;

// Null when the value is of another type or holds some other kind of attachment; the callers skip
// those.
std::shared_ptr<TroviTextAttachment> attachmentIn(const gfx::AttributeValue& value) {
    if (auto* p = std::get_if<std::shared_ptr<gfx::TextAttachment>>(&value))
        return std::dynamic_pointer_cast<TroviTextAttachment>(*p);
    return nullptr;
}

// Null both when the key is missing and when its value has another type. The result points into
// the map and is valid only as long as that entry is.
template <typename T> const T* find(const gfx::Attributes& attributes, const std::string& key) {
    auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : std::get_if<T>(&it->second);
}

// Whether two texts differ at most in their highlights, which are drawn from the text and not laid out.
bool sameButHighlights(const gfx::AttributedString& a, const gfx::AttributedString& b) {
    if (a.utf16() != b.utf16())
        return false;
    // Both sides are stripped on copies, so the texts passed in keep their highlights.
    gfx::AttributedString plainA = a, plainB = b;
    plainA.removeAttribute(TroviBackgroundColorAttribute, {0, plainA.length()});
    plainB.removeAttribute(TroviBackgroundColorAttribute, {0, plainB.length()});
    return plainA == plainB;
}

// Going through float first drops tiny errors of double arithmetic: 19.99999999 becomes 20 and
// stays 20, where a plain floor would give 19. The caret's rectangle relies on this and on ceilf.
double floorf(double v) {
    return std::floor(float(v));
}
double ceilf(double v) {
    return std::ceil(float(v));
}

// Moves a point or rectangle between y-down coordinates and flipped ones of a space of the height.
Rect flip(const Rect& r, double height) {
    // In a space 100 high, a rectangle at y 10 with height 20 goes to 100 - 30 = 70, and flipping
    // that one again gives 10, so the same function serves both directions.
    Rect s{r.minX(), r.minY(), r.maxX() - r.minX(), r.maxY() - r.minY()};
    return {s.x(), height - s.maxY(), s.width(), s.height()};
}

} // namespace

// --- Set-up and text ---

const gfx::Color& TroviTextView::selectionColor() {
    static const gfx::Color color = gfx::Color::rgb(0.8, 0.867, 0.929, 1.0);
    return color;
}
const gfx::Color& TroviTextView::caretColor() {
    static const gfx::Color color = gfx::Color::rgb(0.259, 0.42, 0.949, 1.0);
    return color;
}
const gfx::Color& TroviTextView::spellingSelectionColor() {
    static const gfx::Color color = gfx::Color::rgb(1.0, 0.851, 0.851, 1.0);
    return color;
}

TroviTextView::TroviTextView(const Rect& frame) : ui::ScrollView(frame), font_(gfx::Font::system(17)) {
    setUp();
}

TroviTextView::~TroviTextView() {
    // Delayed requests and the menu's hide observer could otherwise outlive the view and call into
    // it.
    fnd::RunLoop::main().cancelPreviousPerformRequests(&menuRequests_);
    if (menuHideObserver_)
        ui::EditMenu::shared().removeHideObserver(menuHideObserver_);
}

void TroviTextView::setUp() {
    alwaysBounceVertical = true;
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setClipsToBounds(true);
    editable_ = true;
    // This runs before the content view exists, which is why textChanged and setAttributedString
    // check contentView_ for null.
    setText("");

    contentView_ = std::make_shared<TroviContentView>(bounds().insetBy(ContentInset, ContentInset), *this);
    contentView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    addSubview(contentView_);

    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    longPress_->setName("troviLongPress");
    longPress_->addTarget(this, [this](ui::GestureRecognizer& r) { longPress(r); });
    longPress_->shouldBegin = [this](ui::GestureRecognizer& r) { return longPressShouldBegin(r); };
    // The question doubles as a signal: when the long press is weighed against the scroll view's
    // own pan, a visible menu is hidden. The answer is no in every case, so the long press does
    // not allow recognition alongside another gesture from its side.
    longPress_->shouldRecognizeSimultaneously = [this](ui::GestureRecognizer&, ui::GestureRecognizer& other) {
        if (&other == panGestureRecognizer().get() && ui::EditMenu::shared().isVisible())
            ui::EditMenu::shared().hide();
        return false;
    };

    // The single tap does not wait for the double tap: both see the second tap, the single one first, so that
    // the word the double tap selects stands.
    doubleTap_ = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap_->setName("troviDoubleTap");
    doubleTap_->numberOfTapsRequired = 2;
    doubleTap_->addTarget(this, [this](ui::GestureRecognizer& r) { doubleTap(r); });
    tap_ = std::make_shared<ui::TapGestureRecognizer>();
    tap_->setName("troviTap");
    tap_->addTarget(this, [this](ui::GestureRecognizer& r) { tap(r); });
    // Accepts the pair in either order, since the same function is given to both recognisers and
    // each passes itself first.
    auto taps = [this](ui::GestureRecognizer& a, ui::GestureRecognizer& b) {
        return (&a == tap_.get() && &b == doubleTap_.get()) || (&a == doubleTap_.get() && &b == tap_.get());
    };
    tap_->shouldRecognizeSimultaneously = taps;
    doubleTap_->shouldRecognizeSimultaneously = taps;
}

void TroviTextView::didMoveToWindow() {
    ui::ScrollView::didMoveToWindow();
    // Attached once the view is owned, as recognisers hold their view weakly.
    if (window() && !recognizersAttached_) {
        // The flag keeps a later move to another window from adding the recognisers a second time.
        recognizersAttached_ = true;
        ui::addGestureRecognizer(*this, longPress_);
        ui::addGestureRecognizer(*this, tap_);
        ui::addGestureRecognizer(*this, doubleTap_);
    }
}

std::string TroviTextView::text() const {
    return text_.string();
}

void TroviTextView::setText(const std::string& text) {
    // The two calls bracket the replacement; a caller that uses setAttributedString directly gets
    // neither. The new text carries the default attributes of this moment.
    textWillChange();
    setAttributedString(gfx::AttributedString(text, defaultAttributes_));
    textDidChange();
}

// Text already held keeps its own attributes. The new font counts for text given the default
// attributes later and for what is measured from font_ itself, such as the caret at index 0 and
// the spare line under the text.
void TroviTextView::setFont(const gfx::Font& font) {
    font_ = font;
    defaultAttributes_ = {{gfx::attr::Font, font}, {gfx::attr::ForegroundColor, gfx::Color::black()}};
    layoutDirty_ = true;
    ++textRevision_;
    textChanged();
}


void TroviTextView::setAttributedString(const gfx::AttributedString& text) {
    // A change of highlights alone keeps the shaped lines: a long text is not laid out again for one.
    if (!layout_ || layoutDirty_ || !sameButHighlights(text_, text))
        layoutDirty_ = true;
    else if (contentView_)
        contentView_->setNeedsDisplay();
    // Replaced only after the comparison above, which needs the old text. The revision goes up
    // even when the layout is kept, so that textChanged can tell a new text from a mere layout
    // pass.
    text_ = text;
    ++textRevision_;
    // Only a read-only text gets its links marked and its attachments measured here. Marking links
    // may call this method again with the marked text, in which case the delegate hears of both
    // changes.
    if (!editing_ && !editable_) {
        checkLinksForRange({0, text_.length()});
        scanAttachments();
    }
    textChanged();
    callDelegate(TroviTextViewDelegate::DidChange,
                 [this](TroviTextViewDelegate& d) { d.troviTextViewDidChange(*this); });
}

std::shared_ptr<const TroviLaidOutText> TroviTextView::laidOutText() const {
    // Brings the cached layout and its width up to date with the text before the three are copied.
    // The layout is shared as const and a later change builds a new one, so the snapshot stays as
    // it was.
    layout();
    return std::make_shared<const TroviLaidOutText>(TroviLaidOutText{text_, layout_, layoutWidth_});
}

bool TroviTextView::showLaidOutText(const std::shared_ptr<const TroviLaidOutText>& shown) {
    // The lines were broken for one width, so the widths have to be equal exactly. On false
    // nothing has changed and the caller still has to set the text another way.
    if (!shown || !shown->layout || editable_ || editing_ || shown->width != layoutWidthNow())
        return false;
    text_ = shown->text;
    layout_ = shown->layout;
    layoutWidth_ = shown->width;
    // With the flag cleared and the width stored, layout() returns the adopted lines instead of
    // shaping the text again. The text is taken as it stands, with no pass for links or
    // attachments.
    layoutDirty_ = false;
    ++textRevision_;
    textChanged();
    callDelegate(TroviTextViewDelegate::DidChange,
                 [this](TroviTextViewDelegate& d) { d.troviTextViewDidChange(*this); });
    return true;
}

void TroviTextView::checkLinksForRange(Range range) {
    // Detection runs over the whole text and the range only filters the result, so a link that
    // crosses the range's edge is left out rather than found cut in two.
    std::vector<gfx::DetectedLink> links = gfx::detectLinks(text_.utf16());
    // Links only: addresses of the web and mail, not phone numbers.
    std::erase_if(links, [&](const gfx::DetectedLink& link) {
        return link.kind == gfx::DetectedLink::Kind::Phone || link.range.location < range.location ||
               link.range.end() > range.end();
    });
    if (links.empty())
        return;
    gfx::AttributedString copy = text_;
    for (const gfx::DetectedLink& link : links) {
        copy.addAttribute(gfx::attr::ForegroundColor, gfx::Color::rgb(0, 0, 1), link.range);
        copy.addAttribute(gfx::attr::UnderlineStyle, std::int64_t(gfx::UnderlineStyle::Single), link.range);
    }
    // This comparison ends the recursion: setAttributedString comes back here for a read-only
    // text, and the second time the colours and underlines are already there, so the copy equals
    // the text.
    if (!(copy == text_))
        setAttributedString(copy);
}

void TroviTextView::scanAttachments() {
    // Made at the first attachment found, so a text without any is not copied, and text_ itself is
    // not altered while it is being enumerated.
    std::optional<gfx::AttributedString> copy;
    text_.enumerateAttribute(TroviTextAttachmentAttribute, {0, text_.length()},
                              [&](const gfx::AttributeValue& value, Range range) {
                                  auto attachment = attachmentIn(value);
                                  if (!attachment)
                                      return;
                                  gfx::Size size = attachment->size().value_or(gfx::Size{});
                                  // The whole height goes above the baseline: a 40 by 30 object
                                  // gets width 40, ascent 30 and descent 0. With neither a size
                                  // nor a view it takes no room.
                                  attachment->ascent = size.height;
                                  attachment->descent = 0;
                                  attachment->width = size.width;
                                  if (!copy)
                                      copy = text_;
                                  copy->addAttribute(gfx::attr::Attachment,
                                                     std::shared_ptr<gfx::TextAttachment>(attachment), range);
                              });
    if (copy) {
        // Assigned directly rather than through setAttributedString, which would call this method
        // again. The dirty flag makes the next layout() use the new measures.
        text_ = std::move(*copy);
        layoutDirty_ = true;
    }
}

void TroviTextView::setDelegate(std::weak_ptr<TroviTextViewDelegate> delegate) {
    delegate_ = delegate;
    auto strong = delegate.lock();
    // The set of answered callbacks is read once, here; a delegate that changes its answer has to
    // be set again to be heard.
    answers_ = strong ? strong->answeredCallbacks() : 0;
    ui::ScrollView::setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(strong));
}

void TroviTextView::callDelegate(TroviTextViewDelegate::Callback callback,
                                 const std::function<void(TroviTextViewDelegate&)>& call) {
    if (!(answers_ & callback))
        return;
    // The locked pointer keeps the delegate alive for the length of the call; one that is already
    // gone is skipped.
    if (auto d = delegate_.lock())
        call(*d);
}

std::shared_ptr<ui::View> TroviTextView::textContentView() const {
    return contentView_;
}

// --- Layout ---

double TroviTextView::layoutWidthNow() const {
    return contentView_ ? contentView_->bounds().width() : bounds().width() - 2 * ContentInset;
}

// Shapes the text only when there is no layout yet, the text is marked dirty or the width has
// changed. The reference is to the cached object, so it must not be kept across a change of text
// or width.
const gfx::TextLayout& TroviTextView::layout() const {
    double width = layoutWidthNow();
    if (!layout_ || layoutDirty_ || width != layoutWidth_) {
        layout_ = std::make_shared<const gfx::TextLayout>(text_, width);
        layoutWidth_ = width;
        layoutDirty_ = false;
    }
    return *layout_;
}

std::size_t TroviTextView::lineCount() const {
    // A final line break starts no line of its own here: the caret after it stays on the last line.
    const auto& lines = layout().lines();
    // Two lines, "a" with its break and an empty one, count as 1. An empty line that is the only
    // line still counts.
    std::size_t count = lines.size();
    if (count > 1 && lines.back().range.length == 0)
        --count;
    return count;
}

double TroviTextView::contentHeight() const {
    return contentView_ ? contentView_->bounds().height() : 0;
}

Point TroviTextView::lineOrigin(std::size_t line) const {
    // In a content view 200 high, a baseline 20 from the top gets y 180. Later lines therefore
    // have smaller y values, which lineBelowPoint relies on. The line number must be a valid index
    // into the layout.
    const auto& l = layout().lines()[line];
    return {l.origin.x, contentHeight() - l.origin.y};
}

double TroviTextView::boundingHeightForWidth(double width) const {
    // Repeats the rule of lineCount because it may be given a layout other than the cached one. A
    // last baseline at 52.3 with a descent of 4.1 gives 56.4, rounded up to 57.
    auto height = [](const gfx::TextLayout& layout) {
        const auto& lines = layout.lines();
        std::size_t count = lines.size();
        if (count > 1 && lines.back().range.length == 0)
            --count;
        if (count == 0)
            return 0.0;
        return std::ceil(lines[count - 1].origin.y + lines[count - 1].descent);
    };
    // The content view's own width can use the cached layout; any other width shapes the whole
    // text anew at each call and leaves the cache alone.
    if (contentView_ && width == contentView_->bounds().width())
        return height(layout());
    return height(gfx::TextLayout(text_, width));
}

double TroviTextView::boundingWidthForHeight(double height) const {
    // Shapes the whole text at each call, outside the cache.
    return gfx::TextLayout(text_, 0, height).size().width;
}

void TroviTextView::textChanged() {
    // A menu about the text goes when the text changes; a layout pass over the same text (a subview added or
    // taken away) leaves it.
    if (textRevision_ != laidOutRevision_ && ui::EditMenu::shared().isVisible())
        ui::EditMenu::shared().hide();
    // Recorded before the early return, so that a text set while there is no content view is not
    // taken for a new one later.
    laidOutRevision_ = textRevision_;
    if (!contentView_)
        return;
    // One line of the view's font is added under the text. Only the height of the frame changes
    // here, so the line breaks stay valid.
    double h = boundingHeightForWidth(contentView_->bounds().width()) + font_.lineHeight();
    Rect frame = contentView_->frame();
    contentView_->setFrame({frame.origin, {frame.width(), h}});
    setContentSize({bounds().width(), h});
    layout();

    // The attachment views are taken out and placed anew at each pass, since any of them may have
    // moved or left the text. This has to follow the new frame, because firstRectForNSRange flips
    // by the content view's height.
    for (const auto& view : attachmentViews_)
        view->removeFromSuperview();
    attachmentViews_.clear();
    text_.enumerateAttribute(TroviTextAttachmentAttribute, {0, text_.length()},
                              [&](const gfx::AttributeValue& value, Range range) {
                                  auto attachment = attachmentIn(value);
                                  if (!attachment || !attachment->troviAttachmentView)
                                      return;
                                  auto view = attachment->troviAttachmentView;
                                  attachmentViews_.push_back(view);
                                  // Only the origin is set and the view keeps its size. When no
                                  // line holds the range's start the view is still added, at the
                                  // frame it already has.
                                  if (auto first = firstRectForNSRange(range))
                                      view->setFrame({first->origin, view->frame().size});
                                  addSubview(view);
                              });
    contentView_->setNeedsDisplay();
}

void TroviTextView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
}

// --- Drawing ---

Rect TroviTextView::contentRectToDraw(const Rect& contentBounds) const {
    // A long text is drawn where it is seen, in steps of half a screen so that a little scrolling keeps the
    // drawing; a view that does not clip shows all of it.
    if (!contentView_ || !clipsToBounds() || !contentView_->transform().isIdentity())
        return contentBounds;
    const Rect seen = presentation().bounds;
    const Rect frame = contentView_->presentationFrame();
    // The floor of 64 also keeps the step from being 0, as it is divided by below. With 800 points
    // seen, the step is 400; scrolled to 500 over a content view at y 8, the top is 492 rounded
    // down to 400 and the bottom 1292 rounded up to 1600, then cut to the content.
    const double step = std::max(64.0, std::ceil(seen.height() / 2));
    const double top = std::floor((seen.minY() - frame.minY()) / step) * step;
    const double bottom = std::ceil((seen.maxY() - frame.minY()) / step) * step;
    return Rect{contentBounds.x(), contentBounds.y() + top, contentBounds.width(), bottom - top}.intersection(
        contentBounds);
}

void TroviTextView::drawContentInRect(gfx::Context& context, const Rect& rect) {
    double height = contentHeight();
    // The order is the stacking: selection, spelling mark, then for each line its highlights, its
    // glyphs and its drawn attachments. Moving a fill after the glyphs would cover them.
    context.setFillColor(selectionColor());
    drawBoundingRangeAsSelection(context, selectedRange_, 0);
    context.setFillColor(spellingSelectionColor());
    drawBoundingRangeAsSelection(context, correctionRange_, 2);

    const gfx::TextLayout& text = layout();
    const auto& lines = text.lines();
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const auto& line = lines[i];
        // Drawing is y-down: the baseline stands at the line's own y.
        double baseline = line.origin.y;
        if (baseline + line.descent < rect.minY() || baseline - line.ascent > rect.maxY())
            continue;
        Point origin = lineOrigin(i);
        gfx::Color color = gfx::Color::black();
        // The runs keep the attributes they were shaped with, and a change of highlights alone
        // does not reshape them. The highlights are therefore looked up in text_.
        for (const auto& run : text.runs(i)) {
            // The highlights of the text as it is now, within the run's height.
            text_.enumerateAttribute(TroviBackgroundColorAttribute, run.range,
                                     [&](const gfx::AttributeValue& value, Range part) {
                const gfx::Color* highlight = std::get_if<gfx::Color>(&value);
                if (!highlight || !part.length)
                    return;
                double x = text.offsetForIndex(i, part.location);
                // A part that reaches the run's end takes the run's own right edge: for a run at
                // 10, 50 wide, a part starting at 30 is 30 wide. A part that ends earlier is
                // measured to the offset of its end.
                double width = part.end() == run.range.end() ? run.x + run.width - x
                                                             : text.offsetForIndex(i, part.end()) - x;
                Rect flipped{origin.x + x, origin.y - run.descent, width, run.ascent + run.descent};
                context.setFillColor(*highlight);
                context.fillRect(flip(flipped, height));
            });
            if (run.attributes.count(gfx::attr::Link))
                color = gfx::Color::rgb(0, 0, 1);
        }
        text.drawLine(context, i, {origin.x, baseline}, color);
        for (const auto& run : text.runs(i)) {
            auto it = run.attributes.find(TroviTextAttachmentAttribute);
            if (it == run.attributes.end())
                continue;
            auto attachment = attachmentIn(it->second);
            // Drawing needs a size of the attachment's own; the size of its view does not count
            // here. Attachment views are placed as subviews by textChanged instead.
            if (!attachment || !attachment->troviAttachmentSize || !attachment->attachmentDrawInRect)
                continue;
            // At the run's first glyph, standing on the baseline.
            gfx::Size size = *attachment->troviAttachmentSize;
            Rect flipped{origin.x + run.x, origin.y, size.width, size.height};
            // Whatever the callback does to the colours, clip or transform is undone before the
            // next attachment or line.
            context.save();
            attachment->attachmentDrawInRect(context, flip(flipped, height));
            context.restore();
        }
    }
}

void TroviTextView::drawBoundingRangeAsSelection(gfx::Context& context, Range range, double cornerRadius) {
    // Covers both an empty range and one without a location, for which nothing is filled.
    if (range.length == 0 || range.location == Range::NotFound)
        return;
    const gfx::TextLayout& text = layout();
    const auto& lines = text.lines();
    std::vector<Rect> rects;
    double width = contentView_ ? contentView_->bounds().width() : 0;
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const auto& line = lines[i];
        Range overlap = rangeIntersection(line.range, range);
        if (overlap.length == 0)
            continue;
        double xStart = text.offsetForIndex(i, overlap.location);
        double xEnd = text.offsetForIndex(i, overlap.end());
        Point origin = lineOrigin(i);
        Rect r{origin.x + xStart, origin.y - line.descent, xEnd - xStart, line.ascent + line.descent};
        // A line of a single character, such as a blank line's break, is marked over the full
        // width, as the character itself may have no width to show.
        if (line.range.length == 1)
            r.size.width = width;
        rects.push_back(r);
    }
    drawPathFromRects(context, rects, cornerRadius);
}

void TroviTextView::drawPathFromRects(gfx::Context& context, const std::vector<Rect>& rects, double cornerRadius) {
    if (rects.empty())
        return;
    double width = contentView_ ? contentView_->bounds().width() : 0;
    double height = contentHeight();
    Rect first = rects.front(), last = rects.back();
    // A selection that goes on to another line is drawn to the right edge on its first line; the
    // last line keeps its measured width.
    if (rects.size() >= 2)
        first.size.width = width - first.x();
    gfx::Path path;
    auto add = [&](const Rect& flipped) {
        Rect r = flip(flipped, height);
        if (cornerRadius > 0)
            path.addRoundedRect(r, gfx::CornerRadii::all(cornerRadius));
        else
            path.addRect(r);
    };
    add(last);
    add(first);
    if (rects.size() >= 2) {
        // The band between them: the whole of the middle lines.
        double y = last.y() + last.height();
        // In flipped coordinates the first line is the higher one. With its bottom at 160 and the
        // last line's top at 120 the band is 40 high; lines that touch or overlap give 0.
        double h = std::max(0.0, first.y() - y);
        Rect band;
        if (rects.size() == 2) {
            double x = std::min(first.x(), last.x());
            band = {x, y, x + std::min(first.maxX(), last.maxX()), h};
        } else {
            band = {0, y, width, h};
        }
        path.addRect(flip(band, height));
    }
    context.fill(path);
}

// --- Geometry ---

Range TroviTextView::rangeIntersection(Range first, Range second) {
    // {2, 3} and {4, 6} share {4, 1}. Ranges that only touch, or lack a location, give NotFound
    // with length 0, so callers can test the length alone.
    std::size_t start = std::max(first.location, second.location);
    std::size_t end = std::min(first.end(), second.end());
    if (first.location == Range::NotFound || second.location == Range::NotFound || end <= start)
        return {Range::NotFound, 0};
    return {start, end - start};
}

Rect TroviTextView::flippedContentRect(const Rect& flipped) const {
    return flip(flipped, contentHeight());
}

Rect TroviTextView::contentRectToView(const Rect& flipped) const {
    // Without a content view there is nothing to convert by, and the rectangle comes back still
    // flipped.
    if (!contentView_)
        return flipped;
    return contentView_->convertRectTo(flippedContentRect(flipped), this);
}

Rect TroviTextView::caretRectForIndex(std::size_t index) const {
    const std::u16string& s = text_.utf16();
    const gfx::TextLayout& text = layout();
    const auto& lines = text.lines();
    std::size_t count = lineCount();
    // Start of the text or no text: there may be no line to measure, so the caret's size comes
    // from the view's font instead. The result, as in the other cases, is in flipped content
    // coordinates.
    if (s.empty() || index == 0) {
        return {0, contentHeight() - font_.leading(), CaretWidth,
                font_.ascender() + std::abs(2 * font_.descender())};
    }
    // After a closing line break the caret stands at the start of the last counted line, lowered
    // by the font's leading, because lineCount leaves out the empty line that follows.
    if (index == s.size() && s.back() == u'\n' && count > 0) {
        const auto& line = lines[count - 1];
        Point origin = lineOrigin(count - 1);
        return {origin.x + text.offsetForIndex(count - 1, line.range.location),
                floorf(origin.y - font_.leading() - line.descent), CaretWidth,
                ceilf(2 * line.descent + line.ascent)};
    }
    // An index past the end is treated as the end, which also keeps the look at the character
    // before it within the string.
    index = std::min(index, s.size());
    std::optional<Rect> caret;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& line = lines[i];
        if (index < line.range.location || index > line.range.end())
            continue;
        double offset = text.offsetForIndex(i, index);
        // During a selection the far edge on a one-character line goes to the right side, to meet
        // the full-width mark that drawBoundingRangeAsSelection makes there.
        if (selectedRange_.length > 0 && index != selectedRange_.location && line.range.length == 1)
            offset = (contentView_ ? contentView_->bounds().width() : 0) - CaretWidth;
        else if (index > 0 && s[index - 1] == u'\n' && line.range.length == 1)
            offset = 0;
        Point origin = lineOrigin(i);
        caret = Rect{origin.x + offset, floorf(origin.y - line.descent), CaretWidth,
                     ceilf(2 * line.descent + line.ascent)};
    }
    // An empty rectangle means that no counted line holds the index.
    return caret.value_or(Rect{});
}

std::optional<Rect> TroviTextView::firstRectForNSRange(Range range) const {
    const gfx::TextLayout& text = layout();
    const auto& lines = text.lines();
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const auto& line = lines[i];
        // Only the line with the range's start counts, and a range that runs on is cut at that
        // line's end. A start that no line holds gives nothing.
        if (!line.range.contains(range.location))
            continue;
        double xStart = text.offsetForIndex(i, range.location);
        double xEnd = text.offsetForIndex(i, std::min(line.range.end(), range.end()));
        Point origin = lineOrigin(i);
        Rect flipped{origin.x + xStart, origin.y - line.descent, xEnd - xStart, line.ascent + 2 * line.descent};
        return contentRectToView(flipped);
    }
    return std::nullopt;
}

std::optional<std::size_t> TroviTextView::lineBelowPoint(Point point, Point& flipped) const {
    if (!contentView_)
        return std::nullopt;
    Point p = contentView_->convertPointFrom(point, this);
    flipped = {p.x, contentHeight() - p.y};
    // Lines run from top to bottom with falling y, so the first baseline under the point is the
    // nearest. With baselines at 180, 160 and 140, a point at 170 finds the second line and one at
    // 190 the first; one at 130 finds none.
    for (std::size_t i = 0; i < lineCount(); ++i)
        if (lineOrigin(i).y < flipped.y)
            return i;
    return std::nullopt;
}

std::size_t TroviTextView::closestIndexToPoint(Point point) const {
    Point p;
    auto line = lineBelowPoint(point, p);
    // A point below the last baseline means the end of the text.
    if (!line)
        return text_.length();
    return layout().indexForOffset(*line, p.x - lineOrigin(*line).x);
}

std::size_t TroviTextView::closestWhiteSpaceIndexToPoint(Point point) const {
    std::size_t length = text_.length();
    Point p;
    auto found = lineBelowPoint(point, p);
    if (!found)
        return length;
    const gfx::TextLayout& text = layout();
    const auto& line = text.lines()[*found];
    std::size_t i = text.indexForOffset(*found, p.x - lineOrigin(*found).x);
    if (line.range.length == 0 || i >= length)
        return length;
    // At the line's start, or on a line of one character, there is no word end to choose and the
    // caret goes to the start of the line.
    if (line.range.length < 2 || i == line.range.location)
        return line.range.location;
    if (i < line.range.end()) {
        std::size_t result = length;
        // The flag keeps the first word whose enclosing range holds the index; later calls return
        // at once. With no such word the result stays the end of the text.
        bool done = false;
        gfx::enumerateWords(text_.utf16(), line.range, [&](Range word, Range enclosing) {
            // For a word of 7 characters at 10 with a space after it, the enclosing range is 8
            // long and its middle is 14: index 14 goes to the word's start, 10, and index 15 to
            // its end, 17.
            if (done || !enclosing.contains(i))
                return;
            // The nearer end of the word, by halves of its enclosing range.
            result = i > enclosing.location + enclosing.length / 2 ? word.end() : word.location;
            done = true;
        });
        return result;
    }
    // The index is at the line's end. Stepping back over a closing line break keeps the caret on
    // the touched line instead of at the start of the next.
    return text_.utf16()[line.range.end() - 1] == u'\n' ? i - 1 : line.range.end();
}

Range TroviTextView::characterRangeAtPoint(Point point) const {
    Point p;
    auto found = lineBelowPoint(point, p);
    if (!found)
        return {Range::NotFound, 0};
    const gfx::TextLayout& text = layout();
    std::size_t i = text.indexForOffset(*found, p.x - lineOrigin(*found).x);
    std::optional<Range> result;
    gfx::enumerateWords(text_.utf16(), text.lines()[*found].range, [&](Range word, Range) {
        // The word's end counts as part of it, so a point just after the last letter still finds
        // the word. Where two words meet, the first one is kept.
        if (!result && word.location <= i && i <= word.end())
            result = word;
    });
    return result.value_or(Range{Range::NotFound, 0});
}

Range TroviTextView::characterRangeAtIndex(std::size_t index) const {
    const auto& lines = layout().lines();
    Range result{Range::NotFound, 0};
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const auto& line = lines[i];
        // Lines of one character or none are passed over, so a word standing alone as a single
        // letter on its line is not found.
        if (line.range.length <= 1 || index < line.range.location || index > line.range.end())
            continue;
        // Reset for each line: within a line the first word that touches the index is kept, but at
        // a boundary shared by two lines a match on the later line replaces the earlier one.
        bool found = false;
        gfx::enumerateWords(text_.utf16(), line.range, [&](Range word, Range) {
            if (!found && word.location <= index && index <= word.end()) {
                result = word;
                found = true;
            }
        });
    }
    return result;
}
