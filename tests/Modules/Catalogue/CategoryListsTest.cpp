#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVEventInfo.h"
#include "Base/Model/HVVisitConference.h"
#include "Base/Model/HVVisitProduct.h"
#include "CatalogueTestSupport.h"
#include "Modules/Catalogue/HVConferenceCategoriesViewController.h"
#include "Modules/Catalogue/HVExhibitorsCategoriesViewController.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Modules/Catalogue/HVProductsViewController.h"
#include "Base/UI/HVButton.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Foundation/DateFormatter.h"

#include <algorithm>

namespace {

using Texts = std::vector<std::string>;

// Counts the reloads the visit plan's changes ask for.
class CountingCategories : public HVExhibitorsCategoriesViewController {
public:
    int reloads = 0;

protected:
    void visitDidChange() override {
        ++reloads;
        HVExhibitorsCategoriesViewController::visitDidChange();
    }
};

class CategoryListsTest : public CatalogueTest {
protected:
    std::shared_ptr<HVExhibitorsCategoriesViewController>
    openExhibitorCategories(std::shared_ptr<HVExhibitorCategory> parent = {}) {
        auto screen = std::make_shared<HVExhibitorsCategoriesViewController>();
        screen->setParentCategory(parent);
        return open(screen);
    }

    static Texts rowTitles(HVTableViewController& screen) {
        Texts titles;
        for (const auto& object : screen.fetchedResultsController()->fetchedObjects())
            titles.emplace_back(object->attributeValue("name").asText());
        return titles;
    }

    static HVTableViewVisitCountCell& rowOf(HVTableViewController& screen, const std::string& name) {
        auto cell = cellWithTitle(*screen.tableView(), name);
        EXPECT_TRUE(cell) << name;
        return static_cast<HVTableViewVisitCountCell&>(*cell);
    }

    std::shared_ptr<HVExhibitorCategory> topCategory(std::size_t index) {
        return fetchAll<HVExhibitorCategory>("HVExhibitorCategory", "parentCategory == nil").at(index);
    }
};

} // namespace

// The menu's exhibitor and product entries open the category trees of the demo (8 top categories each); a
// module with one category opens its list, and one with a single item that item's card.
TEST_F(CategoryListsTest, TheMenuEntriesOpenTheCategoryTrees) {
    auto menu = HVMenuViewController::viewControllerWithType("grid");
    nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    services->take();
    ASSERT_TRUE(tapMenuEntry("Exhibitors"));
    driver.wait(0.5);
    auto exhibitors = std::dynamic_pointer_cast<HVExhibitorsCategoriesViewController>(top());
    ASSERT_TRUE(exhibitors);
    EXPECT_EQ(exhibitors->fetchedResultsController()->fetchedObjects().size(), 8u);
    EXPECT_TRUE(driver.find(topCategory(1)->name()));
    // Every category of the demo, the first one too, offers its visit ring.
    for (const auto& category : fetchAll<HVExhibitorCategory>("HVExhibitorCategory", "parentCategory == nil"))
        if (category->exhibitorsCountValue() > 0)
            EXPECT_FALSE(rowOf(*exhibitors, category->name()).visitButton()->isHidden()) << category->name();
    auto stats = services->take("stat");
    EXPECT_NE(std::find(stats.begin(), stats.end(), "stat EXHIB"), stats.end());
    EXPECT_EQ(services->take("page"), (Texts{"page Accueil_Exhibitors 4"}));

    nav->popViewController(false);
    driver.wait(0.5);
    ASSERT_TRUE(tapMenuEntry("Products"));
    driver.wait(0.5);
    auto products = std::dynamic_pointer_cast<HVProductsCategoriesViewController>(top());
    ASSERT_TRUE(products);
    EXPECT_EQ(products->fetchedResultsController()->fetchedObjects().size(), 8u);
    stats = services->take("stat");
    EXPECT_NE(std::find(stats.begin(), stats.end(), "stat MPDT"), stats.end());
    EXPECT_EQ(services->take("page"), (Texts{"page Accueil_Products 12"}));
    root = std::make_shared<HVViewController>();
    nav->pushViewController(root, false);
    driver.wait(0.5);

    // One category left: the module's list, with its home page.
    auto module = std::dynamic_pointer_cast<HVExhibitorModule>(event->moduleWithName("exhibitor"));
    auto categories = module->categories();
    module->removeCategories(std::vector<std::shared_ptr<HVExhibitorCategory>>(categories.begin() + 1, categories.end()));
    ASSERT_TRUE(root->performOperation("goToExhibitor"));
    driver.wait(0.5);
    auto list = std::dynamic_pointer_cast<HVExhibitorsViewController>(top());
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->category());
    EXPECT_EQ(services->take("page"), (Texts{"page Accueil_Exhibitors 4"}));

    // One item left: its card.
    auto all = module->exhibitors();
    module->removeExhibitors(std::vector<std::shared_ptr<HVExhibitor>>(all.begin() + 1, all.end()));
    ASSERT_TRUE(root->performOperation("goToExhibitor"));
    driver.wait(0.5);
    auto card = std::dynamic_pointer_cast<StandInCard>(top());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->item, all.front());
}

