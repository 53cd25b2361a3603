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
#include "Base/Model/ImportOperation.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVEntityListOpener.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVEntityFilterViewController.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Modules/Entities/HVTableViewEntityCell.h"
#include "Modules/Entities/HVVisitColorsView.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Modules/Entities/EntityFixtures.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

// A module of its own: categories "1" (with "1a" and "1z" of prio 0 under it), "12" and "21" without a field,
// "jp" of the country field, five entities whose paths name them (and names of nothing), every kind of filter
// and of sorting mode.
const char* kindsModule = R"({
    "_id": "kinds", "name": "Kinds", "tp": "generic",
    "structure": {"sections": [{"name": "S", "f": [
        {"id": "k-country", "name": "Country", "tp": "text", "sc": 1},
        {"id": "k-about", "name": "About", "tp": "text"}]}]},
    "settings": {
        "filters": "all\u001eAll\u001e\u001dcategories\u001eBy level\u001e\u001dcategories\u001eBy country\u001ek-country\u001dhighlight\u001eSelection\u001e\u001dvisit\u001eMy visit\u001e",
        "sort": [{"sortId": 1, "name": "Name", "type": "alpha", "default": 1},
                 {"sortId": 2, "name": "Date", "type": "date"},
                 {"sortId": 3, "name": "Highlight", "type": "highlight"},
                 {"sortId": 4, "name": "Visit", "type": "visit"},
                 {"sortId": 5, "name": "Country", "type": "field", "fdid": "k-country"}],
        "display_counter": 1},
    "categories": {"list": [
        {"_id": "1a", "name": "One A", "prio": 1, "parent": "1"},
        {"_id": "1z", "name": "One, all", "prio": 0, "parent": "1"},
        {"_id": "1", "name": "One", "prio": 1, "clr": "FF0000"},
        {"_id": "12", "name": "Twelve", "prio": 2, "clr": "00FF00"},
        {"_id": "21", "name": "Twenty-one", "prio": 3},
        {"_id": "jp", "name": "Japan", "prio": 1, "fdid": "k-country"}]},
    "elements": {"list": [
        {"_id": "a", "name": "Alpha", "cats": ["1a", "1", "jp"], "h": 1,
         "f": [{"fdid": "k-country", "s": "Japan"}, {"fdid": "k-about", "s": "Kyoto makers"}]},
        {"_id": "b", "name": "Bravo", "cats": ["12"], "desc": "The second", "start": 1781035200000},
        {"_id": "c", "name": "Charlie", "cats": ["21", "x1"], "start": 1781035200000, "end": 1781208000000},
        {"_id": "d", "name": "Delta", "cats": ["x", "1"]},
        {"_id": "e", "name": "Echo", "cats": ["1a", "1z"]}]}})";

