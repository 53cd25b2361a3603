/*
 * Checks the sections a card builds from the id lists stored on its item, from the loaded rows to
 * the screens they open, and ends with a picture comparison of a whole card. A helper clears the
 * item's lists, fills in the ones under test, and shows a card with linked sections switched on.
 * The loaded sections are then flattened to lines of text, so one comparison covers order, type,
 * title and rows.
 */
#include "Base/Model/HVConference.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVHeaderView.h"
#include "tests/Base/UI/CardTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <algorithm>
#include <filesystem>

namespace {

class CardLinkedSectionsTest : public CardTest {
protected:
    // The card of demo product 1 with its id lists replaced; only the linked sections, below the top one.
    std::shared_ptr<TestCard> linkedCard(const std::map<std::string, fnd::Value>& lists) {
        auto item = product();
        // All four lists are emptied first; otherwise links that come with the demo product would
        // add sections the test did not ask for.
        for (const char* key : {"conferences", "exhibitors", "speakers", "entities"})
            item->setValue(key, fnd::Value());
        for (const auto& [key, value] : lists)
            item->setValue(key, value);
        auto card = makeCard(item, "product");
        // Has to be set before the card is shown, since showing it loads the sections.
        card->linked = true;
        return showCard(card);
    }
    // Each section after the top one as its type, title and row titles.
    static std::vector<std::string> describe(const HVCardViewController& card) {
        std::vector<std::string> out;
        // Starts at 1 to skip the top section. A line reads like "15 News: [name]"; a card with
        // the top section alone gives an empty list.
        for (std::size_t s = 1; s < card.sections().size(); ++s) {
            const auto& section = card.sections()[s];
            std::string line = std::to_string(section->type) + " " + section->title + ":";
            for (const auto& row : section->rows)
                line += " [" + row->title() + "]";
            out.push_back(line);
        }
        return out;
    }
    // An id that matches nothing gives "?", so a gap in the demo data appears as a readable
    // mismatch instead of a crash.
    template <class T> std::string nameOf(const char* entity, const fnd::Value& id) {
        auto object = fetchItem<T>(entity, id);
        return object ? std::string(object->attributeValue("name").asText()) : std::string("?");
    }
};

} // namespace

TEST_F(CardLinkedSectionsTest, SectionsComeByKindThenOnePerEntityModule) {
    // Conferences 1 and 4 start on the first day (4 half an hour later), 2 on the second; 49 with 1.
    auto card = linkedCard({{"conferences", fnd::Value("2, 4,1,49,bogus,99999")},
                            {"exhibitors", fnd::Value("7")},
                            {"speakers", fnd::Value("3,1")},
                            {"entities", fnd::Value("lns-startups-e2,lns-news-e1,lns-nowhere,lns-startups-e1")}});
    // Names are read from the store rather than written out, so the expectations follow the demo
    // data.
    auto conference = [&](int id) { return nameOf<HVConference>("HVConference", fnd::Value(id)); };
    // Starting together: by name without regard to case.
    std::vector<std::string> firstSlot = {conference(1), conference(49)};
    // Compares folded copies, because a plain string comparison would put capitals before small
    // letters.
    std::sort(firstSlot.begin(), firstSlot.end(), [](std::string a, std::string b) {
        return store::foldText(a, true, false) < store::foldText(b, true, false);
    });
    // The list names speaker 3 before 1, but the rows are expected by name, whatever the order of
    // the ids.
    std::string speakers[] = {nameOf<HVSpeaker>("HVSpeaker", fnd::Value(1)), nameOf<HVSpeaker>("HVSpeaker", fnd::Value(3))};
    std::sort(std::begin(speakers), std::end(speakers), [](std::string a, std::string b) {
        return store::foldText(a, true, false) < store::foldText(b, true, false);
    });
    auto entity = [&](const char* id) { return nameOf<HVEntity>("HVEntity", fnd::Value(id)); };
    // Both entities belong to one module and share a section, although another module's entity
    // stands between them in the list.
    std::string startups[] = {entity("lns-startups-e1"), entity("lns-startups-e2")};
    std::sort(std::begin(startups), std::end(startups), [](std::string a, std::string b) {
        return store::foldText(a, true, false) < store::foldText(b, true, false);
    });

    // The id list "2, 4,1,49,bogus,99999" becomes 1 and 49 by name, then 4, then 2: by start time,
    // with the space tolerated and the two unknown ids dropped. Sections follow a fixed order of
    // kinds, not their type numbers, as 11 comes before 10. "lns-nowhere" leaves no trace.
    EXPECT_EQ(describe(*card),
              (std::vector<std::string>{
                  "9 " + event->nameForModuleWithName("scheduler") + ": [" + firstSlot[0] + "] [" + firstSlot[1] +
                      "] [" + conference(4) + "] [" + conference(2) + "]",
                  "11 " + event->nameForModuleWithName("exhibitor") + ": [" +
                      nameOf<HVExhibitor>("HVExhibitor", fnd::Value(7)) + "]",
                  "10 " + event->nameForModuleWithName("speaker") + ": [" + speakers[0] + "] [" + speakers[1] + "]",
                  "15 News: [" + entity("lns-news-e1") + "]",
                  "15 Start-ups: [" + startups[0] + "] [" + startups[1] + "]",
              }));
    // Rows are plain, with the linked item's picture.
    auto first = card->sections()[1]->rows[0];
    EXPECT_EQ(first->type(), 0);
    // Takes conference 1 to be the first row, so its name has to sort before that of 49 in the
    // demo data.
    EXPECT_EQ(first->imageToLoad(), fetchItem<HVConference>("HVConference", fnd::Value(1))->icon());
    EXPECT_TRUE(first->url().empty());
    // With no address on the row, this block is what a tap has to run.
    EXPECT_TRUE(first->block());
}

