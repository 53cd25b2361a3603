/*
 * Checks the two table cells that show rich content in an entity's screen: one loads a page into a
 * web view, the other lays out attributed text. A web row starts flat; its page reports its height
 * through a "ready:" address, the cell stores that in the row's content, and the table asks for
 * the height again. The text cell tells of selections, taps and links through notifications, which
 * the fixture records along with their senders. Some cells are reached through a shown entity
 * screen and others are placed straight in the window, and the tests let the driver settle before
 * reading what a page reported.
 */
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/TroviTextView.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVWebTableViewCell.h"
#include "Modules/Entities/HVWebTableViewCellContent.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/HTMLRenderer.h"
#include "tests/Modules/Entities/EntityFixtures.h"
#include "tests/Modules/Entities/EntityTestScreen.h"

#include <fstream>

namespace {

// Listens to the text cell's three notifications for the length of a test and builds the screens,
// bundles and cells that the tests work on.
class EntityCellsTest : public EntityFixtureTest {
protected:
    void SetUp() override {
        EntityFixtureTest::SetUp();
        // The last reported selection is shared by all text cells and suppresses repeats, so a
        // range left by one test could silence the same range in the next.
        HVAttributedTextTableViewCell::resetLastReportedSelection();
        for (const char* name : {HVAttributedTextTableViewCellSelectionChangedNotification,
                                 HVAttributedTextTableViewCellTapNotification,
                                 HVAttributedTextTableViewCellSelectURLNotification})
            tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const fnd::Notification& n) {
                    // Cuts off the prefix that the names share, which leaves for example
                    // "TapNotification" and keeps the expected lists short.
                    heard.push_back(n.name.substr(std::string("HVAttributedTextTableViewCell").size()));
                    senders.push_back(n.sender);
                }));
    }
    void TearDown() override {
        // Ends the observation before the base class tears down, since the callbacks write into
        // this object.
        tokens.clear();
        // The bundle's main path is shared by the tests, so a path set by makeBundle() must not
        // stay behind.
        fnd::Bundle::setMainPath("");
        EntityFixtureTest::TearDown();
    }

    // The entity screen of a fixture entity with these fields in one section, in a phone navigation stack.
    std::shared_ptr<EntityTestScreen> showFields(const std::vector<std::pair<std::string, std::string>>& fields) {
        auto entity = fixtureEntity();
        auto section = addSection(entity, "Content", 0);
        int prio = 0;
        // One counter serves as id and priority: the first field becomes "c0" with priority 0, the
        // next "c1" with 1, so the rows keep the order of the list. The comma keeps the increment
        // inside the loop's single statement.
        for (const auto& [type, text] : fields)
            addField(entity, addDescription(section, "c" + std::to_string(prio), type, prio), text), ++prio;
        auto screen = HVEntityBaseViewController::make<EntityTestScreen>(entity);
        navigation = HVNavigationControllerIPhone::make(screen);
        show(navigation);
        return screen;
    }
    // Gives null both when the table has no cell at that path and when the cell is of another
    // type, so tests check the result first.
    template <typename Cell> std::shared_ptr<Cell> cellAt(EntityTestScreen& screen, ui::IndexPath path) {
        return std::dynamic_pointer_cast<Cell>(screen.tableView->cellForRowAtIndexPath(path));
    }
    static std::string ready(const std::string& id, const std::string& height) {
        return "ready://size/" + id + "/" + height;
    }
    // A bundle of its own holding the template (or not) and a picture beside it, and one outside.
    std::string makeBundle(bool withTemplate) {
        auto root = folder / "bundle";
        std::filesystem::create_directories(root / "WebContent");
        // The template is copied from the bundle still in force, so this has to happen before the
        // main path is changed below.
        if (withTemplate)
            std::filesystem::copy_file(*HVWebTableViewCell::templatePath(),
                                       root / "WebContent" / "HVWebTableViewCellTemplate.html");
        // Both pictures are 200 high, so whether one was loaded can be told from the height of the
        // page that shows it.
        gfx::Image::filled(20, 200, gfx::Color::rgb(1, 0, 0))->writePNG((root / "WebContent" / "tall.png").string());
        gfx::Image::filled(20, 200, gfx::Color::rgb(0, 0, 1))->writePNG((folder / "outside.png").string());
        fnd::Bundle::setMainPath(root.string());
        return root.string();
    }
    // A web cell of the table's width showing the body, its page laid out and its height reported.
    std::shared_ptr<HVWebTableViewCell> webCell(const std::string& body) {
        auto cell = std::make_shared<HVWebTableViewCell>();
        cell->setFrame({0, 0, 320, 44});
        // The cell is put in the window so that its page is laid out at the width given above.
        driver.mainWindow().addSubview(cell);
        // A new id for each cell keeps the reports of several cells in one test apart.
        cell->updateWithContent(std::make_shared<HVWebTableViewCellContent>(fnd::makeUuidString(), body));
        driver.settle();
        return cell;
    }

    std::shared_ptr<HVNavigationControllerIPhone> navigation;
    std::vector<fnd::ObserverToken> tokens;
    // The two lists grow together: the entry at one index of both belongs to the same
    // notification.
    std::vector<std::string> heard;
    // The senders are kept as plain addresses for comparison and are not dereferenced.
    std::vector<const void*> senders;
};

} // namespace

