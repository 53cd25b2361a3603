#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVPartner.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionsViewController.h"
#include "CatalogueTestSupport.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Modules/Catalogue/HVPartnersViewController.h"
#include "Modules/Catalogue/HVProductsViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/ImageView.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace {

std::vector<std::string> described(const std::vector<store::SortDescriptor>& descriptors) {
    std::vector<std::string> out;
    for (const auto& d : descriptors)
        out.push_back(d.description());
    return out;
}

using Texts = std::vector<std::string>;

const std::string terminator = "\x7f";

class ItemListsTest : public CatalogueTest {
protected:
    std::shared_ptr<HVExhibitorsViewController> openExhibitors(std::shared_ptr<HVExhibitorCategory> category = {}) {
        auto list = std::make_shared<HVExhibitorsViewController>();
        list->setCategory(category);
        return open(list);
    }

    // The fetch a list runs now, in one line per part.
    static Texts fetchOf(HVItemsTableViewController& list) {
        return {list.predicate() ? list.predicate()->description() : "none",
                fmt::format("{}", fmt::join(described(list.sortDescriptors()), ", ")),
                list.sectionNameKeyPath(), std::to_string(list.numberOfCharForSectionIndexTitle()),
                list.fetchedResultsControllerCacheName()};
    }

    static std::vector<std::string> sectionNames(HVTableViewController& list) {
        std::vector<std::string> names;
        for (const auto& section : list.fetchedResultsController()->sections())
            names.push_back(section.name);
        return names;
    }
};

const std::string whole = std::to_string(HVItemsTableViewController::WholeSectionName);

} // namespace

// The demo's exhibitors sort by name, hall, country and three extras, highlighted first ("headh"): each mode
// has its own fetch and cache name, and without highlighted first the plain keys.
TEST_F(ItemListsTest, EachSortingModeOfTheExhibitorListHasItsOwnFetch) {
    auto list = openExhibitors();
    ASSERT_EQ(list->sortingModes().size(), 6u);
    EXPECT_TRUE(list->highlightedFirst());
    struct Case {
        std::size_t mode;
        bool first;
        Texts fetch;
    };
    const std::string cache = "cacheHVExhibitorsViewController";
    const std::vector<Case> cases = {
        {0, true, {"TRUEPREDICATE", "sortNameHighlighted ASC", "sectionNameHighlighted", "1", cache + "AZHighlightedTop"}},
        {1, true,
         {"TRUEPREDICATE", "sectionHall ASC, stand ASC ci, name ASC ci", "sectionHall", whole,
          cache + "HallHighlightedTop"}},
        {2, true, {"TRUEPREDICATE", "sectionCountry ASC, name ASC ci", "sectionCountry", "2", cache + "CountryHighlightedTop"}},
        {3, true, {"(extra1 != nil)", "sectionExtra1 ASC, name ASC ci", "sectionExtra1", whole, cache + "E1HighlightedTop"}},
        {5, true, {"(extra3 != nil)", "sectionExtra3 ASC, name ASC ci", "sectionExtra3", whole, cache + "E3HighlightedTop"}},
        {0, false, {"TRUEPREDICATE", "name ASC ci", "sectionName", "1", cache + "AZ"}},
        {1, false, {"TRUEPREDICATE", "hall ASC ci, stand ASC ci, name ASC ci", "hall", whole, cache + "Hall"}},
        {2, false, {"TRUEPREDICATE", "country ASC ci, name ASC ci", "country", "2", cache + "Country"}},
        {4, false, {"(extra2 != nil)", "extra2 ASC, name ASC ci", "extra2", whole, cache + "E2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.first ? " highlighted first" : ""));
        list->setHighlightedFirst(c.first);
        list->sort(c.mode);
        EXPECT_EQ(list->sortingModesIndex(), c.mode);
        EXPECT_EQ(fetchOf(*list), c.fetch);
        EXPECT_GT(list->fetchedResultsController()->fetchedObjects().size(), 0u);
    }
    // Items without the extra are left out of its mode (every third exhibitor has no "Kind").
    list->sort(4);
    EXPECT_EQ(list->fetchedResultsController()->fetchedObjects().size(), 200u);
}

// The toggles and the category add their letters first; turning a toggle off comes back to the same cache.
TEST_F(ItemListsTest, TogglesAndTheCategoryNameTheirFetchAndCache) {
    auto category = fetchAll<HVExhibitorCategory>("HVExhibitorCategory", "parentCategory == nil").at(0);
    category->setIdValue(12);
    auto list = openExhibitors(category);
    ASSERT_TRUE(list->filteringHighlightedOption());
    ASSERT_TRUE(list->filteringMyVisitOption());
    EXPECT_FALSE(list->filteringHighlightedOption()->isSelected());
    const std::string plain = list->fetchedResultsControllerCacheName();
    EXPECT_EQ(plain, "cacheHVExhibitorsViewControllerC12AZHighlightedTop");

    list->toggleFiltering(list->filteringHighlightedOption());
    EXPECT_TRUE(list->filteringHighlightedOption()->isSelected());
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), "cacheHVExhibitorsViewControllerHC12AZHighlightedTop");
    for (const auto& object : list->fetchedResultsController()->fetchedObjects()) {
        auto exhibitor = std::static_pointer_cast<HVExhibitor>(object);
        EXPECT_TRUE(exhibitor->highlightedValue());
        auto categories = exhibitor->categories();
        EXPECT_NE(std::find(categories.begin(), categories.end(), category), categories.end());
    }
    list->toggleFiltering(list->filteringMyVisitOption());
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), "cacheHVExhibitorsViewControllerHVC12AZHighlightedTop");
    EXPECT_EQ(list->predicate()->description().find("(highlighted == true AND visit != nil AND "), 0u);
    list->toggleFiltering(list->filteringHighlightedOption());
    list->toggleFiltering(list->filteringMyVisitOption());
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), plain);

    // The page names the category under its parent.
    auto sub = category->subCategories().at(0);
    services->take("page");
    openExhibitors(sub);
    EXPECT_EQ(services->take("page"), (Texts{"page Liste_Exhibitors 4 " + category->name() + " " + sub->name()}));
}