// Only categories with exhibitors are listed, by priority then name, each with its count; a category with
// prio 0 shows no visit button; fewer than two subcategories open the category's own list.
TEST_F(CategoryListsTest, TheLevelListsCategoriesWithItemsAndOpensTheNextStep) {
    auto empty = topCategory(7);
    for (const auto& exhibitor : empty->exhibitors())
        exhibitor->removeCategoriesObject(empty);
    // The demo's priorities count from 1; the first category is given 0 here (it stays first).
    topCategory(0)->setPrioValue(0);
    ASSERT_TRUE(context->save());
    ASSERT_EQ(empty->exhibitorsCountValue(), 0);
    auto screen = openExhibitorCategories();
    Texts titles = rowTitles(*screen);
    EXPECT_EQ(titles.size(), 7u);
    EXPECT_EQ(std::find(titles.begin(), titles.end(), empty->name()), titles.end());
    EXPECT_EQ(screen->fetchedResultsControllerCacheName(), "cacheHVExhibitorsCategoriesViewController");

    auto first = topCategory(0);
    ASSERT_EQ(first->prioValue(), 0);
    auto& row = rowOf(*screen, first->name());
    EXPECT_EQ(row.countLabel().text(), std::to_string(first->exhibitorsCountValue()));
    EXPECT_TRUE(row.visitButton()->isHidden());
    auto second = topCategory(1);
    EXPECT_FALSE(rowOf(*screen, second->name()).visitButton()->isHidden());
    EXPECT_EQ(rowOf(*screen, second->name()).visitImageName(), "empty");

    // Two subcategories: the next level, with the parent's page and cache.
    services->take();
    driver.tap(driver.screenCenter(rowOf(*screen, second->name()).textLabel()));
    driver.wait(0.5);
    auto next = std::dynamic_pointer_cast<HVExhibitorsCategoriesViewController>(top());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->parentCategory(), second);
    EXPECT_EQ(rowTitles(*next).size(), 2u);
    EXPECT_EQ(next->fetchedResultsControllerCacheName(),
              "cacheHVExhibitorsCategoriesViewControllerCategory" + std::to_string(second->idValue()));
    EXPECT_EQ(services->take("page"), (Texts{"page Liste_Exhibitors 4 " + second->name()}));

    // A subcategory (no subcategories of its own) opens its exhibitors; the page names both levels.
    auto sub = second->subCategories().at(0);
    driver.tap(driver.screenCenter(rowOf(*next, sub->name()).textLabel()));
    driver.wait(0.5);
    auto list = std::dynamic_pointer_cast<HVExhibitorsViewController>(top());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->category(), sub);
    EXPECT_EQ(services->take("page"), (Texts{"page Liste_Exhibitors 4 " + second->name() + " " + sub->name()}));
    list.reset();
    nav->popViewController(false);
    driver.wait(0.5);
    EXPECT_FALSE(next->tableView()->indexPathForSelectedRow());

    // One subcategory only: the category's own list, not the level below.
    auto only = topCategory(2);
    context->deleteObject(only->subCategories().at(1));
    nav->popViewController(false);
    driver.wait(0.5);
    driver.tap(driver.screenCenter(rowOf(*screen, only->name()).textLabel()));
    driver.wait(0.5);
    list = std::dynamic_pointer_cast<HVExhibitorsViewController>(top());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->category(), only);
}

