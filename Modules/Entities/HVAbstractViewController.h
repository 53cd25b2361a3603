// The reader of long texts (abstracts): the entity detail screen with a table of contents in a drop-down menu
// and, when the module allows it, highlights and annotations of passages of its rich text rows, stored as
// field notes of the entity's note and merged where they overlap. A help bar explains them once per module.
#pragma once

#include "Base/UI/HVAbstractReaderOpener.h"
#include "Base/UI/HVNoteEditViewController.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Color.h"
#include "Platform/UI/DropDownMenu.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVAttributedTextTableViewCell;
class HVField;
class HVFieldNote;

class HVAbstractViewController : public HVEntityViewController,
                                 public HVAbstractReader,
                                 public HVNoteEditViewControllerDelegate,
                                 public ui::DropDownMenuDelegate {
public:
    // Use make().
    explicit HVAbstractViewController(std::shared_ptr<HVEntity> entity);
    ~HVAbstractViewController() override;

    std::string entityClassName() const override { return "HVAbstractViewController"; }

    // The user default that remembers, per module, that the help bar was dismissed.
    static std::string helpViewKey(const std::string& moduleId);

    // Whether an annotation overlaps [location, end]: bounds included, so ranges that only touch overlap.
    static bool overlaps(const HVFieldNote& note, std::size_t location, std::size_t end);
    // The field's annotations that overlap the range, by location (then length), so merges are repeatable.
    static std::vector<std::shared_ptr<HVFieldNote>> overlappingNotes(const HVField& field, gfx::Range range);
    // The texts of the overlapping annotations joined by an empty line; none when none has text.
    static std::optional<std::string> noteWithField(const HVField& field, gfx::Range range);
    // Stores the range of the field as one annotation with the text (none: a highlight): the overlapping
    // annotations are deleted and their range taken in; their texts are joined after the text unless
    // `replacesTexts` (the text was written in an editor that showed them). The entity's note is made when it
    // has none. The new annotation.
    static std::shared_ptr<HVFieldNote> mergeNote(const std::shared_ptr<HVEntity>& entity,
                                                  const std::shared_ptr<HVField>& field, gfx::Range selection,
                                                  const std::string& originalText, std::optional<std::string> text,
                                                  bool replacesTexts, const std::shared_ptr<HVVisit>& visit);

    // HVAbstractReader.
    std::shared_ptr<HVEntity> abstractEntity() const override { return entity(); }
    std::shared_ptr<HVFieldNote> fieldNoteToFocus() const override { return fieldNoteToFocus_; }
    void setFieldNoteToFocus(std::shared_ptr<HVFieldNote> note) override { fieldNoteToFocus_ = std::move(note); }
    // Underlines the annotation (when its row is shown) and scrolls the first row of its section to the top.
    void goToNote(const std::shared_ptr<HVFieldNote>& note) override;

    // Table of contents.
    const std::shared_ptr<ui::DropDownMenu>& menu() const { return menu_; }
    const std::shared_ptr<ui::View>& overlay() const { return overlay_; }
    void goToSection(int section);
    void presentTableOfContent();
    void dropDownMenuWillOpen(ui::DropDownMenu& menu) override;
    void dropDownMenuWillClose(ui::DropDownMenu& menu) override;

    // Highlights and annotations.
    ui::BarButtonItemPtr highlightButton() const { return highlightButton_.lock(); }
    ui::BarButtonItemPtr annotateButton() const { return annotateButton_.lock(); }
    std::shared_ptr<ui::View> helpView() const { return helpView_.lock(); }
    void presentHelpView();
    void dismissHelpView();
    void highlightText();
    void annotateText();
    void hideToolbar();
    void toolbarHidden(bool hidden, bool animated);
    // The first visible rich text cell with a selection that is not empty.
    std::shared_ptr<HVAttributedTextTableViewCell> cellWithTextSelection() const;
    // Stores the current selection as a highlight (no text) or an annotation; none without a selection.
    std::shared_ptr<HVFieldNote> addNoteWithText(std::optional<std::string> text, bool replacesTexts = false);
    static void setSelectionColor(const gfx::Color& color, HVAttributedTextTableViewCell& cell, gfx::Range range);
    static void setUnderlineColor(const gfx::Color& color, HVAttributedTextTableViewCell& cell, gfx::Range range);

    // The annotation editor's answers.
    void didValidateText(HVNoteEditViewController& editor, const std::string& text) override;
    bool implementsWillDelete() const override { return true; }
    void willDelete(HVNoteEditViewController& editor) override;

    void loadSectionsAndFields() override;
    std::shared_ptr<ui::TableViewCell> preparedAttributedTextCell(ui::TableView& table, ui::IndexPath path) override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void selectionChanged(const fnd::Notification& notification);
    void tap(const fnd::Notification& notification);
    // The visible rich text cell that posted a notification, or none.
    std::shared_ptr<HVAttributedTextTableViewCell> visibleCell(const void* sender) const;
    std::shared_ptr<HVField> fieldOfCell(const HVAttributedTextTableViewCell& cell) const;
    void presentEditor(const std::shared_ptr<HVNoteEditViewController>& editor);
    ui::Rect menuRect() const;

    std::shared_ptr<HVFieldNote> fieldNoteToFocus_;
    std::shared_ptr<ui::DropDownMenu> menu_;
    std::shared_ptr<ui::View> overlay_;
    std::weak_ptr<ui::BarButtonItem> highlightButton_, annotateButton_;
    std::weak_ptr<ui::View> helpView_;
    // The cell whose annotation the editor changes.
    std::weak_ptr<HVAttributedTextTableViewCell> editedCell_;
    fnd::ObserverToken selectionObserver_, tapObserver_;
};