// Lists are reached in two ways: openModule() goes through the root screen as a menu entry does,
// and push() shows a list built by the test with the filter and category it wants. The log-in is
// replaced by a queue, so a test decides when, or whether, it succeeds.
class EntityListTest : public EntityFixtureTest {
protected:
    void SetUp() override {
        EntityFixtureTest::SetUp();
        registerEntitiesScreens(*registry);
        // In place of a log-in screen the slot keeps the delegate that asked. Nothing goes on
        // until logIn() answers it, which lets a test look at the state between the request and
        // its success.
        registry->install<HVAuthenticationSlot>(
            [this](const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
                waiting.push_back(delegate);
            });
    }
    void TearDown() override {
        // The installed function holds a pointer to this fixture, so the slot is emptied before
        // the fixture goes away.
        registry->install<HVAuthenticationSlot>({});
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
    // Null when the screen on top is not a filter list, as for a module of one entity, which opens
    // its detail screen. Each call builds a new root and navigation controller.
    std::shared_ptr<HVEntityFilterViewController> openModule(const std::string& moduleId) {
        showRoot();
        root->goToEntityModuleWithId(moduleId);
        driver.wait(1);
        return std::dynamic_pointer_cast<HVEntityFilterViewController>(navigation->topViewController());
    }
    // Null for an unknown name. A list given a null filter falls back to its default one, so a
    // misspelt name in a test would quietly examine another filter.
    std::shared_ptr<HVEntityFilter> filterNamed(const std::string& moduleId, const std::string& name) {
        for (const auto& filter : event->entityModuleWithId(moduleId)->filters())
            if (filter->name() == name)
                return filter;
        return nullptr;
    }
    // Unlike demoEntity(), a missing category records no failure here; the caller has to check for
    // null.
    std::shared_ptr<HVEntityCategory> category(const std::string& id) {
        store::FetchRequest request("HVEntityCategory");
        request.predicate = store::Predicate::format("id == %@", fnd::Value(id));
        auto found = context->fetch(request);
        return found.empty() ? nullptr : std::dynamic_pointer_cast<HVEntityCategory>(found.front());
    }
    // The name is read by its attribute key, so the same helper serves lists of entities and lists
    // of categories. The order is that of the fetch, and a list without a results controller gives
    // no names.
    static std::vector<std::string> names(HVEntityFilterViewController& list) {
        std::vector<std::string> out;
        auto results = list.fetchedResultsController();
        for (const auto& object : results ? results->fetchedObjects() : std::vector<store::ObjectPtr>())
            out.push_back(object->attributeValue("name").textOr(""));
        return out;
    }
    // The queue is emptied before the delegates are called, so a request made during a callback
    // waits for the next logIn(). Delegates whose screen is gone are skipped.
    void logIn() {
        auto account = event->moduleWithName("visit")->account();
        for (const auto& delegate : std::exchange(waiting, {}))
            if (auto live = delegate.lock())
                live->didAuthenticate(nullptr, account);
        driver.wait(0.5);
    }

    // The module gets its id and joins the event before the parse, so that filterNamed() can find
    // it through the event afterwards. The parse and the save are expectations: when one fails the
    // test runs on, and later failures may only be its consequences.
    std::shared_ptr<HVEntityModule> importKinds() {
        auto module = HVEntityModule::insertInManagedObjectContext(*context);
        module->setName("lns");
        module->setId(fnd::Value("kinds"));
        event->addModulesObject(module);
        ImportOperation parser;
        parser.setEvent(event);
        std::optional<HVError> error;
        std::string failure;
        auto json = fnd::parseJSON(kindsModule, &failure);
        EXPECT_TRUE(failure.empty()) << failure;
        EXPECT_TRUE(module->parseJSON(json, &parser, 4, &error));
        EXPECT_TRUE(context->save());
        return module;
    }
    // An empty category id stands for the top level of the filter. The last argument asks for the
    // entities of the category in place of its sub-categories.
    std::shared_ptr<HVEntityFilterViewController> kindsList(const std::string& filter,
                                                            const std::string& categoryId = {},
                                                            bool all = false) {
        return std::make_shared<HVEntityFilterViewController>(
            "kinds", filterNamed("kinds", filter), categoryId.empty() ? nullptr : category(categoryId), all);
    }
    std::shared_ptr<HVTableViewEntityCell> cellAt(HVEntityFilterViewController& list, ui::IndexPath path) {
        return std::dynamic_pointer_cast<HVTableViewEntityCell>(list.tableView()->cellForRowAtIndexPath(path));
    }
    // Goes through the rows section by section and returns the first cell with that title, so the
    // names in a list should differ. Rows that give no entity cell are passed over.
    std::shared_ptr<HVTableViewEntityCell> cellNamed(HVEntityFilterViewController& list, const std::string& name) {
        auto table = list.tableView();
        for (int section = 0; section < table->numberOfSections(); ++section)
            for (int row = 0; row < table->numberOfRowsInSection(section); ++row)
                if (auto cell = cellAt(list, {section, row}); cell && cell->textLabel().text() == name)
                    return cell;
        return nullptr;
    }
    // The stripes are drawn off the main thread: waits (at most a few seconds) until the shown rows have them.
    void waitForStripes(HVEntityFilterViewController& list) {
        // A row is still waiting when its stripe view is shown but has no image yet; a hidden
        // stripe view means that there is nothing to draw. Running out of time records no failure,
        // so a test that depends on the stripes must check them itself.
        auto table = list.tableView();
        fnd::RunLoop::main().runUntil(
            [&] {
                for (const auto& cell : table->visibleCells())
                    if (auto row = std::dynamic_pointer_cast<HVTableViewEntityCell>(cell);
                        row && !row->visitColorsView()->colorsImage()->isHidden() &&
                        !row->visitColorsView()->colorsImage()->image())
                        return false;
                return true;
            },
            5);
        driver.settle();
    }
    // The first push creates the root; later pushes in the same test stack on it, so a test can go
    // from one list to the next.
    void push(const std::shared_ptr<HVViewController>& screen) {
        if (!root)
            showRoot();
        root->pushScreen(screen, root.get(), false);
        driver.wait(0.5);
    }

    // Held weakly, so a queued request does not keep its screen alive.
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
    // The menu was marked as seen because an open one would lie over the list and could take the
    // tap that follows.
    auto list = openModule("lns-news");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->menu()->isOpen());
    EXPECT_EQ(services->take("stat LNS"), std::vector<std::string>{"stat LNS lns-news"});
    EXPECT_EQ(list->entityName(), "HVEntity");
    // The row to tap is taken from the fetched names, so the test does not depend on which news
    // entry sorts first.
    auto first = names(*list);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(driver.tap(first.front()));
    driver.wait(1);
    auto detail = std::dynamic_pointer_cast<HVEntityBaseViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->entity()->name(), first.front());
    // Released, the screen deselects its row.
    navigation->popViewController(false);
    // This pointer would keep the popped screen alive, and the row is deselected on its release.
    // It is dropped before the wait for that reason.
    detail.reset();
    driver.wait(1);
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