// A category with 5 items of which 2 are planned shows "half"; its button plans the 3 others (+3, "full"),
// then unplans all 5 (-5, "empty"); the table follows plan changes made elsewhere.
TEST_F(CategoryListsTest, TheCategoryButtonPlansAndUnplansTheWholeCategory) {
    logIn(true);
    auto category = topCategory(3);
    auto items = category->exhibitors();
    ASSERT_GT(items.size(), 5u);
    for (std::size_t i = 5; i < items.size(); ++i)
        items[i]->removeCategoriesObject(category);
    items.resize(5);
    for (std::size_t i = 0; i < 2; ++i) {
        auto record = HVVisitExhibitor::insertInManagedObjectContext(*context);
        record->setExhibitor(items[i]);
        visit->addExhibitorsObject(record);
    }
    ASSERT_TRUE(context->save());
    ASSERT_EQ(category->exhibitorsCountValue(), 5);
    ASSERT_EQ(category->visitCountValue(), 2);

    auto screen = openExhibitorCategories();
    services->take();
    EXPECT_EQ(rowOf(*screen, category->name()).visitImageName(), "half");
    tapVisitButton(rowOf(*screen, category->name()));
    EXPECT_EQ(screen->visitBadge.label()->text(), "+3");
    EXPECT_EQ(category->visitCountValue(), 5);
    EXPECT_EQ(plannedExhibitors().size(), 5u);
    for (const auto& item : items)
        EXPECT_TRUE(item->visit());
    EXPECT_EQ(rowOf(*screen, category->name()).visitImageName(), "full");

    tapVisitButton(rowOf(*screen, category->name()));
    EXPECT_EQ(screen->visitBadge.label()->text(), "-5");
    EXPECT_EQ(category->visitCountValue(), 0);
    EXPECT_TRUE(plannedExhibitors().empty());
    EXPECT_EQ(rowOf(*screen, category->name()).visitImageName(), "empty");
    EXPECT_TRUE(services->take("saveContext").empty());

    // Another screen plans an exhibitor: the row turns "half" with no help from the row's own fetch.
    auto record = HVVisitExhibitor::insertInManagedObjectContext(*context);
    record->setExhibitor(items[4]);
    visit->addExhibitorsObject(record);
    settleChanges();
    EXPECT_EQ(rowOf(*screen, category->name()).visitImageName(), "half");
}

// The gate of a category button: the log-in first, then the remembered category once after a visit log-in.
TEST_F(CategoryListsTest, TheCategoryButtonWaitsForTheLogIn) {
    auto category = topCategory(4);
    auto screen = openExhibitorCategories();
    tapVisitButton(rowOf(*screen, category->name()));
    ASSERT_EQ(logIns.size(), 1u);
    EXPECT_EQ(category->visitCountValue(), 0);
    logIn(true);
    logIns[0].lock()->didAuthenticate(nullptr, visitModule->account());
    EXPECT_EQ(category->visitCountValue(), category->exhibitorsCountValue());
    EXPECT_EQ(plannedExhibitors().size(), static_cast<std::size_t>(category->exhibitorsCountValue()));
}

// A row toggle of the exhibitor list keeps the category badges right, as the category screen shows them.
TEST_F(CategoryListsTest, ARowToggleKeepsTheCategoryButtonsRight) {
    logIn(true);
    auto category = topCategory(5);
    auto screen = openExhibitorCategories();
    auto list = std::make_shared<HVExhibitorsViewController>();
    list->setCategory(category);
    open(list);
    auto exhibitor = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->fetchedObjects().front());
    tapVisitButton(*cellWithTitle(*list->tableView(), exhibitor->name()));
    ASSERT_TRUE(exhibitor->visit());
    EXPECT_EQ(category->visitCountValue(), 1);
    nav->popViewController(false);
    driver.wait(0.5);
    EXPECT_EQ(rowOf(*screen, category->name()).visitImageName(), "half");
}

