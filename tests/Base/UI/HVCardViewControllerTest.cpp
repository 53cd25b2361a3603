/*
 * Tests the card screen base through a test card, from the entries and cells it shows to what a
 * tap opens and which lead it counts. A test fills ownSections, then showCard puts the card on
 * screen, and cellAt, tapRow and the driver work on its table. Outside kiosk mode the top section
 * comes first, so a test's own sections start at index 1. Effects are read back from recorders:
 * the services log, the opened links, the pager requests and the navigation controller. Reading
 * the services log empties what was read, so the order of the take calls matters.
 */
#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVPartner.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/TableViewCellHeight.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/MailComposeViewController.h"
#include "tests/Base/UI/CardTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>

namespace {

class CardBaseTest : public CardTest {
protected:
    std::shared_ptr<HVPartner> firstPartner() {
        auto info = std::dynamic_pointer_cast<HVInfoModule>(event->moduleWithName("info"));
        auto partners = info->partners();
        return partners.empty() ? nullptr : partners.front();
    }
    // The link goes in after the type, because setUrl decides by type whether a row may keep it.
    // Without a url, setUrl is not called and the row has no link.
    static std::shared_ptr<HVTableViewRow> row(std::int32_t type, std::string title, std::string url = {}) {
        auto r = std::make_shared<HVTableViewRow>(type);
        r->setTitle(std::move(title));
        if (!url.empty())
            r->setUrl(url);
        return r;
    }
    static std::shared_ptr<HVTableViewSection> section(std::uint64_t type,
                                                        std::vector<std::shared_ptr<HVTableViewRow>> rows) {
        auto s = HVTableViewSection::sectionWithType(type);
        s->rows = std::move(rows);
        return s;
    }
    // Builds the comma-separated list that a pictures row carries as its title. Picture numbers
    // run from 1 to 6 and start over, so a count of 7 ends with (7 - 1) % 6 + 1 = 1, the first
    // address again.
    static std::string thumbnails(int count) {
        std::string list;
        for (int i = 1; i <= count; ++i)
            list += (i > 1 ? "," : "") + std::string("https://demo.sarvik.example/files/product") +
                    std::to_string((i - 1) % 6 + 1) + "_140.png";
        return list;
    }
};

} // namespace

