/*
 * Walks through the media screens as a user would: category levels, the grid, the list, the
 * picture pager, and the video and web screens. A test opens a screen for one media type, taps a
 * row or a tile, and looks at which screen is then on top or presented, which objects it fetched
 * and which page was logged. Media added by a test are saved before the screen opens, since the
 * screens fetch from the store. The log, the recorded thumbnail requests, the URL opener and the
 * orientation are state outside the screens, so tests clear or restore them where it matters.
 */
#include "MediaTestSupport.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVWebView.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Media/HVMediaCategoriesViewController.h"
#include "Modules/Media/HVMediaGridViewController.h"
#include "Modules/Media/HVMediaItems.h"
#include "Modules/Media/HVMediaVideoViewController.h"
#include "Modules/Media/HVMediaViewController.h"
#include "Modules/Media/HVMediumCell.h"
#include "Platform/UI/Application.h"

namespace {

using Texts = std::vector<std::string>;

// Keeps the order of the objects, so a comparison with the result checks the sorting as well as
// the filter.
Texts namesOf(const std::vector<store::ObjectPtr>& objects) {
    Texts names;
    for (const auto& object : objects)
        names.emplace_back(object->attributeValue("name").asText());
    return names;
}

// Opens the three kinds of screen and taps their contents by the text shown. The open helpers set
// the category before the screen goes up, because its fetch depends on it; a null category means
// the whole type.
class MediaGalleriesTest : public MediaTest {
protected:
    std::shared_ptr<HVMediaCategoriesViewController> openCategories(const std::string& type) {
        auto screen = std::make_shared<HVMediaCategoriesViewController>(type);
        showInNavigation(screen);
        return screen;
    }
    std::shared_ptr<HVMediaGridViewController> openGrid(const std::string& type,
                                                        std::shared_ptr<HVMediaCategory> in = nullptr) {
        auto screen = std::make_shared<HVMediaGridViewController>(type);
        screen->setCategory(std::move(in));
        showInNavigation(screen);
        return screen;
    }
    std::shared_ptr<HVMediaViewController> openList(const std::string& type,
                                                    std::shared_ptr<HVMediaCategory> in = nullptr) {
        auto screen = std::make_shared<HVMediaViewController>(type);
        screen->setCategory(std::move(in));
        showInNavigation(screen);
        return screen;
    }
    // Taps the row showing the text.
    void tapRow(ui::TableView& table, const std::string& title) {
        // A failed assertion leaves only this helper, so the test goes on and fails again at the
        // screen it expected. The wait after the tap lets the next screen arrive.
        auto cell = cellWithTitle(table, title);
        ASSERT_TRUE(cell) << title;
        driver.tap(driver.screenCenter(*cell));
        driver.wait(1);
    }
    // Taps the tile showing the text.
    void tapTile(const std::string& title) {
        // Other views can show the same text, so the search goes on until one of them is a button,
        // and taps just that one.
        for (const auto& view : driver.findAll(title))
            if (auto tile = std::dynamic_pointer_cast<HVButton>(view)) {
                driver.tap(driver.screenCenter(*tile));
                driver.wait(1);
                return;
            }
        ADD_FAILURE() << "no tile " << title;
    }
    // Keeps an entry for each element of the grid; one that is not an HVButton would be null.
    std::vector<std::shared_ptr<HVButton>> tiles(const HVMediaGridViewController& grid) {
        std::vector<std::shared_ptr<HVButton>> out;
        for (const auto& [pos, view] : grid.listView()->elemsForPos())
            out.push_back(std::dynamic_pointer_cast<HVButton>(view));
        return out;
    }
};

} // namespace

// MARK: Categories

