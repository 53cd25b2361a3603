/*
 * Puts exhibitor, product and speaker cards on a simulated device and checks what they show,
 * share, count and ask for. The fixture loads the demo event through its base class, then installs
 * handlers for the map screen, the documentation request and the new contact, which append what
 * they receive to vectors the tests read back. A test gives its item to a card first and shows the
 * card afterwards inside a navigation controller, letting time run before it looks at rows,
 * entries or the top screen. Route ends live in the map module shared by the cards, so the
 * teardown clears them along with the handlers.
 */
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVProductModule.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVContactOpener.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVDocumentationOpener.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Catalogue/CatalogueScreens.h"
#include "Modules/Catalogue/HVExhibitorViewController.h"
#include "Modules/Catalogue/HVExhibitorsCategoriesViewController.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Modules/Catalogue/HVProductViewController.h"
#include "Modules/Catalogue/HVProductsViewController.h"
#include "Modules/Catalogue/HVSpeakerViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Label.h"
#include "tests/Base/UI/CardTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"

#include <filesystem>

namespace {

// Shared by the phone and pad tests. Its handlers sit in the process-wide screen registry and
// capture this object, so whatever SetUp installs there has to be emptied again in TearDown.
class CatalogueCardsTest : public CardTest {
protected:
    // The device is fixed at construction because the base class needs it before SetUp runs; tests
    // that use this class directly get the iPhone.
    explicit CatalogueCardsTest(ui::Device device = ui::Device::iPhone()) : CardTest(std::move(device)) {}

    void SetUp() override {
        CardTest::SetUp();
        // SetUp runs for each test but the search path belongs to the shared application.
        // std::exchange returns false on the first pass and true afterwards, so the path is added
        // once per process.
        static bool imagesFound = false;
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        registerCatalogueScreens(*registry);
        // Keeps the contents handed over and returns a plain screen titled "map screen", so a test
        // can check both what the card asked for and, through top()->title(), that something was
        // pushed.
        HVScreenRegistry::shared()->install<HVMapScreenSlot>([this](const HVMapScreenContents& contents) {
            mapScreens.push_back(contents);
            return std::make_shared<MadeScreen>("map screen");
        });
        // Records the request and pushes no screen, which is why a card is still on top after
        // asking for documentation.
        HVScreenRegistry::shared()->install<HVDocumentationSlot>([this](const HVDocumentationRequest& request) { documentation.push_back(request); });
        // The controller that asks is ignored; the tests compare the values and the image of the
        // request.
        HVScreenRegistry::shared()->install<HVNewContactSlot>([this](HVViewController&, const HVNewContactRequest& request) { contacts.push_back(request); });
        // The event exists once the base SetUp has run. The casts give null for a module that is
        // absent or of another type, and the assertion below then fails before the module is used.
        exhibitorModule = std::dynamic_pointer_cast<HVExhibitorModule>(event->moduleWithName("exhibitor"));
        mapModule = std::dynamic_pointer_cast<HVMapModule>(event->moduleWithName("map"));
        ASSERT_TRUE(exhibitorModule && mapModule);
        // The maps of the demo's map module in the full form, with their booths and path finding.
        std::optional<HVError> error;
        // Fills the module found above from the first entry under "map" in the shipped modules;
        // the route and booth tests depend on this data.
        ASSERT_TRUE(mapModule->parseJSON(shipped("Modules.json")["modules"]["map"][0], &parser, 3, &error));
        ASSERT_TRUE(context->save());
    }
    void TearDown() override {
        // Card handlers are keyed by entity name, so each entity has to be emptied on its own.
        for (const char* entity : {"HVExhibitor", "HVProduct", "HVSpeaker", "HVPartner"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, {});
        // An empty value replaces each handler from SetUp. Left in place, they would go on
        // pointing at the vectors of a destroyed fixture.
        HVScreenRegistry::shared()->install<HVMapScreenSlot>({});
        HVScreenRegistry::shared()->install<HVDocumentationSlot>({});
        HVScreenRegistry::shared()->install<HVNewContactSlot>({});
        // Both ends are held by the map module and read by every exhibitor card in the route test,
        // so they are cleared here rather than through a card.
        mapModule->setStartPF(nullptr);
        mapModule->setDestPF(nullptr);
        // The screens are let go first, then the main run loop is drained, so that work still
        // queued runs while the base fixture is up.
        navigation.reset();
        fnd::RunLoop::main().runUntilIdle();
        CardTest::TearDown();
    }

    std::shared_ptr<HVExhibitor> exhibitor(int id) { return fetchItem<HVExhibitor>("HVExhibitor", fnd::Value(id)); }
    std::shared_ptr<HVMap> map(int id) { return fetchItem<HVMap>("HVMap", fnd::Value(id)); }

    // Wraps the card in a fresh navigation controller, replacing the one before, and waits half a
    // second so the card has appeared when the caller goes on. The item must already be set. The
    // same card comes back, which lets a caller make and show it in one expression.
    template <class Card> std::shared_ptr<Card> showCard(std::shared_ptr<Card> card) {
        navigation = HVNavigationControllerIPhone::make(card);
        show(navigation);
        driver.wait(0.5);
        return card;
    }
    std::shared_ptr<HVExhibitorViewController> showExhibitor(const std::shared_ptr<HVExhibitor>& shown,
                                                             const std::string& action = "") {
        auto card = std::make_shared<HVExhibitorViewController>();
        card->setExhibitor(shown);
        // Has to be set before the card is shown, since the first appearance is what acts on it.
        card->setAction(action);
        return showCard(card);
    }
    // A place of the exhibitor on the map of that id.
    void place(const std::shared_ptr<HVExhibitor>& on, int mapId, float x, float y) {
        // The map is given by id alone, so a place may name a map that does not exist, as one test
        // does with 77. Nothing is saved here; the link to the exhibitor is enough for the card to
        // find the place.
        auto location = HVExhibitorLocation::insertInManagedObjectContext(*context);
        location->setMapIdValue(mapId);
        location->setXValue(x);
        location->setYValue(y);
        location->setExhibitor(on);
    }

    // Each section as its type, its title and its rows as "type title".
    static std::vector<std::string> describe(const HVCardViewController& card, std::size_t from = 1) {
        // Starts at 1 by default to leave out the top section, whose rows are checked by title.
        // Entry n of the result is therefore section n + 1 of the card. A section of type 5 titled
        // "Acme" with one row of type 1 titled "Lyon" reads "5 Acme: [1 Lyon]".
        std::vector<std::string> out;
        for (std::size_t i = from; i < card.sections().size(); ++i) {
            const auto& section = card.sections()[i];
            std::string line = std::to_string(section->type) + " " + section->title + ":";
            for (const auto& row : section->rows)
                line += " [" + std::to_string(row->type()) + " " + row->title() + "]";
            out.push_back(line);
        }
        return out;
    }
    static std::vector<std::string> titles(const std::vector<std::shared_ptr<HVTableViewRow>>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row->title());
        return out;
    }
    // The index of the first row of the top section with that title.
    static int topRow(const HVCardViewController& card, const std::string& title) {
        // The index doubles as the row to tap in section 0. The top section must exist, so this
        // cannot be called on a card in kiosk mode. The result is -1 when no title matches.
        const auto& rows = card.topSection()->rows;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->title() == title)
                return static_cast<int>(i);
        return -1;
    }
    std::string locate() const { return fnd::localizedString("global_locate_on_map"); }

