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

using gfx::Point;
using gfx::Range;
using gfx::Rect;

// The child that draws the text: it takes no touches and lays the text out again on each of its layouts.
class TroviContentView : public ui::View {
public:
    TroviContentView(const Rect& frame, TroviTextView& textView) : ui::View(frame), m_textView(textView) {
        setBackgroundColor(std::nullopt);
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void layoutSubviews() override { m_textView.textChanged(); }
    void drawRect(gfx::Context& context, const Rect& rect) override { m_textView.drawContentInRect(context, rect); }
    std::string className() const override { return "TroviContentView"; }

private:
    TroviTextView& m_textView;
};

std::optional<gfx::Size> TroviTextAttachment::size() const {
    if (troviAttachmentSize)
        return troviAttachmentSize;
    if (troviAttachmentView)
        return troviAttachmentView->frame().size;
    return std::nullopt;
}

namespace {

constexpr double ContentInset = 8;
constexpr double CaretWidth = 3;

std::shared_ptr<TroviTextAttachment> attachmentIn(const gfx::AttributeValue& value) {
    if (auto* p = std::get_if<std::shared_ptr<gfx::TextAttachment>>(&value))
        return std::dynamic_pointer_cast<TroviTextAttachment>(*p);
    return nullptr;
}

template <typename T> const T* find(const gfx::Attributes& attributes, const std::string& key) {
    auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : std::get_if<T>(&it->second);
}

double floorf(double v) {
    return std::floor(float(v));
}
double ceilf(double v) {
    return std::ceil(float(v));
}

// Moves a point or rectangle between y-down coordinates and flipped ones of a space of the height.
Rect flip(const Rect& r, double height) {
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

TroviTextView::TroviTextView(const Rect& frame) : ui::ScrollView(frame), m_font(gfx::Font::system(17)) {
    setUp();
}

TroviTextView::~TroviTextView() {
    fnd::RunLoop::main().cancelPreviousPerformRequests(&m_menuRequests);
    if (m_menuHideObserver)
        ui::EditMenu::shared().removeHideObserver(m_menuHideObserver);
}

void TroviTextView::setUp() {
    alwaysBounceVertical = true;
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setClipsToBounds(true);
    m_editable = true;
    setText("");

    m_contentView = std::make_shared<TroviContentView>(bounds().insetBy(ContentInset, ContentInset), *this);
    m_contentView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    addSubview(m_contentView);

    m_longPress = std::make_shared<ui::LongPressGestureRecognizer>();
    m_longPress->setName("troviLongPress");
    m_longPress->addTarget(this, [this](ui::GestureRecognizer& r) { longPress(r); });
    m_longPress->shouldBegin = [this](ui::GestureRecognizer& r) { return longPressShouldBegin(r); };
    m_longPress->shouldRecognizeSimultaneously = [this](ui::GestureRecognizer&, ui::GestureRecognizer& other) {
        if (&other == panGestureRecognizer().get() && ui::EditMenu::shared().isVisible())
            ui::EditMenu::shared().hide();
        return false;
    };

    // The single tap does not wait for the double tap: both see the second tap, the single one first, so that
    // the word the double tap selects stands.
    m_doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    m_doubleTap->setName("troviDoubleTap");
    m_doubleTap->numberOfTapsRequired = 2;
    m_doubleTap->addTarget(this, [this](ui::GestureRecognizer& r) { doubleTap(r); });
    m_tap = std::make_shared<ui::TapGestureRecognizer>();
    m_tap->setName("troviTap");
    m_tap->addTarget(this, [this](ui::GestureRecognizer& r) { tap(r); });
    auto taps = [this](ui::GestureRecognizer& a, ui::GestureRecognizer& b) {
        return (&a == m_tap.get() && &b == m_doubleTap.get()) || (&a == m_doubleTap.get() && &b == m_tap.get());
    };
    m_tap->shouldRecognizeSimultaneously = taps;
    m_doubleTap->shouldRecognizeSimultaneously = taps;
}

void TroviTextView::didMoveToWindow() {
    ui::ScrollView::didMoveToWindow();
    // Attached once the view is owned, as recognisers hold their view weakly.
    if (window() && !m_recognizersAttached) {
        m_recognizersAttached = true;
        ui::addGestureRecognizer(*this, m_longPress);
        ui::addGestureRecognizer(*this, m_tap);
        ui::addGestureRecognizer(*this, m_doubleTap);
    }
}

std::string TroviTextView::text() const {
    return m_text.string();
}

void TroviTextView::setText(const std::string& text) {
    textWillChange();
    setAttributedString(gfx::AttributedString(text, m_defaultAttributes));
    textDidChange();
}

void TroviTextView::setFont(const gfx::Font& font) {
    m_font = font;
    m_defaultAttributes = {{gfx::attr::Font, font}, {gfx::attr::ForegroundColor, gfx::Color::black()}};
    m_layoutDirty = true;
    ++m_textRevision;
    textChanged();
}


void TroviTextView::setAttributedString(const gfx::AttributedString& text) {
    m_text = text;
    m_layoutDirty = true;
    ++m_textRevision;
    if (!m_editing && !m_editable) {
        checkLinksForRange({0, m_text.length()});
        scanAttachments();
    }
    textChanged();
    callDelegate(TroviTextViewDelegate::DidChange,
                 [this](TroviTextViewDelegate& d) { d.troviTextViewDidChange(*this); });
}

void TroviTextView::checkLinksForRange(Range range) {
    gfx::AttributedString copy = m_text;
    for (const gfx::DetectedLink& link : gfx::detectLinks(m_text.utf16())) {
        // Links only: addresses of the web and mail, not phone numbers.
        if (link.kind == gfx::DetectedLink::Kind::Phone || link.range.location < range.location ||
            link.range.end() > range.end())
            continue;
        copy.addAttribute(gfx::attr::ForegroundColor, gfx::Color::rgb(0, 0, 1), link.range);
        copy.addAttribute(gfx::attr::UnderlineStyle, std::int64_t(gfx::UnderlineStyle::Single), link.range);
    }
    if (!(copy == m_text))
        setAttributedString(copy);
}

void TroviTextView::scanAttachments() {
    gfx::AttributedString copy = m_text;
    bool found = false;
    m_text.enumerateAttribute(TroviTextAttachmentAttribute, {0, m_text.length()},
                              [&](const gfx::AttributeValue& value, Range range) {
                                  auto attachment = attachmentIn(value);
                                  if (!attachment)
                                      return;
                                  gfx::Size size = attachment->size().value_or(gfx::Size{});
                                  attachment->ascent = size.height;
                                  attachment->descent = 0;
                                  attachment->width = size.width;
                                  copy.addAttribute(gfx::attr::Attachment,
                                                    std::shared_ptr<gfx::TextAttachment>(attachment), range);
                                  found = true;
                              });
    if (found) {
        m_text = std::move(copy);
        m_layoutDirty = true;
    }
}

void TroviTextView::setDelegate(std::weak_ptr<TroviTextViewDelegate> delegate) {
    m_delegate = delegate;
    auto strong = delegate.lock();
    m_answers = strong ? strong->answeredCallbacks() : 0;
    ui::ScrollView::setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(strong));
}

void TroviTextView::callDelegate(TroviTextViewDelegate::Callback callback,
                                 const std::function<void(TroviTextViewDelegate&)>& call) {
    if (!(m_answers & callback))
        return;
    if (auto d = m_delegate.lock())
        call(*d);
}

std::shared_ptr<ui::View> TroviTextView::textContentView() const {
    return m_contentView;
}

// --- Layout ---

const gfx::TextLayout& TroviTextView::layout() const {
    double width = m_contentView ? m_contentView->bounds().width() : bounds().width() - 2 * ContentInset;
    if (!m_layout || m_layoutDirty || width != m_layoutWidth) {
        m_layout = std::make_unique<gfx::TextLayout>(m_text, width);
        m_layoutWidth = width;
        m_layoutDirty = false;
    }
    return *m_layout;
}

std::size_t TroviTextView::lineCount() const {
    // A final line break starts no line of its own here: the caret after it stays on the last line.
    const auto& lines = layout().lines();
    std::size_t count = lines.size();
    if (count > 1 && lines.back().range.length == 0)
        --count;
    return count;
}

double TroviTextView::contentHeight() const {
    return m_contentView ? m_contentView->bounds().height() : 0;
}

Point TroviTextView::lineOrigin(std::size_t line) const {
    const auto& l = layout().lines()[line];
    return {l.origin.x, contentHeight() - l.origin.y};
}

double TroviTextView::boundingHeightForWidth(double width) const {
    auto height = [this](const gfx::TextLayout& layout) {
        const auto& lines = layout.lines();
        std::size_t count = lines.size();
        if (count > 1 && lines.back().range.length == 0)
            --count;
        if (count == 0)
            return 0.0;
        return std::ceil(lines[count - 1].origin.y + lines[count - 1].descent);
    };
    if (m_contentView && width == m_contentView->bounds().width())
        return height(layout());
    return height(gfx::TextLayout(m_text, width));
}

double TroviTextView::boundingWidthForHeight(double height) const {
    return gfx::TextLayout(m_text, 0, height).size().width;
}

void TroviTextView::textChanged() {
    // A menu about the text goes when the text changes; a layout pass over the same text (a subview added or
    // taken away) leaves it.
    if (m_textRevision != m_laidOutRevision && ui::EditMenu::shared().isVisible())
        ui::EditMenu::shared().hide();
    m_laidOutRevision = m_textRevision;
    if (!m_contentView)
        return;
    double h = boundingHeightForWidth(m_contentView->bounds().width()) + m_font.lineHeight();
    Rect frame = m_contentView->frame();
    m_contentView->setFrame({frame.origin, {frame.width(), h}});
    setContentSize({bounds().width(), h});
    layout();

    for (const auto& view : m_attachmentViews)
        view->removeFromSuperview();
    m_attachmentViews.clear();
    m_text.enumerateAttribute(TroviTextAttachmentAttribute, {0, m_text.length()},
                              [&](const gfx::AttributeValue& value, Range range) {
                                  auto attachment = attachmentIn(value);
                                  if (!attachment || !attachment->troviAttachmentView)
                                      return;
                                  auto view = attachment->troviAttachmentView;
                                  m_attachmentViews.push_back(view);
                                  if (auto first = firstRectForNSRange(range))
                                      view->setFrame({first->origin, view->frame().size});
                                  addSubview(view);
                              });
    m_contentView->setNeedsDisplay();
}

void TroviTextView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
}

// --- Drawing ---

void TroviTextView::drawContentInRect(gfx::Context& context, const Rect& rect) {
    double height = contentHeight();
    context.setFillColor(selectionColor());
    drawBoundingRangeAsSelection(context, m_selectedRange, 0);
    context.setFillColor(spellingSelectionColor());
    drawBoundingRangeAsSelection(context, m_correctionRange, 2);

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
        for (const auto& run : line.runs) {
            if (const gfx::Color* highlight = find<gfx::Color>(run.attributes, TroviBackgroundColorAttribute)) {
                double x = origin.x + text.offsetForIndex(i, run.range.location);
                Rect flipped{x, origin.y - run.descent, run.width, run.ascent + run.descent};
                context.setFillColor(*highlight);
                context.fillRect(flip(flipped, height));
            }
            if (run.attributes.count(gfx::attr::Link))
                color = gfx::Color::rgb(0, 0, 1);
        }
        text.drawLine(context, i, {origin.x, baseline}, color);
        for (const auto& run : line.runs) {
            auto it = run.attributes.find(TroviTextAttachmentAttribute);
            if (it == run.attributes.end())
                continue;
            auto attachment = attachmentIn(it->second);
            if (!attachment || !attachment->troviAttachmentSize || !attachment->attachmentDrawInRect)
                continue;
            // At the run's first glyph, standing on the baseline.
            gfx::Size size = *attachment->troviAttachmentSize;
            Rect flipped{origin.x + run.x, origin.y, size.width, size.height};
            context.save();
            attachment->attachmentDrawInRect(context, flip(flipped, height));
            context.restore();
        }
    }
}