// Highlighted exhibitors lead in a section "*"; the exhibitors without a country close the country mode.
TEST_F(ItemListsTest, HighlightedItemsLeadAndNamelessOnesClose) {
    auto list = openExhibitors();
    auto names = sectionNames(*list);
    ASSERT_GT(names.size(), 2u);
    EXPECT_EQ(names.front(), "*");
    const auto& first = list->fetchedResultsController()->sections().front();
    EXPECT_EQ(first.numberOfObjects(), 12u); // every 25th of 300
    std::string previous;
    for (std::size_t row = 0; row < first.numberOfObjects(); ++row) {
        auto exhibitor = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({0, row}));
        EXPECT_TRUE(exhibitor->highlightedValue());
        EXPECT_LE(previous, exhibitor->sortNameHighlighted());
        previous = exhibitor->sortNameHighlighted();
    }

    list->sort(2); // by country
    names = sectionNames(*list);
    EXPECT_EQ(names.front(), "*");
    EXPECT_EQ(names.back(), terminator);
    std::size_t without = list->fetchedResultsController()->sections().back().numberOfObjects();
    EXPECT_GT(without, 0u);
    // The index reads two letters of each country.
    auto titles = list->sectionIndexTitlesForTableView(*list->tableView());
    ASSERT_GT(titles.size(), 3u);
    EXPECT_EQ(titles[0], ui::TableViewIndexSearch);
    EXPECT_EQ(titles[2].size(), 2u);

    // By hall: highlighted first, then grouped by hall, by stand and name within; bullets in the index.
    list->sort(1);
    names = sectionNames(*list);
    EXPECT_EQ(names.front(), "*");
    titles = list->sectionIndexTitlesForTableView(*list->tableView());
    ASSERT_EQ(titles.size(), names.size() + 1);
    EXPECT_EQ(titles[0], ui::TableViewIndexSearch);
    for (std::size_t i = 1; i < titles.size(); ++i)
        EXPECT_EQ(titles[i], HVItemsTableViewController::IndexBullet);
    EXPECT_EQ(list->sectionForSectionIndexTitle(*list->tableView(), HVItemsTableViewController::IndexBullet, 1), 0);
    EXPECT_EQ(list->sectionForSectionIndexTitle(*list->tableView(), HVItemsTableViewController::IndexBullet, 3), 2);
    const auto& hall = list->fetchedResultsController()->sections()[1];
    for (std::size_t row = 1; row < hall.numberOfObjects(); ++row) {
        auto a = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({1, row - 1}));
        auto b = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({1, row}));
        EXPECT_EQ(a->sectionHall(), b->sectionHall());
        EXPECT_LE(fnd::Value(a->stand()).asText(), b->stand());
    }
}

