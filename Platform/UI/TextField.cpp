/*
 * Draws and edits one line of text, leaving the text, selection and limits to the TextEditor it
 * owns and turning that editor's callbacks into delegate questions, redraws, control events and
 * notifications. A tap or long press leads to becomeFirstResponder(), which takes the window's
 * input focus and shows the keyboard; after that, typed text and menu commands are passed to the
 * editor. editing_ gates that input and also decides which side views and buttons show, so
 * starting and ending editing ask for layout.
 */
#include "Platform/UI/TextField.h"

#include "Platform/Foundation/Utf16.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Path.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/HeldSubview.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/Window.h"

#include <cmath>

namespace ui {

TextField::TextField(const Rect& frame) : Control(frame) {
    editor_.singleLine = true;
    // A missing or expired delegate allows the change. Capturing this is sound because the editor
    // is a member and goes away with the field.
    editor_.shouldChange = [this](TextRange range, const std::string& replacement) {
        auto d = delegate_.lock();
        return !d || d->shouldChangeCharactersInRange(*this, range, replacement);
    };
    // Not reached from setText(), so text set by the program sends neither the event nor the
    // notification.
    editor_.didChange = [this] {
        setNeedsDisplay();
        sendActionsForControlEvents(ControlEventEditingChanged);
        fnd::NotificationCenter::defaultCenter().post("UITextFieldTextDidChangeNotification", this);
    };
    editor_.didChangeSelection = [this] { setNeedsDisplay(); };
}

TextField::~TextField() {
    // Destruction cannot be refused, so focus is given up directly, without the delegate calls or
    // end events of resignFirstResponder().
    if (editing_)
        releaseInputFocus(*this, window());
}

void TextField::setText(std::string text) {
    editor_.setText(text);
    setNeedsDisplay();
    setNeedsLayout();
}

void TextField::setInputAccessoryView(ViewPtr view) {
    accessory_ = std::move(view);
    if (editing_)
        Keyboard::shared().setAccessoryView(this, accessory_);
}

void TextField::setPlaceholder(std::string placeholder) {
    // An unlabelled field is known by its placeholder (the driver and accessibility find it so).
    if (accessibilityLabel().empty() || accessibilityLabel() == placeholder_)
        setAccessibilityLabel(placeholder);
    // Replaced last, since the test above needs the old placeholder to tell a label taken from it
    // from one set separately.
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}
void TextField::setFont(gfx::Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}
void TextField::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}
void TextField::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}
void TextField::setBorderStyle(TextBorderStyle style) {
    border_ = style;
    if (style == TextBorderStyle::RoundedRect && !backgroundColor())
        setBackgroundColor(Color::white());
    setNeedsDisplay();
}
void TextField::setSecureTextEntry(bool secure) {
    editor_.secure = secure;
    setNeedsDisplay();
}

void TextField::setLeftView(ViewPtr view) {
    replaceHeldSubview(*this, leftView_, std::move(view));
    setNeedsLayout();
}

void TextField::setRightView(ViewPtr view) {
    replaceHeldSubview(*this, rightView_, std::move(view));
    setNeedsLayout();
}

