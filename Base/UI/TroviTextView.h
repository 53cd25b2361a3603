// The rich text view: attributed text with highlights, links and attachments laid out in a scroll view; words
// selected with handles under a lens, copied from the edit menu; taps on links and highlights reported to its
// delegate.
#pragma once

#include "Base/UI/TroviTextViewDelegate.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextEditor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gfx {
class TextLayout;
}
namespace ui {
class GestureRecognizer;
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

    const gfx::AttributedString& attributedString() const { return m_text; }
    void setAttributedString(const gfx::AttributedString& text);
    // The plain string (also what the driver finds the view by).
    std::string text() const override;
    void setText(const std::string& text);
    const gfx::Font& font() const { return m_font; }
    void setFont(const gfx::Font& font);
    const gfx::Attributes& defaultAttributes() const { return m_defaultAttributes; }
    void setDefaultAttributes(gfx::Attributes attributes) { m_defaultAttributes = std::move(attributes); }
    const gfx::Attributes& correctionAttributes() const { return m_correctionAttributes; }
    void setCorrectionAttributes(gfx::Attributes attributes) { m_correctionAttributes = std::move(attributes); }
    unsigned dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(unsigned types) { m_dataDetectorTypes = types; }

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isEditing() const { return m_editing; }

    std::shared_ptr<ui::View> textContentView() const;
    // Heights and widths the layout suggests for the whole text.
    double boundingHeightForWidth(double width) const;
    double boundingWidthForHeight(double height) const;

    void setDelegate(std::weak_ptr<TroviTextViewDelegate> delegate);
    std::shared_ptr<TroviTextViewDelegate> delegate() const { return m_delegate.lock(); }

    // Selection; the setters tell the delegate unless notify is false. No range means (0, 0).
    gfx::Range selectedRange() const { return m_selectedRange; }
    void setSelectedRange(gfx::Range range, bool notify = true);
    void setSelectedTextRange(std::optional<gfx::Range> range, bool notify = true);
    gfx::Range markedRange() const { return m_markedRange; }
    gfx::Range correctionRange() const { return m_correctionRange; }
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

    // Layout and drawing.
    void textChanged();
    void drawContentInRect(gfx::Context& context, const gfx::Rect& rect);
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
    std::shared_ptr<TroviSelectionView> selectionView() const { return m_selectionView; }
    std::shared_ptr<TroviCaretView> caretView() const { return m_caretView; }
    const std::vector<std::shared_ptr<ui::View>>& attachmentViews() const { return m_attachmentViews; }
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer() const { return m_longPress; }

    std::string className() const override { return "TroviTextView"; }
    void layoutSubviews() override;
    void didMoveToWindow() override;

private:
    void setUp();
    void callDelegate(TroviTextViewDelegate::Callback callback,
                      const std::function<void(TroviTextViewDelegate&)>& call);
    const gfx::TextLayout& layout() const;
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

    gfx::AttributedString m_text;
    gfx::Font m_font;
    gfx::Attributes m_defaultAttributes;
    gfx::Attributes m_correctionAttributes;
    unsigned m_dataDetectorTypes = 0;
    bool m_editable = true;
    bool m_editing = false;
    gfx::Range m_selectedRange{0, 0};
    gfx::Range m_markedRange{gfx::Range::NotFound, 0};
    gfx::Range m_correctionRange{gfx::Range::NotFound, 0};
    bool m_ignoreSelectionMenu = false;

    // The layout of the whole text at the content view's width, rebuilt when either changes.
    mutable std::unique_ptr<gfx::TextLayout> m_layout;
    mutable double m_layoutWidth = -1;
    mutable bool m_layoutDirty = true;

    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<TroviCaretView> m_caretView;
    std::shared_ptr<TroviSelectionView> m_selectionView;
    std::shared_ptr<TroviTextWindow> m_textWindow;
    std::vector<std::shared_ptr<ui::View>> m_attachmentViews;

    std::weak_ptr<TroviTextViewDelegate> m_delegate;
    unsigned m_answers = 0;

    std::shared_ptr<ui::LongPressGestureRecognizer> m_longPress;
    std::shared_ptr<ui::TapGestureRecognizer> m_doubleTap;
    std::shared_ptr<ui::TapGestureRecognizer> m_tap;
    bool m_recognizersAttached = false;
    std::size_t m_menuHideObserver = 0;
    // Names the pending menu requests so that a tap can cancel them.
    char m_menuRequests = 0;
};
