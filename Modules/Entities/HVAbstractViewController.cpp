/*
 * Shows an entity's text in cells whose passages can be highlighted or annotated, with a drop-down
 * menu that jumps to a titled section. The cells report selections and taps by notification: a
 * selection brings up the toolbar, a tap on an existing note opens the editor on it. The toolbar
 * actions look up the selected cell again, go from its row to the field, and mergeNote folds the
 * notes the selection meets into one new note. An annotation passes through the modal editor
 * first, so the selection must still be there when didValidateText is called for a new note.
 * Ranges are stored on the notes; colours are painted on the cell's text when it is prepared and
 * again after a change.
 */
#include "Modules/Entities/HVAbstractViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/HVNoteEntity.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/TroviTextView.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityMenuStyle.h"
#include "Modules/Entities/HVEntityTableViewRow.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/TextStyle.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>

namespace {

// Holds the 36-point close button and label with 4 points above and below: 4 + 36 + 4 = 44.
constexpr double helpBarHeight = 44;

bool isPad() {
    return ui::Screen::main().idiom() == ui::Idiom::Pad;
}

// A null text is what tells a plain highlight from an annotation; both are stored with the same
// type, so callers must keep null apart from a string.
std::optional<std::string> textOf(const HVFieldNote& note) {
    fnd::Value text = note.attributeValue("text");
    if (text.isNull())
        return std::nullopt;
    return text.stringValue();
}

// Used both when a cell is prepared and right after an edit, so a note has the same colour on
// either path.
gfx::Color colorForText(const std::optional<std::string>& text) {
    return text ? HVFieldNote::noteColor() : HVFieldNote::highlightColor();
}

// The range cut to what the text holds.
gfx::Range clipped(gfx::Range range, std::size_t length) {
    // With a length of 10, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}. Cutting the location
    // first keeps the unsigned subtraction from wrapping round.
    std::size_t location = std::min(range.location, length);
    return {location, std::min(range.length, length - location)};
}

// Adds the attributes over the range of a copy of the cell's text, which the cell then shows.
void markRange(HVAttributedTextTableViewCell& cell, gfx::Range range, const gfx::Attributes& attributes) {
    // The attributes go on a copy, so nothing shows until the text is set back on the cell.
    gfx::AttributedString text = cell.attributedText();
    range = clipped(range, text.length());
    // An empty range, or one wholly past the end of the text, leaves the cell untouched.
    if (!range.length)
        return;
    text.addAttributes(attributes, range);
    cell.setAttributedText(text);
}

} // namespace

HVAbstractViewController::HVAbstractViewController(std::shared_ptr<HVEntity> entity)
    : HVEntityViewController(std::move(entity)) {
    menu_ = std::make_shared<ui::DropDownMenu>();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Both observers are registered with a null sender, so the handlers pass the sender through
    // visibleCell to keep to cells this table is showing. The callbacks capture a bare this and
    // must not outlive the screen.
    selectionObserver_ = center.addObserver(HVAttributedTextTableViewCellSelectionChangedNotification, nullptr,
                                            [this](const fnd::Notification& n) { selectionChanged(n); });
    tapObserver_ = center.addObserver(HVAttributedTextTableViewCellTapNotification, nullptr,
                                      [this](const fnd::Notification& n) { tap(n); });
}

// The observers go first because their callbacks point at this object, then the menu is detached
// from its delegate, since the menu is shared and may be held elsewhere.
HVAbstractViewController::~HVAbstractViewController() {
    selectionObserver_.reset();
    tapObserver_.reset();
    if (menu_)
        menu_->setDelegate({});
}

std::string HVAbstractViewController::helpViewKey(const std::string& moduleId) {
    // The string is a key in the user defaults, one per module. Changing its spelling would bring
    // the help bar back for users who have already dismissed it.
    return "HVAbstractViewControllerDoNotPresentHightlightHelpViewKey_" + moduleId;
}

// MARK: Table of contents

void HVAbstractViewController::loadSectionsAndFields() {
    HVEntityViewController::loadSectionsAndFields();
    // The menu is kept across loads, so it is emptied first; otherwise a second load would list
    // the sections twice.
    menu_->removeAllItems();
    const auto& all = sections();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Sections without a title get no entry but still count in the index. With titles "", "A",
        // "B", the two entries lead to sections 1 and 2, not 0 and 1.
        if (!all[i] || all[i]->title.empty())
            continue;
        int section = static_cast<int>(i);
        // The action holds the screen weakly, because the screen owns the menu and a strong
        // pointer would keep both alive.
        menu_->addItem(all[i]->title, nullptr, [weak, section] {
            if (auto screen = std::dynamic_pointer_cast<HVAbstractViewController>(weak.lock()))
                screen->goToSection(section);
        });
    }
    styleEntityMenu(*menu_, design());
}

