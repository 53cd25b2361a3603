/*
 * Tests the rows and sections that detail screens are made of: title and icon by type, the rule
 * for keeping a link, what a tap does, and the lookups by path. The fixture puts its own link
 * opener, scheme check and mail setting in place, so a test steers what the device can do and
 * reads the opened links back. A link is judged when setUrl is called, so kiosk mode, schemes and
 * mail must be set before a row gets its link. The screen tests then show a host and tap rows by
 * their titles.
 */
#include "Base/Model/HVMenuButton.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVWebViewController.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/MailComposeViewController.h"
#include "tests/Base/UI/DetailHostScreen.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

class DetailRowsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ui::Application::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The set is looked up at the time of the question, so a test may swap canOpenSchemes
        // between two rows.
        ui::Application::shared().setCanOpenURLHook([this](const std::string& scheme) {
            return canOpenSchemes.count(scheme) > 0;
        });
        device::MailComposer::setCanSendMailSetting(true);
    }
    // The hooks capture this fixture and sit in a shared object, so they must be taken out before
    // it dies; a later call would otherwise reach into a destroyed one. The mail setting goes back
    // to unset rather than to false.
    void TearDown() override {
        ui::Application::shared().setURLOpener({});
        ui::Application::shared().setCanOpenURLHook({});
        device::MailComposer::setCanSendMailSetting(std::nullopt);
        ScreenTest::TearDown();
    }

    void setKiosk(bool kiosk) { event->setBorneValue(kiosk); }

    // Shows the host in a phone navigation stack.
    std::shared_ptr<DetailHostScreen> showHost(std::vector<std::shared_ptr<HVTableViewSection>> sections) {
        auto host = std::make_shared<DetailHostScreen>(std::move(sections));
        navigation = HVNavigationControllerIPhone::make(host);
        show(navigation);
        return host;
    }
    static std::shared_ptr<HVTableViewSection> section(std::vector<std::shared_ptr<HVTableViewRow>> rows) {
        auto s = std::make_shared<HVTableViewSection>();
        s->rows = std::move(rows);
        return s;
    }
    static bool selected(DetailHostScreen& host, ui::IndexPath path) {
        return host.tableView->indexPathForSelectedRow() == path;
    }

    std::set<std::string> canOpenSchemes{"http", "https", "tel", "maps"};
    std::vector<std::string> opened;
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

// Adds nothing to the platform class, so it has no means of telling the row that it is gone.
// RowsWithoutLinkRunTheirBlock needs such a screen.
class PlainScreen : public ui::ViewController {};

} // namespace

// Titles come from three places: a translation for the fixed kinds, the event's menu for the
// module kinds, and an empty text for types that have no title, such as 14 or 999.
TEST_F(DetailRowsTest, SectionsTakeTheTitleOfTheirTypeAndModuleNamesFromTheMenu) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {HVTableViewSectionTypeBio, fnd::localizedString("spkd_bio")},
        {HVTableViewSectionTypeDescription, fnd::localizedString("exhd_desc")},
        {HVTableViewSectionTypeAddress, fnd::localizedString("global_address")},
        {HVTableViewSectionTypeCompany, fnd::localizedString("global_company")},
        {HVTableViewSectionTypeContactDetails, fnd::localizedString("global_contact_details")},
        {HVTableViewSectionTypeContact, fnd::localizedString("exhd_contact")},
        {HVTableViewSectionTypeDocuments, fnd::localizedString("exhd_doc")},
        {HVTableViewSectionTypeCategories, fnd::localizedString("global_categories")},
        {HVTableViewSectionTypeConferences, event->nameForModuleWithName("scheduler")},
        {HVTableViewSectionTypeSpeakers, event->nameForModuleWithName("speaker")},
        {HVTableViewSectionTypeExhibitors, event->nameForModuleWithName("exhibitor")},
        {HVTableViewSectionTypeProducts, event->nameForModuleWithName("product")},
        {HVTableViewSectionTypePictures, fnd::localizedString("global_pictures")},
        {0, ""},
        {14, ""},
        {HVTableViewSectionTypeEntities, ""},
        {999, ""},
    };
    for (const auto& [type, title] : cases) {
        SCOPED_TRACE(type);
        auto s = HVTableViewSection::sectionWithType(type);
        EXPECT_EQ(s->type, type);
        EXPECT_EQ(s->title, title);
        EXPECT_TRUE(s->rows.empty());
    }
    // Without this, an empty menu name would equal an empty title and the speakers case above
    // would prove nothing. The next line guards a translated title in the same way, by checking
    // that it differs from its key.
    EXPECT_FALSE(event->nameForModuleWithName("speaker").empty()) << "the demo menu has a speakers entry";
    EXPECT_NE(fnd::localizedString("spkd_bio"), "spkd_bio");

    // Without the menu entry the section has no title.
    for (const auto& button : menuModule()->menuButtons())
        if (button->module() == "speaker")
            button->setModule(fnd::Value("nothing"));
    EXPECT_EQ(HVTableViewSection::sectionWithType(HVTableViewSectionTypeSpeakers)->title, "");
}