TEST_F(EntityListTest, AModuleOfOneEntityOpensItDirectly) {
    auto entity = fixtureEntity();
    // The link to the event makes the module reachable by its id; the fixture entity is the only
    // one in it.
    entity->module()->setEvent(event);
    auto screen = openModule("fixture-module");
    // The cast inside openModule() gives null here, which shows that no list was put on top.
    EXPECT_FALSE(screen);
    auto detail = std::dynamic_pointer_cast<HVEntityViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->entity(), entity);
}

TEST_F(EntityListTest, TheDefaultFilterIsTheLastOneShownByDefault) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", nullptr, nullptr);
    std::shared_ptr<HVEntityFilter> expected;
    // Each match overwrites the one before, so the loop ends with the last filter shown by
    // default. The name checked below keeps the test from passing on a wrong but equally computed
    // choice.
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
    // These two belong together: a list that is not cached gives an empty cache name.
    EXPECT_FALSE(list->cached());
    EXPECT_EQ(list->fetchedResultsControllerCacheName(), "");
    EXPECT_TRUE(list->displayAddCell());
    EXPECT_TRUE(names(*list).empty());
    auto planned = demoEntity("lns-partners-e3");
    auto record = HVVisitEntity::insertInManagedObjectContext(*context);
    planned->setVisit(record);
    // The list has already fetched once, with nothing planned. Loading the filter again makes the
    // new visit record count.
    list->loadFilter();
    EXPECT_EQ(names(*list), std::vector<std::string>{planned->name()});
}

TEST_F(EntityListTest, TheVisitPlanOpensAModulesPlannedEntitiesThroughAFilterOfItsOwn) {
    // The plan's filter of the moment lives in a context of its own that is never saved.
    auto scratch = store::Context::create(store::Coordinator::create(eventModel()));
    // The filter is built by attribute keys in a context with its own coordinator, so the entity
    // context holds no such filter. The list must use the object it is handed and cannot look it
    // up again.
    auto filter = scratch->insertObject("HVEntityFilter");
    filter->setAttributeValue("name", fnd::Value("My visit"));
    filter->setAttributeValue("type", fnd::Value("visit"));
    auto planned = demoEntity("lns-partners-e3");
    planned->setVisit(HVVisitEntity::insertInManagedObjectContext(*context));

    auto list = std::dynamic_pointer_cast<HVEntityFilterViewController>(
        HVScreenRegistry::shared()->make<HVEntityFilterListSlot>(HVEntityFilterListRequest{"lns-partners", filter}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->filter(), filter);
    list->loadFilter();
    EXPECT_EQ(names(*list), std::vector<std::string>{planned->name()});
    // A null filter is refused by this slot, whereas the constructor of the list takes null as a
    // request for the default filter.
    EXPECT_FALSE(HVScreenRegistry::shared()->make<HVEntityFilterListSlot>(HVEntityFilterListRequest{"lns-partners", nullptr})) << "no filter, no list";
}

TEST_F(EntityListTest, CacheNamesFollowTheFilterAndTheSortingMode) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-news", nullptr, nullptr);
    std::string before = list->fetchedResultsControllerCacheName();
    // Searching backwards from position 0 can match at the very start alone, so this checks a
    // prefix.
    EXPECT_EQ(before.rfind("CacheHVEntityFilterViewControllerFilter(", 0), 0u) << before;
    EXPECT_NE(before.find("WithEntityModule(lns-news)"), std::string::npos) << before;
    auto modes = list->orderedSortingModes();
    ASSERT_GE(modes.size(), 2u);
    // Picks a mode that is not the current one: index 1 when the first mode is active, otherwise
    // index 0. Sorting by the active mode again would leave the cache name as it was and prove
    // nothing.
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
        // The slot follows the position among the field modes, not among all modes, so other kinds
        // in between do not count. The slots end at 5: the third field mode sorts on
        // "sortingValue3", the fifth and the sixth both on "sortingValue5".
        ++fields;
        list->sort(i);
        EXPECT_EQ(list->fieldSortingPropertyName(), "sortingValue" + std::to_string(std::min(fields, 5)));
        EXPECT_EQ(list->defaultSectionNameKeyPath(), list->fieldSortingPropertyName());
    }
    // Six field modes are needed to reach the shared last slot; with five or fewer the upper limit
    // would go untested.
    EXPECT_EQ(fields, 6);
}