// --- Web content cell ---

TEST_F(EntityCellsTest, AWebRowIsFlatUntilItsPageReportsThenGrowsOnce) {
    auto screen = showFields({{"text", "Above"}, {"webview", "<h1>Welcome</h1><p>Our page, with a paragraph.</p>"}});
    // The web row is the second in its section, after the text row, so a height given to the wrong
    // row would be noticed.
    ui::IndexPath path{0, 1};
    auto& row = screen->rowAt(path);
    ASSERT_EQ(row.type(), HVTableViewRowTypeWebView);
    ASSERT_FALSE(screen->webHeights.empty());
    // An entry reads section, row and height: "0.1=0" says that row 1 of section 0 was first given
    // the height 0.
    EXPECT_EQ(screen->webHeights.front(), "0.1=0");
    double height = row.webContent()->height();
    // The bounds are wide because the height depends on the fonts; they rule out a page that is
    // still flat or wildly too high.
    EXPECT_GT(height, 20);
    EXPECT_LT(height, 400);
    EXPECT_EQ(screen->tableView->rectForRowAtIndexPath(path).height(), height);
    // Heights are whole numbers, so the cast loses nothing. Without it, to_string would write 250
    // as "250.000000".
    EXPECT_EQ(screen->webHeights.back(), "0.1=" + std::to_string(long(height)));

    // The same report again: no table update.
    auto cell = cellAt<HVWebTableViewCell>(*screen, path);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->content(), row.webContent());
    std::size_t asked = screen->webHeights.size();
    // A report is a message and not a page to load, so the answer is false. The height is the one
    // already stored, and the number of height requests must stay as it was.
    EXPECT_FALSE(cell->shouldStartLoadWithRequest(*cell->webView(), ready(row.webContent()->id(), std::to_string(long(height))),
                                                  ui::WebViewNavigationType::Other));
    driver.settle();
    EXPECT_EQ(screen->webHeights.size(), asked);

    // A new height from the page: the table asks again and the row takes it.
    cell->shouldStartLoadWithRequest(*cell->webView(), ready(row.webContent()->id(), "250"),
                                     ui::WebViewNavigationType::Other);
    driver.settle();
    // Asks for more requests than before without fixing how many, since the table may ask several
    // times in one update.
    EXPECT_GT(screen->webHeights.size(), asked);
    EXPECT_EQ(row.webContent()->height(), 250);
    EXPECT_EQ(screen->tableView->rectForRowAtIndexPath(path).height(), 250);
}