void HVAbstractViewController::goToSection(int section) {
    auto table = tableView();
    // The index was captured when the menu was filled, so it is checked against the table as it is
    // now. A section without rows has no row 0 to scroll to.
    if (!table || section < 0 || section >= table->numberOfSections() || table->numberOfRowsInSection(section) == 0)
        return;
    table->scrollToRowAtIndexPath({section, 0}, ui::TableViewScrollPosition::Top, true);
}

ui::Rect HVAbstractViewController::menuRect() const {
    auto main = mainView();
    if (!main)
        return {};
    ui::EdgeInsets insets = optimalContentInsets(*this);
    ui::Rect bounds = main->bounds();
    // The part of the view left free by the insets: a height of 600 with insets of 64 above and 44
    // below gives a top of 64 and a height of 492.
    return {bounds.x(), bounds.y() + insets.top, bounds.width(), bounds.height() - insets.top - insets.bottom};
}

void HVAbstractViewController::presentTableOfContent() {
    toggleEntityMenu(menu_, mainView(), menuRect());
}

void HVAbstractViewController::dropDownMenuWillOpen(ui::DropDownMenu& menu) {
    // The overlay is kept in overlay_ so that closing the menu can find it again and a layout pass
    // can resize it while the menu is open.
    openMenuOverlay(menu, mainView(), overlay_);
}

void HVAbstractViewController::dropDownMenuWillClose(ui::DropDownMenu& menu) {
    closeMenuOverlay(menu, overlay_);
}

// MARK: Loading

void HVAbstractViewController::viewDidLoad() {
    HVEntityViewController::viewDidLoad();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Each bar action locks the weak pointer when pressed, so the buttons do not keep the screen
    // alive and do nothing once it is gone.
    auto self = [weak] { return std::dynamic_pointer_cast<HVAbstractViewController>(weak.lock()); };
    if (tableOfContentEnabled()) {
        auto dropdown = barButtonItemWithImageName("dropdown", [self] {
            if (auto screen = self())
                screen->presentTableOfContent();
        });
        dropdown->setStyle(ui::BarButtonItemStyle::Bordered);
        navigationItem().addRightBarButtonItem(dropdown);
        // The menu gets its delegate here rather than in the constructor, where weak_from_this
        // would still be empty.
        menu_->setDelegate(std::dynamic_pointer_cast<ui::DropDownMenuDelegate>(weak.lock()));
    }
    if (!fieldNoteEnabled())
        return;
    auto bordered = [](const std::string& key, std::function<void()> action) {
        return std::make_shared<ui::BarButtonItem>(fnd::localizedString(key), ui::BarButtonItemStyle::Bordered,
                                                   [action](ui::BarButtonItem&) { action(); });
    };
    auto highlight = bordered("lns_highlight", [self] {
        if (auto screen = self())
            screen->highlightText();
    });
    auto annotate = bordered("lns_annotate", [self] {
        if (auto screen = self())
            screen->annotateText();
    });
    auto cancel = bordered("global_cancel", [self] {
        if (auto screen = self())
            screen->hideToolbar();
    });
    // Both actions need selected text, so they start disabled; selectionChanged switches them with
    // the length of the selection.
    highlight->setEnabled(false);
    annotate->setEnabled(false);
    highlightButton_ = highlight;
    annotateButton_ = annotate;
    setToolbarItems({highlight, annotate, flexibleBarButtomItem(), cancel});
    presentHelpView();
}

void HVAbstractViewController::viewDidAppear(bool animated) {
    HVEntityViewController::viewDidAppear(animated);
    // The pending note is taken out of the field before use, so coming back to this screen later
    // does not scroll to it a second time.
    if (auto note = std::exchange(fieldNoteToFocus_, nullptr))
        goToNote(note);
}

void HVAbstractViewController::viewWillDisappear(bool animated) {
    HVEntityViewController::viewWillDisappear(animated);
    // The toolbar belongs to the navigation controller, not to this screen, and would otherwise
    // stay up over the next one.
    toolbarHidden(true, animated);
}