// The product list knows names and extras; a hall asked of it lists alphabetically, under the same cache as
// the alphabetical mode. The partner list is every partner by name.
TEST_F(ItemListsTest, ProductsFallBackToNamesAndPartnersAreListedByName) {
    auto module = std::dynamic_pointer_cast<HVProductModule>(event->moduleWithName("product"));
    auto products = open(std::make_shared<HVProductsViewController>());
    EXPECT_EQ(products->sortingModes().size(), 4u); // alpha and three extras
    EXPECT_EQ(fetchOf(*products)[4], "cacheHVProductsViewControllerAZHighlightedTop");
    EXPECT_EQ(products->fetchedResultsController()->fetchedObjects().size(), 150u);
    // A product's row reads its price.
    auto product = std::static_pointer_cast<HVProduct>(products->fetchedResultsController()->objectAtIndexPath({0, 0}));
    auto row = cellWithTitle(*products->tableView(), product->name());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->detailTextLabel()->text(), product->price());

    module->setSort("hall,alpha");
    auto fallback = open(std::make_shared<HVProductsViewController>());
    ASSERT_EQ(fallback->sortingModes()[0][1], "hall");
    EXPECT_EQ(fetchOf(*fallback), fetchOf(*products));
    EXPECT_EQ(fallback->fetchedResultsController()->fetchedObjects().size(), 150u);

    auto partners = open(std::make_shared<HVPartnersViewController>());
    EXPECT_EQ(described(partners->sortDescriptors()), (Texts{"name ASC custom"}));
    // Names in the order people read them: the numbers by their value.
    Texts names;
    for (const auto& partner : partners->fetchedResultsController()->fetchedObjects())
        names.push_back(partner->attributeValue("name").textOr(""));
    EXPECT_EQ(names, (Texts{"Partner 1", "Partner 2", "Partner 3", "Partner 4", "Partner 5", "Partner 6",
                            "Partner 7", "Partner 8", "Partner 9", "Partner 10", "Partner 11", "Partner 12"}));
    EXPECT_EQ(partners->tabBarItem().title, "Partners");
    EXPECT_TRUE(partners->tabBarItem().image);
    EXPECT_TRUE(cellWithTitle(*partners->tableView(), "Partner 1"));
    EXPECT_TRUE(partners->options.sortingOptions()->options().empty());
}

// A module with a single mode offers no sorting entry; each choice rebuilds the list at once and brings both
// tables to their top; a new screen starts afresh.
TEST_F(ItemListsTest, ThePanelSortsAndFiltersAndANewScreenStartsAfresh) {
    auto module = std::dynamic_pointer_cast<HVProductModule>(event->moduleWithName("product"));
    module->setExtras("");
    auto products = open(std::make_shared<HVProductsViewController>());
    EXPECT_EQ(products->sortingModes().size(), 1u);
    EXPECT_TRUE(products->options.sortingOptions()->options().empty());
    EXPECT_EQ(products->options.filteringOptions()->options().size(), 2u);

    auto list = openExhibitors();
    const auto& sorting = list->options.sortingOptions()->options();
    ASSERT_EQ(sorting.size(), 6u);
    EXPECT_TRUE(sorting[0]->isSelected());
    auto table = list->tableView();
    table->setContentOffset({0, 2000});
    list->searchTableView()->setContentOffset({0, 500});
    sorting[1]->execute();
    driver.wait(0.5);
    EXPECT_EQ(list->sortingModesIndex(), 1u);
    EXPECT_TRUE(sorting[1]->isSelected());
    EXPECT_FALSE(sorting[0]->isSelected());
    EXPECT_EQ(list->sectionNameKeyPath(), "sectionHall");
    EXPECT_EQ(table->contentOffset().y, -table->contentInset().top);
    EXPECT_EQ(list->searchTableView()->contentOffset().y, -list->searchTableView()->contentInset().top);

    list->filteringHighlightedOption()->execute();
    driver.wait(0.5);
    EXPECT_TRUE(list->filteringHighlightedOption()->isSelected());
    EXPECT_EQ(list->fetchedResultsController()->fetchedObjects().size(), 12u);

    auto again = openExhibitors();
    EXPECT_EQ(again->sortingModesIndex(), 0u);
    EXPECT_FALSE(again->filteringHighlightedOption()->isSelected());
    EXPECT_FALSE(again->filteringMyVisitOption()->isSelected());
    EXPECT_EQ(again->fetchedResultsController()->fetchedObjects().size(), 300u);
}

