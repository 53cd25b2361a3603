// The rich text view: attributed text with highlights, links and attachments laid out in a scroll view; words
// selected with handles under a lens, copied from the edit menu; taps on links and highlights reported to its
// delegate.
#pragma once

#include "Base/UI/TroviIndexedRange.h"
#include "Base/UI/TroviTextViewDelegate.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextEditor.h"
#include "Platform/UI/TextInput.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gfx {
class TextLayout;
}
namespace ui {
class GestureRecognizer;
class TextChecker;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
} // namespace ui

class TroviCaretView;
class TroviSelectionView;
class TroviTextWindow;

// The attribute keys the view reads besides the text engine's own. A highlight holds a colour, drawn behind
// its runs and reported when tapped; an attachment holds a TroviTextAttachment.
inline const std::string TroviBackgroundColorAttribute = "com.quillsoft.TroviBackgroundColorAttribute";
inline const std::string TroviTextAttachmentAttribute = "com.quillsoft.TroviTextAttachmentAttribute";

// A text as a read-only view shows it (links marked, attachments sized) with its layout at one width. Whoever
// shows the same text again (a table row shown by a reused cell) hands it back to a view instead of having the
// text marked and shaped again.
struct TroviLaidOutText {
    gfx::AttributedString text;
    std::shared_ptr<const gfx::TextLayout> layout;
    double width = 0;
};

// Geometry: the content view is inset by 8 points and its coordinates are flipped (origin at its bottom left,
// y upwards), as the layout's line origins are. Caret and selection rectangles are in those coordinates; the
// view's own y-down geometry is reached through contentRectToView and friends.
class TroviTextView : public ui::ScrollView {
public:
    explicit TroviTextView(const gfx::Rect& frame = {});
    ~TroviTextView() override;

    // The shared colours.
    static const gfx::Color& selectionColor();
    static const gfx::Color& caretColor();
    static const gfx::Color& spellingSelectionColor();

