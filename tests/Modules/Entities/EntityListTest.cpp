// The entity list screen: how a menu entry reaches it, its fetch configuration by filter, category and
// sorting mode, its rows, the search, the visit toggles behind the log-in and the to-do marks.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEntityCategory.h"
#include "Base/Model/HVEntityFilter.h"
#include "Base/Model/HVEntitySortingMode.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitEntity.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVEntityListOpener.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/HVVisitColorsView.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVEntityFilterViewController.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Modules/Entities/HVTableViewEntityCell.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Modules/Entities/EntityFixtures.h"

namespace {

class EntityListTest : public EntityFixtureTest {
protected:
    void SetUp() override {
        EntityFixtureTest::SetUp();
        registerEntitiesScreens(*registry);
        setAuthenticationPresenter([this](const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
            waiting.push_back(delegate);
        });
    }
    void TearDown() override {
        setAuthenticationPresenter({});
        EntityFixtureTest::TearDown();
    }

    // A root screen in a navigation controller, as the menu is.
    std::shared_ptr<HVViewController> showRoot() {
        root = std::make_shared<HVViewController>();
        root->setTitle("root");
        navigation = HVNavigationControllerIPhone::make(root);
        show(navigation);
        return root;
    }
    std::shared_ptr<HVEntityFilterViewController> openModule(const std::string& moduleId) {
        showRoot();
        root->goToEntityModuleWithId(moduleId);
        driver.wait(1);
        return std::dynamic_pointer_cast<HVEntityFilterViewController>(navigation->topViewController());
    }
    std::shared_ptr<HVEntityFilter> filterNamed(const std::string& moduleId, const std::string& name) {
        for (const auto& filter : event->entityModuleWithId(moduleId)->filters())
            if (filter->name() == name)
                return filter;
        return nullptr;
    }
    std::shared_ptr<HVEntityCategory> category(const std::string& id) {
        store::FetchRequest request("HVEntityCategory");
        request.predicate = store::Predicate::format("id == %@", fnd::Value(id));
        auto found = context->fetch(request);
        return found.empty() ? nullptr : std::dynamic_pointer_cast<HVEntityCategory>(found.front());
    }
    static std::vector<std::string> names(HVEntityFilterViewController& list) {
        std::vector<std::string> out;
        auto results = list.fetchedResultsController();
        for (const auto& object : results ? results->fetchedObjects() : std::vector<store::ObjectPtr>())
            out.push_back(object->attributeValue("name").textOr(""));
        return out;
    }
    void logIn() {
        auto account = event->moduleWithName("visit")->account();
        for (const auto& delegate : std::exchange(waiting, {}))
            if (auto live = delegate.lock())
                live->didAuthenticate(nullptr, account);
        driver.wait(0.5);
    }

    std::vector<std::weak_ptr<HVAuthenticationViewControllerDelegate>> waiting;
    std::shared_ptr<HVViewController> root;
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

} // namespace

TEST_F(EntityListTest, AMenuEntryOpensTheListAndAnEntityItsDetailScreen) {
    // The news screen, as its module installs it.
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::News, [](const std::shared_ptr<HVEntity>& entity) {
        return HVEntityBaseViewController::make<HVEntityViewController>(entity);
    });
    // The filter menu was seen already.
    fnd::UserDefaults::standard().setBool(true, HVEntityFilterViewController::displayedMenuKey("lns-news"));
    auto list = openModule("lns-news");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->menu()->isOpen());
    EXPECT_EQ(services->take("stat LNS"), std::vector<std::string>{"stat LNS lns-news"});
    EXPECT_EQ(list->entityName(), "HVEntity");
    auto first = names(*list);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(driver.tap(first.front()));
    driver.wait(1);
    auto detail = std::dynamic_pointer_cast<HVEntityBaseViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->entity()->name(), first.front());
    // Released, the screen deselects its row.
    navigation->popViewController(false);
    detail.reset();
    driver.wait(1);
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

TEST_F(EntityListTest, AModuleOfOneEntityOpensItDirectly) {
    auto entity = fixtureEntity();
    entity->module()->setEvent(event);
    auto screen = openModule("fixture-module");
    EXPECT_FALSE(screen);
    auto detail = std::dynamic_pointer_cast<HVEntityViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->entity(), entity);
}

