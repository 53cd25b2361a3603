// A single-line text field: placeholder, clear button, left and right views, secure entry, editing through
// the keyboard with a delegate that may refuse changes.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextStyle.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/TextEditor.h"

namespace ui {

class LongPressGestureRecognizer;
class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // `range` counts UTF-16 units of the current text.
    virtual bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };

// The settings of the keyboard a text input asks for.
struct TextInputTraits {
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    AutocapitalizationType autocapitalizationType = AutocapitalizationType::Sentences;
    bool autocorrection = true;
    bool enablesReturnKeyAutomatically = false;
};

class TextField : public Control {
public:
    explicit TextField(const Rect& frame = {0, 0, 200, 31});
    ~TextField() override;

    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    std::string text() const override { return editor_.text(); }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle style);
    bool isSecureTextEntry() const { return editor_.secure; }
    void setSecureTextEntry(bool secure);
    // A text wider than the field is drawn smaller while not edited, down to minimumFontSize (points), rather
    // than cut.
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
    bool clearsOnBeginEditing = false;
    ViewPtr leftView() const { return leftView_; }
    void setLeftView(ViewPtr view);
    TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
    ViewPtr rightView() const { return rightView_; }
    void setRightView(ViewPtr view);
    TextFieldViewMode rightViewMode = TextFieldViewMode::Never;
    TextInputTraits traits;
    // Shown above the keyboard while the field is first responder (a bar of buttons, say).
    ViewPtr inputAccessoryView() const { return accessory_; }
    void setInputAccessoryView(ViewPtr view);
    void setMaximumLength(std::size_t length) { editor_.maximumLength = length; }

    TextEditor& editor() { return editor_; }
    bool isEditing() const { return editing_; }
    TextRange selectedRange() const { return editor_.selectedRange(); }

    // Geometry of the parts.
    Rect textRectForBounds(const Rect& bounds) const;
    Rect clearButtonRectForBounds(const Rect& bounds) const;
    bool showsClearButton() const;
    // The text drawn: bullets for secure entry.
    std::string displayText() const;
    // The font the text is drawn in: the field's, or a smaller one that fits when the field adjusts its size.
    gfx::Font drawnFont() const;
    // Whether the text (not the placeholder) is wider than the room the field draws it in.
    bool isTruncated() const;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return editing_; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // The edit menu on this field.
    bool canPerformAction(EditAction action) const;
    bool performAction(EditAction action);

    void endTracking(Point location, bool inside) override;
    void layoutSubviews() override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    void willMoveToWindow(Window* newWindow) override;
    void didMoveToWindow() override;
    std::string className() const override { return "TextField"; }

private:
    bool showing(TextFieldViewMode mode) const;
    void clear();
    void pressed();

    std::weak_ptr<TextFieldDelegate> delegate_;
    TextEditor editor_;
    std::string placeholder_;
    gfx::Font font_ = gfx::Font::system(17);
    Color textColor_ = Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    TextBorderStyle border_ = TextBorderStyle::None;
    ViewPtr leftView_, rightView_;
    ViewPtr accessory_;
    bool editing_ = false;
    std::shared_ptr<LongPressGestureRecognizer> press_;
};

// Whether a view (or one of its subviews) is the first responder, and making it resign: what "end
// editing" on a screen does.
bool endEditing(View& view);

} // namespace ui