// A row: name, place, icon (the placeholder first), the highlight colour for a highlighted exhibitor, and
// the visit state; a tap pushes the exhibitor's card, whose release deselects the row.
TEST_F(ItemListsTest, RowsShowTheItemAndATapPushesItsCard) {
    auto list = openExhibitors();
    services->take();
    auto table = list->tableView();
    auto first = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({0, 0}));
    ASSERT_TRUE(first->highlightedValue());
    auto cell = std::dynamic_pointer_cast<HVTableViewVisitIconCell>(cellWithTitle(*table, first->name()));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->detailTextLabel()->text(), first->location());
    EXPECT_TRUE(cell->favorite());
    EXPECT_TRUE(cell->iconView()->image());
    EXPECT_EQ(cell->visitImageName(), "empty");
    EXPECT_TRUE(cell->iconColor());

    driver.tap(driver.screenCenter(cell->textLabel()));
    driver.settle();
    ASSERT_EQ(cards.size(), 1u);
    auto card = cards[0].lock();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->item, first);
    EXPECT_EQ(top(), card);
    EXPECT_EQ(table->indexPathForSelectedRow(), (ui::IndexPath{0, 0}));
    card.reset();
    nav->popViewController(false);
    driver.wait(0.5);
    EXPECT_TRUE(cards[0].expired());
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // Without a card for the kind, the row is only deselected.
    HVScreenRegistry::shared()->install<HVCardSlot>("HVExhibitor", {});
    driver.tap(driver.screenCenter(cell->textLabel()));
    driver.wait(0.5);
    EXPECT_EQ(top(), list);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(ItemListsTest, APartnerTapSendsItsPageBeforeItsCardOpens) {
    auto partners = open(std::make_shared<HVPartnersViewController>());
    services->take();
    auto cell = cellWithTitle(*partners->tableView(), "Partner 3");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->imageView().image());
    driver.tap(driver.screenCenter(*cell));
    driver.settle();
    auto log = services->take("page");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "page Partner 3 7 Partenaire");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<HVPartner>(cards[0].lock()->item)->name(), "Partner 3");
}

// The row's button plans the exhibitor (one plan item, +1, "full", its categories counted) and unplans it
// (the item gone, -1); nothing is saved until the screen goes.
TEST_F(ItemListsTest, TheRowButtonPlansAndUnplansItsExhibitor) {
    logIn(true);
    auto list = openExhibitors();
    services->take();
    auto table = list->tableView();
    auto exhibitor = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({0, 1}));
    auto categories = exhibitor->categories();
    ASSERT_EQ(categories.size(), 2u);
    std::vector<std::int32_t> counts;
    for (const auto& c : categories)
        counts.push_back(c->visitCountValue());
    auto cell = cellWithTitle(*table, exhibitor->name());
    ASSERT_TRUE(cell);

    tapVisitButton(*cell);
    ASSERT_TRUE(exhibitor->visit());
    EXPECT_EQ(plannedExhibitors(), (std::vector<std::shared_ptr<HVVisitExhibitor>>{exhibitor->visit()}));
    EXPECT_EQ(list->visitBadge.label()->text(), "+1");
    cell = cellWithTitle(*table, exhibitor->name());
    EXPECT_EQ(static_cast<HVTableViewVisitCell&>(*cell).visitImageName(), "full");
    for (std::size_t i = 0; i < categories.size(); ++i)
        EXPECT_EQ(categories[i]->visitCountValue(), counts[i] + 1);
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(services->take("saveContext").empty());

    auto record = exhibitor->visit();
    tapVisitButton(*cell);
    EXPECT_FALSE(exhibitor->visit());
    EXPECT_TRUE(record->isDeleted());
    EXPECT_TRUE(plannedExhibitors().empty());
    EXPECT_EQ(list->visitBadge.label()->text(), "-1");
    EXPECT_EQ(static_cast<HVTableViewVisitCell&>(*cellWithTitle(*table, exhibitor->name())).visitImageName(), "empty");
    for (std::size_t i = 0; i < categories.size(); ++i)
        EXPECT_EQ(categories[i]->visitCountValue(), counts[i]);

    nav->popViewController(false);
    driver.wait(0.5);
    EXPECT_EQ(services->take("saveContext").size(), 1u);
}

