/*
 * Checks the list of received cards from the store to the screen: its sections, sorting, search
 * and deletion, then the contact made from a card and a card scanned from the list itself.
 * received() adds cards to the fixture's context, openList() brings up the list through the home
 * screen, and shown() turns it into lines to compare. A change to the cards while the list is open
 * is followed by processPendingChanges() before the list is read.
 */
#include "Base/Model/HVNetworkingMeCard.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Modules/Networking/HVNetworkingMeCardsViewController.h"
#include "Modules/Networking/HVNetworkingViewController.h"
#include "Modules/Networking/HVUnknownPersonViewController.h"
#include "Platform/Device/AddressBook.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Networking/CardsTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// 12 March 2014 at noon UTC, and a day's seconds.
constexpr double march12 = 1394625600, day = 86400;

class ReceivedCardsTest : public CardsTest {
protected:
    // The home's encounters entry, as the visitor opens the list.
    std::shared_ptr<HVNetworkingMeCardsViewController> openList() {
        // The visitor's own card, also an Ada Lovelace, is not a received one and stays out of the
        // lists checked below.
        storeMyCard("Ada", "Lovelace", "ada@example.org");
        EXPECT_TRUE(root->performOperation("goToNetworking"));
        driver.wait(1);
        EXPECT_TRUE(driver.tap("Encounters"));
        driver.wait(1);
        return std::dynamic_pointer_cast<HVNetworkingMeCardsViewController>(nav->topViewController());
    }
    // Each section as "header: row text / detail, ...".
    static std::vector<std::string> shown(HVNetworkingMeCardsViewController& list) {
        // The rows are asked from the list's own table methods and not read off the screen, so a
        // row scrolled out of view counts too. Each row ends in a comma, the last one included, as
        // in "H: Grace Hopper / Navy,".
        std::vector<std::string> lines;
        auto table = list.tableView();
        for (int s = 0; s < list.numberOfSectionsInTableView(*table); ++s) {
            std::string line = list.titleForHeaderInSection(*table, s) + ":";
            for (int r = 0; r < list.numberOfRowsInSection(*table, s); ++r) {
                auto cell = list.cellForRowAtIndexPath(*table, {s, r});
                line += " " + cell->textLabel().text();
                if (cell->detailTextLabel() && !cell->detailTextLabel()->text().empty())
                    line += " / " + cell->detailTextLabel()->text();
                line += ",";
            }
            lines.push_back(line);
        }
        return lines;
    }
    void chooseSorting(HVNetworkingMeCardsViewController& list, const std::string& title) {
        list.options.toggleOptionsPanel();
        driver.wait(0.5);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(driver.tap(title));
        driver.wait(0.5);
        if (list.currentOptionsViewController())
            list.options.closeOptionsPanel();
        driver.wait(0.5);
    }
    std::shared_ptr<HVNetworkingMeCard> received(const std::string& first, const std::string& last, double date,
                                                 const char* position = nullptr, const char* company = nullptr) {
        auto card = HVNetworkingMeCard::insertInManagedObjectContext(*context);
        // Names, position and company that are not given stay unset instead of being stored as
        // empty text; this is how the card without a last name is made.
        if (!first.empty())
            card->setFirstName(fnd::Value(first));
        if (!last.empty())
            card->setLastName(fnd::Value(last));
        card->setDate(fnd::Value(fnd::Date(date)));
        if (position)
            card->setPosition(fnd::Value(position));
        if (company)
            card->setCompany(fnd::Value(company));
        // Ties the card to the module whose meCards() the deletion test counts.
        networkingModule->addMeCardsObject(card);
        return card;
    }
};

} // namespace