void HVAbstractViewController::viewDidLayoutSubviews() {
    HVEntityViewController::viewDidLayoutSubviews();
    if (!menu_ || !menu_->isOpen())
        return;
    // The menu's rectangle was computed when it opened; a rotation or a change of insets makes it
    // stale, so it is worked out again while the menu is open.
    menu_->setRect(menuRect());
    if (auto main = mainView(); main && overlay_)
        overlay_->setFrame(main->bounds());
}

std::shared_ptr<ui::TableViewCell> HVAbstractViewController::preparedAttributedTextCell(ui::TableView& table,
                                                                                       ui::IndexPath path) {
    // The base class prepares the cell first; the note colours are then laid over the text it put
    // there.
    auto prepared = HVEntityViewController::preparedAttributedTextCell(table, path);
    auto cell = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(prepared);
    if (!cell || !fieldNoteEnabled())
        return prepared;
    cell->attributedTextView()->setUserInteractionEnabled(true);
    auto row = rowAtIndexPath(path);
    auto field = row ? row->field() : nullptr;
    if (!field || field->notes().empty())
        return prepared;
    gfx::AttributedString text = cell->attributedText();
    for (const auto& note : field->notes()) {
        // A negative location or length counts as 0 before the cast, which would otherwise turn it
        // into a huge unsigned number. The clipping then covers notes that reach past the present
        // text.
        gfx::Range range = clipped({note->locationValue() < 0 ? 0u : static_cast<std::size_t>(note->locationValue()),
                                    note->lengthValue() < 0 ? 0u : static_cast<std::size_t>(note->lengthValue())},
                                   text.length());
        if (range.length)
            text.addAttribute(TroviBackgroundColorAttribute, colorForText(textOf(*note)), range);
    }
    cell->setAttributedText(text);
    return prepared;
}

// MARK: Help bar

void HVAbstractViewController::presentHelpView() {
    auto main = mainView();
    auto module = entityModule();
    if (!main || !module)
        return;
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    // The flag is written by dismissHelpView, so the bar keeps appearing for a module until it has
    // been dismissed there once.
    if (defaults.boolForKey(helpViewKey(module->id())))
        return;
    auto content = main->contentView();
    double width = content->bounds().width();
    auto bar = std::make_shared<ui::View>(
        ui::Rect{0, content->bounds().height() - helpBarHeight, width, helpBarHeight});
    // The flexible top margin keeps the bar at the bottom edge when the content view changes
    // height.
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    bar->setBackgroundColor(gfx::Color::grey(0.95).withAlpha(0.98));
    auto close = ui::Button::make(ui::ButtonType::Custom);
    close->setFrame({width - 4 - 36, 4, 36, 36});
    close->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    close->setImage(imageNamed("close", gfx::Color::grey(1.0 / 3)));
    close->setAccessibilityLabel("close");
    close->addTarget(
        this,
        fnd::bindWeak(this, [](HVAbstractViewController& screen, ui::Control&) { screen.dismissHelpView(); }),
        ui::ControlEventTouchUpInside);
    // The label ends 8 points before the button. In a width of 320 the button starts at 280 and
    // the label is 268 wide, from 4 to 272.
    auto label = std::make_shared<ui::Label>(ui::Rect{4, 4, close->frame().x() - 8 - 4, 36});
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    label->setBackgroundColor(gfx::Color::clear());
    label->setTextColor(gfx::Color::grey(1.0 / 3));
    label->setText(fnd::localizedString("lns_help_highlight_and_annotate"));
    label->setFont(gfx::Font::named("HelveticaNeue-Medium", 12).value_or(gfx::Font::system(12)));
    label->setNumberOfLines(0);
    label->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    bar->addSubview(label);
    bar->addSubview(close);
    content->addSubview(bar);
    helpView_ = bar;
}

void HVAbstractViewController::dismissHelpView() {
    auto bar = helpView_.lock();
    if (!bar)
        return;
    // Cleared before the fade starts, so another selection or press during the animation finds no
    // bar and returns. The animation blocks hold the bar themselves until it is removed.
    helpView_.reset();
    ui::View::animate(
        0.33, [bar] { bar->setAlpha(0); }, [bar](bool) { bar->removeFromSuperview(); });
    // Reached by the close button and by a first selection alike: selecting text also counts as
    // having understood the help.
    if (auto module = entityModule()) {
        auto& defaults = fnd::UserDefaults::standard();
        defaults.setBool(true, helpViewKey(module->id()));
        defaults.synchronize();
    }
}

// MARK: Selection