// The conference screen of one demo day: only the categories with sessions that day, counted for that day,
// toggled for that day only; its title is the day.
TEST_F(CategoryListsTest, TheConferenceScreenKeepsToItsDay) {
    logIn(true);
    auto conferences = fetchAll<HVConference>("HVConference");
    ASSERT_FALSE(conferences.empty());
    fnd::Date firstStart = *conferences.front()->startDate();
    for (const auto& c : conferences)
        firstStart = std::min(firstStart, *c->startDate(), [](auto a, auto b) { return a.seconds < b.seconds; });
    fnd::Date dayStart = firstStart, dayEnd = firstStart + 86399;
    // One category holds sessions of the day and of the other days; another only of other days.
    auto categories = fetchAll<HVConferenceCategory>("HVConferenceCategory", "parentCategory == nil");
    ASSERT_GE(categories.size(), 2u);
    auto mixed = categories[0], elsewhere = categories[1];
    for (const auto& category : {mixed, elsewhere})
        category->removeConferences(category->conferences());
    std::size_t ofTheDay = 0;
    for (const auto& c : conferences) {
        bool today = c->startDate()->seconds <= dayEnd.seconds;
        if (today && ofTheDay < 3) {
            mixed->addConferencesObject(c);
            ++ofTheDay;
        } else if (!today) {
            mixed->addConferencesObject(c);
            elsewhere->addConferencesObject(c);
        }
    }
    mixed->setPrioValue(1);
    ASSERT_TRUE(context->save());

    auto screen = std::make_shared<HVConferenceCategoriesViewController>();
    screen->setStartDay(dayStart);
    screen->setEndDay(dayEnd);
    services->take();
    open(screen);
    std::string day = event->dateFormatterDayMediumStyle().string(dayStart);
    EXPECT_EQ(screen->title(), day);
    auto pages = services->take("page");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], "page Liste_Scheduler 5 " + day);
    Texts titles = rowTitles(*screen);
    EXPECT_NE(std::find(titles.begin(), titles.end(), mixed->name()), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), elsewhere->name()), titles.end());
    auto& row = rowOf(*screen, mixed->name());
    EXPECT_EQ(row.countLabel().text(), "3");
    EXPECT_EQ(mixed->conferencesCount(), 3u);

    tapVisitButton(row);
    EXPECT_EQ(screen->visitBadge.label()->text(), "+3");
    EXPECT_EQ(visit->conferences().size(), 3u);
    for (const auto& record : visit->conferences())
        EXPECT_LE(record->conference()->startDate()->seconds, dayEnd.seconds);
    EXPECT_EQ(rowOf(*screen, mixed->name()).visitImageName(), "full");
    EXPECT_EQ(mixed->visitCount(), 3u);
    tapVisitButton(rowOf(*screen, mixed->name()));
    EXPECT_TRUE(visit->conferences().empty());
}

// Insertions into and removals from the visit's exhibitors reload the table; a merged save, which replaces
// the relationship's members at once, and changes of other relationships do not.
TEST_F(CategoryListsTest, OnlyInsertionsAndRemovalsOfThePlanReloadTheTable) {
    auto screen = std::make_shared<CountingCategories>();
    open(screen);
    auto exhibitor = fetchAll<HVExhibitor>("HVExhibitor", "id == 1").at(0);
    auto record = HVVisitExhibitor::insertInManagedObjectContext(*context);
    record->setExhibitor(exhibitor);
    visit->addExhibitorsObject(record);
    EXPECT_EQ(screen->reloads, 1);
    record->setDoneValue(true);
    auto product = fetchAll<HVProduct>("HVProduct", "id == 1").at(0);
    auto planned = HVVisitProduct::insertInManagedObjectContext(*context);
    planned->setProduct(product);
    visit->addProductsObject(planned);
    EXPECT_EQ(screen->reloads, 1);
    ASSERT_TRUE(context->save());

    // Another context plans a second exhibitor; its save reaches this one as a merge.
    auto other = store::Context::create(coordinator);
    std::vector<store::SaveNotification> notes;
    other->addDidSaveObserver([&](const store::SaveNotification& n) { notes.push_back(n); });
    auto theirVisit = std::dynamic_pointer_cast<HVVisit>(other->objectWithID(visit->objectID()));
    auto theirs = HVVisitExhibitor::insertInManagedObjectContext(*other);
    theirs->setExhibitor(std::dynamic_pointer_cast<HVExhibitor>(
        other->objectWithID(fetchAll<HVExhibitor>("HVExhibitor", "id == 2").at(0)->objectID())));
    theirVisit->addExhibitorsObject(theirs);
    ASSERT_TRUE(other->save());
    visit->exhibitors(); // the relationship is known in memory, so that the merge replaces it
    context->mergeChanges(notes.at(0));
    EXPECT_EQ(visit->exhibitors().size(), 2u);
    EXPECT_EQ(screen->reloads, 1);

    context->deleteObject(record);
    EXPECT_EQ(screen->reloads, 2);
}