    std::shared_ptr<HVExhibitorModule> exhibitorModule;
    std::shared_ptr<HVMapModule> mapModule;
    // Filled by the handlers in the order the cards ask. googletest makes a new fixture for each
    // test, so these vectors start empty and their sizes count the requests of one test.
    std::vector<HVMapScreenContents> mapScreens;
    std::vector<HVDocumentationRequest> documentation;
    std::vector<HVNewContactRequest> contacts;
};

// Same setup and helpers on an iPad; the device passed to the base is the one difference.
class CatalogueCardsPadTest : public CatalogueCardsTest {
protected:
    CatalogueCardsPadTest() : CatalogueCardsTest(ui::Device::iPad()) {}
};

} // namespace

// A demo exhibitor: the header, the top rows, then the sections in order, each from the exhibitor's values;
// the entries of its panel; "FEXHIB" once for the exhibitor.
TEST_F(CatalogueCardsTest, ExhibitorCardShowsItsSectionsInOrder) {
    auto shown = exhibitor(1);
    ASSERT_TRUE(shown);
    // Throws away what was recorded so far, so the later take("stat") holds just what setting the
    // exhibitor caused.
    services->take();
    auto card = std::make_shared<HVExhibitorViewController>();
    card->setExhibitor(shown);
    // Setting the same exhibitor again must not count a second time: the check below expects one
    // entry, not two.
    card->setExhibitor(shown);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat FEXHIB 1"});
    showCard(card);
    EXPECT_EQ(card->module(), exhibitorModule);
    EXPECT_TRUE(card->doNotShowAds());
    EXPECT_EQ(card->analytics.xitiPage, shown->name());
    EXPECT_EQ(card->analytics.xitiSubsite, 4u);

    auto header = card->headerView();
    ASSERT_TRUE(header);
    EXPECT_EQ(card->tableView()->tableHeaderView(), header);
    EXPECT_EQ(header->title(), shown->name());
    EXPECT_EQ(header->subtitle(), shown->hall() + ", " + shown->stand());

    // Visit row, then the locate row, then the documentation row.
    EXPECT_EQ(titles(card->topSection()->rows),
              (std::vector<std::string>{card->topSection()->rows.front()->title(), locate(),
                                        exhibitorModule->ddedoctxt()}));
    // The address row shows its four parts on separate lines, while its link further down is built
    // from the same parts joined with spaces.
    std::string address = shown->address() + "\n" + shown->zip() + "\n" + shown->city() + "\n" + shown->country();
    auto sections = describe(*card);
    ASSERT_GE(sections.size(), 8u);
    EXPECT_EQ(sections[0], "2 " + fnd::localizedString("exhd_desc") + ": [0 " + shown->desc() + "]");
    EXPECT_EQ(sections[1], "5 " + shown->company() + ": [1 " + address + "] [2 " + shown->phone() + "] [5 " +
                               shown->fax() + "] [4 " + shown->email() + "] [3 " + shown->website() + "]");
    EXPECT_EQ(sections[2], "6 " + fnd::localizedString("exhd_contact") + ": [6 " + shown->cname() + "] [7 " +
                               shown->cfunction() + "] [13 " + shown->cphone() + "] [14 " + shown->cemail() + "]");
    EXPECT_EQ(sections[3], "7 " + fnd::localizedString("exhd_doc") + ": [8 brochure1.pdf] [8 prices1.pdf]");
    // Section 2 of the card is entry 1 of the described list, because the description skips the
    // top section.
    EXPECT_EQ(card->sections()[2]->rows[0]->url(), addressURL(shown->address() + " " + shown->zip() + " " +
                                                              shown->city() + " " + shown->country()));
    // docs() holds the documents in one string separated by commas. The first row has to open the
    // first of them.
    EXPECT_EQ(card->sections()[4]->rows[0]->url(), fileURL(componentsSeparatedBy(shown->docs(), ',')[0]).value());
    EXPECT_EQ(card->sections()[5]->type, 8u);
    // An index into the card's own sections, hence the minus 1 for the described list: 6 becomes
    // entry 5. Comparing the 9 characters of "0 Sector:" checks type and title and leaves the rows
    // out.
    std::size_t extras = 6;
    EXPECT_EQ(sections[extras - 1 + 0].substr(0, 9), "0 Sector:");
    // Linked items follow the extras.
    bool linked = false;
    // Looks for the type anywhere in the card, so the check does not depend on how many extra
    // sections come before the linked items.
    for (const auto& section : card->sections())
        linked = linked || section->type == HVTableViewSectionTypeConferences;
    EXPECT_TRUE(linked);

    auto entries = entryTitles(*card);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries.front(), locate());
    EXPECT_NE(std::find(entries.begin(), entries.end(), fnd::localizedString("global_add_contact")), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), exhibitorModule->ddedoctxt()), entries.end());
}