// Compares the entry titles with the visit row in the table for four situations. The visit row
// comes and goes with the Add entry and does not depend on the note and sharing switches, as the
// third case shows.
TEST_F(CardBaseTest, EntriesFollowKioskModeAndWhatTheItemHas) {
    struct Case {
        const char* name;
        bool kiosk;
        bool partner; // an item without visit or note
        bool noteDisabled, sharingDisabled;
        std::vector<std::string> entries;
        bool visitRow;
    };
    const std::string add = "Add to " + visitName();
    const Case cases[] = {
        {"product", false, false, false, false, {"Take a note", "Share", add}, true},
        {"kiosk", true, false, false, false, {}, false},
        {"no note or sharing", false, false, true, true, {add}, true},
        {"partner", false, true, false, false, {"Share"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        event->setBorneValue(c.kiosk);
        auto card = c.partner ? makeCard(firstPartner(), "", "info") : makeCard(product(), "product");
        card->setNoteDisabled(c.noteDisabled);
        card->setSharingDisabled(c.sharingDisabled);
        showCard(card);
        EXPECT_EQ(entryTitles(*card), c.entries);
        EXPECT_EQ(card->visitIndexPath().has_value(), c.visitRow);
        EXPECT_EQ(static_cast<bool>(card->visitOption()), c.visitRow);
        // Kiosk mode leaves no top section at all, while the partner card keeps one that is empty.
        // Code that reads the top section must therefore handle both a null section and zero rows.
        if (c.kiosk) {
            EXPECT_FALSE(card->topSection());
            EXPECT_TRUE(card->sections().empty());
        } else {
            ASSERT_TRUE(card->topSection());
            EXPECT_EQ(card->sections().front(), card->topSection());
            EXPECT_EQ(card->topSection()->rows.size(), c.visitRow ? 1u : 0u);
        }
        if (c.visitRow) {
            EXPECT_EQ(*card->visitIndexPath(), ui::IndexPath(0, 0));
            EXPECT_EQ(card->visitOption()->executionOption(), HVOptionExecution::ExecuteAndStayOpen);
            EXPECT_TRUE(driver.find(add));
        }
    }
    event->setBorneValue(false);
}

TEST_F(CardBaseTest, CellsShowTitlesHeadersActionsAndImages) {
    auto card = makeCard(product(), "product");
    auto blockRow = row(0, "Opens a screen");
    blockRow->setBlock([] { return std::make_shared<MadeScreen>("next"); });
    auto loading = row(0, "Loads a picture");
    // The .example domain is reserved and resolves nowhere, so the picture cannot arrive and the
    // cell keeps showing the placeholder.
    loading->setImageToLoad("https://nowhere.example/none.png");
    card->ownSections = {section(HVTableViewSectionTypeDescription, {row(0, "Plain text")}),
                         section(HVTableViewSectionTypeContactDetails,
                                 {row(HVTableViewRowTypePhone, "+33 4 78", "tel:+334"), blockRow, loading}),
                         section(0, {row(0, "Untitled section")})};
    showCard(card);
    auto table = card->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped);
    EXPECT_EQ(table->numberOfSections(), 4);
    EXPECT_EQ(card->titleForHeaderInSection(*table, 1), fnd::localizedString("exhd_desc"));
    EXPECT_EQ(card->titleForHeaderInSection(*table, 2), fnd::localizedString("global_contact_details"));
    EXPECT_EQ(card->titleForHeaderInSection(*table, 3), "");
    // Headers shown with the design's grey; the untitled section has none.
    auto header = table->headerViewForSection(1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->backgroundColor(), gfx::Color::rgb(0xe5 / 255.0, 0xe5 / 255.0, 0xe5 / 255.0));
    EXPECT_FALSE(table->headerViewForSection(3));

    struct Expect {
        ui::IndexPath path;
        bool acts;
    };
    // A row acts when it has a link (2,0) or a block (2,1); the visit row at (0,0) acts too. Plain
    // text and a row that merely loads a picture do not, so they show neither selection nor arrow.
    for (auto [path, acts] : {Expect{{1, 0}, false}, Expect{{2, 0}, true}, Expect{{2, 1}, true},
                              Expect{{2, 2}, false}, Expect{{0, 0}, true}}) {
        SCOPED_TRACE(std::to_string(path.section) + "," + std::to_string(path.row));
        auto cell = cellAt(*card, path);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->selectionStyle(),
                  acts ? ui::TableViewCellSelectionStyle::Gray : ui::TableViewCellSelectionStyle::None);
        EXPECT_EQ(cell->accessoryType(), acts ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                              : ui::TableViewCellAccessoryType::None);
        EXPECT_EQ(cell->textLabel().numberOfLines(), 0);
        EXPECT_EQ(cell->reuseIdentifier(), "TestCard");
    }
    // The phone row shows its icon; the loading row the placeholder; the plain row nothing.
    EXPECT_TRUE(cellAt(*card, {2, 0})->imageView().image());
    EXPECT_EQ(cellAt(*card, {2, 2})->imageView().image(), card->placeholder());
    EXPECT_FALSE(cellAt(*card, {1, 0})->imageView().image());
    EXPECT_EQ(card->placeholder()->size(), gfx::Size(64, 64));
}

TEST_F(CardBaseTest, RowHeightsKeepRoomForLinksImagesAndPictures) {
    // 7 pictures in a 320-point table: 4 columns, 2 lines.
    EXPECT_EQ(HVCardViewController::picturesRowHeight(7, 320, 10), 145);
    // The results fit 70 points per line of pictures plus 5: four pictures fill one line, 70 + 5 =
    // 75, and the fifth starts a second, 2 * 70 + 5 = 145.
    EXPECT_EQ(HVCardViewController::picturesRowHeight(4, 320, 10), 75);
    EXPECT_EQ(HVCardViewController::picturesRowHeight(5, 320, 10), 145);
    EXPECT_EQ(HVCardViewController::picturesRowHeight(1, 40, 10), 75) << "no column fits: one line";

    std::string longText;
    for (int i = 0; i < 12; ++i)
        longText += "A long description of what this item does at the fair. ";
    auto card = makeCard(product(), "product");
    auto pictures = row(HVTableViewRowTypePictures, thumbnails(7));
    card->ownSections = {section(HVTableViewSectionTypePictures, {pictures}),
                         section(0, {row(0, "One line"), row(0, longText),
                                     row(HVTableViewRowTypeWeb, longText, "https://example.org/"),
                                     row(HVTableViewRowTypeFax, longText)})};
    showCard(card);
    auto table = card->tableView();
    // The heights below depend on the table's width, and the 145 points of the pictures row hold
    // for 320 points, so the test stops here if the width differs.
    ASSERT_EQ(table->frame().width(), 320);
    EXPECT_EQ(card->heightForRowAtIndexPath(*table, {1, 0}), 145);
    EXPECT_EQ(card->heightForRowAtIndexPath(*table, {2, 0}), 44);
    auto expected = [&](double reserved) {
        return std::max(44.0, static_cast<double>(heightCellStyle(*table, ui::TableViewCellStyle::Default,
                                                                  longText, card->font(), reserved)));
    };
    EXPECT_EQ(card->heightForRowAtIndexPath(*table, {2, 1}), expected(0));
    // Guards the equality above: were the text short, both sides would be 44 and agree whatever
    // room was reserved.
    EXPECT_GT(*card->heightForRowAtIndexPath(*table, {2, 1}), 44);
    // The web row has both a link and an icon, so 18 points for the link and 42 for the icon are
    // kept free, 60 together. The fax row below has an icon but no link and keeps 42.
    EXPECT_EQ(card->heightForRowAtIndexPath(*table, {2, 2}), expected(18 + 42));
    EXPECT_EQ(card->heightForRowAtIndexPath(*table, {2, 3}), expected(42));
    EXPECT_EQ(card->font().size(), 12);
}