TEST_F(EntityListTest, TheDefaultFilterIsTheLastOneShownByDefault) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", nullptr, nullptr);
    std::shared_ptr<HVEntityFilter> expected;
    for (const auto& filter : list->filters())
        if (filter->displayValue())
            expected = filter;
    ASSERT_TRUE(expected);
    EXPECT_EQ(list->filter(), expected);
    EXPECT_EQ(list->filter()->name(), "Gold");
}

TEST_F(EntityListTest, TheVisitFilterListsPlannedEntitiesWithoutCacheAndWithAnAddRow) {
    auto visitFilter = filterNamed("lns-partners", "My visit");
    ASSERT_TRUE(visitFilter);
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", visitFilter, nullptr);
    EXPECT_FALSE(list->cached());
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), "");
    EXPECT_TRUE(list->displayAddCell());
    EXPECT_TRUE(names(*list).empty());
    auto planned = demoEntity("lns-partners-e3");
    auto record = HVVisitEntity::insertInManagedObjectContext(*context);
    planned->setVisit(record);
    list->loadFilter();
    EXPECT_EQ(names(*list), std::vector<std::string>{planned->name()});
}

TEST_F(EntityListTest, TheVisitPlanOpensAModulesPlannedEntitiesThroughAFilterOfItsOwn) {
    // The plan's filter of the moment lives in a context of its own that is never saved.
    auto scratch = store::Context::create(store::Coordinator::create(eventModel()));
    auto filter = scratch->insertObject("HVEntityFilter");
    filter->setAttributeValue("name", fnd::Value("My visit"));
    filter->setAttributeValue("type", fnd::Value("visit"));
    auto planned = demoEntity("lns-partners-e3");
    planned->setVisit(HVVisitEntity::insertInManagedObjectContext(*context));

    auto list = std::dynamic_pointer_cast<HVEntityFilterViewController>(
        entityFilterViewController({"lns-partners", filter}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->filter(), filter);
    list->loadFilter();
    EXPECT_EQ(names(*list), std::vector<std::string>{planned->name()});
    EXPECT_FALSE(entityFilterViewController({"lns-partners", nullptr})) << "no filter, no list";
}

TEST_F(EntityListTest, CacheNamesFollowTheFilterAndTheSortingMode) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-news", nullptr, nullptr);
    std::string before = list->fetchedResultsControllerCacheName();
    EXPECT_EQ(before.rfind("CacheHVEntityFilterViewControllerFilter(", 0), 0u) << before;
    EXPECT_NE(before.find("WithEntityModule(lns-news)"), std::string::npos) << before;
    auto modes = list->orderedSortingModes();
    ASSERT_GE(modes.size(), 2u);
    std::size_t other = modes[0] == list->sortingMode() ? 1 : 0;
    list->sort(other);
    EXPECT_EQ(list->sortingMode(), modes[other]);
    EXPECT_NE(list->fetchedResultsControllerCacheName(), before);
}

TEST_F(EntityListTest, TheThirdFieldModeSortsOnItsSlot) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", nullptr, nullptr);
    auto modes = list->orderedSortingModes();
    int fields = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i]->type() != "field")
            continue;
        ++fields;
        list->sort(i);
        EXPECT_EQ(list->fieldSortingPropertyName(), "sortingValue" + std::to_string(std::min(fields, 5)));
        EXPECT_EQ(list->defaultSectionNameKeyPath(), list->fieldSortingPropertyName());
    }
    EXPECT_EQ(fields, 6);
}

TEST_F(EntityListTest, ACategoryFilterStartsInsideItsCategory) {
    auto gold = filterNamed("lns-partners", "Gold");
    ASSERT_TRUE(gold);
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", gold, nullptr);
    ASSERT_TRUE(list->parentCategory());
    EXPECT_EQ(list->parentCategory()->id(), "lns-partners-gold");
}

