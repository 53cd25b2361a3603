/*
 * Shows, selects and edits multi-line text inside a scroll view. The editor holds the plain text
 * and selection, an optional attributed copy holds the styling, and a cached layout turns them
 * into lines for drawing, hit testing and caret geometry. User input enters through taps, presses
 * and the responder methods, passes to the editor, and comes back through its callbacks, which
 * restyle, lay out, redraw and then report. A flag raised around user actions separates them from
 * program changes, so only the former reach the delegate as selection changes.
 */
#include "Platform/UI/TextView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/DrawingView.h"
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The content view calls back into drawText, which is virtual, so a subclass can replace the
// drawing. The editor's three hooks are set here, before any edit can arrive.
TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::white());
    alwaysBounceVertical = true;
    content_ =
        std::make_shared<DrawingView>([this](gfx::Context& context) { drawText(context); }, "TextContent");
    addSubview(content_);
    // With no delegate, or one that has gone away, every change is allowed.
    editor_.shouldChange = [this](TextRange range, const std::string& replacement) {
        auto d = textDelegate_.lock();
        return !d || d->shouldChangeTextInRange(*this, range, replacement);
    };
    editor_.didChange = [this] { editorChanged(); };
    editor_.didChangeSelection = [this] { selectionChanged(); };
}

// Recognisers attach once the view is owned and in a window (a view under construction has no owner yet).
void TextView::didMoveToWindow() {
    // The flag stays set when the view leaves its window, so coming back does not attach a second
    // pair of recognisers and handle each tap twice.
    ScrollView::didMoveToWindow();
    if (!window() || gesturesAttached_)
        return;
    gesturesAttached_ = true;
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(this, [this](GestureRecognizer& g) {
        if (g.state() == GestureStateRecognized)
            tapped(g.location());
    });
    addGestureRecognizer(*this, tap);
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->addTarget(this, [this](GestureRecognizer& g) {
        // Acts at the start of the press, and ignores the later states of the same press, so the
        // word is selected and the menu shown once.
        if (g.state() == GestureState::Began)
            pressed(g.location());
    });
    addGestureRecognizer(*this, press);
}

// Gives the focus back directly. Unlike resignFirstResponder it asks no delegate and posts no
// notification, as the object is already being destroyed.
TextView::~TextView() {
    if (editing_)
        releaseInputFocus(*this, window());
}

// One delegate serves both roles: the typed pointer is kept here and the same object is handed to
// the scroll view. An expired or empty pointer clears both.
void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
    textDelegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

// Dropping the attributed copy makes displayText build the text from the view's own font, colour
// and alignment again.
void TextView::setText(std::string text) {
    attributed_.reset();
    editor_.setText(text);
    invalidateLayout();
    textChanged();
}

gfx::AttributedString TextView::attributedText() const {
    return displayText();
}

// The editor takes the plain string first, because the next line moves the text away.
void TextView::setAttributedText(gfx::AttributedString text) {
    editor_.setText(text.string());
    attributed_ = std::move(text);
    invalidateLayout();
    textChanged();
}

// While an attributed text is set, displayText returns it as it is, so the font, colour and
// alignment set here show only after setText drops it.
void TextView::setFont(gfx::Font font) {
    font_ = std::move(font);
    invalidateLayout();
}

void TextView::setTextColor(Color color) {
    textColor_ = color;
    invalidateLayout();
}

void TextView::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    invalidateLayout();
}

void TextView::setTextContainerInset(EdgeInsets inset) {
    inset_ = inset;
    invalidateLayout();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && editing_)
        resignFirstResponder();
}

// Turning selection off collapses it to a caret at its end: location 3 with length 4 becomes
// location 7 with length 0.
void TextView::setSelectable(bool selectable) {
    selectable_ = selectable;
    if (!selectable)
        setSelectedRange({editor_.selectedRange().end(), 0});
}

// Lowers the flag for this call and then puts the old value back. A delegate that sets the
// selection from inside a user action is therefore not told of its own change, while the rest of
// that action still counts as the user's.
void TextView::setSelectedRange(TextRange range) {
    bool user = userChange_;
    userChange_ = false;
    editor_.setSelectedRange(range);
    userChange_ = user;
}