TEST_F(EntityListTest, ACategoryFilterStartsInsideItsCategory) {
    auto gold = filterNamed("lns-partners", "Gold");
    ASSERT_TRUE(gold);
    // No category is passed, so the parent category found below comes from the filter.
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", gold, nullptr);
    ASSERT_TRUE(list->parentCategory());
    EXPECT_EQ(list->parentCategory()->id(), "lns-partners-gold");
}

TEST_F(EntityListTest, TheSearchFindsSearchableFieldsOfTheModuleOnly) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", nullptr, nullptr);
    showRoot();
    root->pushScreen(list, root.get(), false);
    driver.wait(0.5);
    // The search operation is called directly after the text is set, so the results can be read at
    // once without waiting for the screen to start it.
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
    // The test needs an entry that is not planned yet; with a visit already there the same tap
    // would mean removal.
    ASSERT_FALSE(entity->visit());
    EXPECT_EQ(cell->visitImageName(), "empty");
    cell->visitButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The tap has asked for a log-in and changed nothing. The visit appears once logIn() answers
    // the queued delegate.
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_FALSE(entity->visit());
    logIn();
    ASSERT_TRUE(entity->visit());
    EXPECT_EQ(list->visitBadge.label()->text(), "+1");
    table->reloadData();
    driver.settle();
    // After the reload the row is asked for again, because the table may show it with another cell
    // than the one held so far.
    cell = std::dynamic_pointer_cast<HVTableViewEntityCell>(table->cellForRowAtIndexPath({0, 0}));
    EXPECT_EQ(cell->visitImageName(), "full");
}

TEST_F(EntityListTest, ACategoryAddsItsMissingEntitiesOrRemovesThemAll) {
    // With the account authenticated the toggles act at once, and no delegate has to be answered
    // through logIn().
    event->moduleWithName("visit")->account()->setAuthenticatedValue(true);
    auto silver = category("lns-partners-silver");
    ASSERT_TRUE(silver);
    auto list = std::make_shared<HVEntityFilterViewController>("lns-partners", filterNamed("lns-partners", "Levels"),
                                                               nullptr);
    showRoot();
    root->pushScreen(list, root.get(), false);
    driver.wait(0.5);
    auto members = HVEntityCategory::entitiesInCategory(*silver);
    // Two members are the least that works: one is planned beforehand and at least one must still
    // be missing, or the first toggle would remove instead of add.
    ASSERT_GE(members.size(), 2u);
    members[0]->setVisit(HVVisitEntity::insertInManagedObjectContext(*context));
    long total = static_cast<long>(members.size());
    ui::Button button;
    list->toggleVisit(&button, silver);
    // The badge counts what changed, not what is planned. With four members and one planned
    // before, the first toggle shows "+3" and the second, which removes them all, "-4".
    EXPECT_EQ(list->visitBadge.label()->text(), "+" + std::to_string(total - 1));
    for (const auto& member : members)
        EXPECT_TRUE(member->visit());
    // The category's stored counts must agree with its members: equal to its number of children
    // when all are planned, zero when none is.
    EXPECT_EQ(silver->visitCountValue(), silver->childrenCountValue());
    driver.wait(2);
    list->toggleVisit(&button, silver);
    EXPECT_EQ(list->visitBadge.label()->text(), "-" + std::to_string(total));
    for (const auto& member : members)
        EXPECT_FALSE(member->visit());
    EXPECT_EQ(silver->visitCountValue(), 0);
}

TEST_F(EntityListTest, TheFilterMenuOpensByItselfOnceAndItsChoiceReplacesTheLists) {
    // The defaults may hold the mark from an earlier run, so it is removed to make the module
    // count as not seen yet.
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
    // This builds a new root, navigation and list, so nothing but the stored mark of the module
    // can keep the menu closed.
    auto again = openModule("lns-partners");
    EXPECT_FALSE(again->menu()->isOpen());
}

