// The cards received from other attendees, by name or by day of receipt: a row opens the card as a contact
// to add to the address book, the add row opens the reader to scan a new card, and cards can be deleted.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"
#include "Modules/Networking/HVUnknownPersonViewController.h"

#include <cstddef>
#include <memory>

class HVNetworkingModule;
class HVOption;

class HVNetworkingMeCardsViewController : public HVBiColorTableViewController,
                                          public HVUnknownPersonViewControllerDelegate {
public:
    HVNetworkingMeCardsViewController();

    const std::shared_ptr<HVNetworkingModule>& networkingModule() const { return networkingModule_; }
    const std::shared_ptr<HVOption>& modifyOption() const { return modifyOption_; }
    // 1: newest day first, sections by day; any other: by last name, sections by initial.
    std::size_t sortIndex() const { return sortIndex_; }

    void sort(std::size_t index);
    // Turns the editing mode on or off.
    void modify();
    // The reader, to scan a card.
    void add();

    void viewDidLoad() override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    std::string titleForHeaderInSection(ui::TableView& table, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& table) override;
    bool canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return true; }
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    // First and last names.
    void searchOp() override;

private:
    std::shared_ptr<HVNetworkingModule> networkingModule_;
    std::shared_ptr<HVOption> modifyOption_;
    std::size_t sortIndex_ = 0;
};