TEST_F(CardLinkedSectionsTest, EmptyUnknownAndMissingListsGiveNoSection) {
    // In turn: no lists at all, an empty text, ids that match nothing, and a lone comma. None may
    // leave a heading without rows.
    const std::map<std::string, fnd::Value> cases[] = {
        {},
        {{"conferences", fnd::Value("")}},
        {{"conferences", fnd::Value("99999,bogus,")}, {"entities", fnd::Value("nothing-here")}},
        {{"speakers", fnd::Value(",")}},
    };
    for (const auto& lists : cases) {
        auto card = linkedCard(lists);
        EXPECT_TRUE(describe(*card).empty());
    }
    // A conference has no conferences list: nothing is asked of it.
    auto conference = fetchItem<HVConference>("HVConference", fnd::Value(1));
    auto card = makeCard(conference, "conference", "scheduler");
    card->linked = true;
    showCard(card);
    // Also keeps the loop below from passing for lack of lines to look at.
    EXPECT_NE(describe(*card).size(), 0u) << "its own lists still load";
    // `rfind` from position 0 tests only the beginning of the line, and 9 is the type of a
    // conference section.
    for (const auto& line : describe(*card))
        EXPECT_NE(line.rfind("9 ", 0), 0u) << line;
}

TEST_F(CardLinkedSectionsTest, ALinkedRowPushesItsItemsScreenAndIsDeselectedOnItsRelease) {
    std::vector<std::string> made;
    // The registry is shared and outlives the test, while this maker refers to the local `made`;
    // it is therefore removed again at the end.
    HVScreenRegistry::shared()->install<HVCardSlot>("HVConference", [&](const HVCardRequest& request) {
        made.push_back("conference " + std::to_string(request.item->attributeValue("id").asInt()));
        return std::make_shared<MadeScreen>("conference card");
    });
    // An entity opens the screen its module registered for entities, not a card.
    HVScreenRegistry::shared()->setItemScreenMaker("HVEntity", [&](const store::ObjectPtr& item) {
        // Entity ids are text, such as "lns-news-e3", where conference ids are numbers.
        made.push_back("entity " + std::string(item->attributeValue("id").asText()));
        return std::make_shared<MadeScreen>("entity screen");
    });
    auto card = linkedCard({{"conferences", fnd::Value("2")}, {"entities", fnd::Value("lns-news-e3")},
                            {"speakers", fnd::Value("1")}});
    auto table = card->tableView();
    // With no exhibitors listed, the sections after the top one are conferences at 1, speakers at
    // 2 and entities at 3.
    tapRow(*card, {1, 0});
    EXPECT_EQ(made, std::vector<std::string>{"conference 2"});
    EXPECT_EQ(top()->title(), "conference card");
    // The row stays selected while its screen is up and is deselected once that screen has been
    // popped.
    EXPECT_EQ(table->indexPathForSelectedRow(), ui::IndexPath(1, 0));
    navigation->popViewController(false);
    driver.wait(0.5);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    tapRow(*card, {3, 0});
    EXPECT_EQ(made.back(), "entity lns-news-e3");
    EXPECT_EQ(top()->title(), "entity screen");
    navigation->popViewController(false);
    driver.wait(0.5);

    // No speaker card registered yet: the row is deselected and nothing is pushed.
    tapRow(*card, {2, 0});
    EXPECT_EQ(top(), card);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // Empty makers take the two registrations back, so later tests do not call into variables that
    // are gone.
    HVScreenRegistry::shared()->install<HVCardSlot>("HVConference", {});
    HVScreenRegistry::shared()->setItemScreenMaker("HVEntity", {});
}