TEST_F(EntityListTest, OneFilterGivesNoMenuAndKeepsTheModuleTitle) {
    auto entity = fixtureEntity();
    entity->module()->setEvent(event);
    // With one entity the module would open its detail screen and no list would appear, hence the
    // second.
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
    // The filter is named "Everything", so this tells the module's title apart from the filter's
    // name, which is the title when there is a menu.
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
    // Hides the fixture's helper of the same name. It looks the first row up anew at each call, as
    // the cell may be another one after a reload.
    auto cellAt = [&] {
        return std::dynamic_pointer_cast<HVTableViewEntityCell>(list->tableView()->cellForRowAtIndexPath({0, 0}));
    };
    auto cell = cellAt();
    ASSERT_TRUE(cell && cell->isCheckboxDisplayed());
    EXPECT_FALSE(cell->checkboxButton()->isSelected());
    cell->checkboxButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The record itself is read, not the button, so this shows that the tap reached the model; the
    // second tap takes the mark back.
    EXPECT_TRUE(record->doneValue());
    cell->checkboxButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(record->doneValue());
    list->tableView()->reloadData();
    driver.settle();
    // After the reload the button is set up from the record, so the mark must agree with the
    // stored value and not with a leftover state of the cell.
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
    // Zero is a count like any other and is shown; an empty text is what hides the label. While
    // the count is shown, the texts lose the width of its image view.
    cell.setCount(0);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.countLabel()->text(), "0");
    EXPECT_FALSE(cell.countLabel()->isHidden());
    EXPECT_EQ(cell.contentView().frame().width(), 308 - cell.countImageView()->frame().width());
    cell.countLabel()->setText("");
    // The text was set on the label directly and not through setCount(), so the cell is told to
    // lay itself out again.
    cell.setNeedsLayout();
    cell.layoutIfNeeded();
    EXPECT_TRUE(cell.countLabel()->isHidden());
    // The checkbox takes the accessory place at 0.8 of the row's height; without it the count is back.
    cell.setCheckboxDisplayed(true);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.accessoryView(), cell.checkboxButton());
    // For a row of 68 points the side is 54.4, compared with a small tolerance because it is a
    // product of floating-point numbers.
    EXPECT_NEAR(cell.checkboxButton()->bounds().width(), 0.8 * 68, 1e-6);
    cell.setIconColor(gfx::Color::rgb(1, 0, 0));
    auto tinted = cell.checkboxButton()->imageForState(ui::ControlStateNormal);
    cell.setIconColor(gfx::Color::rgb(1, 0, 0));
    // Setting the same colour again must give back the same image, not an equal copy; another
    // colour must give a different one. A row that is reused with its old colour thus needs no new
    // tinting.
    EXPECT_EQ(cell.checkboxButton()->imageForState(ui::ControlStateNormal), tinted);
    cell.setIconColor(gfx::Color::rgb(0, 0, 1));
    EXPECT_NE(cell.checkboxButton()->imageForState(ui::ControlStateNormal), tinted);
    cell.setCheckboxDisplayed(false);
    EXPECT_EQ(cell.accessoryView(), cell.countImageView());
}

// MARK: Fetch configuration of each list kind

