/*
 * Drives a list screen from the outside: a small subclass listing exhibitors is put into a
 * navigation controller, then the tests tap, type and wait, and read back its tables, header,
 * index, colours and predicates. The data comes either from the store the base fixture provides or
 * from an in-memory store filled by the test itself, whose sections and row numbers are known
 * beforehand. A screen is given its context and options first and opened afterwards. The screen
 * counts its configured cells and records its selections, which is how the tests tell a reload
 * from a row update and a repeated tap from a new one.
 */
#include "Base/Core/ColorHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVSectionHeaderView.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/TextField.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <limits>

namespace {

// Configured as a later list screen is: exhibitors by section and name, with sections, index and search.
class ExhibitorsScreen : public HVBiColorTableViewController {
public:
    // The section key is also the first sort key, so the rows of one section lie next to each
    // other; within a section the name decides, ignoring case. Passing "hall" groups by the stored
    // hall instead of the section derived from the name.
    explicit ExhibitorsScreen(const std::string& keyPath = "sectionName") {
        setEntityName("HVExhibitor");
        setSortDescriptors({store::SortDescriptor(keyPath), store::SortDescriptor::caseInsensitive("name")});
        setSectionNameKeyPath(keyPath);
        setAllowSearch(true);
        setRowHeight(44);
        setTitle("Exhibitors");
    }
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override {
        // Counted before the object is looked up, so a call that finds no exhibitor and returns
        // early counts too.
        ++configured;
        auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(objectAtIndexPath(table, path));
        if (!exhibitor)
            return;
        cell.textLabel().setText(exhibitor->name());
        // Not every cell style has a detail label, and a plain cell has no favourite mark; both
        // are tested for, so the same method can fill any kind of cell.
        if (auto* detail = cell.detailTextLabel())
            detail->setText(exhibitor->stand());
        if (auto* listCell = dynamic_cast<HVTableViewCell*>(&cell))
            listCell->setFavorite(exhibitor->highlightedValue());
    }
    // Keeps each path in order of arrival, repeats included, so the size of the list is the number
    // of selections delivered.
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) override { selected.push_back(path); }
    // The store names the section of an empty key with the terminator; this list shows no title for it.
    std::string titleForHeaderInSection(ui::TableView& table, int section) override {
        std::string title = HVBiColorTableViewController::titleForHeaderInSection(table, section);
        return title == HVTerminator ? std::string() : title;
    }
    int configured = 0;
    std::vector<ui::IndexPath> selected;
};

class HVTableViewControllerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A second main context over the coordinator inherited from the base fixture; the base
        // set-up runs before it. The test of saved changes merges another context's save into it.
        fixture = store::Context::create(coordinator, store::Context::Type::Main);
    }

    // A main context over a store of its own holding these exhibitors (name, hall, highlighted); saving
    // derives their section from the name.
    std::shared_ptr<store::Context> smallStore(const std::vector<std::tuple<std::string, std::string, bool>>& rows) {
        // The coordinator is new on each call, so the rows of the fixture store never mix with
        // these and a test can rely on exact section and row numbers.
        auto own = store::Coordinator::create(eventModel());
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(own->addInMemoryStore());
        small = store::Context::create(own, store::Context::Type::Main);
        int id = 1;
        for (const auto& [name, section, highlighted] : rows) {
            auto exhibitor = HVExhibitor::insertInManagedObjectContext(*small);
            // The id is raised here and read again for the stand below, so the first row gets id 1
            // and stand "A2", the second id 2 and stand "A3".
            exhibitor->setId(fnd::Value(id++));
            exhibitor->setName(fnd::Value(name));
            // An empty hall is stored as a null value, not as an empty string. The section header
            // test uses such a row to get a section without a name.
            exhibitor->setHall(section.empty() ? fnd::Value() : fnd::Value(section));
            exhibitor->setHighlightedValue(highlighted);
            exhibitor->setStand(fnd::Value("A" + std::to_string(id)));
        }
        EXPECT_TRUE(small->save());
        return small;
    }

    // Wraps the screen in a navigation controller, shows it and lets half a second pass so that
    // its first layout and fetch are in place before a test reads it. Without an argument it opens
    // a plain exhibitors screen; a test that needs other options builds the screen, sets them and
    // passes it in.
    std::shared_ptr<ExhibitorsScreen> open(std::shared_ptr<ExhibitorsScreen> screen = nullptr) {
        if (!screen)
            screen = std::make_shared<ExhibitorsScreen>();
        show(HVNavigationControllerIPhone::make(screen));
        driver.wait(0.5);
        return screen;
    }

    // Starts editing the way a user does, by a tap on the middle of the field, then lets the swap
    // from the list to the search table finish.
    void tapSearchBar(HVTableViewController& screen) {
        driver.tap(driver.screenCenter(screen.searchBar()->searchField()));
        driver.settle();
    }

    // Gives 0 both when there is no results controller yet and when it holds nothing; a test that
    // must tell these apart asks the controller itself.
    static std::size_t searchCount(HVTableViewController& screen) {
        auto results = screen.searchFetchedResultsController();
        return results ? results->fetchedObjects().size() : 0;
    }

    // Held by the fixture so that the contexts outlive the helper that makes them. A second call
    // of smallStore in one test would replace the first context here.
    std::shared_ptr<store::Context> fixture, small;
};

} // namespace