// A fixture exhibitor: no company titles the contact section, the empty-value marker of the country stays out
// of the address and the contact, categories of prio 0 stay out, and a category opens its sub-categories or
// its exhibitors; the share text joins what is there with single spaces.
TEST_F(CatalogueCardsTest, ExhibitorEdgeValuesAndCategories) {
    auto bare = HVExhibitor::insertInManagedObjectContext(*context);
    bare->setIdValue(9001);
    bare->setName(fnd::Value("Bare Works"));
    bare->setCompany(fnd::Value(""));
    bare->setAddress(fnd::Value("1 rue Haute"));
    bare->setZip(fnd::Value("69001"));
    bare->setCity(fnd::Value("Lyon"));
    bare->setCountry(fnd::Value(std::string(HVTerminator)));
    // The hall carries the marker as well, which is why the share text expected below goes
    // straight from the name to "B12".
    bare->setHall(fnd::Value(std::string(HVTerminator)));
    bare->setStand(fnd::Value("B12"));
    bare->setExhibitorModule(exhibitorModule);
    auto leaf = HVExhibitorCategory::insertInManagedObjectContext(*context);
    leaf->setName(fnd::Value("Leaf"));
    leaf->setPrioValue(2);
    auto hidden = HVExhibitorCategory::insertInManagedObjectContext(*context);
    hidden->setName(fnd::Value("Hidden"));
    hidden->setPrioValue(0);
    auto parent = HVExhibitorCategory::insertInManagedObjectContext(*context);
    parent->setName(fnd::Value("Parent"));
    parent->setPrioValue(1);
    // Gives "Parent" a sub-category while "Leaf" stays without one. That difference decides which
    // of the two screens a category row opens.
    leaf->setParentCategory(parent);
    for (const auto& category : {leaf, hidden, parent})
        bare->addCategoriesObject(category);

    auto card = showExhibitor(bare);
    auto sections = describe(*card);
    // No description, documents, phone or mail were set, so after the top section just the contact
    // and the categories remain. On failure the whole list is printed, showing which section is
    // extra or lacking.
    ASSERT_EQ(sections.size(), 2u) << ::testing::PrintToString(sections);
    EXPECT_EQ(sections[0], "5 " + fnd::localizedString("global_contact_details") + ": [1 1 rue Haute\n69001\nLyon]");
    EXPECT_EQ(card->sections()[1]->rows[0]->url(), addressURL("1 rue Haute 69001 Lyon"));
    const auto& categories = card->sections()[2]->rows;
    // Three categories were added and the one with prio 0 is dropped, which leaves 2 rows.
    ASSERT_EQ(categories.size(), 2u);
    for (const auto& row : categories) {
        // The first pair of parentheses fetches the row's function and the second runs it. The
        // function returns the screen without pushing it, so its type can be checked with no
        // navigation.
        auto opened = row->block()();
        if (row->title() == "Leaf")
            EXPECT_TRUE(std::dynamic_pointer_cast<HVExhibitorsViewController>(opened));
        else
            EXPECT_TRUE(std::dynamic_pointer_cast<HVExhibitorsCategoriesViewController>(opened)) << row->title();
    }
    EXPECT_EQ(card->headerView()->title(), "Bare Works");
    // The qualified call runs the base class version, which supplies the common ending. The test
    // thus pins down just what the exhibitor card puts in front of it.
    EXPECT_EQ(card->messageToShare(), "Bare Works B12 " + card->HVCardViewController::messageToShare());
    bare->setStand(fnd::Value(""));
    // With hall and stand both empty, a single space must remain between the name and the ending.
    // The text follows the change at once, without a new card.
    EXPECT_EQ(card->messageToShare(), "Bare Works " + card->HVCardViewController::messageToShare());
    auto placed = exhibitor(1);
    auto demo = showExhibitor(placed);
    // Here the ending is spelled out: a space, "#" and the name from the configuration, or nothing
    // after the "#" when there is no name.
    EXPECT_EQ(demo->messageToShare(), placed->name() + " " + placed->hall() + " " + placed->stand() + " #" +
                                          services->config()->name().value_or(""));

    // Added to the address book without the marker, with the logo of a demo exhibitor.
    card->addContact();
    ASSERT_EQ(contacts.size(), 1u);
    // The key itself must be absent; an entry with an empty value would fail this check.
    EXPECT_FALSE(contacts[0].values.count(HVPersonKeyCountry));
    EXPECT_EQ(contacts[0].values.at(HVPersonKeyNamePro), "Bare Works");
    demo->addContact();
    ASSERT_EQ(contacts.size(), 2u);
    // The exact count catches a key that is added or lost, which the two lookups below would not
    // notice.
    EXPECT_EQ(contacts[1].values.size(), 14u);
    // The contact person's number goes under the first phone key, while the mail under the second
    // mail key is the exhibitor's own, not the contact person's.
    EXPECT_EQ(contacts[1].values.at(HVPersonKeyPhone1), placed->cphone());
    EXPECT_EQ(contacts[1].values.at(HVPersonKeyEmail2), placed->email());
    EXPECT_EQ(contacts[1].imageURL, placed->icon());
}