    const gfx::AttributedString& attributedString() const { return text_; }
    void setAttributedString(const gfx::AttributedString& text);
    // The text as shown with its current layout, to be shown again later by showLaidOutText.
    std::shared_ptr<const TroviLaidOutText> laidOutText() const;
    // Shows a text taken from laidOutText, without laying it out again; false, and nothing changed, when it
    // was laid out at another width or this view is editable.
    bool showLaidOutText(const std::shared_ptr<const TroviLaidOutText>& shown);
    // The plain string (also what the driver finds the view by).
    std::string text() const override;
    void setText(const std::string& text);
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font);
    const gfx::Attributes& defaultAttributes() const { return defaultAttributes_; }
    void setDefaultAttributes(gfx::Attributes attributes) { defaultAttributes_ = std::move(attributes); }
    const gfx::Attributes& correctionAttributes() const { return correctionAttributes_; }
    void setCorrectionAttributes(gfx::Attributes attributes) { correctionAttributes_ = std::move(attributes); }
    unsigned dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(unsigned types) { dataDetectorTypes_ = types; }

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isEditing() const { return editing_; }

    std::shared_ptr<ui::View> textContentView() const;
    // Heights and widths the layout suggests for the whole text.
    double boundingHeightForWidth(double width) const;
    double boundingWidthForHeight(double height) const;

    void setDelegate(std::weak_ptr<TroviTextViewDelegate> delegate);
    std::shared_ptr<TroviTextViewDelegate> delegate() const { return delegate_.lock(); }

    // Selection; the setters tell the delegate unless notify is false. No range means (0, 0).
    gfx::Range selectedRange() const { return selectedRange_; }
    void setSelectedRange(gfx::Range range, bool notify = true);
    std::optional<TroviIndexedRange> selectedTextRange() const;
    void setSelectedTextRange(std::optional<TroviIndexedRange> range, bool notify = true);
    gfx::Range markedRange() const { return markedRange_; }
    gfx::Range correctionRange() const { return correctionRange_; }
    void selectionChanged() { selectionChangedNotify(true); }
    void selectionChangedNotify(bool notify);

    // Taps resolved to an index: each reports to the delegate and answers whether there was something there.
    bool selectedLinkAtIndex(std::size_t index);
    bool selectedBackgroundColorAtIndex(std::size_t index);
    // The link of the word at the index: its link attribute, else an address found in the word.
    std::optional<std::string> linkAtIndex(std::size_t index) const;

    // The edit menu.
    void showMenu();
    gfx::Rect menuPresentationRect() const;
    bool canPerformAction(ui::EditAction action) const;
    bool performAction(ui::EditAction action);
    void copy();
    void select();
    void selectAll();

    // Editing: first responder, text input, positions and ranges, the editing commands.
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    void setInputDelegate(std::weak_ptr<ui::TextInputDelegate> delegate) { inputDelegate_ = std::move(delegate); }
    std::shared_ptr<ui::TextInputDelegate> inputDelegate() const { return inputDelegate_.lock(); }

    bool hasText() const { return text_.length() > 0; }
    std::string textInRange(const TroviIndexedRange& range) const;
    TroviIndexedPosition beginningOfDocument() const { return {0}; }
    TroviIndexedPosition endOfDocument() const { return {text_.length()}; }
    TroviIndexedRange textRangeFromPosition(TroviIndexedPosition from, TroviIndexedPosition to) const;
    // None past either end ...
    std::optional<TroviIndexedPosition> positionFromPosition(TroviIndexedPosition position, long offset) const;
    // ... where a move in a direction stops at the end.
    TroviIndexedPosition positionFromPosition(TroviIndexedPosition position, ui::TextDirection direction,
                                              long offset) const;
    // -1, 0 or 1 as the first stands before, at or after the second.
    int comparePosition(TroviIndexedPosition position, TroviIndexedPosition other) const;
    long offsetFromPosition(TroviIndexedPosition from, TroviIndexedPosition to) const;
    TroviIndexedPosition positionWithinRange(const TroviIndexedRange& range, ui::TextDirection direction) const;
    std::optional<TroviIndexedRange> characterRangeByExtendingPosition(TroviIndexedPosition position,
                                                                       ui::TextDirection direction) const;
    ui::WritingDirection baseWritingDirectionForPosition(TroviIndexedPosition, ui::TextDirection) const {
        return ui::WritingDirection::LeftToRight;
    }
    void setBaseWritingDirection(ui::WritingDirection, const TroviIndexedRange&) {}
    std::optional<gfx::Rect> firstRectForRange(const TroviIndexedRange& range) const;
    gfx::Rect caretRectForPosition(TroviIndexedPosition position) const;
    TroviIndexedPosition closestPositionToPoint(gfx::Point point) const;
    TroviIndexedPosition closestPositionToPoint(gfx::Point point, const TroviIndexedRange& within) const;
    // The word at the point as a range object.
    std::optional<TroviIndexedRange> textRangeAtPoint(gfx::Point point) const;
    // The font there (of the last character past the end; the view's font in an empty text).
    gfx::Attributes textStylingAtPosition(TroviIndexedPosition position, ui::TextDirection direction) const;
    std::shared_ptr<ui::View> textInputView() const { return contentView_; }
    std::optional<TroviIndexedRange> markedTextRange() const;
    const gfx::Attributes& markedTextStyle() const { return markedTextStyle_; }
    void setMarkedTextStyle(gfx::Attributes style) { markedTextStyle_ = std::move(style); }

    void setMarkedText(const std::string& text, std::size_t selectedLocation, std::size_t selectedLength) override;
    void unmarkText() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void replaceRange(const TroviIndexedRange& range, const std::string& text);
    void cut();
    void paste();
    void deleteSelection();

    // Spelling: misspelled words before the caret get the correction underline; the correction menu offers
    // the checker's guesses for one.
    const std::string& spellingLanguage() const { return language_; }
    void checkSpellingForRange(gfx::Range range);
    void showCorrectionMenu();
    void showCorrectionMenuWithoutSelection();
    void showCorrectionMenuForRange(gfx::Range range);
    void setCorrectionRange(gfx::Range range);
    // The guess of the correction menu's item at the position replaces the word.
    void spellingCorrection(std::size_t item);
    void spellCheckMenuEmpty();
    void removeCorrectionAttributesForRange(gfx::Range range);
    void insertCorrectionAttributesForRange(gfx::Range range);
    const std::vector<std::string>& menuItemActions() const { return menuItemActions_; }

    // Layout and drawing.
    void textChanged();
    void drawContentInRect(gfx::Context& context, const gfx::Rect& rect);
    // The part of the content view (of the given bounds) that a frame draws.
    gfx::Rect contentRectToDraw(const gfx::Rect& contentBounds) const;
    void checkLinksForRange(gfx::Range range);
    void scanAttachments();

    // Geometry in the content view's flipped coordinates (first rect: in the view's own).
    gfx::Rect caretRectForIndex(std::size_t index) const;
    std::optional<gfx::Rect> firstRectForNSRange(gfx::Range range) const;
    // Hit testing of points in the view.
    std::size_t closestIndexToPoint(gfx::Point point) const;
    std::size_t closestWhiteSpaceIndexToPoint(gfx::Point point) const;
    gfx::Range characterRangeAtPoint(gfx::Point point) const;
    gfx::Range characterRangeAtIndex(std::size_t index) const;
    // The overlap of two ranges; {NotFound, 0} when they do not overlap or only touch.
    static gfx::Range rangeIntersection(gfx::Range first, gfx::Range second);

    // Between the content view's flipped coordinates and the view's own.
    gfx::Rect contentRectToView(const gfx::Rect& flipped) const;
    gfx::Rect flippedContentRect(const gfx::Rect& flipped) const;

    // The companions.
    std::shared_ptr<TroviTextWindow> troviTextWindow();
    std::shared_ptr<TroviSelectionView> selectionView() const { return selectionView_; }
    std::shared_ptr<TroviCaretView> caretView() const { return caretView_; }
    const std::vector<std::shared_ptr<ui::View>>& attachmentViews() const { return attachmentViews_; }
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer() const { return longPress_; }

    std::string className() const override { return "TroviTextView"; }
    void layoutSubviews() override;
    void didMoveToWindow() override;
    void willMoveToWindow(ui::Window* window) override;