TEST_F(EntityCellsTest, APartnersPagesGrowToTheirHeightsAndItsIntroIsRichText) {
    auto screen = HVEntityBaseViewController::make<EntityTestScreen>(demoEntity("lns-partners-e2"));
    navigation = HVNavigationControllerIPhone::make(screen);
    show(navigation);
    const auto& profile = *screen->sections()[1];
    int webRows = 0, htmlRows = 0;
    for (std::size_t i = 0; i < profile.rows.size(); ++i) {
        // The row index is carried into the path because scrolling and height belong to that very
        // row of section 1.
        auto& row = screen->rowAt({1, int(i)});
        if (row.type() == HVTableViewRowTypeWebView) {
            ++webRows;
            // A page loads once its row comes into sight.
            screen->tableView->scrollToRowAtIndexPath({1, int(i)}, ui::TableViewScrollPosition::Top, false);
            driver.settle();
            EXPECT_GT(row.webContent()->height(), 20);
        }
        if (row.type() == HVTableViewRowTypeHTML) {
            ++htmlRows;
            // The text is searched after conversion from HTML, so it shows that the content
            // arrived and not just the row type.
            EXPECT_NE(row.attributedText()->string().find("supports the fair"), std::string::npos);
        }
    }
    // Without these counts the loop would pass even if the section had no row of either type.
    EXPECT_EQ(webRows, 2);
    EXPECT_EQ(htmlRows, 1);
}

TEST_F(EntityCellsTest, OnlyWholeSaneHeightsForTheCurrentContentAreTaken) {
    auto cell = webCell("<p>Short</p>");
    auto content = cell->content();
    const std::string id = content->id();
    // The order matters, since a refused report leaves the height of the one before. 100000 is
    // still taken; 100001 and everything refused after it keep 100000. The scheme's case, the
    // host, a query, a fragment and a further path part make no difference, but the id and then a
    // whole number without sign must be there.
    const std::pair<std::string, double> reports[] = {
        {ready(id, "120"), 120},
        {"ready:/" + id + "/130", 130},
        {"READY://x/" + id + "/131?then#more", 131},
        {ready(id, "0"), 0},
        {ready(id, "100000"), 100000},
        {ready(id, "100001"), 100000},
        {ready(id, "-5"), 100000},
        {ready(id, "12.5"), 100000},
        {ready(id, "1e3"), 100000},
        {ready(id, ""), 100000},
        {ready(id, "99999999999999999999"), 100000},
        {"ready://size/" + id, 100000},
        {"ready:" + id + "/40", 100000},
        {ready("another-id", "40"), 100000},
        {"ready://size/" + id + "/40/more", 40},
    };
    for (const auto& [url, height] : reports) {
        SCOPED_TRACE(url);
        // The answer is false for refused reports as well, so a malformed one is not loaded as a
        // page either.
        EXPECT_FALSE(cell->shouldStartLoadWithRequest(*cell->webView(), url, ui::WebViewNavigationType::Other));
        EXPECT_EQ(content->height(), height);
    }
    // After all these reports the web view still shows the page made from the template.
    EXPECT_TRUE(cell->webView()->url().starts_with("file://"));
}

TEST_F(EntityCellsTest, AReusedCellIgnoresTheLateReportOfItsPreviousContent) {
    auto cell = webCell("<p>First</p>");
    auto first = cell->content();
    double firstHeight = first->height();
    EXPECT_GT(firstHeight, 0);
    auto second = std::make_shared<HVWebTableViewCellContent>(fnd::makeUuidString(), "<p>Second</p>");
    cell->updateWithContent(second);
    // The cell has moved on to the second content, so a report with the first id matches nothing:
    // 333 may go neither to the old content nor to the new one.
    cell->shouldStartLoadWithRequest(*cell->webView(), ready(first->id(), "333"), ui::WebViewNavigationType::Other);
    EXPECT_EQ(first->height(), firstHeight);
    // Still 0, because the second page has not yet been laid out; the settling below lets it
    // report.
    EXPECT_EQ(second->height(), 0);
    driver.settle();
    EXPECT_GT(second->height(), 0);
    EXPECT_EQ(first->height(), firstHeight);
}