TEST_F(EntityListTest, TheSearchFindsSearchableFieldsOfTheModuleOnly) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", nullptr, nullptr);
    showRoot();
    root->pushScreen(list, root.get(), false);
    driver.wait(0.5);
    auto search = [&](const std::string& text) {
        list->setSearchText(text);
        list->searchOp();
        std::vector<std::string> found;
        for (const auto& object : list->searchFetchedResultsController()->fetchedObjects())
            found.push_back(object->attributeValue("id").textOr(""));
        return found;
    };
    // "Japan" is a country, a searchable field; "support makers since" is in "About", which is not.
    auto japan = search("japan");
    EXPECT_FALSE(japan.empty());
    for (const auto& id : japan)
        EXPECT_EQ(id.rfind("lns-partners-", 0), 0u) << id;
    EXPECT_TRUE(search("makers since").empty());
}

TEST_F(EntityListTest, AnEntityRowTogglesItsVisitBehindTheLogIn) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-news", nullptr, nullptr);
    showRoot();
    root->pushScreen(list, root.get(), false);
    driver.wait(0.5);
    auto table = list->tableView();
    auto cell = std::dynamic_pointer_cast<HVTableViewEntityCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    auto entity = std::dynamic_pointer_cast<HVEntity>(list->objectAtIndexPath(*table, {0, 0}));
    ASSERT_FALSE(entity->visit());
    EXPECT_EQ(cell->visitImageName(), "empty");
    cell->visitButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_FALSE(entity->visit());
    logIn();
    ASSERT_TRUE(entity->visit());
    EXPECT_EQ(list->visitBadge().label()->text(), "+1");
    table->reloadData();
    driver.settle();
    cell = std::dynamic_pointer_cast<HVTableViewEntityCell>(table->cellForRowAtIndexPath({0, 0}));
    EXPECT_EQ(cell->visitImageName(), "full");
}

TEST_F(EntityListTest, ACategoryAddsItsMissingEntitiesOrRemovesThemAll) {
    event->moduleWithName("visit")->account()->setAuthenticatedValue(true);
    auto silver = category("lns-partners-silver");
    ASSERT_TRUE(silver);
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", filterNamed("lns-partners", "Levels"),
                                                               nullptr);
    showRoot();
    root->pushScreen(list, root.get(), false);
    driver.wait(0.5);
    auto members = HVEntityCategory::entitiesInCategory(*silver);
    ASSERT_GE(members.size(), 2u);
    members[0]->setVisit(HVVisitEntity::insertInManagedObjectContext(*context));
    long total = static_cast<long>(members.size());
    ui::Button button;
    list->toggleVisit(&button, silver);
    EXPECT_EQ(list->visitBadge().label()->text(), "+" + std::to_string(total - 1));
    for (const auto& member : members)
        EXPECT_TRUE(member->visit());
    EXPECT_EQ(silver->visitCountValue(), silver->childrenCountValue());
    driver.wait(2);
    list->toggleVisit(&button, silver);
    EXPECT_EQ(list->visitBadge().label()->text(), "-" + std::to_string(total));
    for (const auto& member : members)
        EXPECT_FALSE(member->visit());
    EXPECT_EQ(silver->visitCountValue(), 0);
}

TEST_F(EntityListTest, TheFilterMenuOpensByItselfOnceAndItsChoiceReplacesTheLists) {
    fnd::UserDefaults::standard().removeObjectForKey(HVEntityFilterViewController::displayedMenuKey("lns-partners"));
    auto list = openModule("lns-partners");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->menu());
    EXPECT_TRUE(list->menu()->isOpen());
    EXPECT_EQ(list->title(), list->filter()->name());
    EXPECT_TRUE(driver.find("dropdown"));
    ASSERT_TRUE(driver.tap("By country"));
    driver.wait(1);
    EXPECT_EQ(services->take("stat EPOINT"), std::vector<std::string>{"stat EPOINT categories"});
    // One list in place of the run, over the root.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto chosen = std::dynamic_pointer_cast<HVEntityFilterViewController>(navigation->topViewController());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->filter()->name(), "By country");
    // Not again, for this module, also for a new list after a restart of the defaults.
    EXPECT_FALSE(chosen->menu()->isOpen());
    fnd::UserDefaults::standard().synchronize();
    auto again = openModule("lns-partners");
    EXPECT_FALSE(again->menu()->isOpen());
}

