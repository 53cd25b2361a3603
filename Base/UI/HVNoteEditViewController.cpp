/*
 * Shows the passage of a field that a note belongs to, with a text view for the note below it.
 * Loading the view reads the note into text_ and attributedText_ and then builds the views from
 * them, so the note and the delegate have to be set before that. Typing changes only the text view
 * and the colour of the passage; text_ and the delegate get the new text in save, which the save
 * and see buttons call. Keyboard notifications stretch the note over the passage and put it back
 * afterwards. Handlers that can run without loaded views check for them first.
 */
#include "Base/UI/HVNoteEditViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/UI/HVPlaceHolderTextView.h"
#include "Base/UI/TroviTextView.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Utf16.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/HTMLRenderer.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <cmath>

namespace {

// Falls back to the system font at the same size when the named font is not available.
gfx::Font noteFont() {
    return gfx::Font::named("HelveticaNeue", 12).value_or(gfx::Font::system(12));
}

// Rounds the edges outward, so the result covers the whole of r. The size comes from the rounded
// edges: y 10.6 with height 20.6 ends at 31.2, which gives y 10 and height 22, while rounding the
// height alone would give 21 and cut off the end.
gfx::Rect integral(const gfx::Rect& r) {
    double x = std::floor(r.x()), y = std::floor(r.y());
    return {x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y};
}

} // namespace

HVNoteEditViewController::HVNoteEditViewController() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The callbacks hold a plain this, so neither registration may outlive the editor; the
    // returned tokens are kept in members. Observing starts at construction, so a notification can
    // arrive before the view is loaded.
    keyboardWillShow_ = center.addObserver(ui::KeyboardWillShowNotification, nullptr,
                                           [this](const fnd::Notification& n) { keyboardWillShow(n); });
    keyboardWillHide_ = center.addObserver(ui::KeyboardWillHideNotification, nullptr,
                                           [this](const fnd::Notification& n) { keyboardWillHide(n); });
}

HVNoteEditViewController::~HVNoteEditViewController() = default;

gfx::AttributedString HVNoteEditViewController::attributedStringWithHTMLString(const std::string& html) {
    gfx::AttributedString text = ui::attributedStringFromHTML(html);
    // Laid over the full length, so the passage appears in the note font whatever fonts the markup
    // asks for. Other attributes of the rendered text stay.
    text.addAttribute(gfx::attr::Font, noteFont(), {0, text.length()});
    return text;
}

// The note's location and length count in the rendered text, not in the HTML source, so the markup
// is turned into text before the range is cut. A note without a field is treated as one with empty
// text.
gfx::AttributedString HVNoteEditViewController::passageOfNote(const HVFieldNote& note) {
    auto field = note.field();
    gfx::AttributedString text = attributedStringWithHTMLString(field ? field->stringVal() : std::string());
    // The field's text may have changed on the server since the annotation was made: show what is left of
    // its range rather than fail.
    std::size_t length = text.length();
    // Negative values are raised to 0 before the cast, which would otherwise turn them into huge
    // numbers. The location is limited first, so length - location below cannot wrap. For a text
    // of 10, location 8 and length 5 give 2 characters from 8; location 15 becomes 10 and leaves
    // an empty passage.
    std::size_t location = std::min<std::size_t>(std::size_t(std::max(0, note.locationValue())), length);
    std::size_t count = std::min<std::size_t>(std::size_t(std::max(0, note.lengthValue())), length - location);
    return text.substring({location, count});
}

void HVNoteEditViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    if (note_) {
        // The raw attribute is read to tell a note without text from one whose text is empty. Only
        // the former leaves text_ unset, and that decides the first colour of the passage further
        // down.
        fnd::Value stored = note_->attributeValue("text");
        text_ = stored.isNull() ? std::nullopt : std::optional<std::string>(note_->text());
        attributedText_ = passageOfNote(*note_);
    }
    auto main = mainView();
    auto mainContent = main ? main->contentView() : nullptr;
    // Without a main view no subviews or toolbars are built; save then falls back to text_.
    if (!mainContent)
        return;
    auto content = std::make_shared<ui::View>(mainContent->bounds());
    content->setBackgroundColor(gfx::Color::clear());
    content->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    mainContent->addSubview(content);
    contentView_ = content;

    // The buttons belong to items that the editor itself holds, so their handlers keep only a weak
    // pointer: a strong one would form a cycle. A tap that comes after the editor is gone does
    // nothing.
    auto weak = fnd::weakSelf(this);
    auto act = [weak](void (HVNoteEditViewController::*method)()) {
        return [weak, method](ui::BarButtonItem&) {
            if (auto editor = weak.lock())
                ((*editor).*method)();
        };
    };
    std::vector<ui::BarButtonItemPtr> items{ui::BarButtonItem::make(
        fnd::localizedString("global_save"), ui::BarButtonItemStyle::Done, act(&HVNoteEditViewController::saveAndGoBack))};
    // The delegate is asked here, once, which buttons it supports. With both, the bar reads save,
    // space, see, space, delete; without a delegate only save remains.
    auto delegate = delegate_.lock();
    if (delegate && delegate->implementsWillSee()) {
        items.push_back(flexibleBarButtomItem());
        items.push_back(ui::BarButtonItem::make(fnd::localizedString("global_see"), ui::BarButtonItemStyle::Bordered,
                                                act(&HVNoteEditViewController::see)));
    }
    if (delegate && delegate->implementsWillDelete()) {
        items.push_back(flexibleBarButtomItem());
        items.push_back(ui::BarButtonItem::make(fnd::localizedString("global_delete"),
                                                ui::BarButtonItemStyle::Bordered,
                                                act(&HVNoteEditViewController::deleteAndGoBack)));
    }
    setToolbarItems(items);

    // The passage takes the upper half and the note the rest. For a content of 320 by 400 at the
    // origin, the passage is at 4, 4 with size 312 by 184 and ends at 188; the note starts at 196
    // with height 196 and ends at 392, 8 above the bottom.
    gfx::Rect b = content->bounds();
    auto passage = std::make_shared<TroviTextView>(
        integral({b.x() + 4, b.y() + 4, b.width() - 8, b.height() * 0.5 - 16}));
    passage->setEditable(false);
    passage->setScrollEnabled(true);
    passage->setUserInteractionEnabled(false);
    passage->setAttributedString(attributedText_);
    // The passage has a flexible bottom margin and the note a flexible top margin, both with
    // flexible height, so a change of the content's height is shared between them instead of
    // making them overlap.
    passage->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight |
                                 ui::Autoresizing::FlexibleBottomMargin);
    passage->setAccessibilityIdentifier("note-passage");
    content->addSubview(passage);
    attributedTextView_ = passage;
    // Has to follow the assignment of attributedTextView_, since colorPassage looks the passage up
    // and returns when there is none.
    colorPassage(text_.has_value());

    double bottom = passage->frame().maxY();
    auto note = std::make_shared<HVPlaceHolderTextView>(
        gfx::Rect{b.x() + 4, bottom + 8, b.width() - 8, b.height() - bottom - 16});
    note->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight |
                              ui::Autoresizing::FlexibleTopMargin);
    note->setPlaceholder(fnd::localizedString("Type your note here."));
    note->setFont(noteFont());
    note->setText(text_.value_or(""));
    note->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(weak.lock()));
    note->setAccessibilityIdentifier("note-text");
    content->addSubview(note);
    textView_ = note;

    // The keyboard's own bar: a way to put it away without leaving the editor.
    keyboardToolbar_ = std::make_shared<ui::Toolbar>(gfx::Rect{0, 0, view()->bounds().width(), 44});
    keyboardToolbar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // The bar is not put into a view here. keyboardWillShow adds it, and whether it has a
    // superview later tells keyboardWillHide if there is anything to undo.
    keyboardToolbar_->setItems({flexibleBarButtomItem(),
                                ui::BarButtonItem::make(fnd::localizedString("global_ok"),
                                                        ui::BarButtonItemStyle::Bordered,
                                                        act(&HVNoteEditViewController::cancelEditing))});
    // An empty colour in the design leaves the bar's standard colour in place.
    if (auto d = design()) {
        if (!d->headerTxtColor().empty())
            keyboardToolbar_->setTintColor(color(d->headerTxtColor()));
        if (!d->headerBgColor().empty())
            keyboardToolbar_->setBarTintColor(colorMiddle(d->headerBgColor()));
    }
}

void HVNoteEditViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    auto main = mainView();
    auto mainContent = main ? main->contentView() : nullptr;
    auto content = contentView();
    if (!mainContent || !content)
        return;
    // Keeps the content clear of the bars that lie over the main view. With a height of 480 and
    // insets of 64 and 44, the content starts at 64 and is 372 high. Passage and note follow
    // through their autoresizing masks, and the note is then asked to draw itself again at its new
    // size.
    ui::EdgeInsets bars = optimalContentInsets(*this);
    gfx::Rect b = mainContent->bounds();
    content->setFrame({b.x(), b.y() + bars.top, b.width(), b.height() - bars.top - bars.bottom});
    if (auto note = textView())
        note->setNeedsDisplay();
}

void HVNoteEditViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    // The toolbar belongs to the navigation controller and is shared with the other screens of the
    // stack, so it is shown on entry and hidden again in viewWillDisappear.
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
}

void HVNoteEditViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

// MARK: Actions