// Places on one map: one plain entry and a row that pushes the map screen with a pin per place, counting the
// location; a pin's touch comes back to the card.
TEST_F(CatalogueCardsTest, PlacesOnOneMapOpenTheMapScreen) {
    auto shown = exhibitor(1);
    // Reuses the map of the place the exhibitor already has, giving 2 places on 1 map. It is the
    // number of maps, not of places, that keeps the entry plain.
    place(shown, shown->locations().front()->mapIdValue(), 10, 20);
    auto card = showExhibitor(shown);
    ASSERT_EQ(card->maps().size(), 1u);
    EXPECT_EQ(card->locations().size(), 2u);
    auto entry = card->options.customOptions()->options().front();
    EXPECT_EQ(entry->title(), locate());
    EXPECT_FALSE(std::dynamic_pointer_cast<HVOptionGroup>(entry));
    // Clears the count made when the exhibitor was set, so that the checks after the tap see the
    // map opening alone.
    services->take();
    tapRow(*card, {0, topRow(*card, locate())});
    ASSERT_EQ(mapScreens.size(), 1u);
    EXPECT_EQ(top()->title(), "map screen");
    EXPECT_EQ(mapScreens[0].currentMap, card->maps().front());
    ASSERT_EQ(mapScreens[0].pins.size(), 2u);
    // Each element pairs a pin with the map it belongs to.
    for (const auto& [pin, pinMap] : mapScreens[0].pins) {
        EXPECT_EQ(pin->title1(), shown->name());
        EXPECT_EQ(pin->title2(), shown->location());
        EXPECT_EQ(pinMap, card->maps().front());
    }
    // One opening is one count, even though it carries two pins.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat LEXHIB 1"});
    EXPECT_EQ(services->take("click"), std::vector<std::string>{"click " + shown->name() + " 2 4 Lead Location"});
    // Calls the pin's touch handler directly, since the recorded map screen draws no pins. The
    // wait lets the navigation finish before the top screen is read.
    mapScreens[0].pins[0].first->onTouchBlock();
    driver.wait(1);
    EXPECT_EQ(top(), card);

    // The entry pushes the same screen.
    entry->execute();
    driver.wait(1);
    // The vector still holds the request made by the row tap, so the entry brings it to 2.
    EXPECT_EQ(mapScreens.size(), 2u);
    EXPECT_EQ(top()->title(), "map screen");
}