TEST_F(ReceivedCardsTest, SortedByNameOrByDayWithTheirSectionsAndIndex) {
    // Added in an order that is neither by name nor newest first, so a list left unsorted fails.
    // "lamarr" tests that case is ignored: a plain character comparison would put it after
    // "Lovelace". The offsets of an hour and a minute from noon keep each pair within one day.
    received("Ada", "Lovelace", march12, "Countess", "Analytical Engines");
    received("Hedy", "lamarr", march12 + 3600, "Inventor");
    received("Grace", "Hopper", march12 + day, nullptr, "Navy");
    received("Cher", "", march12 + day + 60);
    auto list = openList();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    // By name: initials in order, a lower-case name in its upper-case initial, no last name last.
    EXPECT_EQ(shown(*list), (std::vector<std::string>{"H: Grace Hopper / Navy,",
                                                      "L: Hedy lamarr / Inventor, Ada Lovelace / Countess, Analytical Engines,",
                                                      "#: Cher,"}));
    EXPECT_EQ(list->sectionIndexTitlesForTableView(*table),
              (std::vector<std::string>{ui::TableViewIndexSearch, "H", "L", "#"}));
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden",
                                    "ReceivedCardsGoldenTest", "received-cards-by-name"));

    // By day: the newest day first, headed by its long date; the index gives the days of the month.
    chooseSorting(*list, "Date");
    EXPECT_EQ(list->sortIndex(), 1u);
    auto lines = shown(*list);
    ASSERT_EQ(lines.size(), 2u);
    // The heading is built with the event's own formatter, so no date text is fixed here; the
    // later search for "2014" makes sure that it holds the year. Within a day the newest card
    // comes first: Cher, a minute after noon, before Grace Hopper at noon.
    EXPECT_EQ(lines[0], event->dateFormatterDay().string(fnd::Date(march12 + day)) +
                            ": Cher, Grace Hopper / Navy,");
    EXPECT_EQ(lines[1], event->dateFormatterDay().string(fnd::Date(march12)) +
                            ": Hedy lamarr / Inventor, Ada Lovelace / Countess, Analytical Engines,");
    EXPECT_NE(lines[0].find("2014"), std::string::npos) << lines[0];
    EXPECT_EQ(list->sectionIndexTitlesForTableView(*table),
              (std::vector<std::string>{ui::TableViewIndexSearch, "13", "12"}));
    chooseSorting(*list, "A-z");
    // Three sections again, H, L and #, show that the sorting by name is back; by day there were
    // two.
    EXPECT_EQ(shown(*list).size(), 3u);
}

TEST_F(ReceivedCardsTest, TheSearchMatchesFirstAndLastNames) {
    received("Ada", "Lovelace", march12);
    received("Hedy", "Lamarr", march12);
    auto list = openList();
    ASSERT_TRUE(list);
    // "hed" is found in the first name and "LOVE" in the last, each in another case than the
    // stored text.
    list->setSearchText("hed");
    list->searchOp();
    auto search = list->searchFetchedResultsController();
    ASSERT_TRUE(search);
    ASSERT_EQ(search->fetchedObjects().size(), 1u);
    EXPECT_EQ(search->fetchedObjects()[0]->attributeValue("lastName").asText(), "Lamarr");
    list->setSearchText("LOVE");
    list->searchOp();
    ASSERT_EQ(list->searchFetchedResultsController()->fetchedObjects().size(), 1u);
}

TEST_F(ReceivedCardsTest, DeletingInEditingModeTakesTheCardOffTheListAndTheStore) {
    auto gone = received("Ada", "Lovelace", march12);
    received("Hedy", "Lamarr", march12);
    auto list = openList();
    ASSERT_TRUE(list && list->modifyOption());
    list->options.toggleOptionsPanel();
    driver.wait(0.5);
    ASSERT_TRUE(driver.tap("Edit"));
    driver.wait(0.5);
    if (list->currentOptionsViewController())
        list->options.closeOptionsPanel();
    driver.wait(0.5);
    auto table = list->tableView();
    EXPECT_TRUE(table->isEditing());
    EXPECT_TRUE(list->modifyOption()->isSelected());
    EXPECT_TRUE(list->canEditRowAtIndexPath(*table, {0, 0}));

    // Row 1 is Ada Lovelace, as Lamarr sorts before her in the one section L.
    list->commitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, {0, 1});
    // The application's main context reports its changes once a turn; the fixture's is told.
    context->processPendingChanges();
    driver.wait(0.5);
    EXPECT_EQ(shown(*list), std::vector<std::string>{"L: Hedy Lamarr,"});
    EXPECT_TRUE(gone->isDeleted());
    // Empties the saves recorded so far, so the one found below comes from leaving the list.
    services->take("saveContext");
    nav->popViewController(false);
    driver.wait(1);
    EXPECT_FALSE(services->take("saveContext").empty());
    EXPECT_EQ(networkingModule->meCards().size(), 1u);
}

