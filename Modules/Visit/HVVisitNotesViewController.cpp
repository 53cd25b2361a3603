/*
 * Lists notes through one relationship, named by itemKey_, which leads from a note to the item it
 * is about. That key gives the search and sort paths in viewDidLoad, the name shown in a row and
 * the item described to the note screen, so it has to be set before the view loads. Rows take
 * their text, rating and media icons from the note itself, and a tap turns the note and its item
 * into a request for the screen registry.
 */
#include "Modules/Visit/HVVisitNotesViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVNoteRatingView.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionAction.h"
#include "Modules/Visit/HVVisitNoteCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"

#include <algorithm>

HVVisitNotesViewController::HVVisitNotesViewController() {
    auto running = event();
    visitModule_ = running ? running->moduleWithName("visit") : nullptr;
    setModule(visitModule_);
    setCellClass("HVVisitNoteCell");
    setRowHeight(HVVisitNoteCell::Height);
    setAllowSearch(true);
    analytics.xitiSubsite = 2;
    analytics.xitiPage = "Notes";
}

void HVVisitNotesViewController::setEntityModule(const std::shared_ptr<HVEntityModule>& module) {
    // Keeps the notes whose entity belongs to the given module; a null module removes the
    // condition.
    setPredicate(module ? store::Predicate::parse("entityObject.module == %@", {store::Any(store::ObjectPtr(module))})
                        : nullptr);
}

void HVVisitNotesViewController::viewDidLoad() {
    // A key of "exhibitor" gives the path "exhibitor.name". Search and sort are both set before
    // the base class loads, so they are in place for whatever it does there.
    const std::string name = itemKey_ + ".name";
    setSearchKey(name);
    setSortDescriptors({store::SortDescriptor::caseInsensitive(name)});
    HVBiColorTableViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    editOption_ = options.addCustomOption(
        fnd::localizedString("global_edition"), nullptr,
        HVOptionAction::bind(self, [](HVVisitNotesViewController& screen, const HVOptionParameter&) {
            screen.editMode();
        }));
}

void HVVisitNotesViewController::editMode() {
    auto table = tableView();
    if (!table)
        return;
    table->setEditing(!table->isEditing(), true);
    // The mark is read back from the table after the switch, so the two agree.
    if (editOption_)
        editOption_->setSelected(table->isEditing());
}

void HVVisitNotesViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    auto note = objectAtIndexPath(table, path);
    auto* row = dynamic_cast<HVVisitNoteCell*>(&cell);
    if (!note || !row)
        return;
    // A note whose item is gone still gets a row, with an empty name.
    auto item = note->toOne(itemKey_);
    row->nameLabel()->setText(item ? item->attributeValue("name").textOr("") : std::string());
    row->noteLabel()->setText(note->attributeValue("text").textOr(""));
    // Negative ratings are raised to 0 before the cast, since -1 as an unsigned number would
    // become a huge rating.
    row->ratingView()->setRating(static_cast<unsigned>(std::max<std::int64_t>(0, note->attributeValue("rating").asInt())));
    row->audioNoteImageView()->setHidden(note->toMany("sounds").empty());
    row->pictureNoteImageView()->setHidden(note->toMany("photos").empty());
    row->videoNoteImageView()->setHidden(note->toMany("videos").empty());
    // The "fieldNotes" relationship is read only for HVNoteEntity records; for other notes the
    // test stops early and the icon stays hidden.
    const bool entityNote = note->entity().name() == "HVNoteEntity";
    row->annotationImageView()->setHidden(!entityNote || note->toMany("fieldNotes").empty());
    if (auto tint = contentTextColor()) {
        const gfx::Color text = *tint;
        row->nameLabel()->setTextColor(text);
        row->noteLabel()->setTextColor(text);
        static const char* const icons[] = {"visit-note-audio", "visit-note-picture", "visit-note-video",
                                            "visit-note-annotation"};
        // Must keep the same order as the icon names above, as the loop pairs them by position.
        const std::shared_ptr<ui::ImageView> views[] = {row->audioNoteImageView(), row->pictureNoteImageView(),
                                                        row->videoNoteImageView(), row->annotationImageView()};
        for (std::size_t i = 0; i < 4; ++i)
            views[i]->setImage(imageNamed(icons[i], gfx::Color::black()));
    }
    row->setNeedsLayout();
}

void HVVisitNotesViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto note = objectAtIndexPath(table, path);
    if (!note) {
        // Nothing will open, so the row must not stay selected.
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    auto item = note->toOne(itemKey_);
    HVNoteRequest request;
    request.module = visitModule_;
    request.note = note;
    // Without an item the request still carries the note and module, and the name and ID keep
    // their defaults.
    if (item) {
        request.noteName = item->attributeValue("name").textOr("");
        fnd::Value id = item->attributeValue("id");
        // IDs can be text or numbers, and each sort has its own field in the request. A null ID
        // fills neither.
        if (id.isText())
            request.noteIdText = id.asText();
        else if (!id.isNull())
            request.noteId = id.asInt();
    }
    auto screen = HVScreenRegistry::shared()->make<HVNoteScreenSlot>(request);
    if (!screen) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    // The path counts rows in the table that was tapped, which may be the search results, so the
    // deselection has to go to that same table.
    auto owner = &table == searchTableView().get() ? searchTableView() : tableView();
    // Set before the push: the row stays selected while the note is open and is cleared when that
    // screen is destroyed.
    screen->onDeallocDeselectRowAtIndexPath(path, owner);
    pushScreen(screen, this);
}