TEST_F(HVTableViewControllerTest, TheHeaderHoldsTheSearchBarAndTheAddAndAllRows) {
    // With the search off and neither extra row asked for, there is no header at all, not an empty
    // one of height zero.
    auto none = std::make_shared<ExhibitorsScreen>();
    none->setAllowSearch(false);
    open(none);
    EXPECT_FALSE(none->headerView());
    EXPECT_FALSE(none->tableView()->tableHeaderView());
    EXPECT_FALSE(none->searchBar());

    auto all = std::make_shared<ExhibitorsScreen>();
    all->setDisplayAddCell(true);
    all->setDisplayAllCell(true);
    open(all);
    ASSERT_TRUE(all->headerView());
    EXPECT_EQ(all->tableView()->tableHeaderView(), all->headerView());
    // Three rows of 44 points: the search bar at 0, the add row at 44, the all row at 88, and 88 +
    // 44 = 132 for the whole header.
    EXPECT_EQ(all->headerView()->frame().height(), 132);
    EXPECT_EQ(all->searchBar()->frame().y(), 0);
    EXPECT_EQ(all->addCell()->frame().y(), 44);
    EXPECT_EQ(all->allCell()->frame().y(), 88);
    EXPECT_EQ(all->searchBar()->placeholder(), fnd::localizedString("global_search"));
    // The all row takes the design's colours.
    EXPECT_EQ(all->allCell()->plainBackgroundColor, color(all->design()->contentOddColor()));
    // The tap must end in the add row's own handler. The header rows are not rows of the list, so
    // no selection may reach the screen.
    int adds = 0;
    all->addCell()->onTouch = [&] { ++adds; };
    driver.tap(driver.screenCenter(*all->addCell()));
    EXPECT_EQ(adds, 1);
    EXPECT_TRUE(all->selected.empty());
    // The list table took the content view's place.
    EXPECT_EQ(all->mainView()->contentView(), all->tableView());
    EXPECT_EQ(all->tableView()->rowHeight(), 44);
    EXPECT_EQ(all->tableView()->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
}

TEST_F(HVTableViewControllerTest, IndexTitlesTakeTheChosenLength) {
    auto own = smallStore({{"Zürich Tools", "Zürich", false}, {"Alpha", "Al", false}});
    store::FetchRequest request("HVExhibitor");
    request.sortDescriptors = {store::SortDescriptor("hall")};
    // No fetch is run on this controller; the titles below are worked out from the name passed in
    // and the length set just before.
    HVFetchedResultsController results(request, own, "hall");
    constexpr auto Max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t n;
        const char* name;
        const char* title;
    };
    // A positive length takes characters from the start, a negative one from the end: 2 gives "ZU"
    // and -3 gives "ICH". A length beyond the name gives all of it, as 10 does. Characters count,
    // not bytes, since "Zürich" has six characters but seven bytes in UTF-8. Accents are dropped,
    // except that 0 takes the first letter and keeps its accent, "É". The smallest 64-bit value is
    // in the list because its negation does not fit the type.
    for (Case c : {Case{2, "Zürich", "ZU"}, Case{-3, "Zürich", "ICH"}, Case{10, "Zürich", "ZURICH"},
                   Case{-10, "Zürich", "ZURICH"}, Case{0, "Zürich", "Z"}, Case{0, "élan", "É"},
                   Case{Max, "élan", "ELAN"}, Case{6, "Zürich", "ZURICH"},
                   Case{std::numeric_limits<std::int64_t>::min(), "Zürich", "ZURICH"}}) {
        results.setNumberOfCharForSectionIndexTitle(c.n);
        EXPECT_EQ(results.sectionIndexTitleForSectionName(c.name), c.title) << c.n << " " << c.name;
    }
    // The screen hands its length to its results, read as signed.
    auto screen = std::make_shared<ExhibitorsScreen>("hall");
    screen->setManagedObjectContext(own);
    // The setter takes an unsigned number, so -3 wraps to 2^64 - 3 and must be read back as -3.
    // "Zürich" then gives "ICH", while "Al" is shorter than three characters and is taken whole.
    screen->setNumberOfCharForSectionIndexTitle(static_cast<std::uint64_t>(-3));
    open(screen);
    EXPECT_EQ(screen->fetchedResultsController()->sectionIndexTitles(),
              (std::vector<std::string>{"AL", "ICH"}));
}