TEST_F(MediaGalleriesTest, PictureCategoriesDrillDownToTheGridOfTheirOwnItems) {
    auto days = openCategories("picture");
    EXPECT_EQ(namesOf(days->fetchedResultsController()->fetchedObjects()),
              (Texts{"Day 1", "Day 2", "Day 3"}));
    // The cache name is made of the screen's class and the media type, followed on lower levels by
    // the category's identifier. Two screens with different fetches must not share a name.
    EXPECT_EQ(days->fetchedResultsController()->cacheName(), "cacheHVMediaCategoriesViewControllerpicture");
    EXPECT_EQ(days->tabBarItem().title, "Photos");
    // The count is of every item of the category, whatever its type.
    auto dayRow = std::dynamic_pointer_cast<HVTableViewCountCell>(cellWithTitle(*days->tableView(), "Day 1"));
    ASSERT_TRUE(dayRow);
    EXPECT_EQ(dayRow->countLabel().text(), "8");

    services->log.clear();
    tapRow(*days->tableView(), "Day 1");
    // take also removes what it returns: the next check, after the second tap, finds just the
    // newer page without a clear in between.
    EXPECT_EQ(services->take("page"), Texts{"page Accueil 8 Photos Day 1"});
    auto halves = std::dynamic_pointer_cast<HVMediaCategoriesViewController>(top());
    ASSERT_TRUE(halves);
    EXPECT_EQ(halves->parentCategory(), category("Day 1"));
    // Only the morning holds pictures itself.
    EXPECT_EQ(namesOf(halves->fetchedResultsController()->fetchedObjects()), Texts{"Morning"});
    EXPECT_EQ(halves->fetchedResultsController()->cacheName(),
              "cacheHVMediaCategoriesViewControllerpictureCategory4000");

    tapRow(*halves->tableView(), "Morning");
    EXPECT_EQ(services->take("page"), Texts{"page Accueil 8 Photos Morning"});
    auto grid = std::dynamic_pointer_cast<HVMediaGridViewController>(top());
    ASSERT_TRUE(grid);
    // The number is the parent's identifier. More than one day has a Morning, so the name alone
    // would not tell them apart.
    EXPECT_EQ(grid->category(), category("Morning", 4000));
    EXPECT_EQ(namesOf(grid->fetchedResultsController()->fetchedObjects()),
              (Texts{"Picture 9", "Picture 12", "Picture 21", "Picture 24"}));
    EXPECT_EQ(grid->fetchedResultsController()->cacheName(),
              "cacheHVMediaGridViewControllerpictureCategory4100");

    // Back on the level, its row is deselected once the grid is gone.
    EXPECT_TRUE(halves->tableView()->indexPathForSelectedRow());
    nav->popViewController(false);
    // The test's own pointer would keep the grid alive after the pop, and the row would stay
    // selected.
    grid.reset();
    driver.wait(1);
    EXPECT_FALSE(halves->tableView()->indexPathForSelectedRow());
}

TEST_F(MediaGalleriesTest, VideoCategoriesOpenTheListOfTheCategory) {
    auto days = openCategories("movie");
    EXPECT_EQ(days->tabBarItem().title, "Videos");
    services->log.clear();
    tapRow(*days->tableView(), "Day 2");
    EXPECT_EQ(services->take("page"), Texts{"page Accueil 8 Videos Day 2"});
    auto halves = std::dynamic_pointer_cast<HVMediaCategoriesViewController>(top());
    ASSERT_TRUE(halves);
    tapRow(*halves->tableView(), "Afternoon");
    EXPECT_EQ(services->take("page"), Texts{"page Accueil 8 Videos Afternoon"});
    auto list = std::dynamic_pointer_cast<HVMediaViewController>(top());
    ASSERT_TRUE(list);
    // A category without a further level opens the list for movies, where pictures open the grid.
    EXPECT_EQ(namesOf(list->fetchedResultsController()->fetchedObjects()), (Texts{"Movie 10", "Movie 22"}));
    // 4103 is the Afternoon of Day 2, while the Morning of Day 1 has 4100 in the test above.
    EXPECT_EQ(list->fetchedResultsController()->cacheName(), "cacheHVMediaViewControllermovieCategory4103");
}