TEST_F(DetailRowsTest, RowIconsAreTintedLightGreyAndFileRowsHaveNone) {
    // The colour of the icon's first opaque pixel.
    auto centre = [](const gfx::ImagePtr& image) {
        // Scans from the top left, line by line, and skips transparent and edge pixels with an
        // alpha of 0.99 or less, as their colour says little about the tint. An image without a
        // fuller pixel yields the default colour.
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x)
                if (auto c = image->pixel(x, y).rgba(); c.alpha > 0.99)
                    return c;
        return gfx::Color::RGBA{};
    };
    for (std::int32_t type : {1, 2, 3, 4, 5, 6, 7, 13, 14}) {
        SCOPED_TRACE(type);
        HVTableViewRow row(type);
        ASSERT_TRUE(row.image());
        EXPECT_EQ(row.color(), HVTableViewRow::defaultIconColor());
        EXPECT_EQ(row.indentationWidth(), 10);
    }
    // The phone icon of a contact phone row, tinted light grey; in its own white without colour.
    HVTableViewRow contactPhone(HVTableViewRowTypeContactPhone);
    // An empty optional as colour leaves the icon untinted, unlike the one-argument constructor,
    // which takes the default grey.
    HVTableViewRow ownColours(HVTableViewRowTypePhone, std::nullopt);
    gfx::Color::RGBA grey = centre(contactPhone.image()), white = centre(ownColours.image());
    EXPECT_NEAR(grey.red, 2.0 / 3, 0.02);
    EXPECT_NEAR(grey.green, 2.0 / 3, 0.02);
    EXPECT_NEAR(grey.alpha, 1, 0.02);
    EXPECT_NEAR(white.red, 1, 0.02);
    // A colour given later does not tint again.
    contactPhone.setColor(gfx::Color::rgb(1, 0, 0));
    // Green tells the two colours apart: tinted again in red it would be 0, while the tint given
    // at construction keeps it at about 0.667.
    EXPECT_NEAR(centre(contactPhone.image()).green, 2.0 / 3, 0.02);
    for (std::int32_t type : {0, 8, 9, 10, 11, 12, 15, 40, -1})
        EXPECT_FALSE(HVTableViewRow(type).image()) << type;
    EXPECT_FALSE(HVTableViewRow().image());
    EXPECT_FALSE(HVTableViewRow().color());
}

// Walks setUrl through its rules. Phone, address and mail links are refused in kiosk mode; phone
// links also need a handler for their scheme, and mail links need a device that can send. Web,
// file, fax and text rows keep their link even in kiosk mode with neither handler nor mail, and so
// do unknown types such as 40 and -3.
TEST_F(DetailRowsTest, RowsKeepTheirLinkOnlyWhereTheyCanUseIt) {
    struct Case {
        std::int32_t type;
        const char* url;
        bool kiosk, canOpenTel, canSendMail;
        bool kept;
    };
    const Case cases[] = {
        {HVTableViewRowTypePhone, "tel:+33123", false, true, true, true},
        {HVTableViewRowTypePhone, "tel:+33123", true, true, true, false}, // kiosk
        {HVTableViewRowTypePhone, "tel:+33123", false, false, true, false}, // no handler
        {HVTableViewRowTypeContactPhone, "tel:+33123", false, false, true, false},
        {HVTableViewRowTypeAddress, "maps:?q=Hall", false, true, true, true},
        {HVTableViewRowTypeAddress, "maps:?q=Hall", true, true, true, false},
        {HVTableViewRowTypeEmail, "mailto:a@b.example", false, true, true, true},
        {HVTableViewRowTypeEmail, "mailto:a@b.example", false, true, false, false}, // no mail
        {HVTableViewRowTypeContactEmail, "mailto:a@b.example", true, true, true, false},
        {HVTableViewRowTypeWeb, "http://fair.example", true, false, false, true},
        {HVTableViewRowTypeFile, "http://fair.example/a.pdf", true, false, false, true},
        {HVTableViewRowTypeFax, "tel:+33999", true, false, false, true},
        {HVTableViewRowTypeText, "tel:+33999", true, false, false, true},
        {40, "tel:+33999", true, false, false, true},
        {-3, "tel:+33999", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.url + (c.kiosk ? " kiosk" : ""));
        setKiosk(c.kiosk);
        // The set holds no http in either case, yet the web and file rows keep their links, so a
        // missing handler for their scheme does not count against them.
        canOpenSchemes = c.canOpenTel ? std::set<std::string>{"tel", "maps"} : std::set<std::string>{};
        device::MailComposer::setCanSendMailSetting(c.canSendMail);
        HVTableViewRow row(c.type);
        row.setUrl(c.url);
        EXPECT_EQ(row.url(), c.kept ? c.url : "");
    }
    // A refused link leaves the one the row had.
    setKiosk(false);
    canOpenSchemes = {"tel"};
    HVTableViewRow row(HVTableViewRowTypePhone);
    row.setUrl("tel:1");
    // No handler takes sip, so setUrl leaves the stored link alone; a refusal does not clear it.
    row.setUrl("sip:1");
    EXPECT_EQ(row.url(), "tel:1");
}