// Places on several maps: an entry group sorted by order then title, and a row that folds out one indented
// row per map (the larger thumbnail) right below it and folds back exactly those; a place whose map is
// missing gives neither map nor pin.
TEST_F(CatalogueCardsTest, PlacesOnSeveralMapsFoldOutOneRowPerMap) {
    auto shown = exhibitor(1);
    auto first = map(1), second = map(2);
    // Equal orders leave the title to decide, and "A hall" has to come first although its map has
    // the higher id.
    second->setOrderValue(first->orderValue());
    second->setTitle(fnd::Value("A hall"));
    // The name ends in "_140" on purpose: the unfolded row is expected to ask for the same name
    // with "_280".
    second->setThumb(fnd::Value("https://maps.example/plan_140.png"));
    place(shown, 1, 5, 5);
    place(shown, 2, 6, 6);
    // No map has this id. The place exists on the exhibitor, yet it must add nothing to maps() or
    // to the pins.
    place(shown, 77, 7, 7);
    auto card = showExhibitor(shown);
    ASSERT_EQ(card->maps(), (std::vector<std::shared_ptr<HVMap>>{second, first}));
    auto group = std::dynamic_pointer_cast<HVOptionGroup>(card->options.customOptions()->options().front());
    ASSERT_TRUE(group);
    ASSERT_EQ(group->optionsCount(), 2u);
    EXPECT_EQ(group->optionAtIndex(0)->title(), "A hall");
    EXPECT_EQ(group->optionAtIndex(1)->title(), first->title());

    int at = topRow(*card, locate());
    ASSERT_GE(at, 0);
    // Remembers the row that follows the locate row. Finding this same object again after
    // unfolding and folding shows that rows were put in and taken out at the right spot.
    auto after = card->topSection()->rows.at(static_cast<std::size_t>(at) + 1);
    tapRow(*card, {0, at});
    EXPECT_TRUE(mapScreens.empty());
    EXPECT_TRUE(card->areLocationsExpanded());
    const auto& rows = card->topSection()->rows;
    // Rows 0 to at, two map rows and the remembered row make at + 4. With the locate row at 1 that
    // is 5 rows unfolded and 3 once folded again.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(at) + 4);
    EXPECT_EQ(rows[at + 1]->title(), "A hall");
    EXPECT_EQ(rows[at + 1]->imageToLoad(), "https://maps.example/plan_280.png");
    EXPECT_EQ(rows[at + 1]->indentationLevel(), 1);
    EXPECT_EQ(rows[at + 1]->indentationWidth(), 20.0);
    // The demo's thumbnails end in "_140": the larger one is shown.
    EXPECT_EQ(rows[at + 2]->imageToLoad(), "https://demo.sarvik.example/files/map1_280.png");
    EXPECT_EQ(rows[at + 3], after);
    // The table keeps its own row count, which has to change together with the section's rows or
    // later taps would land on the wrong ones.
    EXPECT_EQ(card->tableView()->numberOfRowsInSection(0), static_cast<int>(rows.size()));

    // The second map row stands for the map with id 1. It decides which map is current, while the
    // pins of the other map are still handed over.
    tapRow(*card, {0, at + 2});
    ASSERT_EQ(mapScreens.size(), 1u);
    EXPECT_EQ(mapScreens[0].currentMap, first);
    // The place the demo exhibitor came with and the new ones on maps 1 and 2 make 3; the one on
    // 77 is left out.
    EXPECT_EQ(mapScreens[0].pins.size(), 3u) << "one per place of a known map";
    // Returns to the card so that the next tap reaches its table and not the map screen.
    navigation->popViewController(false);
    driver.wait(0.5);

    // The locate row has kept its index because the map rows were inserted below it.
    tapRow(*card, {0, at});
    EXPECT_FALSE(card->areLocationsExpanded());
    EXPECT_TRUE(card->mapRows().empty());
    ASSERT_EQ(card->topSection()->rows.size(), static_cast<std::size_t>(at) + 2);
    EXPECT_EQ(card->topSection()->rows[at + 1], after);
    EXPECT_EQ(card->tableView()->numberOfRowsInSection(0), at + 2);

    // A map an update removed leaves its entry doing nothing.
    context->deleteObject(second);
    group->optionAtIndex(0)->execute();
    driver.wait(1);
    // Option 0 belongs to the deleted map. The count stays at 1, from the row tapped earlier.
    EXPECT_EQ(mapScreens.size(), 1u);
}

// Kiosk mode keeps the entry and drops the rows and the add-contact entry.
TEST_F(CatalogueCardsTest, KioskKeepsTheEntriesOnly) {
    // Set before the card is made, so that its rows and entries are built with kiosk mode on.
    event->setBorneValue(true);
    auto card = showExhibitor(exhibitor(2));
    // There is no top section at all, rather than an empty one.
    EXPECT_FALSE(card->topSection());
    auto entries = entryTitles(*card);
    EXPECT_EQ(entries.front(), locate());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), fnd::localizedString("global_add_contact")), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), exhibitorModule->ddedoctxt()), entries.end());
    auto speaker = std::make_shared<HVSpeakerViewController>();
    speaker->setSpeaker(fetchItem<HVSpeaker>("HVSpeaker", fnd::Value(1)));
    showCard(speaker);
    // A speaker card has no locate or documentation entry to keep, so dropping add-contact leaves
    // nothing in its panel.
    EXPECT_TRUE(entryTitles(*speaker).empty());
    event->setBorneValue(false);
}

// The documentation row and entry ask with "SHEET"; a scanned code's "ddedoc" asks once with "QRCODE" when the
// card first shows, and not at all when the module lacks that mean.
TEST_F(CatalogueCardsTest, DocumentationRequests) {
    auto shown = exhibitor(3);
    auto card = showExhibitor(shown, "ddedoc");
    ASSERT_EQ(documentation.size(), 1u);
    EXPECT_EQ(documentation[0].mean, "QRCODE");
    EXPECT_EQ(documentation[0].name, shown->name());
    EXPECT_EQ(documentation[0].identifier, 3);
    EXPECT_EQ(documentation[0].type, "exhibitor");
    // The action is emptied once the request has gone out. That is what keeps a second appearance,
    // such as a return from another screen, from asking again.
    EXPECT_TRUE(card->action().empty());
    card->viewDidAppear(false);
    EXPECT_EQ(documentation.size(), 1u);

    tapRow(*card, {0, topRow(*card, exhibitorModule->ddedoctxt())});
    ASSERT_EQ(documentation.size(), 2u);
    EXPECT_EQ(documentation[1].mean, "SHEET");
    EXPECT_EQ(top(), card);

    // The scanned code's request reaches the card through its maker.
    auto scanned = std::dynamic_pointer_cast<HVExhibitorViewController>(cardViewControllerWithItem(shown, "ddedoc"));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->action(), "ddedoc");
    showCard(scanned);
    // The scanned card is a new object with its own action, so it asks once more for the same
    // exhibitor.
    EXPECT_EQ(documentation.size(), 3u);

    // Takes "QRCODE" away from the means the module offers, leaving just the one used by the row.
    exhibitorModule->setDdedoc(fnd::Value("SHEET"));
    auto other = showExhibitor(shown, "ddedoc");
    EXPECT_EQ(documentation.size(), 3u);
    // No request went out, so the action was not used up and keeps its value.
    EXPECT_EQ(other->action(), "ddedoc");
    exhibitorModule->setDdedoc(fnd::Value("QRCODE"));
    auto none = showExhibitor(exhibitor(4));
    EXPECT_EQ(topRow(*none, exhibitorModule->ddedoctxt()), -1);
    auto entries = entryTitles(*none);
    EXPECT_EQ(std::find(entries.begin(), entries.end(), exhibitorModule->ddedoctxt()), entries.end());
}