TEST_F(MediaGalleriesTest, TheLevelListsCategoriesHoldingTheTypeThemselvesByPriorityThenName) {
    auto module = mediaModule();
    // Builds a category in the media module under the given parent; a null parent puts it on the
    // top level.
    auto make = [&](std::int32_t id, const std::string& name, std::int32_t prio,
                    const std::shared_ptr<HVMediaCategory>& parent) {
        auto c = HVMediaCategory::insertInManagedObjectContext(*context);
        c->setIdValue(id);
        c->setName(name);
        c->setPrioValue(prio);
        c->setMediaModule(module);
        c->setParentCategory(parent);
        return c;
    };
    auto beta = make(5001, "beta", 7, nullptr);
    auto alpha = make(5002, "Alpha", 7, nullptr);
    // Holds a picture only through its subcategory, so it must be missing from the top level,
    // although its priority of 0 is lower than that of the two categories made before it.
    auto holder = make(5003, "Only below", 0, nullptr);
    auto below = make(5004, "Below", 0, holder);
    for (int i = 0; i < 3; ++i)
        addMedium(900 + i, "Shot " + std::to_string(i), "picture", "http://x.test/s.png",
                  "http://x.test/s.png", beta);
    for (int i = 0; i < 2; ++i)
        addMedium(910 + i, "Clip " + std::to_string(i), "movie", "http://x.test/c", "http://x.test/c.png",
                  beta);
    addMedium(920, "Shot A", "picture", "http://x.test/a.png", "http://x.test/a.png", alpha);
    addMedium(930, "Shot B", "picture", "http://x.test/b.png", "http://x.test/b.png", below);
    // The type is compared exactly in the store: this one is no picture.
    addMedium(940, "Shot C", "Picture", "http://x.test/c.png", "http://x.test/c.png", holder);
    // Puts the new objects into the store before the screen makes its fetch.
    ASSERT_TRUE(context->save());

    auto screen = openCategories("picture");
    // Alpha and beta share priority 7, so the name decides between them. Only below is left out:
    // its one item of its own has the type Picture with a capital.
    EXPECT_EQ(namesOf(screen->fetchedResultsController()->fetchedObjects()),
              (Texts{"Day 1", "Day 2", "Day 3", "Alpha", "beta"}));
    auto row = std::dynamic_pointer_cast<HVTableViewCountCell>(cellWithTitle(*screen->tableView(), "beta"));
    ASSERT_TRUE(row);
    // Three pictures and two movies make 5, although the screen was opened for pictures.
    EXPECT_EQ(row->countLabel().text(), "5");
}

// Having subcategories decides where a tap leads, before the category's own items are considered.
TEST_F(MediaGalleriesTest, ACategoryWithSubcategoriesOpensTheNextLevelEvenWithItemsOfItsOwn) {
    auto days = openCategories("other");
    EXPECT_EQ(days->tabBarItem().title, "Files");
    tapRow(*days->tableView(), "Day 3");
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMediaCategoriesViewController>(top()));
}

// MARK: Grid

TEST_F(MediaGalleriesTest, ThePictureGridShowsEveryPictureByPriorityWithLargerThumbnails) {
    addMedium(800, "Stand", "picture", "http://x.test/stand.png", "http://x.test/stand_140.png", nullptr, 0);
    addMedium(801, "Odd case", "Picture", "http://x.test/o.png", "http://x.test/o.png", nullptr, 0);
    ASSERT_TRUE(context->save());
    auto grid = openGrid("picture");
    auto names = namesOf(grid->fetchedResultsController()->fetchedObjects());
    // The fixture's twelve pictures and Stand make 13. Odd case is left out because its type has a
    // capital letter.
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names.front(), "Stand");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Odd case"), 0);
    EXPECT_EQ(grid->fetchedResultsController()->cacheName(),
              "cacheHVMediaGridViewControllerpictureCategory(null)");
    // Predicates are compared by their text, with the expected one parsed from the same format and
    // argument.
    EXPECT_EQ(grid->fetchedResultsController()->fetchRequest().predicate->description(),
              store::Predicate::parse("type == %@", {store::Any(std::string("picture"))})->description());
    EXPECT_EQ(grid->tabBarItem().title, "Photos");
    EXPECT_EQ(grid->tabBarItem().tag, 0);
    EXPECT_TRUE(grid->tabBarItem().image);
    EXPECT_EQ(grid->listView()->elemSize(), (gfx::Size{78.5, 78.5}));
    // The grid asks for the 280 size where the medium names the 140 one. The list further down
    // keeps the address unchanged.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "http://x.test/stand_280.png"), asked.end());
    // Stand comes first through its priority of 0, so the first tile must be its.
    auto first = tiles(*grid).front();
    EXPECT_EQ(first->text(), "Stand");
    EXPECT_EQ(first->contentVerticalAlignment(), ui::ContentVerticalAlignment::Bottom);
    EXPECT_EQ(first->imageView()->contentMode(), ui::ContentMode::ScaleAspectFill);
}