TEST_F(HVTableViewControllerTest, TheIndexStartsWithTheSearchGlassAndShowsFromThirtyThousandRows) {
    auto own = smallStore({{"Alpha", "A", false}, {"Beta", "B", false}, {"Bravo", "B", false}});
    auto screen = std::make_shared<ExhibitorsScreen>();
    screen->setManagedObjectContext(own);
    open(screen);
    auto table = screen->tableView();
    EXPECT_EQ(screen->sectionIndexTitlesForTableView(*table),
              (std::vector<std::string>{ui::TableViewIndexSearch, "A", "B"}));
    // Three rows are far below the limit of 30000, so the titles exist but the table builds no
    // index view.
    EXPECT_EQ(table->sectionIndexMinimumDisplayRowCount(), 30000);
    EXPECT_FALSE(table->sectionIndexView());
    EXPECT_EQ(table->sectionIndexBackgroundColor, colorMiddle(screen->design()->headerBgColor()).withAlpha(0.5));

    // The glass scrolls to the top and answers no section; the letters after it are one further on.
    table->setContentOffset({0, 60});
    EXPECT_EQ(screen->sectionForSectionIndexTitle(*table, ui::TableViewIndexSearch, 0), -1);
    EXPECT_EQ(table->contentOffset().y, -optimalContentInsets(*screen).top);
    // With the glass at position 0, "A" stands at 1 and belongs to section 0, "B" at 2 to section
    // 1.
    EXPECT_EQ(screen->sectionForSectionIndexTitle(*table, "A", 1), 0);
    EXPECT_EQ(screen->sectionForSectionIndexTitle(*table, "B", 2), 1);
    // Without the search there is no glass and no shift: "B" now stands at 1 and is section 1.
    screen->setAllowSearch(false);
    EXPECT_EQ(screen->sectionIndexTitlesForTableView(*table), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(screen->sectionForSectionIndexTitle(*table, "B", 1), 1);
}

TEST_F(HVTableViewControllerTest, SectionHeadersNeedAKeyPathAndANonEmptyName) {
    // The row without a hall is inserted first but lands in section 1, behind hall "A".
    auto own = smallStore({{"Unsorted", "", false}, {"Alpha", "A", true}});
    auto screen = std::make_shared<ExhibitorsScreen>("hall");
    screen->setManagedObjectContext(own);
    open(screen);
    auto table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    // The height is an optional value, so this asks for an explicit zero; a missing height would
    // not compare equal to it.
    EXPECT_EQ(screen->heightForHeaderInSection(*table, 1), 0.0);
    EXPECT_FALSE(screen->viewForHeaderInSection(*table, 1));
    auto header = std::dynamic_pointer_cast<HVSectionHeaderView>(screen->viewForHeaderInSection(*table, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "A");
    EXPECT_FALSE(header->bgGradient());
    EXPECT_EQ(header->backgroundColor(), colorMiddle(screen->design()->headerBgColor()));
    EXPECT_EQ(header->textColor(), color(screen->design()->headerTxtColor()));
    double height = *screen->heightForHeaderInSection(*table, 0);
    // The expected height is the header's own measure, narrowed to single precision and rounded up
    // to a whole point: a measure of 20.25 would give 21.
    EXPECT_EQ(height, std::ceil(static_cast<float>(header->sizeThatFitsTableView(*table).height)));
    EXPECT_GT(height, 16);

    auto flat = std::make_shared<ExhibitorsScreen>("hall");
    // Only the grouping is removed. The sort by hall set in the constructor stays, and all rows
    // fall into one section that has neither header height nor header view.
    flat->setSectionNameKeyPath("");
    flat->setManagedObjectContext(own);
    open(flat);
    EXPECT_EQ(flat->tableView()->numberOfSections(), 1);
    EXPECT_EQ(flat->heightForHeaderInSection(*flat->tableView(), 0), 0.0);
    EXPECT_FALSE(flat->viewForHeaderInSection(*flat->tableView(), 0));
}

TEST_F(HVTableViewControllerTest, TheSearchWaitsForShortTextsAndCoversTheWholeEntity) {
    // The list keeps one hall; the search ignores that.
    auto screen = std::make_shared<ExhibitorsScreen>();
    // The hall is taken from a stored exhibitor, so the predicate is sure to leave at least one
    // row in the list.
    auto firstHall = std::dynamic_pointer_cast<HVExhibitor>(context->fetch(store::FetchRequest("HVExhibitor")).front())->hall();
    screen->setPredicate(store::Predicate::format("hall == %@", fnd::Value(firstHall)));
    open(screen);
    auto listTable = screen->tableView();
    auto searchTable = screen->searchTableView();
    int listed = 0;
    // The sum over all sections is kept for the end of the test, where the list must show the same
    // number again after the search is cancelled.
    for (int s = 0; s < listTable->numberOfSections(); ++s)
        listed += listTable->numberOfRowsInSection(s);

    tapSearchBar(*screen);
    // One header serves both tables. When editing begins the search table takes the list's place
    // in the main view, and the header moves over with it.
    EXPECT_EQ(screen->mainView()->contentView(), searchTable);
    EXPECT_FALSE(listTable->superview());
    EXPECT_EQ(searchTable->tableHeaderView(), screen->headerView());
    EXPECT_TRUE(screen->searchBar()->showsCancelButton());

    // Four letters wait half a second on the virtual clock.
    // A name whose first word has five letters or more.
    std::string name, word;
    for (const auto& object : context->fetch(store::FetchRequest("HVExhibitor"))) {
        name = std::dynamic_pointer_cast<HVExhibitor>(object)->name();
        // For a name of a single word find gives npos, and substr then takes the whole name.
        word = name.substr(0, name.find(' '));
        // The cast is needed because isalpha is undefined for negative values, which a plain char
        // can hold for the bytes of an accented letter.
        if (word.size() >= 5 && std::isalpha(static_cast<unsigned char>(word[0])))
            break;
    }
    ASSERT_GE(word.size(), 5u) << name;
    driver.type(word.substr(0, 4));
    EXPECT_EQ(screen->searchText(), word.substr(0, 4));
    EXPECT_FALSE(screen->searchPredicate());
    // Two steps of 0.3 seconds stand on either side of the half second: nothing may have run at
    // 0.3, and the search must have run at 0.6.
    driver.wait(0.3);
    EXPECT_FALSE(screen->searchPredicate());
    driver.wait(0.3);
    ASSERT_TRUE(screen->searchPredicate());
    // While a search is active its predicate stands alone. The list's hall condition is not joined
    // to it, so exhibitors of other halls can be found.
    EXPECT_EQ(screen->compoundPredicate(), screen->searchPredicate());
    std::size_t four = searchCount(*screen);
    EXPECT_GT(four, 0u);
    // The fifth searches at once, in every hall.
    driver.type(word.substr(4, 1));
    EXPECT_NE(screen->searchPredicate()->description().find(word.substr(0, 5)), std::string::npos);
    // Counts the matches by hand over the whole entity, folding name and search text the same way.
    // Since results stop at 50, 70 matches would be expected as 50 and 12 as 12.
    std::size_t inAnyHall = 0;
    for (const auto& object : context->fetch(store::FetchRequest("HVExhibitor")))
        if (store::foldText(std::dynamic_pointer_cast<HVExhibitor>(object)->name(), true, true)
                .find(store::foldText(word.substr(0, 5), true, true)) != std::string::npos)
            ++inAnyHall;
    EXPECT_EQ(searchCount(*screen), std::min<std::size_t>(inAnyHall, 50));
    EXPECT_EQ(searchTable->numberOfRowsInSection(0), static_cast<int>(searchCount(*screen)));
    driver.settle();
    EXPECT_TRUE(driver.find(name));

    // Clearing empties the results without a fetch.
    for (int i = 0; i < 5; ++i)
        driver.type("\b");
    EXPECT_EQ(screen->searchText(), "");
    EXPECT_TRUE(screen->searchFetchedResultsController()->fetchRequest().entityName.empty());
    EXPECT_EQ(searchTable->numberOfSections(), 0);

    // At most 50 results: one letter matches far more.
    driver.type("e");
    driver.wait(0.6);
    EXPECT_EQ(searchCount(*screen), 50u);
    // The entity holds more rows than the limit, so the 50 above cannot simply be the whole store.
    EXPECT_GT(context->count(store::FetchRequest("HVExhibitor")), 50u);

    // Cancel: the list is back with its header, the search text stays.
    driver.tap(driver.screenCenter(screen->searchBar()->cancelButton()));
    driver.settle();
    EXPECT_EQ(screen->mainView()->contentView(), listTable);
    EXPECT_EQ(listTable->tableHeaderView(), screen->headerView());
    EXPECT_FALSE(searchTable->superview());
    // Two texts are kept apart here: the bar's own text is emptied by the cancel, while the screen
    // keeps the last text it searched for until editing starts again.
    EXPECT_EQ(screen->searchText(), "e");
    EXPECT_EQ(screen->searchBar()->text(), "");
    EXPECT_FALSE(screen->searchBar()->showsCancelButton());
    int relisted = 0;
    for (int s = 0; s < listTable->numberOfSections(); ++s)
        relisted += listTable->numberOfRowsInSection(s);
    // The same number as before the search shows that the list still has its hall predicate.
    EXPECT_EQ(relisted, listed);
    // The next begin editing starts from an empty text and empty results.
    tapSearchBar(*screen);
    EXPECT_EQ(screen->searchText(), "");
    EXPECT_EQ(searchTable->numberOfSections(), 0);
}

TEST_F(HVTableViewControllerTest, APendingSearchNeverRunsOnAScreenThatIsGone) {
    std::weak_ptr<ExhibitorsScreen> weak;
    {
        auto screen = std::make_shared<ExhibitorsScreen>();
        // Loads the view without showing the screen, so no navigation controller holds it and the
        // local pointer is its owner.
        screen->loadViewIfNeeded();
        // Three letters are few enough to start the wait instead of an immediate search, so a
        // search is still pending when the block ends.
        screen->setSearchText("abc");
        weak = screen;
    }
    // The screen must be gone although its search is pending; a timer that owned the screen would
    // keep it alive here.
    EXPECT_TRUE(weak.expired());
    driver.wait(1); // the timer would have fired here
}

TEST_F(HVTableViewControllerTest, AFailedFetchGivesAnEmptyListAndALogLine) {
    std::vector<std::string> lines;
    // The sink writes into a local vector by reference, so the previous one has to be put back
    // before the vector goes out of scope.
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto screen = std::make_shared<ExhibitorsScreen>();
    // Replaces the entity name set by the constructor, which makes the fetch fail when the screen
    // opens.
    screen->setEntityName("HVNoSuchEntity");
    open(screen);
    fnd::setLogSink(previous);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
    EXPECT_FALSE(lines.empty());
    // The kept controller serves the empty list without fetching again.
    std::size_t logged = lines.size();
    ASSERT_TRUE(screen->fetchedResultsController());
    EXPECT_TRUE(screen->fetchedResultsController()->fetchedObjects().empty());
    EXPECT_EQ(lines.size(), logged);
}

TEST_F(HVTableViewControllerTest, ASavedChangeAnimatesRowByRowOrReloadsOnce) {
    // Both passes use the same fixture context, so the rows added by the first are still there in
    // the second. The row count is therefore read anew in each pass, and the check is for two more
    // than that.
    for (bool reloadAfterChanges : {false, true}) {
        auto screen = std::make_shared<ExhibitorsScreen>();
        screen->setManagedObjectContext(fixture);
        screen->setReloadAfterChanges(reloadAfterChanges);
        screen->setSectionNameKeyPath("");
        open(screen);
        auto table = screen->tableView();
        int before = table->numberOfRowsInSection(0);
        driver.settle();
        int visible = static_cast<int>(table->visibleCells().size());
        // The check at the end compares the number of configured cells with the number of visible
        // rows; that separates two new rows from a full reload only if clearly more than two rows
        // are visible.
        ASSERT_GT(visible, 5);
        screen->configured = 0;

        // A private context saves; the main context merges the save.
        auto importer = store::Context::create(coordinator, store::Context::Type::Private);
        // Nothing reaches the list without this observer: the import is saved in its own context,
        // and the merge is what tells the main context, and through it the screen, about the new
        // rows.
        auto token = importer->addDidSaveObserver(
            [this](const store::SaveNotification& saved) { fixture->mergeChanges(saved); });
        for (const char* name : {"Quartz Works", "Quill Labs"}) {
            auto exhibitor = HVExhibitor::insertInManagedObjectContext(*importer);
            // The counter is borrowed to number the two exhibitors 900000 and 900001, and is set
            // back to 0 before the save.
            exhibitor->setId(fnd::Value(900000 + screen->configured++));
            exhibitor->setName(fnd::Value(name));
            exhibitor->setSectionName(fnd::Value("A"));
        }
        screen->configured = 0;
        ASSERT_TRUE(importer->save());
        importer->removeDidSaveObserver(token);
        driver.wait(0.5);
        ASSERT_EQ(table->numberOfSections(), 1);
        EXPECT_EQ(table->numberOfRowsInSection(0), before + 2) << reloadAfterChanges;
        // An empty error means that the announced row changes agreed with the row count the table
        // then asked for.
        EXPECT_TRUE(table->lastUpdateError().empty()) << table->lastUpdateError();
        // Row by row fills the new rows; a reload fills every visible row again.
        if (reloadAfterChanges)
            EXPECT_GE(screen->configured, visible);
        else
            EXPECT_LT(screen->configured, visible);
    }
}

TEST_F(HVTableViewControllerTest, TheSelectedRowIsNotSelectedAgainAndInsetsFollowTheBanner) {
    auto own = smallStore({{"Alpha", "A", false}, {"Beta", "B", false}});
    auto screen = std::make_shared<ExhibitorsScreen>();
    screen->setManagedObjectContext(own);
    open(screen);
    ASSERT_TRUE(driver.tap("Alpha"));
    ASSERT_EQ(screen->selected.size(), 1u);
    // Alpha is still selected, so the second tap must not be delivered; the count changes again
    // only with Beta.
    ASSERT_TRUE(driver.tap("Alpha"));
    EXPECT_EQ(screen->selected.size(), 1u);
    ASSERT_TRUE(driver.tap("Beta"));
    EXPECT_EQ(screen->selected.size(), 2u);

    // The list clears the bars, and the banner's room when it shows.
    double top = screen->tableView()->contentInset().top;
    EXPECT_EQ(top, optimalContentInsets(*screen).top);
    EXPECT_GT(top, 0);
    services->ads = HVAdSet{"top", {{"ad1", "Fair sponsor", "", "menu"}}};
    auto withAds = std::make_shared<ExhibitorsScreen>();
    withAds->setManagedObjectContext(own);
    // The module is needed for the banner: a screen without one keeps it hidden.
    withAds->setModule(event->moduleWithName("exhibitor"));
    open(withAds);
    double banner = withAds->mainView()->advertisementInsets().top;
    EXPECT_EQ(banner, 50);
    // The banner's 50 points are added to the bars, so a top inset of 64 becomes 114. The search
    // table gets the same inset although it is not on display.
    EXPECT_EQ(withAds->tableView()->contentInset().top, top + banner);
    EXPECT_EQ(withAds->searchTableView()->contentInset().top, top + banner);
}

TEST_F(HVTableViewControllerTest, RowsAlternateByParityWithFavouritesAndSelectionInTheirColours) {
    auto own = smallStore({{"Alpha", "A", false}, {"Amber", "A", false}, {"Ash", "A", true},
                           {"Beta", "B", false}, {"Birch", "B", true}});
    auto screen = std::make_shared<ExhibitorsScreen>();
    screen->setManagedObjectContext(own);
    open(screen);
    auto design = screen->design();
    ASSERT_TRUE(design);
    // Gives no colour when the cell is not on display or has no background view, so a missing cell
    // fails the comparison instead of crashing.
    auto background = [&](ui::IndexPath path) {
        auto cell = screen->tableView()->cellForRowAtIndexPath(path);
        return cell && cell->backgroundView() ? cell->backgroundView()->backgroundColor() : std::nullopt;
    };
    auto even = color(design->contentEvenColor()), odd = color(design->contentOddColor());
    auto favourite = color(design->contentHighlightColor());
    EXPECT_EQ(background({0, 0}), even);
    EXPECT_EQ(background({0, 1}), odd);
    EXPECT_EQ(background({0, 2}), favourite); // even, favourite
    // Beta is the fourth row of the list, index 3, and would be odd if the count ran on; as row 0
    // of its own section it is even.
    EXPECT_EQ(background({1, 0}), even);       // parity restarts in each section
    EXPECT_EQ(background({1, 1}), favourite);  // odd, favourite
    auto cell = screen->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell->selectedBackgroundView());
    EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), color(design->contentSelectionColor()));

    // A plain table cell has no favourite: parity only. A design without an even colour leaves even rows
    // clear.
    ui::TableViewCell plain;
    // The path is that of Ash, a favourite, yet the answer is the even colour: the favourite mark
    // is read from the cell, not from the exhibitor at the path.
    EXPECT_EQ(screen->backgroundColorForCell(plain, {0, 2}), even);
    design->setContentEvenColor(fnd::Value());
    EXPECT_EQ(screen->backgroundColorForCell(plain, {0, 2}), std::nullopt);
    // Section A has three rows, so {0, 3} names none of them; for a plain cell the colour is
    // worked out from the row number alone.
    EXPECT_EQ(screen->backgroundColorForCell(plain, {0, 3}), odd);
}

TEST_F(HVTableViewControllerTest, GoldenBiColourListWithSectionHeadersAndTheThreeHeaderRows) {
    // Nine rows in four sections, with a favourite in A and one in C. "Alto Print" is inserted
    // third but sorts first in its section, so the picture fixes the order as well as the colours.
    auto own = smallStore({{"Atelier Nord", "A", false},  {"Axe Robotics", "A", true}, {"Alto Print", "A", false},
                           {"Bois & Fils", "B", false},   {"Brique Lab", "B", false}, {"Cobalt Motors", "C", true},
                           {"Cuivre et Co", "C", false}, {"Delta Kits", "D", false}, {"Dune Solar", "D", false}});
    auto screen = std::make_shared<ExhibitorsScreen>();
    screen->setManagedObjectContext(own);
    screen->setDisplayAddCell(true);
    screen->setDisplayAllCell(true);
    open(screen);
    // Lets everything come to rest before the picture is taken, since a frame caught in motion
    // would not match the stored one.
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden",
                                    "HVTableViewControllerTest", "bicolour-list-portrait"));
}