TEST_F(EntityCellsTest, ALinkOpensAModalWebScreenAndThePageStays) {
    auto screen = showFields({{"webview", "<p>See <a href=\"https://partner.demo.sarvik.example/\">our site</a>.</p>"}});
    auto cell = cellAt<HVWebTableViewCell>(*screen, {0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->module(), screen->module());
    auto webView = cell->webView();
    // Text and address are noted before the link is followed, for comparison with the web view
    // afterwards.
    std::string page = webView->text();
    std::string url = webView->url();
    ASSERT_EQ(webView->links(), std::vector<std::string>{"https://partner.demo.sarvik.example/"});
    // Follows the link through the web view, so the cell's own decision on the request is part of
    // the test.
    webView->followLink(webView->links().front());
    driver.settle();
    // The modal is presented by the navigation controller around the screen, although the link was
    // followed inside a cell.
    auto modal = std::dynamic_pointer_cast<HVModalNavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    auto web = std::dynamic_pointer_cast<HVWebViewController>(modal->viewControllers().front());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://partner.demo.sarvik.example/");
    EXPECT_EQ(web->module(), screen->module());
    EXPECT_EQ(web->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(webView->url(), url);
    EXPECT_EQ(webView->text(), page);
}

TEST_F(EntityCellsTest, FilesOutsideTheTemplateFolderAreRefused) {
    makeBundle(true);
    // The 200 high picture and the paragraph together must exceed 200, which shows that files
    // beside the template do load.
    auto inside = webCell("<img src=\"tall.png\" width=\"20\" height=\"200\" alt=\"\"><p>x</p>");
    // From WebContent, two steps up lead out of the bundle to the folder where makeBundle() put
    // this picture.
    auto outside = webCell("<img src=\"../../outside.png\" width=\"20\" alt=\"\"><p>x</p>");
    auto absolute = webCell("<img src=\"file://" + (folder / "outside.png").string() + "\" width=\"20\" alt=\"\"><p>x</p>");
    EXPECT_GT(inside->content()->height(), 200);
    // Had the picture loaded, the page would be at least 200 high; a height under 100 leaves room
    // for little more than the paragraph.
    EXPECT_LT(outside->content()->height(), 100);
    EXPECT_LT(absolute->content()->height(), 100);

    // Links: the template's folder loads, anything else on disk does not, and opens no web screen.
    auto webView = inside->webView();
    std::string page = webView->text();
    // The folder is resolved to its canonical path, so links in the temporary folder's own path do
    // not decide the outcome.
    auto folderURL = "file://" + std::filesystem::weakly_canonical(folder / "bundle" / "WebContent").string();
    EXPECT_TRUE(inside->shouldStartLoadWithRequest(*webView, folderURL + "/tall.png", ui::WebViewNavigationType::LinkClicked));
    // The last two addresses start with the folder's path as text and still lead elsewhere: one
    // climbs out through "..", the other names a neighbour whose name begins with "WebContent". A
    // plain comparison of prefixes would accept both.
    for (std::string link : std::vector<std::string>{"file:///etc/hostname", "file://" + (folder / "outside.png").string(),
                             folderURL + "/../../outside.png", folderURL + "-other/x.html"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(inside->shouldStartLoadWithRequest(*webView, link, ui::WebViewNavigationType::LinkClicked));
        // The same link is also followed through the web view, to see that the refusal holds there
        // and the page keeps its text.
        webView->followLink(link);
        driver.settle();
        EXPECT_EQ(webView->text(), page);
    }
    // The cells were placed in the window without a controller, so one found here would come from
    // a link that opened a screen.
    EXPECT_FALSE(ui::ViewController::rootViewController(driver.mainWindow()));
}

TEST_F(EntityCellsTest, MarkerTextInTheBodyStaysAsItIs) {
    HVWebTableViewCellContent content("ID-1", "<p>[[content_id]] [[content_body]] [[should_monitor_size]] [[x</p>");
    // The template is filled in a single pass: the text put in for one marker is not searched for
    // further ones. The id and the word "true" therefore replace the template's markers alone,
    // those inside the body stay, and so does the unknown "[[e]]".
    EXPECT_EQ(HVWebTableViewCell::pageWithTemplate("a[[content_body]]b[[content_id]]c[[should_monitor_size]]d[[e]]", content),
              "a<p>[[content_id]] [[content_body]] [[should_monitor_size]] [[x</p>bID-1ctrued[[e]]");
    // The same body goes through the whole cell, to show that the markers also survive loading and
    // rendering.
    auto cell = webCell(content.body());
    EXPECT_NE(cell->webView()->text().find("[[content_id]] [[content_body]] [[should_monitor_size]] [[x"),
              std::string::npos);
}

TEST_F(EntityCellsTest, WithoutItsTemplateTheRowStaysFlat) {
    makeBundle(false);
    // Makes sure that the bundle just installed is the one searched, otherwise the row would find
    // a template and grow.
    ASSERT_FALSE(HVWebTableViewCell::templatePath());
    auto screen = showFields({{"webview", "<h1>Welcome</h1>"}});
    driver.settle();
    auto& row = screen->rowAt({0, 0});
    // With no page loaded there is no report either, so the height keeps its starting value of 0.
    EXPECT_EQ(row.webContent()->height(), 0);
    EXPECT_EQ(screen->tableView->rectForRowAtIndexPath({0, 0}).height(), 0);
    auto cell = cellAt<HVWebTableViewCell>(*screen, {0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->webView()->text(), "");
}

// --- Attributed text cell ---

TEST_F(EntityCellsTest, TheSameHTMLIsRenderedOnce) {
    auto cell = std::make_shared<HVAttributedTextTableViewCell>();
    cell->setHTMLString("");
    EXPECT_EQ(cell->HTMLHash(), 0u);
    EXPECT_EQ(cell->attributedTextView()->text(), "");
    cell->setHTMLString("<p>Hello <b>fair</b></p>");
    EXPECT_NE(cell->HTMLHash(), 0u);
    EXPECT_EQ(cell->HTMLString(), "<p>Hello <b>fair</b></p>");
    EXPECT_EQ(cell->attributedText(), ui::attributedStringFromHTML("<p>Hello <b>fair</b></p>"));
    // Changes the shown text behind the HTML's back. If the same HTML is then set again and
    // "Shown" remains, it was recognised by its hash and not rendered anew.
    cell->setAttributedText(gfx::AttributedString("Shown"));
    cell->setHTMLString("<p>Hello <b>fair</b></p>");
    EXPECT_EQ(cell->attributedTextView()->text(), "Shown");
    // Different HTML has a different hash, so it does replace the text put in by hand.
    cell->setHTMLString("<p>Other</p>");
    EXPECT_NE(cell->attributedTextView()->text().find("Other"), std::string::npos);
}

TEST_F(EntityCellsTest, AReusedCellTakesARowsLaidOutTextBackOnlyAtItsWidth) {
    auto cell = std::make_shared<HVAttributedTextTableViewCell>();
    cell->setFrame({0, 0, 320, 44});
    driver.mainWindow().addSubview(cell);
    driver.settle();
    const auto first = ui::attributedStringFromHTML(
        "<p>Makers, robots and food from all over the world meet in the halls; see https://fair.example/</p>");
    const auto second = ui::attributedStringFromHTML("<p>Another row</p>");
    // One holder for each row, passed to the cell with the text. The cell fills it at the first
    // showing and takes the layout from it later, as long as the width agrees.
    std::shared_ptr<const TroviLaidOutText> firstKept, secondKept;
    auto& view = *cell->attributedTextView();
    cell->setAttributedText(first, firstKept);
    ASSERT_TRUE(firstKept);
    // Held as a copy to compare with after the cell has shown another row.
    const gfx::AttributedString shown = view.attributedString(); // the address marked as a link
    EXPECT_FALSE(shown == first);
    const double height = view.contentSize().height;
    cell->setAttributedText(second, secondKept);
    EXPECT_EQ(view.text(), "Another row");

    // Shown again: the same laid-out text, kept as it was, as high as before.
    const auto kept = firstKept;
    cell->setAttributedText(first, firstKept);
    // Compares pointers, so a new layout with the same result would fail.
    EXPECT_EQ(firstKept, kept);
    EXPECT_TRUE(view.attributedString() == shown);
    EXPECT_EQ(view.contentSize().height, height);
    // The cell gives back the text it was handed, without the link mark that the view added for
    // display.
    EXPECT_EQ(cell->attributedText(), first);

    // At another width the text is laid out again, and kept at that width.
    cell->setFrame({0, 0, 480, 44});
    // The text view must have its new width before the text is set, since that width decides
    // whether the kept layout still fits.
    cell->layoutIfNeeded();
    cell->setAttributedText(first, firstKept);
    EXPECT_NE(firstKept, kept);
    EXPECT_EQ(firstKept->width, view.textContentView()->bounds().width());
    // At 480 instead of 320 the sentence breaks into fewer lines, so the text becomes lower.
    EXPECT_LT(view.contentSize().height, height);
    EXPECT_TRUE(view.attributedString() == shown);
}

TEST_F(EntityCellsTest, AnHTMLRowIsAsHighAsItsLaidOutText) {
    std::string paragraph = "<p>Makers, robots and food from all over the world meet in the halls of the fair.</p>";
    auto screen = showFields({{"html", paragraph}, {"html", paragraph + paragraph + paragraph}});
    auto shortCell = cellAt<HVAttributedTextTableViewCell>(*screen, {0, 0});
    auto longCell = cellAt<HVAttributedTextTableViewCell>(*screen, {0, 1});
    ASSERT_TRUE(shortCell && longCell);
    double shortHeight = screen->tableView->rectForRowAtIndexPath({0, 0}).height();
    double longHeight = screen->tableView->rectForRowAtIndexPath({0, 1}).height();
    // Three paragraphs against one must differ by more than 30, a margin that holds without
    // knowing the fonts' exact line height.
    EXPECT_GT(longHeight, shortHeight + 30);
    // The cell and the table must agree on the height, or the text would be cut off or leave a
    // gap.
    EXPECT_EQ(shortCell->requiredRowHeightInTableView(screen->tableView.get()), shortHeight);
    EXPECT_EQ(longCell->requiredRowHeightInTableView(screen->tableView.get()), longHeight);
    // The text starts 7 from the left and takes the remaining width, so a content view 320 wide
    // leaves it 313. Its height is the row's, rounded up to a whole number so that the last line
    // is not clipped.
    EXPECT_EQ(longCell->attributedTextView()->frame(),
              (gfx::Rect{7, 0, longCell->contentView().bounds().width() - 7, std::ceil(longHeight)}));
    EXPECT_EQ(longCell->attributedTextView()->backgroundColor(), std::optional<gfx::Color>(gfx::Color::clear()));
    // Touches are off on a plain entity screen: a tap goes to the table.
    EXPECT_FALSE(longCell->attributedTextView()->isUserInteractionEnabled());
    // The label and image view that an ordinary table cell shows must not appear beside the text.
    EXPECT_TRUE(longCell->textLabel().isHidden());
    EXPECT_TRUE(longCell->imageView().isHidden());
}

TEST_F(EntityCellsTest, SelectionsHighlightsAndLinksAreToldWithTheCell) {
    std::string html = "<p>Read <a href=\"https://fair.example/\">the guide</a> today.</p>";
    auto screen = showFields({{"html", html}, {"html", html}});
    auto first = cellAt<HVAttributedTextTableViewCell>(*screen, {0, 0});
    auto second = cellAt<HVAttributedTextTableViewCell>(*screen, {0, 1});
    ASSERT_TRUE(first && second);
    // Building the screen may already have produced notifications, so both lists start empty from
    // here.
    heard.clear();
    senders.clear();

    first->attributedTextView()->setSelectedRange({5, 3});
    // The same range in another cell was reported already.
    second->attributedTextView()->setSelectedRange({5, 3});
    second->attributedTextView()->setSelectedRange({0, 4});
    // Three selections were made but two are told, because the repeated range {5, 3} was skipped
    // although it came from another cell.
    EXPECT_EQ(heard, (std::vector<std::string>{"SelectionChangedNotification", "SelectionChangedNotification"}));
    EXPECT_EQ(senders, (std::vector<const void*>{first.get(), second.get()}));
    EXPECT_EQ(HVAttributedTextTableViewCell::lastReportedSelection(), (gfx::Range{0, 4}));

    // Clearing tells the cell's delegate role, or not.
    heard.clear();
    second->deselectSilently();
    EXPECT_TRUE(heard.empty());
    // The range {0, 4} is still the last one reported, as the silent clearing did not change that.
    // Setting it again therefore says nothing, and the one notification comes from deselect().
    second->attributedTextView()->setSelectedRange({0, 4});
    first->deselect();
    EXPECT_EQ(heard, std::vector<std::string>{"SelectionChangedNotification"});
    EXPECT_EQ(HVAttributedTextTableViewCell::lastReportedSelection(), (gfx::Range{0, 0}));

    // A highlighted passage: its whole range.
    heard.clear();
    senders.clear();
    gfx::AttributedString text = first->attributedText();
    text.addAttribute(TroviBackgroundColorAttribute, gfx::Color::rgb(1, 1, 0.4), {5, 3});
    // The two ranges touch: {5, 3} ends at 8, where {8, 6} begins, and both have the same colour.
    // Together they run from 5 to 14, which gives the expected range {5, 9}.
    text.addAttribute(TroviBackgroundColorAttribute, gfx::Color::rgb(1, 1, 0.4), {8, 6});
    first->setAttributedText(text);
    // Index 9 lies in the second part, so the range found has to reach back across the seam to 5.
    ASSERT_TRUE(first->attributedTextView()->selectedBackgroundColorAtIndex(9));
    EXPECT_EQ(first->tapRange(), (gfx::Range{5, 9}));

    // The position is looked up in the converted text, since the tags of the HTML would shift it.
    std::size_t link = first->attributedText().string().find("guide");
    ASSERT_TRUE(first->attributedTextView()->selectedLinkAtIndex(link));
    EXPECT_EQ(first->selectedURL(), "https://fair.example/");
    EXPECT_EQ(heard, (std::vector<std::string>{"TapNotification", "SelectURLNotification"}));
    EXPECT_EQ(senders, (std::vector<const void*>{first.get(), first.get()}));
}

TEST_F(EntityCellsTest, TouchesOnTheTextGoNowhereUntilAScreenTurnsThemOn) {
    std::string html = "<p><a href=\"https://fair.example/\">Guide guide guide guide guide guide</a></p>";
    auto screen = showFields({{"html", html}});
    auto cell = cellAt<HVAttributedTextTableViewCell>(*screen, {0, 0});
    ASSERT_TRUE(cell);
    heard.clear();
    auto center = [&] {
        // Converted to window coordinates at the moment of the call, because the driver taps at a
        // place in the window.
        gfx::Rect frame = cell->attributedTextView()->convertRectTo(cell->attributedTextView()->bounds(), nullptr);
        // The point lies 40 right and 14 down from the text's corner, not in its middle, so that
        // it falls on the first line. The repeated words make the link long enough to reach there.
        return gfx::Point{frame.x() + 40, frame.y() + 14};
    };
    driver.tap(center());
    driver.settle();
    // The tap landed on the link and still told nothing, since the text view takes no touches by
    // default.
    EXPECT_TRUE(heard.empty());

    cell->attributedTextView()->setUserInteractionEnabled(true);
    driver.tap(center());
    driver.settle();
    // The same tap at the same place now selects the link, so the setting alone makes the
    // difference.
    EXPECT_EQ(heard, std::vector<std::string>{"SelectURLNotification"});
    EXPECT_EQ(cell->selectedURL(), "https://fair.example/");
}