TEST_F(MediaGalleriesTest, TheFilesGridHasWideTilesWithTheFileTypeIconUnderACentredBlackCaption) {
    auto grid = openGrid("other");
    // One file tile is as wide as two picture tiles: 2 x 78.5 = 157.
    EXPECT_EQ(grid->listView()->elemSize(), (gfx::Size{157, 84}));
    auto tile = tiles(*grid).front();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->frame().size, (gfx::Size{157, 84}));
    EXPECT_EQ(tile->contentVerticalAlignment(), ui::ContentVerticalAlignment::Center);
    EXPECT_EQ(tile->labelEdgeInsets().left, 5);
    EXPECT_EQ(tile->label()->textColor(), gfx::Color::black());
    EXPECT_EQ(tile->imageView()->contentMode(), ui::ContentMode::ScaleAspectFit);
    EXPECT_TRUE(tile->imageView()->image());
    // The icon comes from the extension of the file, so opening this grid must not ask for a
    // single thumbnail.
    EXPECT_TRUE(asked.empty()) << "documents show icons, no thumbnails";
}

TEST_F(MediaGalleriesTest, FileTypeIcons) {
    // Only the extension counts, in either case: a folder called pdf does not make readme a pdf.
    // Part of the extension is enough, so docx gives doc and pptm gives ppt. The extension pdfdoc
    // fits two types, and pdf wins over doc.
    struct Case {
        const char* path;
        const char* image;
    } cases[] = {
        {"http://x.test/a.pdf", "pdf"},
        {"http://x.test/REPORT.DOCX", "doc"},
        {"/f/sheet.xlsx", "xls"},
        {"deck.pptm", "ppt"},
        {"http://x.test/a.zip", "unknown"},
        {"http://x.test/pdf/readme", "unknown"},
        {"http://x.test/pdfdoc.pdfdoc", "pdf"},
        {"", "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileTypeImageName(c.path), c.image) << c.path;
    // Makes sure that the names the function can return here, and the icons of the three tabs,
    // exist as pictures.
    for (const char* name : {"pdf", "doc", "xls", "ppt", "unknown", "photos", "videos", "files"})
        EXPECT_TRUE(imageNamed(name)) << name;
}

TEST_F(MediaGalleriesTest, TappingThe4thPictureOpensThePagerOverAllPicturesOfTheGrid) {
    auto grid = openGrid("picture", category("Morning", 4000));
    tapTile("Picture 21");
    auto pager = std::dynamic_pointer_cast<HVMediaPicturesViewController>(presented());
    ASSERT_TRUE(pager);
    ASSERT_EQ(pager->media().size(), 4u);
    EXPECT_EQ(pager->media()[2]->name(), "Picture 21");
    // The index counts from 0 and the caption from 1, so the third of the four pictures is index 2
    // and reads 3 / 4.
    EXPECT_EQ(pager->mediumIndex(), 2u);
    EXPECT_EQ(pager->type(), HVMediaPicturesViewControllerType::Distant);
    EXPECT_EQ(pager->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(pager->mediaModule(), mediaModule());
    EXPECT_TRUE(driver.find("Picture 21, 3 / 4"));
    EXPECT_TRUE(services->take("page").empty()) << "the grid sends no page";
}

TEST_F(MediaGalleriesTest, AVideoTileOpensTheVideoScreenADocumentAModalWebScreenAnUnknownTypeNothing) {
    auto afternoon = category("Afternoon", 4000);
    // Its type is spelled with a capital, so the fetch for movie does not bring it in and the grid
    // below opens without it.
    addMedium(700, "Odd one", "Movie", "https://www.vimeo.com/1", "http://x.test/m.png", afternoon, 99);
    ASSERT_TRUE(context->save());
    openGrid("movie", afternoon);
    tapTile("Movie 6");
    auto video = std::dynamic_pointer_cast<HVMediaVideoViewController>(top());
    ASSERT_TRUE(video);
    // The original link is kept beside the player page that is made from it. The quote after the
    // identifier in the next check shows that the address in the page ends right there.
    EXPECT_EQ(video->originalPath(), "https://www.youtube.com/watch?v=fair");
    EXPECT_NE(video->path().find("/embed/fair\""), std::string::npos) << video->path();
    // A video is pushed and has to be popped, while the web screen further down is presented over
    // the grid.
    nav->popViewController(false);
    driver.wait(1);

    // The type of the screen is compared exactly by the store, the item's loosely.
    auto other = openGrid("other", afternoon);
    tapTile("Other 3");
    auto web = std::dynamic_pointer_cast<HVWebViewController>(presented());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://demo.sarvik.example/files/guide3.pdf");
    // The web screen carries on the module of the grid it was opened from.
    EXPECT_EQ(web->module(), other->module());

    // The grid fetches whatever type it is given, so the tile is there to tap, but a type with no
    // screen of its own leaves the grid on top.
    addMedium(701, "Strange", "sound", "http://x.test/s", "http://x.test/s.png", nullptr, 0);
    ASSERT_TRUE(context->save());
    auto sounds = openGrid("sound");
    tapTile("Strange");
    EXPECT_EQ(top(), sounds);
    EXPECT_FALSE(presented());
}

// MARK: List

TEST_F(MediaGalleriesTest, TheListHasTallRowsWithUnchangedThumbnailsThatFadeInOnceAsTheyFirstShow) {
    addMedium(600, "Opening", "movie", "http://x.test/v", "http://x.test/v_140.png", nullptr, 0);
    ASSERT_TRUE(context->save());
    auto list = openList("movie");
    EXPECT_EQ(list->tableView()->rowHeight(), 204);
    // The fixture's six movies and Opening, which its priority of 0 puts first.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 7);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "http://x.test/v_140.png"), asked.end());
    auto cell = std::dynamic_pointer_cast<HVMediumCell>(cellWithTitle(*list->tableView(), "Opening"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->imageView().layer().cornerRadius(), 5);
    EXPECT_EQ(cell->contentView().presentation().opacity, 1) << "faded in by now";
    // This is the highest row index shown so far, counted from 0, so 2 stands for three rows.
    EXPECT_EQ(list->currentMaxDisplayedCell(), 2) << "three rows on the first screen";

    // Scrolling down fades the new rows in on the clock.
    auto table = list->tableView();
    // Two rows of 204 points are scrolled away, which leaves rows 2, 3 and 4 in sight.
    table->setContentOffset({0, 204 * 2});
    // Brings in the new rows without letting their fade run to its end, so the checks below catch
    // it half-way. The later wait of one second completes it.
    driver.settle();
    EXPECT_EQ(list->currentMaxDisplayedCell(), 4);
    auto fresh = cellWithTitle(*table, "Movie 14");
    ASSERT_TRUE(fresh);
    // Under way: fading from 0.3 and shrinking from 1.25.
    auto shown = fresh->contentView().presentation();
    EXPECT_LT(shown.opacity, 1);
    EXPECT_GT(shown.transform.a, 1);
    driver.wait(1);
    EXPECT_EQ(fresh->contentView().presentation().opacity, 1);
    EXPECT_TRUE(fresh->contentView().presentation().transform.isIdentity());
    // Back up: nothing fades again.
    table->setContentOffset({0, 0});
    driver.settle();
    EXPECT_EQ(cellWithTitle(*table, "Opening")->contentView().presentation().opacity, 1);
    // The highest index does not go down again when scrolling back. That is how a row already
    // shown is told from a new one, which alone is faded in.
    EXPECT_EQ(list->currentMaxDisplayedCell(), 4);
}

TEST_F(MediaGalleriesTest, TappingARowSendsTheZoomPageOpensTheItemAndDeselectsItWhenItGoes) {
    auto list = openList("movie");
    services->log.clear();
    tapRow(*list->tableView(), "Movie 6");
    // The list logs the item's name with Zoom at the moment of the tap. The grid logs nothing for
    // the same kind of tap.
    EXPECT_EQ(services->take("page"), Texts{"page Movie 6 8 Videos Zoom"});
    auto video = std::dynamic_pointer_cast<HVMediaVideoViewController>(top());
    ASSERT_TRUE(video);
    // The row stays selected as long as the opened screen is there.
    EXPECT_TRUE(list->tableView()->indexPathForSelectedRow());
    nav->popViewController(false);
    // As with the grid, the screen has to be really gone, so the test gives up its pointer before
    // waiting.
    video.reset();
    driver.wait(1);
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());

    auto others = openList("other");
    services->log.clear();
    tapRow(*others->tableView(), "Other 3");
    // The page log says Autres for this type, while the tab is called Files, so the two texts are
    // not interchangeable.
    EXPECT_EQ(services->take("page"), Texts{"page Other 3 8 Autres Zoom"});
    auto web = std::dynamic_pointer_cast<HVWebViewController>(presented());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://demo.sarvik.example/files/guide3.pdf");
}

// MARK: Video screen

TEST_F(MediaGalleriesTest, VideoLinksOfEachServiceAndTheRest) {
    // The first two links become player pages, whatever their capitals. The next two are loaded by
    // address and recognised by a word in the path, since their host is the local machine. The
    // last is no address at all and is shown as it stands.
    struct Case {
        std::string link;
        bool player; // an embedded player page
        bool loaded; // loaded by address
        bool fills;
        std::string browser; // what open-in-browser opens
    } cases[] = {
        {"http://www.youtube.com/watch?v=abc123&list=x9", true, false, false,
         "http://www.youtube.com/watch?v=abc123&list=x9"},
        {"HTTP://WWW.YOUTUBE.COM/watch?v=Zz9", true, false, false, "HTTP://WWW.YOUTUBE.COM/watch?v=Zz9"},
        {"http://127.0.0.1:1/dailymotion/video/x1", false, true, false,
         "http://127.0.0.1:1/dailymotion/video/x1"},
        {"http://127.0.0.1:1/vimeo/42", false, true, true, "http://127.0.0.1:1/vimeo/42"},
        {"Plain words about a film", false, false, false, ""},
    };
    std::vector<std::string> opened;
    // Records the addresses instead of leaving the app. Returning true reports them as opened.
    ui::Application::shared().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    for (const auto& c : cases) {
        auto video = std::make_shared<HVMediaVideoViewController>();
        // The path is set before the screen goes up, because the web view is filled from it.
        video->setPath(c.link);
        showInNavigation(video);
        auto web = video->webView();
        ASSERT_TRUE(web);
        auto content = video->mainView()->contentView()->bounds();
        if (c.player) {
            // path now holds the page built around the link, so the link itself survives only in
            // originalPath.
            EXPECT_EQ(video->originalPath(), c.link);
            EXPECT_NE(video->path().find("width=\"320\" height=\"320\""), std::string::npos) << c.link;
            // Either path or url is filled and the other stays empty: a player page is text to
            // show, while the links loaded by address go into url.
            EXPECT_TRUE(video->url().empty());
        }
        if (c.loaded) {
            EXPECT_EQ(video->url(), c.link);
            EXPECT_TRUE(video->path().empty());
        }
        if (!c.player && !c.loaded) {
            EXPECT_EQ(video->path(), c.link) << "shown as text";
        }
        EXPECT_EQ(video->fillsScreen(), c.fills) << c.link;
        if (c.fills) {
            // Only the vimeo link gets the whole content area. The others keep a square of 320
            // points.
            EXPECT_EQ(web->frame(), content);
        } else {
            // Half of what is left over goes on either side: a content area 320 wide puts the
            // square at x = 0, and 100 points of spare height put it at y = 50.
            EXPECT_EQ(web->frame(),
                      (gfx::Rect{(content.width() - 320) / 2, (content.height() - 320) / 2, 320, 320}))
                << c.link;
            EXPECT_FALSE(web->isScrollEnabled());
        }
        // Cleared for every link, so an address from the round before cannot pass for this one's.
        opened.clear();
        video->openInSafari();
        // For plain words nothing may be opened, so the expected list is empty, not a list with an
        // empty address.
        EXPECT_EQ(opened, c.browser.empty() ? Texts{} : Texts{c.browser}) << c.link;
    }
    // The opener is shared by the application and refers to the local list, so it has to go before
    // the test returns.
    ui::Application::shared().setURLOpener({});
}

TEST_F(MediaGalleriesTest, TheVideoIdentifierIsEscapedInThePlayerPage) {
    // The identifier ends at the ampersand, so b=1 takes no part in the page. What comes before it
    // holds a quote and angle brackets, which would end the attribute and begin new markup if they
    // were written out as they are.
    auto page = youTubePathForSize("http://www.youtube.com/watch?v=a\"><script>x</script>&b=1", {320, 320});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->find("<script>"), std::string::npos);
    // A quote becomes %22, the brackets %3C and %3E and the slash %2F, all still inside the
    // address of the player.
    EXPECT_NE(page->find("/embed/a%22%3E%3Cscript%3Ex%3C%2Fscript%3E\""), std::string::npos);
    // An identifier of plain characters stays as it is.
    EXPECT_NE(youTubePathForSize("https://youtube.com/watch?v=dQw4-w9_WgXcQ", {320, 320})
                  ->find("/embed/dQw4-w9_WgXcQ\""),
              std::string::npos);
}

TEST_F(MediaGalleriesTest, APictureRowOpensThePagerOverTheListAndADocumentRowShowsItsIconUnscaled) {
    // 4001 is Day 2, whose Morning holds four pictures, with Picture 4 second among them, at index
    // 1.
    auto list = openList("picture", category("Morning", 4001));
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 4);
    services->log.clear();
    tapRow(*list->tableView(), "Picture 4");
    EXPECT_EQ(services->take("page"), Texts{"page Picture 4 8 Photos Zoom"});
    auto pager = std::dynamic_pointer_cast<HVMediaPicturesViewController>(presented());
    ASSERT_TRUE(pager);
    EXPECT_EQ(pager->media().size(), 4u);
    EXPECT_EQ(pager->mediumIndex(), 1u);
    EXPECT_EQ(pager->media()[1]->name(), "Picture 4");
    // Closing the pager deselects the row.
    EXPECT_TRUE(list->tableView()->indexPathForSelectedRow());
    pager->dismissModal();
    // Dismissing alone does not free the pager while the test still points to it, and the row is
    // deselected only when the pager goes.
    pager.reset();
    driver.wait(1);
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());

    auto documents = openList("other");
    auto row = std::dynamic_pointer_cast<HVMediumCell>(cellWithTitle(*documents->tableView(), "Other 3"));
    ASSERT_TRUE(row);
    // Centred and not scaled, so a small icon is not blown up to the size of a thumbnail. The size
    // compared below is that of the icon file itself.
    EXPECT_EQ(row->imageView().contentMode(), ui::ContentMode::Center);
    ASSERT_TRUE(row->imageView().image());
    EXPECT_EQ(row->imageView().image()->size(), imageNamed("pdf")->size());
}

TEST_F(MediaGalleriesTest, AVimeoPageFollowsARotation) {
    auto video = std::make_shared<HVMediaVideoViewController>();
    // Opens a link that fills the content area; a local address keeps the test off the network.
    video->setPath("http://127.0.0.1:1/vimeo/7");
    showInNavigation(video);
    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.wait(1);
    auto content = video->mainView()->contentView()->bounds();
    // Proves that the screen really turned. Otherwise the frame could match the old bounds and the
    // next check would pass without a rotation.
    EXPECT_GT(content.width(), content.height());
    EXPECT_EQ(video->webView()->frame(), content);
    // Turns the screen back, so the test ends in the orientation it started from.
    driver.rotate(ui::Orientation::Portrait);
}