// One booth on a map with path finding gives plain start and destination entries whose subtitles and states
// follow the map module, whoever sets the ends; "show route" waits for waypoints.
TEST_F(CatalogueCardsTest, RouteEntriesFollowTheMapModule) {
    auto one = exhibitor(1), two = exhibitor(2);
    auto card = showExhibitor(one);
    // Never put on screen, which shows that a card's entries follow the map module even while the
    // card is not visible.
    auto otherCard = std::make_shared<HVExhibitorViewController>();
    otherCard->setExhibitor(two);
    auto group = card->options.optionsDictionary()->at("pathFindingOptions");
    EXPECT_EQ(group->title(), fnd::localizedString("global_route"));
    EXPECT_EQ(group->priority(), 50u);
    // Start, destination, show route and clear route.
    ASSERT_EQ(group->options().size(), 4u);
    // Despite their names, setStartOption() and setDestOption() set nothing: they return the
    // entries, and execute() is what sets the end.
    EXPECT_FALSE(std::dynamic_pointer_cast<HVOptionGroup>(card->setStartOption()));
    EXPECT_EQ(card->setStartOption()->title(), fnd::localizedString("map_start"));
    EXPECT_EQ(card->setDestOption()->title(), fnd::localizedString("map_end"));
    EXPECT_FALSE(card->showPathOption()->isEnabled());
    EXPECT_FALSE(card->clearPathOption()->isEnabled());

    card->setStartOption()->execute();
    auto booth = std::dynamic_pointer_cast<HVMapBooth>(one->booths().front());
    EXPECT_EQ(card->setStartOption()->subTitle(), booth->waypointLocationName());
    EXPECT_EQ(otherCard->setStartOption()->subTitle(), booth->waypointLocationName());
    // One end alone leaves nothing to show but something to clear. With no end both entries are
    // disabled, and with two both are enabled.
    EXPECT_FALSE(card->showPathOption()->isEnabled());
    EXPECT_TRUE(card->clearPathOption()->isEnabled());
    card->showPath();
    EXPECT_TRUE(mapScreens.empty()) << "no waypoints yet";

    // Start comes from one card and destination from the other; the route is complete because both
    // write to the same module.
    otherCard->setDestOption()->execute();
    EXPECT_TRUE(card->showPathOption()->isEnabled());
    EXPECT_TRUE(otherCard->showPathOption()->isEnabled());
    // Lets pending work finish before the waypoints are read. The enabled entry alone is not
    // enough, since showPath() opens nothing while there are no waypoints.
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(mapModule->waypointsPF().empty());
    card->showPath();
    driver.wait(1);
    ASSERT_EQ(mapScreens.size(), 1u);
    // The screen opens on the map where the route starts and receives as many maps as the route
    // has waypoints.
    EXPECT_EQ(mapScreens[0].currentMap, booth->waypointMap());
    EXPECT_EQ(mapScreens[0].maps.size(), mapModule->waypointsPF().size());

    // Clearing through one card empties the shared ends, so the other card's entry goes back to
    // disabled as well.
    card->clearPathOption()->execute();
    EXPECT_TRUE(card->setStartOption()->subTitle().empty());
    EXPECT_FALSE(otherCard->clearPathOption()->isEnabled());
}

// Booths on two maps give groups of entries, one per booth sorted by name, titled map / booth.
TEST_F(CatalogueCardsTest, BoothsOnTwoMapsGiveGroups) {
    auto shown = exhibitor(1);
    // Borrowing a booth from exhibitor 2 brings in the second map, which turns the plain start
    // entry into a group.
    auto elsewhere = std::dynamic_pointer_cast<HVMapBooth>(exhibitor(2)->booths().front());
    shown->addBoothsObject(elsewhere);
    auto card = showExhibitor(shown);
    auto start = std::dynamic_pointer_cast<HVOptionGroup>(card->setStartOption());
    ASSERT_TRUE(start);
    ASSERT_EQ(start->optionsCount(), 2u);
    std::vector<std::string> names;
    for (const auto& booth : shown->booths())
        names.push_back(std::dynamic_pointer_cast<HVMapBooth>(booth)->name());
    // The exhibitor's booths come in an order of their own, so the expected names are sorted here
    // before they are compared with the entries by position.
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < 2; ++i) {
        auto option = start->optionAtIndex(i);
        // Compares the end of the title with the booth name. For "Hall 1 / B12" and "B12" that is
        // 12 - 3 = 9, and the text from position 9 on is "B12".
        EXPECT_EQ(option->title().substr(option->title().size() - names[i].size()), names[i]);
        EXPECT_NE(option->title().find(" / "), std::string::npos);
    }
    start->optionAtIndex(1)->execute();
    // The entry's title and the location name of the start it sets must be the same text, so the
    // user finds the chosen entry again in the subtitle.
    EXPECT_EQ(mapModule->startPF()->waypointLocationName(), start->optionAtIndex(1)->title());
}