namespace {

// A taller phone, so that the linked section shows below the pictures.
class CardGoldenTest : public CardTest {
protected:
    CardGoldenTest() : CardTest(ui::Device::iPhone6()) {}
};

} // namespace

TEST_F(CardGoldenTest, ACardOfADemoProduct) {
    logIn();
    auto item = product(2);
    item->setValue("conferences", fnd::Value("1,4"));
    // Leaves conferences 1 and 4 as the only links, so the picture has one linked section.
    for (const char* key : {"exhibitors", "speakers", "entities"})
        item->setValue(key, fnd::Value());
    auto card = makeCard(item, "product");
    card->linked = true;
    auto contact = HVTableViewSection::sectionWithType(HVTableViewSectionTypeContactDetails);
    auto phone = std::make_shared<HVTableViewRow>(HVTableViewRowTypeContactPhone);
    phone->setTitle("+33 4 78 00 12 34");
    phone->setUrl("tel:+33478001234");
    auto mail = std::make_shared<HVTableViewRow>(HVTableViewRowTypeContactEmail);
    mail->setTitle(item->cemail());
    mail->setUrl("mailto:" + item->cemail());
    contact->rows = {phone, mail};
    auto pictures = HVTableViewSection::sectionWithType(HVTableViewSectionTypePictures);
    auto grid = std::make_shared<HVTableViewRow>(HVTableViewRowTypePictures);
    grid->setTitle(item->pictures());
    pictures->rows = {grid};
    // Sections supplied by the test itself, which the card shows along with the linked one; set
    // before the card loads.
    card->ownSections = {contact, pictures};
    // The header needs the width of the table, which is available only once the card has loaded.
    // The callback uses `item` by reference, so it must not run after the test has ended.
    card->afterLoad = [&](TestCard& loaded) {
        double width = loaded.tableView()->bounds().width();
        // The height is worked out from the same picture, texts and width that the header
        // receives. Change one set of arguments without the other and the frame no longer fits the
        // content.
        auto header = std::make_shared<HVHeaderView>(
            ui::Rect{0, 0, width,
                     HVHeaderView::heightConstrainedToWidth(width, item->icon(), "", item->name(), item->price())},
            loaded.design(), item->icon(), "", item->name(), item->price());
        // The header goes both to the table, which displays it, and to the card, which keeps its
        // own reference.
        loaded.tableView()->setTableHeaderView(header);
        loaded.setHeaderView(header);
    };
    showCard(card);
    // Lets pending work finish before the screen is captured, so that the picture comes out the
    // same on each run.
    driver.wait(1);
    // The stored picture belongs to this taller device in portrait; another device or a changed
    // layout needs a new one.
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden",
                                    "CardGoldenTest", "card-product-portrait"));
}