TEST_F(EntityListTest, EachListKindConfiguresItsFetch) {
    importKinds();
    // One row of the table: the list to build, then what it must report. The infix is the part of
    // the cache name that differs between kinds; the text before it and the module and sorting
    // mode after it are the same for all rows.
    struct Case {
        const char* filter;
        const char* category;
        bool all;
        const char* entity;
        const char* cacheInfix;
        double rowHeight;
        bool addRow, allRow;
        std::vector<std::string> names;
    };
    const std::string one = "Filter(1, By level, categories, )";
    // The first number in each infix is the filter's position in the module's settings: "All" is
    // 0, "By level" 1, "By country" 2 and "Selection" 3. The last part is the field id, which is
    // empty except for "By country".
    const Case cases[] = {
        {"All", "", false, "HVEntity", "Filter(0, All, all, )All", 68, false, false,
         {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}},
        {"By level", "", false, "HVEntityCategory", "Filter(1, By level, categories, )Categories", 50, false, true,
         {"One", "Twelve", "Twenty-one"}},
        {"By country", "", false, "HVEntityCategory",
         "Filter(2, By country, categories, k-country)CategoriesWithFieldDescription(k-country)", 50, false, true,
         {"Japan"}},
        {"By level", "1", false, "HVEntityCategory", "Filter(1, By level, categories, )CategoriesInCategory(1)", 50,
         false, true, {"One, all", "One A"}},
        // The all row, and a category of prio 0, list the entities naming the category as a whole identifier:
        // not those of "12", "21", "x1" or "1a".
        {"By level", "1", true, "HVEntity", "Filter(1, By level, categories, )AllEntitiesInCategory(1)", 68, false,
         false, {"Alpha", "Delta"}},
        {"By level", "1z", false, "HVEntity", "Filter(1, By level, categories, )AllEntitiesInCategory(1)", 68, false,
         false, {"Alpha", "Delta"}},
        // A category without sub-categories lists its entities.
        {"By level", "12", false, "HVEntity", "Filter(1, By level, categories, )EntitiesInCategory(12)", 68, false,
         false, {"Bravo"}},
        {"Selection", "", false, "HVEntity", "Filter(3, Selection, highlight, )EntitiesInSelection((null))", 68,
         false, false, {"Alpha"}},
    };
    for (const auto& c : cases) {
        // Names the filter and category in each failure, since all rows of the table share the
        // same checks.
        SCOPED_TRACE(std::string(c.filter) + " in " + c.category + (c.all ? " (all)" : ""));
        auto list = kindsList(c.filter, c.category, c.all);
        EXPECT_EQ(list->entityName(), c.entity);
        EXPECT_EQ(list->fetchedResultsControllerCacheName(),
                  std::string("CacheHVEntityFilterViewController") + c.cacheInfix +
                      "WithEntityModule(kinds)WithSortingMode(1)");
        EXPECT_EQ(list->rowHeight(), c.rowHeight);
        EXPECT_EQ(list->displayAddCell(), c.addRow);
        EXPECT_EQ(list->displayAllCell(), c.allRow);
        EXPECT_EQ(list->searchEntityName(), "HVEntity");
        // The row height tells the two kinds apart: lists of entities are 68 high and have
        // sections by name under the default mode, lists of categories are 50 high and have none.
        EXPECT_EQ(list->sectionNameKeyPath(), c.rowHeight == 68 ? "sectionName" : "");
        EXPECT_EQ(names(*list), c.names);
    }
    // The visit filter's list: no cache, an add row, the planned entities only.
    auto visit = kindsList("My visit");
    EXPECT_EQ(visit->fetchedResultsControllerCacheName(), "");
    EXPECT_TRUE(visit->displayAddCell());
    EXPECT_TRUE(names(*visit).empty());
}

TEST_F(EntityListTest, EachSortingModeGivesItsSortsAndSections) {
    importKinds();
    auto list = kindsList("All");
    auto modes = list->orderedSortingModes();
    ASSERT_EQ(modes.size(), 5u);
    // Writes the present sort descriptors as text, for example "startDate desc", so that key,
    // direction and order are compared in one step.
    auto keys = [&] {
        std::vector<std::string> out;
        for (const auto& sort : list->sortDescriptors())
            out.push_back(sort.keyPath() + (sort.ascending() ? "" : " desc"));
        return out;
    };
    // For each type of mode, the sort keys in order and then the key path of the sections; an
    // empty path means a list without sections. The name comes last in each, to order entities
    // that are equal in the first key.
    const std::map<std::string, std::pair<std::vector<std::string>, std::string>> expected = {
        {"alpha", {{"name"}, "sectionName"}},
        {"date", {{"startDate desc", "name"}, "sectionDay"}},
        {"highlight", {{"highlighted desc", "name"}, ""}},
        {"visit", {{"visit", "name"}, ""}}, // present first: its own order, not a reversed one
        {"field", {{"sortingValue1", "name"}, "sortingValue1"}},
    };
    for (std::size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(modes[i]->type());
        list->sort(i);
        auto found = expected.find(modes[i]->type());
        // An unknown type stops the test here, before the end of the map would be read as an
        // entry.
        ASSERT_NE(found, expected.end());
        EXPECT_EQ(keys(), found->second.first);
        EXPECT_EQ(list->sectionNameKeyPath(), found->second.second);
        // Sorting must not filter: all five stay in the list although only Alpha has a country and
        // only Bravo and Charlie have a start date.
        EXPECT_EQ(names(*list).size(), 5u);
    }
}

