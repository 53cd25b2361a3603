// A text view: multi-line plain or attributed text that scrolls, can be selected, and edited through the
// keyboard with a delegate that may refuse changes; links in read-only text are reported to the delegate.
#pragma once

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextEditor.h"
#include "Platform/UI/TextField.h"

#include <memory>
#include <optional>

namespace gfx {
class TextLayout;
}

namespace ui {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // `range` counts UTF-16 units of the current text.
    virtual bool shouldChangeTextInRange(TextView&, TextRange range, const std::string& replacement) {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    // The user changed the selection (program changes are not reported).
    virtual void textViewDidChangeSelection(TextView&) {}
    // A tap on a link of read-only text; true lets the application open it.
    virtual bool shouldInteractWithURL(TextView&, const std::string& url, TextRange range) {
        (void)url;
        (void)range;
        return true;
    }
};

class TextView : public ScrollView {
public:
    explicit TextView(const Rect& frame = {});
    ~TextView() override;

    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);
    std::shared_ptr<TextViewDelegate> textViewDelegate() const { return textDelegate_.lock(); }

    std::string text() const override { return editor_.text(); }
    void setText(std::string text);
    // The text as shown with its attributes; setting it takes over the text (font and colour then come from
    // the attributes; typed text takes the attributes of the character before it).
    gfx::AttributedString attributedText() const;
    void setAttributedText(gfx::AttributedString text);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);
    EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(EdgeInsets inset);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable);
    TextInputTraits traits;
    Color selectionColor = Color::rgb(0, 122 / 255.0, 1, 0.25);
    Color caretColor = Color::rgb(0, 122 / 255.0, 1);

    // Program changes of the selection are not reported to the delegate.
    TextRange selectedRange() const { return editor_.selectedRange(); }
    void setSelectedRange(TextRange range);
    void scrollRangeToVisible(TextRange range);
    TextEditor& editor() { return editor_; }

    // Geometry in the view's content coordinates.
    Rect caretRect(std::size_t index) const;
    // One rectangle a line that the range covers.
    std::vector<Rect> selectionRects(TextRange range) const;
    // The caret index nearest the point, and the character under it (Range::NotFound when none).
    std::size_t closestIndexToPoint(Point point) const;
    std::size_t characterIndexAtPoint(Point point) const;
    // The size the text needs at the width (the height grows with the lines).
    Size sizeThatFits(Size size) const override;

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return editing_; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool canPerformAction(EditAction action) const;
    bool performAction(EditAction action);

    void layoutSubviews() override;
    void didMoveToWindow() override;
    std::string className() const override { return "TextView"; }

protected:
    // After every change of the text (typed or set): subclasses that draw a placeholder update it here.
    virtual void textChanged() {}
    // Draws the text, the selection and the caret into the content (content coordinates).
    virtual void drawText(gfx::Context& context);

private:
    void tapped(Point point);
    void pressed(Point point);
    void editorChanged();
    void selectionChanged();
    void syncAttributed();
    gfx::AttributedString displayText() const;
    const gfx::TextLayout& layout() const;
    void invalidateLayout();
    void updateContent();

    std::weak_ptr<TextViewDelegate> textDelegate_;
    TextEditor editor_;
    std::optional<gfx::AttributedString> attributed_;
    gfx::Font font_ = gfx::Font::system(12);
    Color textColor_ = Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    EdgeInsets inset_{8, 5, 8, 5};
    bool editable_ = true, selectable_ = true, editing_ = false;
    bool userChange_ = false;
    ViewPtr content_;
    bool gesturesAttached_ = false;
    mutable std::unique_ptr<gfx::TextLayout> layout_;
    mutable double layoutWidth_ = -1;
};

} // namespace ui