// A demo product: header with the price, its sections in order, the contact person's plain phone and mail
// rows, the picture grid, "FPDT" and the share text with and without price.
TEST_F(CatalogueCardsTest, ProductCardShowsItsSectionsInOrder) {
    auto shown = product(2);
    ASSERT_TRUE(shown);
    services->take();
    auto card = std::make_shared<HVProductViewController>();
    card->setProduct(shown);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat FPDT 2"});
    showCard(card);
    EXPECT_EQ(card->headerView()->title(), shown->name());
    EXPECT_EQ(card->headerView()->subtitle(), shown->price());
    EXPECT_EQ(card->analytics.xitiSubsite, 12u);
    auto sections = describe(*card);
    ASSERT_GE(sections.size(), 9u);
    EXPECT_EQ(sections[0], "2 " + fnd::localizedString("exhd_desc") + ": [0 " + shown->desc() + "]");
    EXPECT_EQ(sections[1], "4 " + shown->company() + ": [3 " + shown->website() + "]");
    // The contact person's phone and mail rows have types 2 and 4 here, where the exhibitor card
    // uses 13 and 14.
    EXPECT_EQ(sections[2], "6 " + fnd::localizedString("exhd_contact") + ": [6 " + shown->cname() + "] [7 " +
                               shown->cfunction() + "] [2 " + shown->cphone() + "] [4 " + shown->cemail() + "]");
    EXPECT_EQ(sections[3], "7 " + fnd::localizedString("exhd_doc") + ": [8 sheet2.pdf]");
    EXPECT_EQ(card->sections()[5]->type, 8u);
    // The 8 characters of "0 Field:" cover the type and the title; the rows are left out of the
    // check.
    EXPECT_EQ(sections[5].substr(0, 8), "0 Field:");
    // A single row of type 9 takes the whole pictures() string, instead of one row per picture.
    EXPECT_EQ(sections[8], "13 " + fnd::localizedString("global_pictures") + ": [9 " + shown->pictures() + "]");
    EXPECT_EQ(card->messageToShare(),
              shown->name() + " " + shown->price() + " " + card->HVCardViewController::messageToShare());
    // A price of spaces counts as no price, so both it and its joining space disappear from the
    // text.
    shown->setPrice(fnd::Value("  "));
    EXPECT_EQ(card->messageToShare(), shown->name() + " " + card->HVCardViewController::messageToShare());

    // A company of spaces falls back to "Company", and the section needs the web site.
    shown->setCompany(fnd::Value("   "));
    // A new card is made after each change so that its sections are built from the new values.
    auto again = std::make_shared<HVProductViewController>();
    again->setProduct(shown);
    showCard(again);
    EXPECT_EQ(again->sections()[2]->title, fnd::localizedString("global_company"));
    shown->setWebsite(fnd::Value(""));
    auto bare = std::make_shared<HVProductViewController>();
    bare->setProduct(shown);
    showCard(bare);
    // The web site was the company section's one row. Without it the section goes and the contact
    // section moves up to index 2.
    EXPECT_EQ(bare->sections()[2]->type, HVTableViewSectionTypeContact);
}

// A demo speaker: the subtitle of function and company on two lines (one line when one is missing), the
// function again as a row, the contact without fax, "FSPE" and the share text.
TEST_F(CatalogueCardsTest, SpeakerCardShowsItsSectionsInOrder) {
    auto shown = fetchItem<HVSpeaker>("HVSpeaker", fnd::Value(1));
    ASSERT_TRUE(shown);
    services->take();
    auto card = std::make_shared<HVSpeakerViewController>();
    card->setSpeaker(shown);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat FSPE 1"});
    showCard(card);
    EXPECT_EQ(card->headerView()->subtitle(), shown->function() + "\n" + shown->company());
    EXPECT_EQ(card->headerView()->iconURL(), shown->icon());
    auto sections = describe(*card);
    ASSERT_GE(sections.size(), 3u);
    EXPECT_EQ(sections[0], "1 " + fnd::localizedString("spkd_bio") + ": [0 " + shown->bio() + "]");
    EXPECT_EQ(sections[1], "5 " + fnd::localizedString("global_contact_details") + ": [1 " + shown->address() +
                               "] [2 " + shown->phone() + "] [5 " + shown->fax() + "] [4 " + shown->email() + "] [3 " +
                               shown->website() + "] [7 " + shown->function() + "]");
    EXPECT_EQ(sections[2], "7 " + fnd::localizedString("exhd_doc") + ": [8 slides1.pdf]");
    EXPECT_EQ(card->messageToShare(), shown->name() + " " + shown->function() + " " + shown->company() + " " +
                                          card->HVCardViewController::messageToShare());

    card->addContact();
    ASSERT_EQ(contacts.size(), 1u);
    // An exact count again, so that a key added to the speaker's contact does not pass unnoticed.
    EXPECT_EQ(contacts[0].values.size(), 8u);
    EXPECT_EQ(contacts[0].values.at(HVPersonKeyNote), shown->bio());
    // The fax is shown as a row on the card, yet it must not reach the address book request.
    EXPECT_FALSE(contacts[0].values.count(HVPersonKeyFax));
    EXPECT_EQ(contacts[0].imageURL, shown->icon());

    shown->setCompany(fnd::Value(""));
    auto oneLine = std::make_shared<HVSpeakerViewController>();
    oneLine->setSpeaker(shown);
    showCard(oneLine);
    // An empty company takes its line break with it, so the subtitle does not end in a blank line.
    EXPECT_EQ(oneLine->headerView()->subtitle(), shown->function());
    EXPECT_EQ(oneLine->messageToShare(),
              shown->name() + " " + shown->function() + " " + card->HVCardViewController::messageToShare());
}