TEST_F(EntityListTest, AModeSwitchScrollsBothTablesToTheTop) {
    auto list = std::make_shared<HVEntityFilterViewController>("lns-news", nullptr, nullptr);
    push(list);
    auto table = list->tableView();
    // The table must be able to scroll further than 200, otherwise the offset set next would not
    // be a real position to come back from.
    ASSERT_GT(table->maximumContentOffset().y, 200);
    table->setContentOffset({0, 200});
    list->searchTableView()->setContentOffset({0, 100});
    auto modes = list->orderedSortingModes();
    // Chooses a mode other than the active one, so that this is a real switch.
    list->sort(modes[0] == list->sortingMode() ? 1 : 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(list->searchTableView()->contentOffset().y, 0);
}

// MARK: Rows

TEST_F(EntityListTest, EntityRowsShowDatesOrDescriptionFavouriteIconStripesAndVisit) {
    importKinds();
    auto list = kindsList("All");
    push(list);
    waitForStripes(*list);
    auto alpha = cellNamed(*list, "Alpha");
    auto bravo = cellNamed(*list, "Bravo");
    auto charlie = cellNamed(*list, "Charlie");
    auto delta = cellNamed(*list, "Delta");
    // All four rows are needed below, so a missing one stops the test before it is used.
    ASSERT_TRUE(alpha && bravo && charlie && delta);
    // Both dates joined, one date alone, or the description.
    EXPECT_NE(charlie->detailTextLabel()->text().find(" - "), std::string::npos);
    EXPECT_FALSE(bravo->detailTextLabel()->text().empty());
    EXPECT_EQ(bravo->detailTextLabel()->text().find(" - "), std::string::npos);
    // Bravo has a start date and a description, so this shows that the date wins. Delta has
    // neither, and its second line stays empty.
    EXPECT_NE(bravo->detailTextLabel()->text(), "The second");
    EXPECT_EQ(delta->detailTextLabel()->text(), "");
    // Highlighted, the favourite colour.
    EXPECT_TRUE(alpha->favorite());
    EXPECT_FALSE(delta->favorite());
    // Stripes of the categories' colours, sharp, and none without colours; no image without a picture.
    auto stripes = alpha->visitColorsView()->colorsImage();
    EXPECT_FALSE(stripes->isHidden());
    ASSERT_TRUE(stripes->image());
    EXPECT_EQ(stripes->magnificationFilter(), ui::MagnificationFilter::Nearest);
    // Charlie names "21", which has no colour, and "x1", which is no category of the module.
    // Neither gives a stripe.
    EXPECT_TRUE(cellNamed(*list, "Charlie")->visitColorsView()->colorsImage()->isHidden());
    EXPECT_TRUE(alpha->iconView()->isHidden());
    EXPECT_EQ(alpha->visitImageName(), "empty");
    EXPECT_FALSE(alpha->visitButton()->isHidden());
}

TEST_F(EntityListTest, CategoryRowsCountTheirEntitiesAndShowTheirPlanState) {
    auto module = importKinds();
    event->moduleWithName("visit")->account()->setAuthenticatedValue(true);
    // A row toggle in the list of every entity plans Alpha: its categories and their ancestors count it.
    auto all = kindsList("All");
    push(all);
    auto alpha = cellNamed(*all, "Alpha");
    ASSERT_TRUE(alpha);
    alpha->visitButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Alpha names both "1a" and its parent "1", yet it counts once in "1". It also counts in "jp",
    // although that category belongs to another filter.
    EXPECT_EQ(category("1")->visitCountValue(), 1);
    EXPECT_EQ(category("1a")->visitCountValue(), 1);
    EXPECT_EQ(category("jp")->visitCountValue(), 1);
    EXPECT_EQ(category("12")->visitCountValue(), 0);

    auto levels = kindsList("By level");
    push(levels);
    auto one = cellNamed(*levels, "One");
    auto twelve = cellNamed(*levels, "Twelve");
    ASSERT_TRUE(one && twelve);
    EXPECT_EQ(one->countLabel()->text(), std::to_string(category("1")->childrenCountValue()));
    // One of the three entities under "One" is planned, which gives the half image; none under
    // "Twelve" gives the empty one.
    EXPECT_EQ(one->visitImageName(), "half");
    EXPECT_EQ(twelve->visitImageName(), "empty");
    EXPECT_FALSE(one->visitColorsView()->isHidden());
    // The bulk toggle plans the missing ones: every entity under "One" is planned, the row is full.
    one->visitButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Alpha was planned before, so Delta and Echo are the two that are added.
    EXPECT_EQ(levels->visitBadge.label()->text(), "+2");
    // Echo names "1a" and "1z" but not "1", and still counts here through their parent. The count
    // therefore covers the sub-categories: three entities, where the all row of "One" lists two.
    EXPECT_EQ(category("1")->visitCountValue(), 3);
    EXPECT_EQ(category("1")->childrenCountValue(), 3);
    EXPECT_EQ(category("1z")->visitCountValue(), 1);
    // The row is built anew so that its image is taken from the changed counts.
    levels->tableView()->reloadData();
    driver.settle();
    EXPECT_EQ(cellNamed(*levels, "One")->visitImageName(), "full");

    // A level: the prio 0 row shows neither strip, button nor count.
    auto level = kindsList("By level", "1");
    push(level);
    auto any = cellNamed(*level, "One, all");
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->visitColorsView()->isHidden());
    EXPECT_TRUE(any->countImageView()->isHidden());
    // "One A" is in the same list with prio 1 and keeps its count, so the hiding depends on the
    // row and not on the level.
    EXPECT_FALSE(cellNamed(*level, "One A")->countImageView()->isHidden());

    // Without counters the count stays empty.
    module->setDisplayCounters(fnd::Value(false));
    auto uncounted = kindsList("By level");
    push(uncounted);
    EXPECT_EQ(cellNamed(*uncounted, "One")->countLabel()->text(), "");
}

