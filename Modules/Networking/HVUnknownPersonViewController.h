// The screen of a contact not yet in the address book: its name, organisation and job title, then its
// phones, e-mails, web pages, address and note; a tap on a phone, an e-mail or a web page runs the default
// action (call, mail, open) through the desktop, and the last row adds the contact to the address book.
#pragma once

#include "Platform/Device/AddressBook.h"
#include "Platform/UI/TableScreen.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HVUnknownPersonViewController;

class HVUnknownPersonViewControllerDelegate {
public:
    virtual ~HVUnknownPersonViewControllerDelegate() = default;
    // The contact was added (or not: nothing when adding failed).
    virtual void didResolveToPerson(HVUnknownPersonViewController& screen, const device::PersonRecord* person) {
        (void)screen, (void)person;
    }
    // Whether the tapped value's default action runs.
    virtual bool shouldPerformDefaultActionForPerson(HVUnknownPersonViewController& screen,
                                                     const device::PersonRecord& person) {
        (void)screen, (void)person;
        return true;
    }
};

class HVUnknownPersonViewController : public ui::TableScreen {
public:
    HVUnknownPersonViewController();

    const device::PersonRecord& displayedPerson() const { return person_; }
    void setDisplayedPerson(device::PersonRecord person);
    bool allowsAddingToAddressBook() const { return allowsAdding_; }
    void setAllowsAddingToAddressBook(bool allows) { allowsAdding_ = allows; }
    bool allowsActions() const { return allowsActions_; }
    void setAllowsActions(bool allows) { allowsActions_ = allows; }
    void setUnknownPersonViewDelegate(std::weak_ptr<HVUnknownPersonViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The file of the added contact, once added.
    const std::string& addedPath() const { return addedPath_; }

    // Adds the contact to the address book (the last row's action).
    void addToAddressBook();

    void viewDidLoad() override;
    int numberOfSectionsInTableView(ui::TableView&) override;
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    struct Row {
        std::string label;
        std::string value;
        // The address the default action opens; empty for none.
        std::string url;
        std::function<void()> action;
    };
    void buildRows();

    device::PersonRecord person_;
    bool allowsAdding_ = true;
    bool allowsActions_ = true;
    std::weak_ptr<HVUnknownPersonViewControllerDelegate> delegate_;
    std::vector<std::vector<Row>> sections_;
    std::string addedPath_;
};