gfx::AttributedString TextView::displayText() const {
    if (attributed_)
        return *attributed_;
    gfx::ParagraphStyle paragraph;
    paragraph.alignment = alignment_;
    return gfx::AttributedString(editor_.text(), {{gfx::attr::Font, font_},
                                                  {gfx::attr::ForegroundColor, textColor_},
                                                  {gfx::attr::ParagraphStyle, paragraph}});
}

// Keeps the attributed text in step with an edit: the changed middle takes the attributes of the character
// before it (or after it at the start).
void TextView::syncAttributed() {
    if (!attributed_)
        return;
    // Compared in UTF-16 units, because the ranges of the attributed text count those and not
    // bytes.
    std::u16string now = gfx::toUTF16(editor_.text());
    const std::u16string& was = attributed_->utf16();
    if (now == was)
        return;
    // Finds the smallest changed middle. From "hello" to "heXllo" the prefix is 2 and the suffix
    // 3, so the empty range at 2 is replaced by "X" with the attributes of index 1. From "hello"
    // to "heo" the prefix is 2 and the suffix 1, so two units at 2 are removed.
    std::size_t prefix = 0;
    while (prefix < now.size() && prefix < was.size() && now[prefix] == was[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix already takes both
    // old units, so the suffix stays 0 and one "a" is added at the end.
    while (suffix < now.size() - prefix && suffix < was.size() - prefix &&
           now[now.size() - 1 - suffix] == was[was.size() - 1 - suffix])
        ++suffix;
    gfx::Attributes attributes;
    if (was.size() > 0)
        attributes = attributed_->attributesAt(prefix > 0 ? prefix - 1 : 0);
    // Typing after an image or a link must not repeat the image or stretch the link over the new
    // text.
    attributes.erase(gfx::attr::Attachment);
    attributes.erase(gfx::attr::Link);
    std::string inserted = gfx::toUTF8(now.substr(prefix, now.size() - prefix - suffix));
    attributed_->replaceCharacters({prefix, was.size() - prefix - suffix},
                                   gfx::AttributedString(inserted, attributes));
}

// Built on first use and again when the width changes. A width of 320 with insets of 5 on each
// side lays out at 310, and the floor of 1 keeps a very narrow view from asking for a zero or
// negative width. The reference is good only until the layout is next rebuilt or reset.
const gfx::TextLayout& TextView::layout() const {
    double width = std::max(1.0, bounds().width() - (inset_.left + inset_.right));
    if (!layout_ || layoutWidth_ != width) {
        layout_ = std::make_unique<gfx::TextLayout>(displayText(), width);
        layoutWidth_ = width;
    }
    return *layout_;
}

// updateContent asks for the layout at once, so the new one is built here and not at the next
// drawing.
void TextView::invalidateLayout() {
    layout_.reset();
    updateContent();
}

// The drawn content fills at least the visible height, but the scrollable size is that of the
// text. Text 30.4 high with insets of 8 and 8 gives 47; in a view 100 high the content is 100 high
// and the content size 47.
void TextView::updateContent() {
    Rect b = bounds();
    Size text = layout().size();
    double height = std::ceil(text.height + (inset_.top + inset_.bottom));
    content_->setFrame({0, 0, b.width(), std::max(height, b.height())});
    setContentSize({b.width(), height});
    content_->setNeedsDisplay();
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The width decides where lines break, so a new one needs a new layout and content size.
    if (content_->frame().width() != bounds().width())
        updateContent();
}

// Measures with a layout of its own, so the cached one keeps the width on screen. A width of zero
// or less means the current width, and the width is returned as asked even when the lines are
// shorter.
Size TextView::sizeThatFits(Size size) const {
    double width = size.width > 0 ? size.width : bounds().width();
    gfx::TextLayout measure(displayText(), std::max(1.0, width - (inset_.left + inset_.right)));
    return {width, std::ceil(measure.size().height + (inset_.top + inset_.bottom))};
}

// An index past the end gives the caret after the last character. The layout knows nothing of the
// insets, so they are added here and taken off again in the point lookups.
Rect TextView::caretRect(std::size_t index) const {
    return layout().caretRect(std::min(index, editor_.length())).offsetBy(inset_.left, inset_.top);
}

std::vector<Rect> TextView::selectionRects(TextRange range) const {
    std::vector<Rect> rects;
    if (range.length == 0)
        return rects;
    const auto& lay = layout();
    for (const auto& line : lay.lines()) {
        std::size_t start = std::max(range.location, line.range.location);
        std::size_t end = std::min(range.end(), line.range.end());
        if (start >= end)
            continue;
        double x1 = lay.positionForIndex(start).x;
        // A selection that goes on past the line reaches to the line's end.
        double x2 = range.end() > line.range.end() ? line.origin.x + line.width : lay.positionForIndex(end).x;
        // In right-to-left text the end of the range can lie left of its start.
        if (x2 < x1)
            std::swap(x1, x2);
        rects.push_back(
            Rect{x1, line.origin.y - line.ascent, std::max(1.0, x2 - x1), line.ascent + line.descent}
                .offsetBy(inset_.left, inset_.top));
    }
    return rects;
}

std::size_t TextView::closestIndexToPoint(Point point) const {
    return layout().indexAtPoint({point.x - inset_.left, point.y - inset_.top});
}

std::size_t TextView::characterIndexAtPoint(Point point) const {
    return layout().characterAtPoint({point.x - inset_.left, point.y - inset_.top});
}

// The selection is painted first so that the text stays readable above it. The caret comes last,
// and only for an empty selection while editing.
void TextView::drawText(gfx::Context& context) {
    TextRange selection = editor_.selectedRange();
    if (selection.length > 0 && (editing_ || selectable_)) {
        context.setFillColor(selectionColor);
        for (const Rect& r : selectionRects(selection))
            context.fillRect(r);
    }
    layout().draw(context, {inset_.left, inset_.top});
    if (editing_ && selection.length == 0) {
        Rect caret = caretRect(selection.location);
        context.setFillColor(caretColor);
        context.fillRect({std::round(caret.x()), caret.y(), 2, caret.height()});
    }
}

void TextView::scrollRangeToVisible(TextRange range) {
    Rect target = caretRect(range.location);
    if (range.length > 0)
        target = target.unite(caretRect(range.end()));
    // Grown by the top inset above and below, so that reaching the first line also brings the
    // space above it into view.
    scrollRectToVisible(target.insetBy(0, -inset_.top), false);
}

// The order matters: the attributed copy must match the editor before layout, since it is what
// gets laid out, and the layout must be new before the delegate asks for geometry. Scrolling comes
// last, so it follows any change that the delegate made.
void TextView::editorChanged() {
    syncAttributed();
    invalidateLayout();
    textChanged();
    if (auto d = textDelegate_.lock())
        d->textViewDidChange(*this);
    fnd::NotificationCenter::defaultCenter().post("UITextViewTextDidChangeNotification", this);
    scrollRangeToVisible(editor_.selectedRange());
}

void TextView::selectionChanged() {
    content_->setNeedsDisplay();
    if (!userChange_)
        return;
    if (auto d = textDelegate_.lock())
        d->textViewDidChangeSelection(*this);
}

void TextView::tapped(Point point) {
    EditMenu::shared().hide();
    if (!editable_) {
        // A link of read-only text: the delegate decides whether the application opens it.
        std::size_t index = characterIndexAtPoint(point);
        // The tap hit no character, so there is no link to follow and the selection stays.
        if (index == gfx::Range::NotFound || index >= displayText().length())
            return;
        gfx::Range range;
        gfx::AttributedString shown = displayText();
        // Also fills in the stretch of text that carries the link, which is what the delegate
        // receives as its range.
        gfx::AttributeValue link = shown.attributeAt(gfx::attr::Link, index, &range);
        if (const auto* url = std::get_if<std::string>(&link)) {
            auto d = textDelegate_.lock();
            if (!d || d->shouldInteractWithURL(*this, *url, {range.location, range.length}))
                Application::shared().openURL(*url);
            return;
        }
        if (selectable_ && editor_.selectedRange().length > 0) {
            // A tap beside any link in read-only text clears an existing selection, and counts as
            // the user's change.
            userChange_ = true;
            editor_.setSelectedRange({index, 0});
            userChange_ = false;
        }
        return;
    }
    // The first tap both begins editing and places the caret. If editing is refused, the tap does
    // nothing more.
    if (!editing_ && !becomeFirstResponder())
        return;
    userChange_ = true;
    // Ends text still being composed before the caret moves away from it.
    editor_.unmarkText();
    editor_.setSelectedRange({closestIndexToPoint(point), 0});
    userChange_ = false;
}

void TextView::pressed(Point point) {
    if (!selectable_ && !editable_)
        return;
    std::size_t index = closestIndexToPoint(point);
    userChange_ = true;
    editor_.setSelectedRange({index, 0});
    editor_.selectWord();
    userChange_ = false;
    // The edit menu over the selected word.
    Rect over = caretRect(index);
    // Starting from the caret keeps the area usable when no word was found and there are no
    // selection rectangles.
    for (const Rect& r : selectionRects(editor_.selectedRange()))
        over = over.unite(r);
    // The menu can outlast the view, so its callbacks hold it weakly and answer false once it is
    // gone.
    std::weak_ptr<View> weak = weak_from_this();
    auto view = [weak] { return std::static_pointer_cast<TextView>(weak.lock()); };
    EditMenu::shared().show(
        *this, over,
        [view](EditAction action) {
            auto v = view();
            return v && v->canPerformAction(action);
        },
        [view](EditAction action) {
            auto v = view();
            return v && v->performAction(action);
        });
}

// The delegate is asked before the focus is taken, so a refusal leaves everything as it was. The
// editing flag is set before the keyboard and the delegate hear of it, so both find the view
// editing and a nested call returns at once.
bool TextView::becomeFirstResponder() {
    if (editing_)
        return true;
    if (!editable_)
        return false;
    auto d = textDelegate_.lock();
    if (d && !d->textViewShouldBeginEditing(*this))
        return false;
    if (!takeInputFocus(*this, window()))
        return false;
    editing_ = true;
    Keyboard::shared().show(this);
    content_->setNeedsDisplay();
    if (d)
        d->textViewDidBeginEditing(*this);
    fnd::NotificationCenter::defaultCenter().post("UITextViewTextDidBeginEditingNotification", this);
    return true;
}

// The flag drops before the focus is released, so a call back into this method finds nothing left
// to do.
bool TextView::resignFirstResponder() {
    if (!editing_)
        return true;
    auto d = textDelegate_.lock();
    if (d && !d->textViewShouldEndEditing(*this))
        return false;
    editing_ = false;
    editor_.unmarkText();
    releaseInputFocus(*this, window());
    content_->setNeedsDisplay();
    if (d)
        d->textViewDidEndEditing(*this);
    fnd::NotificationCenter::defaultCenter().post("UITextViewTextDidEndEditingNotification", this);
    return true;
}

void TextView::insertText(const std::string& text) {
    if (!editing_)
        return;
    userChange_ = true;
    editor_.insertText(text);
    userChange_ = false;
}

void TextView::deleteBackward() {
    if (!editing_)
        return;
    userChange_ = true;
    editor_.deleteBackward();
    userChange_ = false;
}

// Without the focus only Copy and Select All are possible, and only in selectable text. What
// remains is up to the editor, given its selection and the pasteboard.
bool TextView::canPerformAction(EditAction action) const {
    if (!editing_ && !(selectable_ && (action == EditAction::Copy || action == EditAction::SelectAll)))
        return false;
    return editor_.canPerform(action, Pasteboard::general());
}

bool TextView::performAction(EditAction action) {
    if (!canPerformAction(action))
        return false;
    userChange_ = true;
    bool done = editor_.perform(action, Pasteboard::general());
    userChange_ = false;
    return done;
}

} // namespace ui