// Four row types in one section, tapped by title in order. Address and phone go to the link
// opener, fax goes nowhere and mail opens the composer. The list of opened links keeps growing, so
// its size and last entry show what a tap added.
TEST_F(DetailRowsTest, TappingARowFollowsTheRuleOfItsType) {
    auto host = showHost({section({
        detailRow(HVTableViewRowTypeAddress, "1 Quay Street", "maps:?q=1%20Quay%20Street"),
        detailRow(HVTableViewRowTypePhone, "+33 1 23", "tel:+33123"),
        detailRow(HVTableViewRowTypeFax, "+33 1 99", "tel:+33199"),
        detailRow(HVTableViewRowTypeEmail, "ana@fair.example", "mailto:ana%40fair.example?subject=Hello"),
    })});
    ASSERT_TRUE(driver.tap("1 Quay Street"));
    driver.wait(1);
    EXPECT_EQ(opened, std::vector<std::string>{"maps:?q=1%20Quay%20Street"});
    EXPECT_FALSE(host->tableView->indexPathForSelectedRow());

    ASSERT_TRUE(driver.tap("+33 1 23"));
    driver.wait(1);
    EXPECT_EQ(opened.back(), "tel:+33123");
    EXPECT_FALSE(host->tableView->indexPathForSelectedRow());

    // A fax row does nothing and stays selected.
    ASSERT_TRUE(driver.tap("+33 1 99"));
    driver.wait(1);
    // Two links, from the address and phone rows: the fax row has a tel link and still does not
    // hand it over.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(selected(*host, {0, 2}));

    // The mail composer gets the bare recipient.
    ASSERT_TRUE(driver.tap("ana@fair.example"));
    driver.wait(1);
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(navigation->presentedViewController());
    ASSERT_TRUE(composer);
    // The link is cut at the question mark and %40 is decoded, so the subject Hello in it does not
    // reach the composer, as the empty subject below shows.
    EXPECT_EQ(composer->recipient(), "ana@fair.example");
    EXPECT_EQ(composer->subject(), "");
    EXPECT_FALSE(host->tableView->indexPathForSelectedRow());
    std::vector<device::MailMessage> sent;
    // The sender takes the place of real mail and answers true for a message that went out. It
    // refers to the local list, so it is removed soon after the send, before that list goes out of
    // scope.
    device::MailComposer::setSender([&](const device::MailMessage& m) {
        sent.push_back(m);
        return true;
    });
    driver.tap("Subject");
    driver.type("Stand 12");
    ASSERT_TRUE(driver.tap("Send"));
    driver.wait(1);
    device::MailComposer::setSender({});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].recipient, "ana@fair.example");
    EXPECT_EQ(sent[0].subject, "Stand 12");
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(DetailRowsTest, AWebRowOpensAModalWebScreenWhoseClosingDeselectsTheRow) {
    setKiosk(true);
    auto host = showHost({section({detailRow(HVTableViewRowTypeWeb, "fair.example", "http://127.0.0.1:9/")})});
    ASSERT_EQ(host->sections[0]->rows[0]->url(), "http://127.0.0.1:9/") << "web rows keep their link in kiosk mode";
    ASSERT_TRUE(driver.tap("fair.example"));
    driver.wait(1);
    auto modal = std::dynamic_pointer_cast<HVModalNavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    auto web = std::dynamic_pointer_cast<HVWebViewController>(modal->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "http://127.0.0.1:9/");
    EXPECT_EQ(web->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    EXPECT_TRUE(selected(*host, {0, 0}));
    // Both references must go before the dismissal, or the test itself would keep the web screen
    // alive and the row selected.
    web.reset();
    modal.reset();
    navigation->dismissViewController(false);
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(host->tableView->indexPathForSelectedRow()) << "deselected when the web screen went away";
}

// The block is the second choice, taken when a row has no link. Its result decides the rest: null
// pushes nothing, a screen is pushed, and the kind of screen settles when the row is deselected.
TEST_F(DetailRowsTest, RowsWithoutLinkRunTheirBlock) {
    setKiosk(true);
    int calls = 0;
    // Made after kiosk mode is on, so its tel link is refused and the block below gets its turn.
    auto kioskPhone = detailRow(HVTableViewRowTypePhone, "+33 1 23", "tel:+33123");
    kioskPhone->setBlock([&]() -> std::shared_ptr<ui::ViewController> {
        ++calls;
        return nullptr;
    });
    auto pushed = detailRow(HVTableViewRowTypeText, "Speaker");
    pushed->setBlock([] { return std::make_shared<DetailHostScreen>(std::vector<std::shared_ptr<HVTableViewSection>>{}); });
    auto plain = detailRow(HVTableViewRowTypeText, "Plain");
    plain->setBlock([] { return std::make_shared<PlainScreen>(); });
    auto nothing = detailRow(HVTableViewRowTypeText, "Nothing");
    auto host = showHost({section({kioskPhone, pushed, plain, nothing})});

    // In kiosk mode the phone row has no link: its block runs.
    EXPECT_EQ(kioskPhone->url(), "");
    ASSERT_TRUE(driver.tap("+33 1 23"));
    driver.wait(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(host->tableView->indexPathForSelectedRow());

    // A screen that reports its end keeps the row selected until it is gone.
    ASSERT_TRUE(driver.tap("Speaker"));
    driver.wait(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(selected(*host, {0, 1}));
    navigation->popViewController(false);
    driver.wait(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(host->tableView->indexPathForSelectedRow());

    // One that cannot is deselected at once, before the push.
    ASSERT_TRUE(driver.tap("Plain"));
    driver.wait(1);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_FALSE(host->tableView->indexPathForSelectedRow());
    navigation->popViewController(false);
    driver.wait(1);

    // A row with neither link nor block does nothing.
    ASSERT_TRUE(driver.tap("Nothing"));
    driver.wait(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// The scheme comes off in upper or lower case, the text is cut at the question mark, and percent
// escapes are decoded. A broken escape such as %zz leaves the text undecoded, and an address
// without a scheme passes unchanged.
TEST(MailRecipient, IsTheBareAddressOfTheLink) {
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:ana@fair.example", "ana@fair.example"},
        {"MAILTO:ana@fair.example", "ana@fair.example"},
        {"mailto:ana%40fair.example?subject=Hi&body=x", "ana@fair.example"},
        {"ana@fair.example", "ana@fair.example"},
        {"mailto:ana%zz@fair.example", "ana%zz@fair.example"},
        {"", ""},
    };
    for (const auto& [url, recipient] : cases)
        EXPECT_EQ(mailRecipientWithURL(url), recipient) << url;
}

// The card and the entity screen answer the table from these: a path the table asks for after the sections
// shrank, or an empty place in the list, must find nothing rather than read past the end.
TEST(DetailSections, LookupsFindOnlyWhatIsThere) {
    auto first = HVTableViewSection::sectionWithTitle("first");
    first->rows = {std::make_shared<HVTableViewRow>(HVTableViewRowTypeText),
                   std::make_shared<HVTableViewRow>(HVTableViewRowTypeText)};
    auto last = HVTableViewSection::sectionWithTitle("last");
    // The null in the middle still takes up a place: last stays at index 2, and index 1 is in
    // range but gives null.
    const HVTableViewSections sections{first, nullptr, last};

    EXPECT_EQ(sectionAt(sections, 0), first.get());
    EXPECT_EQ(sectionAt(sections, 2), last.get());
    for (int index : {-1, 1, 3})
        EXPECT_EQ(sectionAt(sections, index), nullptr) << "section " << index;

    EXPECT_EQ(rowAt(sections, {0, 1}), first->rows[1]);
    const ui::IndexPath missing[] = {{0, 2}, {0, -1}, {1, 0}, {2, 0}, {3, 0}, {-1, 0}};
    for (const auto& path : missing)
        EXPECT_EQ(rowAt(sections, path), nullptr) << "section " << path.section << " row " << path.row;
}