TEST_F(EntityListTest, OneFilterGivesNoMenuAndKeepsTheModuleTitle) {
    auto entity = fixtureEntity();
    entity->module()->setEvent(event);
    auto second = HVEntity::insertInManagedObjectContext(*context);
    second->setId(fnd::Value("fixture-e2"));
    second->setName(fnd::Value("Second"));
    second->setModule(entity->module());
    auto filter = HVEntityFilter::insertInManagedObjectContext(*context);
    filter->setName(fnd::Value("Everything"));
    filter->setType(fnd::Value("all"));
    filter->setEntityModule(entity->module());
    auto list = openModule("fixture-module");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->menu());
    EXPECT_EQ(list->title(), "Fixture module");
    EXPECT_FALSE(driver.find("dropdown"));
    EXPECT_EQ(names(*list), (std::vector<std::string>{"Fixture entity", "Second"}));
}

TEST_F(EntityListTest, TheVisitListTicksAndUnticksItsToDoMarks) {
    auto planned = demoEntity("lns-partners-e3");
    auto record = HVVisitEntity::insertInManagedObjectContext(*context);
    planned->setVisit(record);
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", filterNamed("lns-partners", "My visit"),
                                                               nullptr);
    showRoot();
    root->pushScreen(list, root.get(), false);
    driver.wait(0.5);
    auto cellAt = [&] {
        return std::dynamic_pointer_cast<HVTableViewEntityCell>(list->tableView()->cellForRowAtIndexPath({0, 0}));
    };
    auto cell = cellAt();
    ASSERT_TRUE(cell && cell->isCheckboxDisplayed());
    EXPECT_FALSE(cell->checkboxButton()->isSelected());
    cell->checkboxButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(record->doneValue());
    cell->checkboxButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(record->doneValue());
    list->tableView()->reloadData();
    driver.settle();
    EXPECT_FALSE(cellAt()->checkboxButton()->isSelected());
}

TEST_F(EntityListTest, TheEntityCellLaysOutItsTextsBesideTheCount) {
    HVTableViewEntityCell cell(ui::TableViewCellStyle::Subtitle, "cell");
    cell.setFrame({0, 0, 320, 68});
    cell.textLabel().setText("Title alone");
    cell.layoutIfNeeded();
    // Nothing at the right: the texts go to 12 points from the edge; the title alone is centred.
    EXPECT_EQ(cell.contentView().frame().width(), 308);
    EXPECT_TRUE(cell.detailTextLabel()->isHidden());
    auto title = cell.textLabel().frame();
    EXPECT_NEAR(title.midY(), 34, 1);
    cell.setCount(0);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.countLabel()->text(), "0");
    EXPECT_FALSE(cell.countLabel()->isHidden());
    EXPECT_EQ(cell.contentView().frame().width(), 308 - cell.countImageView()->frame().width());
    cell.countLabel()->setText("");
    cell.setNeedsLayout();
    cell.layoutIfNeeded();
    EXPECT_TRUE(cell.countLabel()->isHidden());
    // The checkbox takes the accessory place at 0.8 of the row's height; without it the count is back.
    cell.setCheckboxDisplayed(true);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.accessoryView(), cell.checkboxButton());
    EXPECT_NEAR(cell.checkboxButton()->bounds().width(), 0.8 * 68, 1e-6);
    cell.setIconColor(gfx::Color::rgb(1, 0, 0));
    auto tinted = cell.checkboxButton()->imageForState(ui::ControlStateNormal);
    cell.setIconColor(gfx::Color::rgb(1, 0, 0));
    EXPECT_EQ(cell.checkboxButton()->imageForState(ui::ControlStateNormal), tinted);
    cell.setIconColor(gfx::Color::rgb(0, 0, 1));
    EXPECT_NE(cell.checkboxButton()->imageForState(ui::ControlStateNormal), tinted);
    cell.setCheckboxDisplayed(false);
    EXPECT_EQ(cell.accessoryView(), cell.countImageView());
}
