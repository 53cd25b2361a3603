/*
 * Builds partner cards and checks what they show: header, rows by section, links, dispatch by id,
 * and how the header follows a resized panel. A test fetches a partner by id or inserts one into
 * the context, hands it to a new card on a phone navigation stack, and lets the driver run before
 * reading the card. The fixture's navigation, event and context are shared by the steps of a test,
 * so a later step starts from whatever stack and flags the earlier one left.
 */
#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVPartner.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Modules/Catalogue/CatalogueScreens.h"
#include "Modules/Catalogue/HVPartnerViewController.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/MailComposeViewController.h"
#include "tests/Base/UI/CardTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>

namespace {

class PartnerCardTest : public CardTest {
protected:
    explicit PartnerCardTest(ui::Device device = ui::Device::iPhone()) : CardTest(std::move(device)) {}

    void SetUp() override {
        // The base goes first because the next line dereferences the registry taken from it.
        CardTest::SetUp();
        registerCatalogueScreens(*registry);
    }
    void TearDown() override {
        // The shared registry outlives the fixture, so its partner slot is emptied here or the
        // registration would carry over into the next test.
        HVScreenRegistry::shared()->install<HVCardSlot>("HVPartner", {});
        CardTest::TearDown();
    }

    std::shared_ptr<HVPartner> partner(int id) { return fetchItem<HVPartner>("HVPartner", fnd::Value(id)); }
    // The partner's card on top of a phone navigation stack.
    std::shared_ptr<HVPartnerViewController> showPartner(const std::shared_ptr<HVPartner>& shown) {
        // The partner is set before the card goes on screen. Each call replaces the navigation
        // stack, so a test can show several partners in turn.
        auto card = std::make_shared<HVPartnerViewController>();
        card->setPartner(shown);
        navigation = HVNavigationControllerIPhone::make(card);
        show(navigation);
        driver.wait(0.5);
        return card;
    }
    // Each section as its type and its rows as "type title".
    static std::vector<std::string> describe(const HVCardViewController& card) {
        // A section without rows still gives an entry: type 0 with no rows reads "0:", while type
        // 5 with one row of type 2 titled "x" reads "5: [2 x]".
        std::vector<std::string> out;
        for (const auto& section : card.sections()) {
            std::string line = std::to_string(section->type) + ":";
            for (const auto& row : section->rows)
                line += " [" + std::to_string(row->type()) + " " + row->title() + "]";
            out.push_back(line);
        }
        return out;
    }
};

class PartnerCardPadTest : public PartnerCardTest {
protected:
    // Only the device differs; showPartner still uses the phone navigation controller.
    PartnerCardPadTest() : PartnerCardTest(ui::Device::iPad()) {}
};

} // namespace

TEST_F(PartnerCardTest, ShowsHeaderDescriptionAndContactRowsInOrder) {
    auto shown = partner(3);
    ASSERT_TRUE(shown) << "the demo partners carry ids";
    auto card = showPartner(shown);
    EXPECT_EQ(card->module(), event->moduleWithName("info"));
    EXPECT_EQ(card->infoModule(), card->module());
    EXPECT_FALSE(card->item());
    EXPECT_TRUE(card->doNotShowAds());

    auto header = card->headerView();
    ASSERT_TRUE(header);
    EXPECT_EQ(card->tableView()->tableHeaderView(), header);
    EXPECT_EQ(header->title(), "Partner 3");
    EXPECT_EQ(header->iconURL(), shown->icon());
    EXPECT_TRUE(header->iconImageView());
    // The contact rows run phone, mail, site, so their types read 2, 4, 3 and not in rising order.
    EXPECT_EQ(describe(*card), (std::vector<std::string>{
                                   "0:",
                                   "2: [0 A partner of the fair.]",
                                   "5: [2 +33 4 78 00 00 13] [4 hello@partner3.demo.sarvik.example] [3 "
                                   "https://partner3.demo.sarvik.example/]",
                               }));
    // No note, share or visit entry, and no lead is counted.
    EXPECT_TRUE(card->options.customOptions()->options().empty());
    EXPECT_FALSE(card->visitIndexPath());

    // The rows call, write and open the site.
    services->take();
    // The title keeps its spaces but the link drops them: "+33 4 78 00 00 13" opens
    // tel:+33478000013.
    ASSERT_TRUE(driver.tap("+33 4 78 00 00 13"));
    EXPECT_EQ(opened, std::vector<std::string>{"tel:+33478000013"});
    ASSERT_TRUE(driver.tap("hello@partner3.demo.sarvik.example"));
    driver.wait(1);
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(navigation->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->recipient(), "hello@partner3.demo.sarvik.example");
    // The composer has to be gone before the site row is tapped. Left up, it would satisfy the
    // last presentedViewController check without the site having opened.
    composer->cancel();
    driver.wait(1);
    ASSERT_TRUE(driver.tap("https://partner3.demo.sarvik.example/"));
    driver.wait(1);
    EXPECT_TRUE(navigation->presentedViewController());
    // Read after all three taps, so it covers the phone, mail and site rows together.
    EXPECT_TRUE(services->take("click").empty());
}