void TroviTextView::drawBoundingRangeAsSelection(gfx::Context& context, Range range, double cornerRadius) {
    if (range.length == 0 || range.location == Range::NotFound)
        return;
    const gfx::TextLayout& text = layout();
    const auto& lines = text.lines();
    std::vector<Rect> rects;
    double width = m_contentView ? m_contentView->bounds().width() : 0;
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const auto& line = lines[i];
        Range overlap = rangeIntersection(line.range, range);
        if (overlap.length == 0)
            continue;
        double xStart = text.offsetForIndex(i, overlap.location);
        double xEnd = text.offsetForIndex(i, overlap.end());
        Point origin = lineOrigin(i);
        Rect r{origin.x + xStart, origin.y - line.descent, xEnd - xStart, line.ascent + line.descent};
        if (line.range.length == 1)
            r.size.width = width;
        rects.push_back(r);
    }
    drawPathFromRects(context, rects, cornerRadius);
}

void TroviTextView::drawPathFromRects(gfx::Context& context, const std::vector<Rect>& rects, double cornerRadius) {
    if (rects.empty())
        return;
    double width = m_contentView ? m_contentView->bounds().width() : 0;
    double height = contentHeight();
    Rect first = rects.front(), last = rects.back();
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
    if (!m_contentView)
        return flipped;
    return m_contentView->convertRectTo(flippedContentRect(flipped), this);
}