// Taps the rows one after another on the same card. Steps clear away their selection, modal screen
// and recorded clicks, because later steps check the same state.
TEST_F(CardBaseTest, ATapDoesWhatTheRowTypeSaysAndCountsLeads) {
    auto item = product();
    auto card = makeCard(item, "product");
    card->analytics.xitiSubsite = 12;
    auto screenRow = row(0, "Next screen");
    // A weak pointer lets the test see when the pushed screen is destroyed; a shared one would
    // keep it alive after the pop, and the expiry check could not pass.
    std::weak_ptr<MadeScreen> pushed;
    screenRow->setBlock([&pushed] {
        auto screen = std::make_shared<MadeScreen>("next");
        pushed = screen;
        return screen;
    });
    card->ownSections = {section(0, {row(HVTableViewRowTypePhone, "+33 4 78 00", "tel:+33478"),
                                     row(HVTableViewRowTypeWeb, "example.org", "https://example.org/"),
                                     row(HVTableViewRowTypeEmail, "ana@fair.example", "mailto:ana%40fair.example"),
                                     row(HVTableViewRowTypeFax, "+33 4 79", "tel:+33479"), screenRow,
                                     row(0, "Nothing")})};
    showCard(card);
    auto table = card->tableView();
    const std::string lead = "click " + item->name() + " 2 12 Lead ";
    // Throws away what showing the card recorded, so the reads below see the taps alone.
    services->take();

    // Phone: handed to the system, deselected.
    tapRow(*card, {1, 0});
    EXPECT_EQ(opened, std::vector<std::string>{"tel:+33478"});
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(services->take("click"), std::vector<std::string>{lead + "Phone"});

    // Web: a modal web screen; the row stays selected until that screen is gone.
    tapRow(*card, {1, 1});
    auto modal = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    auto web = std::dynamic_pointer_cast<HVWebViewController>(modal->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://example.org/");
    EXPECT_EQ(table->indexPathForSelectedRow(), ui::IndexPath(1, 1));
    EXPECT_EQ(services->take("click"), std::vector<std::string>{lead + "Url"});
    // The deselection hangs on the web screen going away, so the test gives up its own references
    // first. If kept, they would hold the screen alive past the dismissal.
    web.reset();
    modal.reset();
    navigation->dismissViewController(false);
    driver.wait(0.5);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // Mail: the composer to the bare address.
    tapRow(*card, {1, 2});
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(navigation->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->recipient(), "ana@fair.example");
    EXPECT_EQ(services->take("click"), std::vector<std::string>{lead + "Mail"});
    composer->cancel();
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());

    // Fax: counted, nothing opens and the row stays selected.
    tapRow(*card, {1, 3});
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(table->indexPathForSelectedRow(), ui::IndexPath(1, 3));
    EXPECT_EQ(services->take("click"), std::vector<std::string>{lead + "Fax"});
    table->deselectRowAtIndexPath({1, 3}, false);

    // A block's screen is pushed; its row deselects when it goes.
    tapRow(*card, {1, 4});
    EXPECT_EQ(top(), pushed.lock());
    EXPECT_EQ(table->indexPathForSelectedRow(), ui::IndexPath(1, 4));
    navigation->popViewController(false);
    driver.wait(0.5);
    EXPECT_TRUE(pushed.expired());
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // A row with neither does nothing; no lead for the plain rows.
    tapRow(*card, {1, 5});
    EXPECT_EQ(top(), card);
    // The clicks were last read after the fax tap, so this covers both the block row and the row
    // that does nothing.
    EXPECT_TRUE(services->take("click").empty());

    // Without mail the mail row opens nothing.
    device::MailComposer::setCanSendMailSetting(false);
    // The row took its link while mail was available, and the composer opened from it earlier, so
    // the refusal happens at the moment of the tap.
    tapRow(*card, {1, 2});
    EXPECT_FALSE(navigation->presentedViewController());
}