// The demo's visit account has not logged in: the first tap asks for the log-in, and the remembered row is
// toggled once after a log-in for the visit, never for another module or a cancel.
TEST_F(ItemListsTest, TheGateResumesTheRememberedRowAfterAVisitLogIn) {
    auto list = openExhibitors();
    auto exhibitor = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({0, 2}));
    auto cell = cellWithTitle(*list->tableView(), exhibitor->name());
    ASSERT_TRUE(cell);
    tapVisitButton(*cell);
    ASSERT_EQ(logIns.size(), 1u);
    EXPECT_FALSE(exhibitor->visit());
    auto delegate = logIns[0].lock();
    ASSERT_TRUE(delegate);

    delegate->didFail(nullptr);
    EXPECT_FALSE(exhibitor->visit());
    auto other = HVAccount::insertInManagedObjectContext(*context);
    event->moduleWithName("networking")->setAccount(other);
    delegate->didAuthenticate(nullptr, other);
    EXPECT_FALSE(exhibitor->visit());

    logIn(true);
    delegate->didAuthenticate(nullptr, visitModule->account());
    EXPECT_TRUE(exhibitor->visit());
    EXPECT_EQ(plannedExhibitors().size(), 1u);
    EXPECT_EQ(logIns.size(), 1u);

    // An item deleted meanwhile leaves the toggle with nothing to do.
    auto second = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({0, 3}));
    logIn(false);
    tapVisitButton(*cellWithTitle(*list->tableView(), second->name()));
    ASSERT_EQ(logIns.size(), 2u);
    context->deleteObject(second);
    logIn(true);
    logIns[1].lock()->didAuthenticate(nullptr, visitModule->account());
    EXPECT_EQ(plannedExhibitors().size(), 1u);
}

// With "my visit" on, a row whose item leaves the plan leaves the list at once; a reused cell calls only the
// row it shows now.
TEST_F(ItemListsTest, MyVisitDropsAnUnplannedRowAndAReusedCellCallsOnce) {
    logIn(true);
    auto all = fetchAll<HVExhibitor>("HVExhibitor", "id <= 3");
    for (const auto& exhibitor : all) {
        auto record = HVVisitExhibitor::insertInManagedObjectContext(*context);
        record->setExhibitor(exhibitor);
        visit->addExhibitorsObject(record);
    }
    auto list = openExhibitors();
    list->toggleFiltering(list->filteringMyVisitOption());
    driver.settle();
    ASSERT_EQ(list->fetchedResultsController()->fetchedObjects().size(), 3u);
    auto shown = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->fetchedObjects()[0]);
    tapVisitButton(*cellWithTitle(*list->tableView(), shown->name()));
    EXPECT_EQ(list->fetchedResultsController()->fetchedObjects().size(), 2u);
    EXPECT_EQ(list->tableView()->visibleCells().size(), 2u);
    EXPECT_FALSE(cellWithTitle(*list->tableView(), shown->name()));

    // One cell configured for a row, then for another: its button plans only the second.
    list->toggleFiltering(list->filteringMyVisitOption());
    auto table = list->tableView();
    auto reused = std::dynamic_pointer_cast<HVTableViewVisitCell>(
        HVCellClassRegistry::make("HVTableViewVisitIconCell", ui::TableViewCellStyle::Subtitle, "reuse"));
    list->configureCell(*table, *reused, {0, 5});
    list->configureCell(*table, *reused, {0, 6});
    auto fifth = list->objectAtIndexPath(*table, {0, 5});
    auto sixth = list->objectAtIndexPath(*table, {0, 6});
    ASSERT_FALSE(fifth->toOne("visit"));
    ASSERT_FALSE(sixth->toOne("visit"));
    reused->visitButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(fifth->toOne("visit"));
    EXPECT_TRUE(sixth->toOne("visit"));
    EXPECT_EQ(plannedExhibitors().size(), 3u);
}

// Without a visit module the toggle still makes and deletes the exhibitor's plan item.
TEST_F(ItemListsTest, WithoutAVisitModuleTheToggleTouchesNoPlan) {
    context->deleteObject(visitModule);
    visit.reset();
    auto list = openExhibitors();
    EXPECT_FALSE(list->filteringMyVisitOption());
    auto exhibitor = std::static_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath({0, 0}));
    auto cell = cellWithTitle(*list->tableView(), exhibitor->name());
    tapVisitButton(*cell);
    ASSERT_TRUE(exhibitor->visit());
    EXPECT_FALSE(exhibitor->visit()->visit());
    tapVisitButton(*cell);
    EXPECT_FALSE(exhibitor->visit());
}