std::shared_ptr<HVAttributedTextTableViewCell> HVAbstractViewController::visibleCell(const void* sender) const {
    auto table = tableView();
    if (!table || !sender)
        return nullptr;
    for (const auto& shown : table->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(shown);
        // The sender is compared by address and not dereferenced, so a notification from another
        // table, or from a cell no longer shown, simply finds no match.
        if (cell && static_cast<const void*>(cell.get()) == sender)
            return cell;
    }
    return nullptr;
}

// Takes the first visible cell with a non-empty selection, which is unambiguous because
// selectionChanged clears the others. A selected cell that has left the visible ones is not found.
std::shared_ptr<HVAttributedTextTableViewCell> HVAbstractViewController::cellWithTextSelection() const {
    auto table = tableView();
    if (!table)
        return nullptr;
    for (const auto& shown : table->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(shown);
        if (cell && cell->attributedTextView()->selectedRange().length > 0)
            return cell;
    }
    return nullptr;
}

// The path is asked of the table at the time of the call rather than stored on the cell, since a
// reused cell can stand for another row later. Null when the cell has no path or its row no field.
std::shared_ptr<HVField> HVAbstractViewController::fieldOfCell(const HVAttributedTextTableViewCell& cell) const {
    auto table = tableView();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    auto row = path ? rowAtIndexPath(*path) : nullptr;
    return row ? row->field() : nullptr;
}

void HVAbstractViewController::selectionChanged(const fnd::Notification& notification) {
    auto cell = visibleCell(notification.sender);
    if (!cell)
        return;
    std::size_t length = cell->attributedTextView()->selectedRange().length;
    // One selection at a time is a rule the toolbar actions depend on: cellWithTextSelection would
    // otherwise return whichever cell comes first in the table.
    if (auto table = tableView())
        for (const auto& shown : table->visibleCells())
            if (auto other = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(shown); other && other != cell)
                other->deselectSilently();
    if (auto button = highlightButton())
        button->setEnabled(length != 0);
    if (auto button = annotateButton())
        button->setEnabled(length != 0);
    if (length != 0)
        dismissHelpView();
    // Losing the selection hides the toolbar, gaining one shows it. The change is animated except
    // on a pad.
    toolbarHidden(length == 0, !isPad());
}

void HVAbstractViewController::hideToolbar() {
    toolbarHidden(true, !isPad());
}

void HVAbstractViewController::toolbarHidden(bool hidden, bool animated) {
    if (auto navigation = navController())
        navigation->setToolbarHidden(hidden, animated);
}

// MARK: Highlights and annotations

bool HVAbstractViewController::overlaps(const HVFieldNote& note, std::size_t s, std::size_t e) {
    // Ends are compared inclusively, so ranges that merely touch count as overlapping: for a note
    // from 5 to 10, a selection from 10 to 12 matches. The first two tests find a selection edge
    // inside the note, the last a note lying inside the selection.
    auto location = static_cast<std::size_t>(std::max<std::int32_t>(0, note.locationValue()));
    std::size_t end = note.endValue();
    return (location <= s && s <= end) || (location <= e && e <= end) ||
           (s <= location && location <= e && s <= end && end <= e);
}

std::vector<std::shared_ptr<HVFieldNote>> HVAbstractViewController::overlappingNotes(const HVField& field,
                                                                                     gfx::Range range) {
    std::vector<std::shared_ptr<HVFieldNote>> found;
    // A note already marked deleted may still be listed by the field, and must not be merged
    // again.
    for (auto& note : field.notes())
        if (note && !note->isDeleted() && overlaps(*note, range.location, range.end()))
            found.push_back(std::move(note));
    // Sorted by position, shorter first on a tie, so that joined texts follow the reading order
    // whatever order the field lists its notes in.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a->locationValue() != b->locationValue())
            return a->locationValue() < b->locationValue();
        return a->lengthValue() < b->lengthValue();
    });
    return found;
}

std::optional<std::string> HVAbstractViewController::noteWithField(const HVField& field, gfx::Range range) {
    // Stays empty when the range meets nothing but plain highlights, which is not the same as an
    // empty text. An annotation "A", a highlight and an annotation "B" give "A" and "B" with a
    // blank line between.
    std::optional<std::string> joined;
    for (const auto& note : overlappingNotes(field, range)) {
        auto text = textOf(*note);
        if (!text)
            continue;
        joined = joined ? *joined + "\n\n" + *text : *text;
    }
    return joined;
}