// MARK: Navigation

TEST_F(EntityListTest, ACategoryOpensItsLevelItsAllRowEveryEntityAndAMenuChoiceFadesToOneList) {
    importKinds();
    // Marked as seen so that the menu stays closed and the tap on "One" reaches the row.
    fnd::UserDefaults::standard().setBool(true, HVEntityFilterViewController::displayedMenuKey("kinds"));
    showRoot();
    auto levels = kindsList("By level");
    root->pushScreen(levels, root.get(), false);
    driver.wait(0.5);
    // "One" has sub-categories, so the tap leads to a further list of categories and not to its
    // entities.
    ASSERT_TRUE(driver.tap("One"));
    driver.wait(1);
    auto level = std::dynamic_pointer_cast<HVEntityFilterViewController>(navigation->topViewController());
    ASSERT_TRUE(level && level->parentCategory());
    EXPECT_EQ(level->parentCategory()->id(), "1");
    ASSERT_TRUE(level->allCell());
    // The touch handler of the all row is called directly, without a tap at a place on the screen.
    level->allCell()->onTouch();
    driver.wait(1);
    auto everything = std::dynamic_pointer_cast<HVEntityFilterViewController>(navigation->topViewController());
    ASSERT_TRUE(everything && everything->displayAllEntities());
    EXPECT_EQ(names(*everything), (std::vector<std::string>{"Alpha", "Delta"}));
    // The root, the list of levels, the level of "One" and the list of all its entities.
    ASSERT_EQ(navigation->viewControllers().size(), 4u);

    // The menu replaces the run of three lists by one, the old look fading into the new.
    everything->presentFilters();
    driver.wait(1);
    ASSERT_TRUE(driver.tap("Selection"));
    // Read straight after the tap: the animation is gone once it has run, as the check after the
    // next wait shows.
    auto fade = navigation->view()->layer().animationForKey("transition");
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration, HVEntityFilterViewController::filterTransitionDuration);
    EXPECT_EQ(fade->timingFunction.x1, ui::TimingFunction::easeIn().x1);
    EXPECT_EQ(fade->timingFunction.x2, ui::TimingFunction::easeIn().x2);
    driver.wait(1);
    EXPECT_FALSE(navigation->view()->layer().animationForKey("transition"));
    // The three lists have become one above the root, and the chosen list starts at the top of its
    // filter without the category that was open before.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto chosen = std::dynamic_pointer_cast<HVEntityFilterViewController>(navigation->topViewController());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->filter()->name(), "Selection");
    EXPECT_FALSE(chosen->parentCategory());
}

// MARK: Golden images

TEST_F(EntityListTest, GoldenPartnersWithStripesAndAVisitListWithCheckboxes) {
    // Without this mark the menu could open by itself and end up in the picture.
    fnd::UserDefaults::standard().setBool(true, HVEntityFilterViewController::displayedMenuKey("lns-partners"));
    auto list = openModule("lns-partners");
    ASSERT_TRUE(list);
    driver.wait(2);
    // The stripes arrive at no fixed time, so a picture taken earlier could differ from run to
    // run.
    waitForStripes(*list);
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Entities/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "EntityListGoldenTest", "partners-list"));

    // Three partners in the plan, the second one done.
    int n = 0;
    for (const char* id : {"lns-partners-e2", "lns-partners-e5", "lns-partners-e7"}) {
        auto record = HVVisitEntity::insertInManagedObjectContext(*context);
        // Here the record is linked from its own side, to module and entity, where the other tests
        // set the visit on the entity.
        record->setModule(demoEntity(id)->module());
        record->setEntityObject(demoEntity(id));
        // The counter is raised before it is compared, so it runs 1, 2, 3 and the mark falls on
        // "lns-partners-e5". The picture thus shows ticked and unticked boxes together.
        record->setDoneValue(++n == 2);
    }
    list->goToFilter(filterNamed("lns-partners", "My visit"));
    driver.wait(2);
    // Going to a filter puts another list on top, so the screen is looked up again; the old
    // pointer would still be the list of partners.
    auto visitList = std::dynamic_pointer_cast<HVEntityFilterViewController>(navigation->topViewController());
    ASSERT_TRUE(visitList);
    waitForStripes(*visitList);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "EntityListGoldenTest", "partners-visit-list"));
}