private:
    void setUp();
    void makeEditingObjects();
    // An edit works on a copy of the text and shows it when done.
    void beginEdit();
    void showCopy();
    void textWillChange();
    void textDidChange();
    void selectionWillChange();
    void selectionDidChange();
    void callDelegate(TroviTextViewDelegate::Callback callback,
                      const std::function<void(TroviTextViewDelegate&)>& call);
    const gfx::TextLayout& layout() const;
    // The width the text is laid out at: the content view's.
    double layoutWidthNow() const;
    double contentHeight() const;
    gfx::Point lineOrigin(std::size_t line) const;
    std::size_t lineCount() const;
    // The first line (from the top) whose baseline lies below the point (in the view), and the point in the
    // content view's flipped coordinates.
    std::optional<std::size_t> lineBelowPoint(gfx::Point point, gfx::Point& flipped) const;
    void drawBoundingRangeAsSelection(gfx::Context& context, gfx::Range range, double cornerRadius);
    void drawPathFromRects(gfx::Context& context, const std::vector<gfx::Rect>& rects, double cornerRadius);

    void tap(ui::GestureRecognizer& recognizer);
    void doubleTap(ui::GestureRecognizer& recognizer);
    void longPress(ui::GestureRecognizer& recognizer);
    bool longPressShouldBegin(ui::GestureRecognizer& recognizer);
    void cancelPendingMenus();
    void showMenuAfter(double delay);
    void watchMenuHiding();
    void menuDidHide();
    gfx::Rect caretFrameInView() const;

    gfx::AttributedString text_;
    gfx::Font font_;
    gfx::Attributes defaultAttributes_;
    gfx::Attributes correctionAttributes_;
    unsigned dataDetectorTypes_ = 0;
    bool editable_ = true;
    bool editing_ = false;
    gfx::Range selectedRange_{0, 0};
    gfx::Range markedRange_{gfx::Range::NotFound, 0};
    gfx::Range correctionRange_{gfx::Range::NotFound, 0};
    bool ignoreSelectionMenu_ = false;

    // The layout of the whole text at the content view's width, rebuilt when either changes.
    mutable std::shared_ptr<const gfx::TextLayout> layout_;
    mutable double layoutWidth_ = -1;
    mutable bool layoutDirty_ = true;
    // Counts the changes of text and font, so that a layout knows whether it lays out something new.
    unsigned textRevision_ = 0;
    unsigned laidOutRevision_ = 0;

    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<TroviCaretView> caretView_;
    std::shared_ptr<TroviSelectionView> selectionView_;
    std::shared_ptr<TroviTextWindow> textWindow_;
    std::vector<std::shared_ptr<ui::View>> attachmentViews_;

    std::weak_ptr<TroviTextViewDelegate> delegate_;
    unsigned answers_ = 0;
    std::weak_ptr<ui::TextInputDelegate> inputDelegate_;
    gfx::Attributes markedTextStyle_;
    bool hasEditingObjects_ = false;
    gfx::AttributedString copy_;
    std::unique_ptr<ui::TextChecker> checker_;
    std::string language_;
    // The correction menu's guesses, by the position of their items.
    std::vector<std::string> menuItemActions_;
    // Names the pending correction menu after a backspace.
    char correctionRequests_ = 0;

    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<ui::TapGestureRecognizer> doubleTap_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    bool recognizersAttached_ = false;
    std::size_t menuHideObserver_ = 0;
    // Names the pending menu requests so that a tap can cancel them.
    char menuRequests_ = 0;
};