std::shared_ptr<HVFieldNote> HVAbstractViewController::mergeNote(const std::shared_ptr<HVEntity>& entity,
                                                                 const std::shared_ptr<HVField>& field,
                                                                 gfx::Range selection, const std::string& originalText,
                                                                 std::optional<std::string> text, bool replacesTexts,
                                                                 const std::shared_ptr<HVVisit>& visit) {
    // Both checks come before any change, so a null result means that no note was deleted or
    // added.
    auto context = field ? field->context() : nullptr;
    if (!entity || !context)
        return nullptr;
    std::size_t location = selection.location;
    std::size_t end = selection.end();
    // The loop runs over a separate list of shared pointers, so deleting notes from the context
    // does not disturb it.
    for (const auto& overlapping : overlappingNotes(*field, selection)) {
        // When texts are not replaced, the given text comes first and those of the overlapping
        // notes follow. When they are, the caller's text is taken as final, even if it is null.
        if (!replacesTexts) {
            auto other = textOf(*overlapping);
            if (!text)
                text = other;
            else if (other)
                text = *text + "\n\n" + *other;
        }
        // The new note covers the selection and the notes it met: a selection from 10 to 20 and a
        // note from 15 to 30 give location 10, end 30 and so length 20.
        location = std::min(location, static_cast<std::size_t>(std::max<std::int32_t>(0, overlapping->locationValue())));
        end = std::max(end, static_cast<std::size_t>(overlapping->endValue()));
        context->deleteObject(overlapping);
    }
    auto note = HVFieldNote::insertInManagedObjectContext(*context);
    field->addNotesObject(note);
    // The entity has a single note object that its field notes hang from. It is made with the
    // first one and reused afterwards, keeping the visit it was made with.
    auto entityNote = entity->note();
    if (!entityNote) {
        entityNote = HVNoteEntity::insertInManagedObjectContext(*context);
        entityNote->setVisit(visit);
        entity->setNote(entityNote);
    }
    note->setNote(entityNote);
    note->setType(fnd::Value(HVFieldNoteTypeHighlight));
    // Null has to be stored as null, not as an empty string, or a plain highlight would be read
    // back as an annotation.
    note->setText(text ? fnd::Value(*text) : fnd::Value());
    note->setOriginalText(fnd::Value(originalText));
    note->setVisit(visit);
    note->setLocationValue(static_cast<std::int32_t>(location));
    note->setLengthValue(static_cast<std::int32_t>(end - location));
    return note;
}

std::shared_ptr<HVFieldNote> HVAbstractViewController::addNoteWithText(std::optional<std::string> text,
                                                                       bool replacesTexts) {
    // The cell is found from the live selection, so without one nothing is added and null is
    // returned.
    auto cell = cellWithTextSelection();
    auto field = cell ? fieldOfCell(*cell) : nullptr;
    if (!field)
        return nullptr;
    const gfx::AttributedString& shown = cell->attributedText();
    // Clipped before the substring is taken, so the range cannot reach past the text.
    gfx::Range selection = clipped(cell->attributedTextView()->selectedRange(), shown.length());
    auto note = mergeNote(entity(), field, selection, shown.substring(selection).string(), std::move(text),
                          replacesTexts, visit());
    if (!note)
        return nullptr;
    // The colour goes over the merged span, not just the selection, because the merge can change
    // the kind of the older part: highlighting across an annotation turns the whole span into an
    // annotation when the texts are kept.
    gfx::Range merged{static_cast<std::size_t>(note->locationValue()), static_cast<std::size_t>(note->lengthValue())};
    setSelectionColor(colorForText(textOf(*note)), *cell, merged);
    addStatCode("NOTES", std::string("lns") + '\x1e' + entity()->id());
    return note;
}

void HVAbstractViewController::highlightText() {
    addNoteWithText(std::nullopt);
}

void HVAbstractViewController::setSelectionColor(const gfx::Color& color, HVAttributedTextTableViewCell& cell,
                                                 gfx::Range range) {
    markRange(cell, range, {{TroviBackgroundColorAttribute, color}});
}

void HVAbstractViewController::setUnderlineColor(const gfx::Color& color, HVAttributedTextTableViewCell& cell,
                                                 gfx::Range range) {
    markRange(cell, range,
              {{gfx::attr::UnderlineColor, color},
               {gfx::attr::UnderlineStyle, static_cast<std::int64_t>(gfx::UnderlineStyle::Single)}});
}

void HVAbstractViewController::presentEditor(const std::shared_ptr<HVNoteEditViewController>& editor) {
    editor->setTitle(entity() ? entity()->name() : std::string());
    // The editor reports back through didValidateText and willDelete, so the delegate has to be
    // set before it is presented.
    editor->setDelegate(std::dynamic_pointer_cast<HVNoteEditViewControllerDelegate>(weak_from_this().lock()));
    presentModal(editor);
}