TEST_F(ReceivedCardsTest, ATappedCardOpensAsAContactThatCanBeAdded) {
    auto card = received("Maja", "Lindqvist", march12, "Buyer", "Nordic Tools");
    card->setPhoneNumber(fnd::Value("+46 8 555 01 01"));
    card->setEmail(fnd::Value("maja@fair.example"));
    card->setAddress(fnd::Value("Storgatan 1\n114 55 Stockholm"));
    auto list = openList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.tap("Maja Lindqvist"));
    driver.wait(1);
    auto person = std::dynamic_pointer_cast<HVUnknownPersonViewController>(nav->topViewController());
    ASSERT_TRUE(person);
    const auto& record = person->displayedPerson();
    EXPECT_EQ(record.kind, device::PersonKind::Organization);
    EXPECT_EQ(record.displayName(), "Maja Lindqvist");
    EXPECT_EQ(record.organization, "Nordic Tools");
    EXPECT_EQ(record.jobTitle, "Buyer");
    ASSERT_TRUE(record.address);
    // The address is kept whole, line break included, and not split into street and town.
    EXPECT_EQ(record.address->street, "Storgatan 1\n114 55 Stockholm");
    EXPECT_TRUE(driver.find("+46 8 555 01 01"));

    // The phone's default action goes to the desktop.
    ASSERT_TRUE(driver.tap("+46 8 555 01 01"));
    // The spaces of the number are taken out for the address that is opened.
    EXPECT_EQ(opened, std::vector<std::string>{"tel:+4685550101"});

    // Clears contacts left by earlier runs; a directory that does not exist is no error here.
    std::filesystem::remove_all(device::AddressBook::contactsDirectory());
    ASSERT_TRUE(driver.tap("Add to Contacts"));
    ASSERT_FALSE(person->addedPath().empty());
    std::ifstream in(person->addedPath());
    std::stringstream text;
    text << in.rdbuf();
    // The written card is read back and compared as a whole, so a field lost or altered on the
    // way, such as the address with its line break, fails the test.
    EXPECT_EQ(device::AddressBook::recordWithVCardText(text.str()), record);
}

TEST_F(ReceivedCardsTest, ACardScannedFromTheAddRowShowsInTheList) {
    auto list = openList();
    ASSERT_TRUE(list && list->addCell());
    EXPECT_EQ(list->addCell()->textLabel().text(), "Scan");
    ASSERT_TRUE(driver.tap("Scan"));
    driver.wait(1);
    auto shownReader = reader();
    ASSERT_TRUE(shownReader);
    // The name field puts the last name first: "Lindqvist,Maja" is listed as "Maja Lindqvist"
    // under L.
    scan("MECARD:N:Lindqvist,Maja;EMAIL:maja@fair.example;;");
    EXPECT_EQ(alertLine(), "|The card was added to your contacts.");
    context->processPendingChanges();
    // Nobody answers the alert: within these seconds the reader closes by itself.
    driver.wait(4);
    EXPECT_FALSE(reader());
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_EQ(shown(*list), std::vector<std::string>{"L: Maja Lindqvist,"});
    // shown() asks the list for its rows; this looks for the name on the screen itself.
    EXPECT_TRUE(driver.find("Maja Lindqvist"));
}