// Calls the click method directly with bare type numbers, without a tap. A type that has no
// category sends no click at all, rather than one with an empty category.
TEST_F(CardBaseTest, LeadCategoriesByRowTypeAndNoneForANamelessItem) {
    auto item = product();
    auto card = makeCard(item, "product");
    card->analytics.xitiSubsite = 12;
    const std::pair<std::int32_t, std::string> cases[] = {
        {2, "Lead Phone"},      {3, "Lead Url"},          {4, "Lead Mail"},
        {5, "Lead Fax"},        {8, "Lead Document"},     {13, "Lead Contact Phone"},
        {14, "Lead Contact Mail"}, {1, ""}, {6, ""}, {7, ""}, {9, ""}, {0, ""}, {15, ""},
    };
    for (const auto& [type, categories] : cases) {
        card->sendXitiClickWithRowType(type);
        auto sent = services->take("click");
        if (categories.empty())
            EXPECT_TRUE(sent.empty()) << type;
        else
            EXPECT_EQ(sent, std::vector<std::string>{"click " + item->name() + " 2 12 " + categories}) << type;
    }
    // The card shares the item with the test, so the new name counts without a new card. Type 2
    // gave a lead in the loop above, which leaves the empty name as the reason that nothing is
    // sent.
    item->setName(fnd::Value(""));
    card->sendXitiClickWithRowType(2);
    EXPECT_TRUE(services->take("click").empty());
}

TEST_F(CardBaseTest, TheThirdThumbnailOpensThePagerAtTheThirdPicture) {
    auto card = makeCard(product(), "product");
    card->ownSections = {section(HVTableViewSectionTypePictures, {row(HVTableViewRowTypePictures, thumbnails(7))})};
    showCard(card);
    auto cell = cellAt(*card, {1, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "TestCardpictures");
    // The row's title is the raw list of addresses, which is data for the thumbnails and must not
    // appear as text.
    EXPECT_TRUE(cell->textLabel().isHidden());
    // Thumbnail names count from 1 while the pager index counts from 0, so picture 3 arrives as
    // index 2.
    auto third = driver.find("picture 3");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->frame().size, gfx::Size(66, 66));
    driver.tap(driver.screenCenter(*third));
    driver.wait(0.5);

    ASSERT_EQ(pagers.size(), 1u);
    const auto& request = pagers[0];
    EXPECT_EQ(request.mediumIndex, 2u);
    EXPECT_EQ(request.module, card->module());
    ASSERT_EQ(request.media.size(), 7u);
    EXPECT_EQ(request.media[2]->thumb(), "https://demo.sarvik.example/files/product3_140.png");
    EXPECT_EQ(request.media[2]->path(), "https://demo.sarvik.example/files/product3.png");
    for (const auto& medium : request.media) {
        EXPECT_EQ(medium->type(), "picture");
        EXPECT_EQ(medium->path().find("_140"), std::string::npos);
        // The media belong to the card's temporary context; the fetch further down confirms that
        // they stay out of the event's own.
        EXPECT_EQ(medium->context(), card->managedObjectContextTmp().get());
    }
    // The pager is presented modally; the event's store never sees the pictures.
    auto modal = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->topViewController()->title(), "picture pager");
    store::FetchRequest media{"HVMedium"};
    media.predicate = store::Predicate::format("path CONTAINS %@", "product3.png");
    EXPECT_TRUE(context->fetch(media).empty());
}

// Pure string work, without a card. The four characters go whatever they are: photo_140 loses
// _140, and abcdefgh becomes abcd. A name must be longer than four, so abcd.png stays as it is, as
// does an address whose last part has no dot, even when the host has one.
TEST(CardPictures, FullSizeAddressesDropTheFourCharactersBeforeTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/files/photo_140.jpg", "https://h/files/photo.jpg"},
        {"https://h/files/map_140.png", "https://h/files/map.png"},
        {"https://h/files/abcdefgh.png", "https://h/files/abcd.png"},
        // No longer than the suffix, or no extension: unchanged.
        {"https://h/files/abc.png", "https://h/files/abc.png"},
        {"https://h/files/abcd.png", "https://h/files/abcd.png"},
        {"https://h/files/noextension", "https://h/files/noextension"},
        {"https://h.example/files/x", "https://h.example/files/x"},
        {"", ""},
        {".png", ".png"},
    };
    for (const auto& [thumbnail, full] : cases)
        EXPECT_EQ(HVCardViewController::fullSizeURLWithThumbnailURL(thumbnail), full) << thumbnail;
}