Rect TroviTextView::caretRectForIndex(std::size_t index) const {
    const std::u16string& s = m_text.utf16();
    const gfx::TextLayout& text = layout();
    const auto& lines = text.lines();
    std::size_t count = lineCount();
    if (s.empty() || index == 0) {
        return {0, contentHeight() - m_font.leading(), CaretWidth,
                m_font.ascender() + std::abs(2 * m_font.descender())};
    }
    if (index == s.size() && s.back() == u'\n' && count > 0) {
        const auto& line = lines[count - 1];
        Point origin = lineOrigin(count - 1);
        return {origin.x + text.offsetForIndex(count - 1, line.range.location),
                floorf(origin.y - m_font.leading() - line.descent), CaretWidth,
                ceilf(2 * line.descent + line.ascent)};
    }
    index = std::min(index, s.size());
    std::optional<Rect> caret;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& line = lines[i];
        if (index < line.range.location || index > line.range.end())
            continue;
        double offset = text.offsetForIndex(i, index);
        if (m_selectedRange.length > 0 && index != m_selectedRange.location && line.range.length == 1)
            offset = (m_contentView ? m_contentView->bounds().width() : 0) - CaretWidth;
        else if (index > 0 && s[index - 1] == u'\n' && line.range.length == 1)
            offset = 0;
        Point origin = lineOrigin(i);
        caret = Rect{origin.x + offset, floorf(origin.y - line.descent), CaretWidth,
                     ceilf(2 * line.descent + line.ascent)};
    }
    return caret.value_or(Rect{});
}