bool TextField::showing(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return editing_;
    case TextFieldViewMode::UnlessEditing:
        return !editing_;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

bool TextField::showsClearButton() const {
    return showing(clearButtonMode) && editor_.length() > 0;
}

Rect TextField::clearButtonRectForBounds(const Rect& b) const {
    // The button sits left of a shown right view. In a 200 by 31 field without one it spans x 175
    // to 194 and y 6 to 25.
    double right = b.width() - (rightView_ && showing(rightViewMode) ? rightView_->frame().width() : 0);
    return {right - 25, b.midY() - 9.5, 19, 19};
}

// A shown side view replaces the 7 point border inset rather than adding to it, and a shown clear
// button finally sets the right edge. With a border and only the clear button in a width of 200,
// text runs from 7 to 171, so 164 points.
Rect TextField::textRectForBounds(const Rect& b) const {
    double left = border_ == TextBorderStyle::None ? 0 : 7;
    double right = b.width() - (border_ == TextBorderStyle::None ? 0 : 7);
    if (leftView_ && showing(leftViewMode))
        left = leftView_->frame().width();
    if (rightView_ && showing(rightViewMode))
        right = b.width() - rightView_->frame().width();
    if (showsClearButton())
        right = clearButtonRectForBounds(b).x() - 4;
    return {left, 0, std::max(0.0, right - left), b.height()};
}

namespace {

double textFieldTextWidth(const std::string& text, const gfx::Font& font) {
    return gfx::TextLayout(gfx::AttributedString(text, {{gfx::attr::Font, font}})).size().width;
}

} // namespace

gfx::Font TextField::drawnFont() const {
    // While editing the text keeps its size, where the caret and the taps that place it measure it.
    if (!adjustsFontSizeToFitWidth || editing_ || editor_.length() == 0)
        return font_;
    double room = textRectForBounds(bounds()).width();
    std::string shown = displayText();
    double natural = textFieldTextWidth(shown, font_);
    if (room <= 0 || natural <= room)
        return font_;
    // A minimum below 1 counts as 1, and one above the field's own size is brought down to it, so
    // fitting never enlarges the text.
    double smallest = std::min(font_.size(), std::max(minimumFontSize, 1.0));
    // Half points down from the proportional size, as glyph advances do not scale exactly.
    double size = std::max(smallest, std::floor(font_.size() * room / natural * 2) / 2);
    // For size 17, natural width 200 and room 164 the estimate is 13.94, floored to 13.5; smaller
    // steps follow while the measured text is still too wide. The loop stops at the smallest size
    // even if the text does not fit.
    while (size > smallest && textFieldTextWidth(shown, font_.withSize(size)) > room)
        size = std::max(smallest, size - 0.5);
    return font_.withSize(size);
}

bool TextField::isTruncated() const {
    if (editor_.length() == 0)
        return false;
    constexpr double Slack = 0.5;
    return textFieldTextWidth(displayText(), drawnFont()) > textRectForBounds(bounds()).width() + Slack;
}

std::string TextField::displayText() const {
    if (!editor_.secure)
        return editor_.text();
    std::string bullets;
    // One bullet, itself a single UTF-16 unit, stands for each unit of the text, so the editor's
    // selection offsets also fit the bullets when drawRect() places the caret. A surrogate pair
    // shows as two.
    for (std::size_t i = 0; i < fnd::utf16Length(editor_.text()); ++i)
        bullets += "•";
    return bullets;
}

bool TextField::becomeFirstResponder() {
    if (editing_)
        return true;
    if (!isEnabled())
        return false;
    auto d = delegate_.lock();
    if (d && !d->textFieldShouldBeginEditing(*this))
        return false;
    // Focus is taken only after the delegate agrees, and editing_ is set only once that succeeds,
    // so the early returns leave the field idle.
    if (!takeInputFocus(*this, window()))
        return false;
    editing_ = true;
    // The editor's setText() skips shouldChange and didChange, so this clearing can be neither
    // refused nor reported as an edit.
    if (clearsOnBeginEditing)
        editor_.setText("");
    Keyboard::shared().show(this);
    if (accessory_)
        Keyboard::shared().setAccessoryView(this, accessory_);
    setNeedsLayout();
    setNeedsDisplay();
    if (d)
        d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    fnd::NotificationCenter::defaultCenter().post("UITextFieldTextDidBeginEditingNotification", this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!editing_)
        return true;
    auto d = delegate_.lock();
    if (d && !d->textFieldShouldEndEditing(*this))
        return false;
    // Cleared before focus is released and the callbacks run, so a nested call to this method
    // returns at once.
    editing_ = false;
    editor_.unmarkText();
    releaseInputFocus(*this, window());
    setNeedsLayout();
    setNeedsDisplay();
    if (d)
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    fnd::NotificationCenter::defaultCenter().post("UITextFieldTextDidEndEditingNotification", this);
    return true;
}

void TextField::insertText(const std::string& text) {
    if (!editing_)
        return;
    // Return: the delegate decides; the field itself never takes a line break.
    auto newline = text.find_first_of("\r\n");
    // Text before the break is inserted, Return is handled, then the method calls itself with what
    // follows. Pasted text does not pass here; the editor turns its line breaks into spaces.
    if (newline != std::string::npos) {
        if (newline > 0)
            editor_.insertText(text.substr(0, newline));
        auto d = delegate_.lock();
        if (!d || d->textFieldShouldReturn(*this))
            sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
        // The delegate or an action may have ended editing, in which case the rest is dropped.
        if (newline + 1 < text.size() && editing_)
            insertText(text.substr(newline + 1));
        return;
    }
    editor_.insertText(text);
}

void TextField::deleteBackward() {
    if (editing_)
        editor_.deleteBackward();
}

bool TextField::canPerformAction(EditAction action) const {
    return editing_ && editor_.canPerform(action, Pasteboard::general());
}

bool TextField::performAction(EditAction action) {
    return editing_ && editor_.perform(action, Pasteboard::general());
}

// A field that leaves its window while editing stops editing there: the window must not keep pointing at a
// field that may be gone.
void TextField::willMoveToWindow(Window* newWindow) {
    Control::willMoveToWindow(newWindow);
    // A delegate's refusal cannot keep the field editing in a window it leaves, so focus is then
    // dropped by force, without the end events.
    if (editing_ && newWindow != window() && !resignFirstResponder()) {
        editing_ = false;
        releaseInputFocus(*this, window());
    }
}

// Recognisers attach once the field is owned and in a window (a view under construction has no owner yet).
void TextField::didMoveToWindow() {
    Control::didMoveToWindow();
    if (!window() || press_)
        return;
    press_ = std::make_shared<LongPressGestureRecognizer>();
    press_->addTarget(this, [this](GestureRecognizer& g) {
        if (g.state() == GestureState::Began)
            pressed();
    });
    addGestureRecognizer(*this, press_);
}

// A long press starts editing and offers the edit menu over the field.
void TextField::pressed() {
    if (!editing_ && !becomeFirstResponder())
        return;
    // The shared menu can hold these callbacks after the field is gone, so they keep a weak
    // reference and answer false once it no longer locks.
    std::weak_ptr<View> weak = weak_from_this();
    auto field = [weak] { return std::static_pointer_cast<TextField>(weak.lock()); };
    EditMenu::shared().show(
        *this, textRectForBounds(bounds()),
        [field](EditAction action) {
            auto f = field();
            return f && f->canPerformAction(action);
        },
        [field](EditAction action) {
            auto f = field();
            return f && f->performAction(action);
        });
}

void TextField::clear() {
    auto d = delegate_.lock();
    if (d && !d->textFieldShouldClear(*this))
        return;
    // Deleting through the editor asks shouldChange as well and reports the edit, which setText()
    // would not do.
    editor_.selectAll();
    editor_.deleteBackward();
}

void TextField::endTracking(Point location, bool inside) {
    if (!inside)
        return;
    EditMenu::shared().hide();
    // The button takes touches only while editing; otherwise a tap there starts editing, even in
    // Always mode. Growing by 6 on each side makes the 19 point button a 31 point target.
    if (editing_ && showsClearButton() &&
        clearButtonRectForBounds(bounds()).insetBy(-6, -6).contains(location)) {
        clear();
        return;
    }
    becomeFirstResponder();
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    Rect b = bounds();
    if (leftView_) {
        leftView_->setHidden(!showing(leftViewMode));
        Rect f = leftView_->frame();
        // The view keeps its own size and only its position is set. A 20 point view in a 31 point
        // field gets y 6, from 5.5 rounded.
        leftView_->setFrame({0, std::round((b.height() - f.height()) / 2), f.width(), f.height()});
    }
    if (rightView_) {
        rightView_->setHidden(!showing(rightViewMode));
        Rect f = rightView_->frame();
        rightView_->setFrame(
            {b.width() - f.width(), std::round((b.height() - f.height()) / 2), f.width(), f.height()});
    }
}

void TextField::drawRect(gfx::Context& context, const Rect&) {
    Rect b = bounds();
    switch (border_) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
        context.setStrokeColor(Color::rgb(0.5, 0.5, 0.5));
        context.setLineWidth(1);
        context.strokeRect(b.insetBy(0.5, 0.5));
        break;
    case TextBorderStyle::RoundedRect:
        context.setStrokeColor(Color::rgb(0.8, 0.8, 0.8));
        context.setLineWidth(1);
        context.stroke(gfx::Path::roundedRect(b.insetBy(0.5, 0.5), 5));
        break;
    }
    Rect textRect = textRectForBounds(b);
    bool empty = editor_.length() == 0;
    std::string shown = empty ? placeholder_ : displayText();
    Color color = empty ? Color::rgb(0.7, 0.7, 0.72) : textColor_;
    if (!isEnabled())
        color = color.withAlpha(color.alpha() * 0.5);
    gfx::ParagraphStyle paragraph;
    paragraph.alignment = alignment_;
    paragraph.lineBreakMode = gfx::LineBreakMode::Clip;
    const gfx::Font font = empty ? font_ : drawnFont();
    gfx::AttributedString text(shown, {{gfx::attr::Font, font},
                                       {gfx::attr::ForegroundColor, color},
                                       {gfx::attr::ParagraphStyle, paragraph}});
    gfx::TextLayout layout(text, textRect.width());
    layout.setMaximumLines(1);
    double lineHeight = font.lineHeight();
    double y = std::round(textRect.y() + (textRect.height() - lineHeight) / 2);
    context.save();
    context.clip(textRect);
    layout.draw(context, {textRect.x(), y});
    if (editing_) {
        // The caret (or selection) in the tint colour.
        auto selection = editor_.selectedRange();
        if (!empty || selection.location == 0) {
            // Measures displayText() and not the placeholder, with the font and alignment of the
            // drawn line, so caret positions match the text on screen.
            gfx::AttributedString measured(
                displayText(), {{gfx::attr::Font, font}, {gfx::attr::ParagraphStyle, paragraph}});
            gfx::TextLayout caretLayout(measured, textRect.width());
            Rect caret = caretLayout.caretRect(selection.location);
            context.setFillColor(tintColor());
            if (selection.length > 0) {
                Rect end = caretLayout.caretRect(selection.end());
                context.setFillColor(tintColor().withAlpha(0.25));
                // Layout positions are relative to the text rectangle: with its x at 7, ends at 40
                // and 70 fill from 47 to 77. The fill is translucent because it goes over text
                // already drawn.
                context.fillRect({textRect.x() + caret.x(), y, end.x() - caret.x(), lineHeight});
            } else {
                context.fillRect({textRect.x() + caret.x(), y, 2, lineHeight});
            }
        }
    }
    // The clip ends 4 points short of the clear button, so it must be lifted before the button is
    // drawn.
    context.restore();
    if (editing_ && showsClearButton()) {
        Rect clearRect = clearButtonRectForBounds(b);
        context.setFillColor(Color::rgb(0.7, 0.7, 0.72));
        context.fillEllipse(clearRect);
        context.setStrokeColor(Color::white());
        context.setLineWidth(1.5);
        Point c = clearRect.center();
        context.strokeLine({c.x - 3.5, c.y - 3.5}, {c.x + 3.5, c.y + 3.5});
        context.strokeLine({c.x + 3.5, c.y - 3.5}, {c.x - 3.5, c.y + 3.5});
    }
}

// Returns true also when there is nothing to end; false comes only from a responder that refuses
// to resign. A first responder that is not a View counts as nothing to end.
bool endEditing(View& view) {
    Window* w = view.window();
    if (!w)
        return true;
    auto* responder = dynamic_cast<View*>(w->firstResponder());
    if (!responder || !(responder == &view || responder->isDescendantOf(&view)))
        return true;
    return responder->resignFirstResponder();
}

} // namespace ui