TEST_F(PartnerCardTest, MissingDataLeavesOutItsRowsAndSections) {
    auto info = std::dynamic_pointer_cast<HVInfoModule>(event->moduleWithName("info"));
    auto bare = HVPartner::insertInManagedObjectContext(*context);
    bare->setName(fnd::Value("Bare partner"));
    bare->setTel(fnd::Value("+33 (0)4 78 00"));
    bare->setWeb(fnd::Value("bare.example"));
    bare->setIcon(fnd::Value(""));
    bare->setInfoModule(info);
    auto card = showPartner(bare);
    // Without a description there is no type 2 section, and without a mail address the site row
    // follows the phone directly, which is why the next check finds it at sections()[1]->rows[1].
    EXPECT_EQ(describe(*card), (std::vector<std::string>{
                                   "0:",
                                   "5: [2 +33 (0)4 78 00] [3 bare.example]",
                               }));
    EXPECT_EQ(card->sections()[1]->rows[1]->url(), "http://bare.example");
    ASSERT_TRUE(card->headerView());
    EXPECT_EQ(card->headerView()->iconURL(), "");
    EXPECT_FALSE(card->headerView()->iconImageView()) << "an empty icon gives a header without icon";

    // Nothing but a name: the header alone (and the empty top section).
    auto nameOnly = HVPartner::insertInManagedObjectContext(*context);
    nameOnly->setName(fnd::Value("Name only"));
    card = showPartner(nameOnly);
    EXPECT_EQ(describe(*card), std::vector<std::string>{"0:"});

    // In kiosk mode no top section, and the phone row keeps no link.
    event->setBorneValue(true);
    // A new card is built after the flag is set, so its sections are made in kiosk mode.
    card = showPartner(partner(1));
    // With the top section gone the indexes shift by one: the contact rows are now at 1, and row 0
    // there is the phone.
    EXPECT_EQ(card->sections().size(), 2u);
    EXPECT_TRUE(card->sections()[1]->rows[0]->url().empty());
    // The checks above are EXPECTs, so the flag is reset even when one of them fails.
    event->setBorneValue(false);
}

TEST_F(PartnerCardTest, TheDispatchOpensAPartnerById) {
    auto menu = std::make_shared<HVViewController>();
    navigation = HVNavigationControllerIPhone::make(menu);
    show(navigation);
    menu->goToModuleWithName("info", "partner", "5", menu.get());
    driver.wait(1);
    auto card = std::dynamic_pointer_cast<HVPartnerViewController>(navigation->topViewController());
    ASSERT_TRUE(card);
    // The id travels as the text "5" yet must lead to the very object that a fetch with the
    // integer 5 returns, as the pointers are compared.
    EXPECT_EQ(card->partner(), partner(5));
    EXPECT_TRUE(driver.find("Partner 5"));

    // An id that no partner has opens nothing.
    navigation->popViewController(false);
    driver.wait(1);
    menu->goToModuleWithName("info", "partner", "999", menu.get());
    driver.wait(1);
    // This proves something only because partner 5's card was popped first; the menu on top means
    // nothing was pushed.
    EXPECT_EQ(navigation->topViewController(), menu);

    // The partner's screen for lists and the search.
    auto made = cardViewControllerWithItem(partner(2));
    ASSERT_TRUE(std::dynamic_pointer_cast<HVPartnerViewController>(made));
    EXPECT_EQ(std::dynamic_pointer_cast<HVPartnerViewController>(made)->partner(), partner(2));
}

TEST_F(PartnerCardTest, TheHeaderKeepsItsHeightOnAPhone) {
    auto card = showPartner(partner(4));
    double height = card->headerView()->frame().height();
    auto main = card->mainView();
    main->setFrame({0, 0, 160, main->frame().height()});
    driver.settle();
    // The height was read before the panel narrowed to 160, so equality shows the phone header
    // ignores the new width.
    EXPECT_EQ(card->headerView()->frame().height(), height);
}

TEST_F(PartnerCardPadTest, AResizedPanelFitsTheHeaderToItsWidth) {
    auto info = std::dynamic_pointer_cast<HVInfoModule>(event->moduleWithName("info"));
    auto wordy = HVPartner::insertInManagedObjectContext(*context);
    // The name is long enough to wrap, so a narrower panel needs a taller header.
    wordy->setName(fnd::Value("The International Association of Makers, Machine Builders and Friends of the Fair"));
    wordy->setInfoModule(info);
    auto card = showPartner(wordy);
    auto main = card->mainView();
    double wide = card->headerView()->frame().height();
    // The expected height comes from the header's own measuring function, so the test holds no
    // fixed number that a font change would upset.
    EXPECT_EQ(wide, HVHeaderView::heightConstrainedToWidth(main->bounds().width(), "", "", wordy->name(), std::nullopt));

    main->setFrame({0, 0, 200, main->frame().height()});
    driver.settle();
    double narrow = card->headerView()->frame().height();
    // Guards the equality below: with a short name both widths could give one height, and a header
    // never refitted would pass.
    EXPECT_GT(narrow, wide);
    EXPECT_EQ(narrow, HVHeaderView::heightConstrainedToWidth(200, "", "", wordy->name(), std::nullopt));
    EXPECT_EQ(card->headerView()->frame().width(), main->contentView()->bounds().width());
    EXPECT_EQ(card->tableView()->tableHeaderView(), card->headerView());
}

TEST_F(PartnerCardTest, GoldenPartnerCard) {
    showPartner(partner(1));
    // Added to showPartner's half second, so that the screen is at rest when it is compared.
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Catalogue/golden",
                                    "PartnerCardGoldenTest", "partner-card-portrait"));
}