std::optional<Rect> TroviTextView::firstRectForNSRange(Range range) const {
    const gfx::TextLayout& text = layout();
    const auto& lines = text.lines();
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const auto& line = lines[i];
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
    if (!m_contentView)
        return std::nullopt;
    Point p = m_contentView->convertPointFrom(point, this);
    flipped = {p.x, contentHeight() - p.y};
    for (std::size_t i = 0; i < lineCount(); ++i)
        if (lineOrigin(i).y < flipped.y)
            return i;
    return std::nullopt;
}

std::size_t TroviTextView::closestIndexToPoint(Point point) const {
    Point p;
    auto line = lineBelowPoint(point, p);
    if (!line)
        return m_text.length();
    return layout().indexForOffset(*line, p.x - lineOrigin(*line).x);
}

std::size_t TroviTextView::closestWhiteSpaceIndexToPoint(Point point) const {
    std::size_t length = m_text.length();
    Point p;
    auto found = lineBelowPoint(point, p);
    if (!found)
        return length;
    const gfx::TextLayout& text = layout();
    const auto& line = text.lines()[*found];
    std::size_t i = text.indexForOffset(*found, p.x - lineOrigin(*found).x);
    if (line.range.length == 0 || i >= length)
        return length;
    if (line.range.length < 2 || i == line.range.location)
        return line.range.location;
    if (i < line.range.end()) {
        std::size_t result = length;
        bool done = false;
        gfx::enumerateWords(m_text.utf16(), line.range, [&](Range word, Range enclosing) {
            if (done || !enclosing.contains(i))
                return;
            // The nearer end of the word, by halves of its enclosing range.
            result = i > enclosing.location + enclosing.length / 2 ? word.end() : word.location;
            done = true;
        });
        return result;
    }
    return m_text.utf16()[line.range.end() - 1] == u'\n' ? i - 1 : line.range.end();
}

Range TroviTextView::characterRangeAtPoint(Point point) const {
    Point p;
    auto found = lineBelowPoint(point, p);
    if (!found)
        return {Range::NotFound, 0};
    const gfx::TextLayout& text = layout();
    std::size_t i = text.indexForOffset(*found, p.x - lineOrigin(*found).x);
    std::optional<Range> result;
    gfx::enumerateWords(m_text.utf16(), text.lines()[*found].range, [&](Range word, Range) {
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
        if (line.range.length <= 1 || index < line.range.location || index > line.range.end())
            continue;
        bool found = false;
        gfx::enumerateWords(m_text.utf16(), line.range, [&](Range word, Range) {
            if (!found && word.location <= index && index <= word.end()) {
                result = word;
                found = true;
            }
        });
    }
    return result;
}