void HVNoteEditViewController::save() {
    // Takes the text from the view if there is one, else the text already known. text_ is set even
    // without a delegate, and afterwards it holds a value even when nothing was typed.
    std::string typed = textView() ? textView()->text() : text_.value_or("");
    text_ = typed;
    if (auto delegate = delegate_.lock())
        delegate->didValidateText(*this, typed);
}

// The delegate gets the text before the editor leaves the screen.
void HVNoteEditViewController::saveAndGoBack() {
    save();
    goBack();
}

// Saves first, so the delegate has the current text before it is asked to show anything. The
// editor does not go back by itself. The delegate is locked again because save has called out to
// it in between.
void HVNoteEditViewController::see() {
    save();
    if (auto delegate = delegate_.lock(); delegate && delegate->implementsWillSee())
        delegate->willSee(*this);
}

// Does not save: typed text is dropped and didValidateText is not called. The editor goes back
// even when no delegate handles the deletion.
void HVNoteEditViewController::deleteAndGoBack() {
    if (auto delegate = delegate_.lock(); delegate && delegate->implementsWillDelete())
        delegate->willDelete(*this);
    goBack();
}

// Leaves text_ as it was at loading or at the last save, and tells the delegate before going back.
void HVNoteEditViewController::cancelAndGoBack() {
    if (auto delegate = delegate_.lock())
        delegate->canceled(*this);
    goBack();
}

// Only ends the input; the typed text stays in the view. Giving up the focus puts the keyboard
// away, and keyboardWillHide then restores the layout.
void HVNoteEditViewController::cancelEditing() {
    if (auto note = textView())
        note->resignFirstResponder();
}

// MARK: Typing

void HVNoteEditViewController::colorPassage(bool annotated) {
    auto passage = attributedTextView();
    if (!passage)
        return;
    gfx::Color background = annotated ? HVFieldNote::noteColor() : HVFieldNote::highlightColor();
    // The text view has an inner view that draws the text, so both get the colour; otherwise the
    // inner one could cover it.
    passage->setBackgroundColor(background);
    if (auto inner = passage->textContentView())
        inner->setBackgroundColor(background);
}

void HVNoteEditViewController::textViewDidChange(ui::TextView& textView) {
    // The first character typed switches the passage to the note colour, and deleting the last one
    // switches it back to the highlight colour. text_ is not touched until save.
    colorPassage(!textView.text().empty());
}

void HVNoteEditViewController::textViewDidBeginEditing(ui::TextView&) {}

void HVNoteEditViewController::textViewDidEndEditing(ui::TextView&) {}

// The note covers the passage while the keyboard is up, down to the keyboard's bar.
void HVNoteEditViewController::keyboardWillShow(const fnd::Notification& notification) {
    auto content = contentView();
    auto note = textView();
    // Keyboard notifications reach every observer, also while another screen is in front. Without
    // a window the editor is not on display, and the keyboard's frame could not be converted into
    // its coordinates.
    if (!content || !note || !content->window())
        return;
    // The frame arrives in window coordinates, which the null view stands for. If the keyboard
    // then starts at 300 and the bar is 44 high, the bar sits at 256 and the note fills 0 to 256.
    // A keyboard that leaves less room than the bar needs gives the note a height of 0, never a
    // negative one.
    gfx::Rect keyboard = content->convertRectFrom(ui::keyboardEndFrame(notification), nullptr);
    gfx::Rect b = content->bounds();
    double barTop = keyboard.minY() - ui::Toolbar::Height;
    keyboardToolbar_->setFrame({b.x(), barTop, b.width(), ui::Toolbar::Height});
    content->addSubview(keyboardToolbar_);
    gfx::Rect frame{b.x(), b.y(), b.width(), std::max(0.0, barTop - b.y())};
    ui::View::animate(ui::keyboardAnimationDuration(notification), [note, frame] { note->setFrame(frame); },
                      [note](bool) { note->setNeedsDisplay(); });
}

void HVNoteEditViewController::keyboardWillHide(const fnd::Notification& notification) {
    auto content = contentView();
    auto note = textView();
    auto passage = attributedTextView();
    // The superview check comes last because the bar exists only once the views are built. It also
    // skips a hide for which no show was handled, so the note is not moved without need.
    if (!content || !note || !passage || !keyboardToolbar_->superview())
        return;
    keyboardToolbar_->removeFromSuperview();
    gfx::Rect b = content->bounds();
    // The passage kept its frame under the note, so its lower edge still marks where the note
    // belongs. With a content height of 400 and a passage ending at 188, the note gets y 192 and
    // height 204, ending 4 above the bottom.
    double bottom = passage->frame().maxY();
    gfx::Rect frame{b.x() + 4, bottom + 4, b.width() - 8, b.height() - bottom - 8};
    ui::View::animate(ui::keyboardAnimationDuration(notification), [note, frame] { note->setFrame(frame); },
                      [note](bool) { note->setNeedsDisplay(); });
}