// The lists, the dispatch and the link rows open the cards.
TEST_F(CatalogueCardsTest, ListsAndTheDispatchOpenTheCards) {
    auto root = std::make_shared<HVViewController>();
    navigation = HVNavigationControllerIPhone::make(root);
    show(navigation);
    driver.wait(0.5);
    // The operation is chosen by its text and receives the id and the controller to start from.
    // The push is animated, so the top screen is read after a wait.
    EXPECT_TRUE(root->performOperationWithId("goToExhibitorId:fromViewController:", 5, root.get()));
    driver.wait(1);
    auto card = std::dynamic_pointer_cast<HVExhibitorViewController>(top());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->exhibitor()->idValue(), 5);
    // Going back to the root before each operation gives them the same starting stack, and lets
    // the unknown id be checked by comparing the top screen with the root.
    navigation->popToRootViewController(false);
    driver.wait(0.5);
    EXPECT_TRUE(root->performOperationWithId("goToProductId:fromViewController:", 3, root.get()));
    driver.wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVProductViewController>(top()));
    navigation->popToRootViewController(false);
    driver.wait(0.5);
    EXPECT_TRUE(root->performOperationWithId("goToSpeakerId:fromViewController:", 2, root.get()));
    driver.wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVSpeakerViewController>(top()));
    navigation->popToRootViewController(false);
    driver.wait(0.5);
    // An unknown id opens nothing.
    root->performOperationWithId("goToExhibitorId:fromViewController:", 99999, root.get());
    // The wait gives a screen time to appear, without which the check could pass before a wrong
    // push had happened.
    driver.wait(1);
    EXPECT_EQ(top(), root);

    auto list = std::make_shared<HVExhibitorsViewController>();
    navigation->pushViewController(list, false);
    driver.wait(0.5);
    auto cell = list->tableView()->visibleCells().at(0);
    // The list has not been scrolled, so the first visible cell belongs to the object at section
    // 0, row 0.
    auto first = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({0, 0}));
    driver.tap(driver.screenCenter(cell->textLabel()));
    driver.settle();
    driver.wait(1);
    card = std::dynamic_pointer_cast<HVExhibitorViewController>(top());
    ASSERT_TRUE(card);
    // Compares pointers: the card must hold the very object the list fetched, not another with
    // equal values.
    EXPECT_EQ(card->exhibitor(), first);

    // The card's linked products open the product card, and the registry makes the same cards.
    EXPECT_TRUE(std::dynamic_pointer_cast<HVProductViewController>(registry->itemScreen(product(1))));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVSpeakerViewController>(
        cardViewControllerWithItem(fetchItem<HVSpeaker>("HVSpeaker", fnd::Value(1)))));
}

// On a pad the header re-fits when the panel resizes the main view.
TEST_F(CatalogueCardsPadTest, HeaderRefitsWhenTheMainViewResizes) {
    auto card = showExhibitor(exhibitor(1));
    auto header = card->headerView();
    ASSERT_TRUE(header);
    auto main = card->mainView();
    auto frame = main->frame();
    // Narrows the main view to a third of its width, keeping origin and height, as an opening
    // panel would.
    main->setFrame({frame.x(), frame.y(), frame.width() / 3, frame.height()});
    driver.settle();
    EXPECT_EQ(header->frame().width(), main->contentView()->bounds().width());
    // The header must still be the same view after the resize, refitted in place and attached to
    // the table.
    EXPECT_EQ(card->tableView()->tableHeaderView(), header);
}

// A demo exhibitor placed on both maps, its locate row unfolded.
TEST_F(CatalogueCardsTest, GoldenExhibitorCardWithTheMapsUnfolded) {
    auto shown = exhibitor(1);
    // Picks whichever of maps 1 and 2 the exhibitor is not on yet, so that there are two maps and
    // the locate row unfolds instead of opening the map screen.
    int other = shown->locations().front()->mapIdValue() == 1 ? 2 : 1;
    place(shown, other, 300, 400);
    auto card = showExhibitor(shown);
    ASSERT_EQ(card->maps().size(), 2u);
    tapRow(*card, {0, topRow(*card, locate())});
    // Scrolls to the very top, which lies at minus the inset: with an inset of 64 the offset is
    // -64. The picture then does not depend on where the tap left the table.
    card->tableView()->setContentOffset({0, -card->tableView()->contentInset().top});
    // A screen still moving would differ from the stored picture on each run, so the test stops
    // here if it does not come to rest.
    ASSERT_TRUE(screenAtRest(driver, 1.5));
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Catalogue/golden",
                                    "CatalogueCardsTest", "exhibitor-card-maps-portrait"));
}
