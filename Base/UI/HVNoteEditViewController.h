// The modal screen in which the visitor writes the text of one annotation of an abstract: the annotated
// passage read-only, on the colour the annotation will have, over a text area. It changes nothing itself:
// saving, showing the annotation in its text and deleting go to its delegate, which owns the annotation.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/UI/TextView.h"

#include <memory>
#include <optional>
#include <string>

class HVFieldNote;
class HVNoteEditViewController;
class HVPlaceHolderTextView;
class TroviTextView;
namespace ui {
class Toolbar;
}

// Every operation is optional. "See" and "Delete" buttons show only for a delegate that says it implements
// them, so the delegate is set before the view loads.
class HVNoteEditViewControllerDelegate {
public:
    virtual ~HVNoteEditViewControllerDelegate() = default;
    // The visitor saved (or asked to see the annotation, which saves first); the text may be empty.
    virtual void didValidateText(HVNoteEditViewController& editor, const std::string& text) {
        (void)editor;
        (void)text;
    }
    virtual bool implementsWillSee() const { return false; }
    // After saving for "see": the delegate closes the editor and shows the annotation in its text.
    virtual void willSee(HVNoteEditViewController& editor) { (void)editor; }
    virtual bool implementsWillDelete() const { return false; }
    // The editor closes itself afterwards.
    virtual void willDelete(HVNoteEditViewController& editor) { (void)editor; }
    // Cancelled through cancelAndGoBack; the editor closes itself afterwards.
    virtual void canceled(HVNoteEditViewController& editor) { (void)editor; }
};

class HVNoteEditViewController : public HVViewController, public ui::TextViewDelegate {
public:
    HVNoteEditViewController();
    ~HVNoteEditViewController() override;

    std::shared_ptr<HVNoteEditViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVNoteEditViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // The annotation edited; none while a new one is written.
    const std::shared_ptr<HVFieldNote>& note() const { return note_; }
    void setNote(std::shared_ptr<HVFieldNote> note) { note_ = std::move(note); }
    // The note's text: none for a plain highlight.
    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    const gfx::AttributedString& attributedText() const { return attributedText_; }
    void setAttributedText(gfx::AttributedString text) { attributedText_ = std::move(text); }

    std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }
    std::shared_ptr<TroviTextView> attributedTextView() const { return attributedTextView_.lock(); }
    std::shared_ptr<HVPlaceHolderTextView> textView() const { return textView_.lock(); }
    // The bar above the keyboard while the note is typed.
    std::shared_ptr<ui::Toolbar> keyboardToolbar() const { return keyboardToolbar_; }

    void save();
    void saveAndGoBack();
    void see();
    void deleteAndGoBack();
    void cancelAndGoBack();
    // Ends the typing, which hides the keyboard.
    void cancelEditing();
    // The HTML turned into the passage's text, in Helvetica Neue 12 throughout.
    static gfx::AttributedString attributedStringWithHTMLString(const std::string& html);
    // The annotation's range of the field's rendered text, cut to what the text still holds.
    static gfx::AttributedString passageOfNote(const HVFieldNote& note);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void textViewDidChange(ui::TextView& textView) override;
    void textViewDidBeginEditing(ui::TextView& textView) override;
    void textViewDidEndEditing(ui::TextView& textView) override;

private:
    void keyboardWillShow(const fnd::Notification& notification);
    void keyboardWillHide(const fnd::Notification& notification);
    void colorPassage(bool annotated);

    std::weak_ptr<HVNoteEditViewControllerDelegate> delegate_;
    std::shared_ptr<HVFieldNote> note_;
    std::optional<std::string> text_;
    gfx::AttributedString attributedText_;
    std::weak_ptr<ui::View> contentView_;
    std::weak_ptr<TroviTextView> attributedTextView_;
    std::weak_ptr<HVPlaceHolderTextView> textView_;
    std::shared_ptr<ui::Toolbar> keyboardToolbar_;
    fnd::ObserverToken keyboardWillShow_, keyboardWillHide_;
};
