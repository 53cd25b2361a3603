// The visitor's notes of one kind (on exhibitors, sessions, speakers, products or the entities of one generic
// entity module), sorted and searched by the noted item's name; a tap opens the note, the edit entry of the
// options lets the visitor delete notes.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"

#include <memory>
#include <string>

class HVEntityModule;
class HVModule;
class HVOption;

class HVVisitNotesViewController : public HVBiColorTableViewController {
public:
    HVVisitNotesViewController();

    // The note's relationship to its item: "exhibitor", "conference", "speaker", "product" or "entityObject".
    // Set with the entity name before the screen is shown.
    const std::string& itemKey() const { return itemKey_; }
    void setItemKey(const std::string& key) { itemKey_ = key; }
    // For entity notes: only the notes on entities of this module.
    void setEntityModule(const std::shared_ptr<HVEntityModule>& module);

    std::shared_ptr<HVModule> visitModule() const { return visitModule_; }
    const std::shared_ptr<HVOption>& editOption() const { return editOption_; }

    void viewDidLoad() override;
    // Switches the table's edit mode; the entry is marked while editing.
    void editMode();

    bool canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return true; }
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    std::string itemKey_;
    std::shared_ptr<HVModule> visitModule_;
    std::shared_ptr<HVOption> editOption_;
};