// Opens the editor without creating a note yet; the merge waits until the text is validated. The
// editor is given no note, which is how didValidateText recognises this case.
void HVAbstractViewController::annotateText() {
    auto cell = cellWithTextSelection();
    auto field = cell ? fieldOfCell(*cell) : nullptr;
    if (!field)
        return;
    gfx::Range selection = clipped(cell->attributedTextView()->selectedRange(), cell->attributedText().length());
    auto editor = std::make_shared<HVNoteEditViewController>();
    // The editor starts with the texts of the annotations the selection meets. Since the validated
    // text replaces theirs, leaving them out here would lose them.
    editor->setText(noteWithField(*field, selection));
    editor->setAttributedText(cell->attributedText().substring(selection));
    editedCell_.reset();
    presentEditor(editor);
}

void HVAbstractViewController::tap(const fnd::Notification& notification) {
    auto cell = visibleCell(notification.sender);
    auto field = cell ? fieldOfCell(*cell) : nullptr;
    if (!field)
        return;
    gfx::Range tapped = cell->tapRange();
    std::shared_ptr<HVFieldNote> found;
    // The tapped range must equal a note's location and length exactly; should two notes share the
    // same range, the last one listed is opened.
    for (const auto& note : field->notes())
        if (static_cast<std::size_t>(std::max<std::int32_t>(0, note->locationValue())) == tapped.location &&
            static_cast<std::size_t>(std::max<std::int32_t>(0, note->lengthValue())) == tapped.length)
            found = note;
    if (!found)
        return;
    auto editor = std::make_shared<HVNoteEditViewController>();
    editor->setNote(found);
    editor->setText(textOf(*found));
    // Remembered so that the note can be recoloured after editing: a tap need not leave a
    // selection by which to find the cell.
    editedCell_ = cell;
    presentEditor(editor);
}

void HVAbstractViewController::didValidateText(HVNoteEditViewController& editor, const std::string& text) {
    std::optional<std::string> validated;
    // A text that isNotEmpty turns down becomes null, so clearing an annotation leaves the passage
    // as a plain highlight.
    if (isNotEmpty(text))
        validated = text;
    if (auto note = editor.note()) {
        auto cell = editedCell_.lock();
        if (!cell)
            return;
        // Editing a tapped note changes its text in place; its range stays, so no merge is needed
        // and the same span is repainted in the colour of its new kind.
        note->setText(validated ? fnd::Value(*validated) : fnd::Value());
        setSelectionColor(colorForText(validated), *cell,
                          {static_cast<std::size_t>(std::max<std::int32_t>(0, note->locationValue())),
                           static_cast<std::size_t>(std::max<std::int32_t>(0, note->lengthValue()))});
        return;
    }
    // The editor showed the overlapping annotations' texts: what was validated replaces them.
    addNoteWithText(validated, true);
}

void HVAbstractViewController::willDelete(HVNoteEditViewController& editor) {
    auto note = editor.note();
    auto context = services()->managedObjectContext();
    // An editor opened on a selection carries no note, and then there is nothing to delete.
    if (!note || !context)
        return;
    context->deleteObject(note);
    if (auto table = tableView())
        table->reloadData();
}

// MARK: Focus

void HVAbstractViewController::goToNote(const std::shared_ptr<HVFieldNote>& note) {
    auto table = tableView();
    if (!note || !table)
        return;
    auto field = note->field();
    const auto& all = sections();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i] || all[i]->rows.empty())
            continue;
        // Looks at the first row of each section and compares its field by identity, so a field
        // shown in a later row is not found. The section index serves as the table's, as it does
        // for the menu.
        auto row = std::dynamic_pointer_cast<HVEntityTableViewRow>(all[i]->rows.front());
        if (!row || row->field() != field)
            continue;
        ui::IndexPath path{static_cast<int>(i), 0};
        // The table may have no cell for the path, in which case the underline is skipped and the
        // scroll still happens. The underline is put on the cell's text and not recorded in the
        // note.
        if (auto cell = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(table->cellForRowAtIndexPath(path)))
            setUnderlineColor(gfx::Color::black(), *cell,
                              {static_cast<std::size_t>(std::max<std::int32_t>(0, note->locationValue())),
                               static_cast<std::size_t>(std::max<std::int32_t>(0, note->lengthValue()))});
        table->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Top, true);
        return;
    }
}
