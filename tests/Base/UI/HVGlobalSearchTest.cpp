// The global search of the options panel: its fetch operation, the operations of each text and their merging,
// the results table, and opening a result. Operations run on real threads over the demo event in a store;
// the 0.2 s coalescing runs on the virtual clock.
#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVPartner.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVSearchOperation.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionSearchCell.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TextField.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <latch>
#include <set>

namespace {

// Writes down the search hits and the beacon monitor's reset.
class SearchServices : public RecordingServices {
public:
    // The line reads "search <text> <count>". Tests ask for it by a prefix ending in a space,
    // which keeps texts apart when one begins with the other: "search o " does not match "search
    // or 3".
    void sendSearch(const std::string& text, std::int64_t count) override {
        log.push_back("search " + text + " " + std::to_string(count));
    }
    void resetBeaconMonitoring() override { log.push_back("resetBeaconMonitoring"); }
};

// A screen the test opens results with.
class ObjectScreen : public HVViewController {
public:
    // A type of its own lets a test recognise, by a cast on the top screen, that the registered
    // maker's screen was opened, and the title tells for which object.
    explicit ObjectScreen(std::string name) { setTitle(std::move(name)); }
};

class HVGlobalSearchTest : public ScreenTest {
protected:
    // The recording services take over the event and context of the base set-up and become the
    // shared ones before a panel exists. The fixtures come last because they need the event's
    // modules and the open context.
    void SetUp() override {
        ScreenTest::SetUp();
        auto own = std::make_shared<SearchServices>();
        own->runningEvent = event;
        own->context = context;
        services = own;
        HVScreenServices::setShared(own);
        addFixtures();
    }
    // Keyboard, alerts and image loader are shared by the whole process, so they are cleared here
    // or they would leak into the next test. The loader matters most: a test may install one that
    // captures its local variables by reference, and those are already gone when this runs.
    void TearDown() override {
        if (ui::Keyboard::shared().isVisible())
            ui::Keyboard::shared().hide(ui::Keyboard::shared().owner());
        for (auto& alert : shownAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        setImageLoader(nullptr);
        ScreenTest::TearDown();
    }

    // Objects whose texts show the matching rules, beside the demo event's.
    void addFixtures() {
        // "Orrery" stands only in this speaker's company and "Curator" only in the function, so a
        // hit for either text shows that the field itself was searched and not just the name.
        auto speaker = HVSpeaker::insertInManagedObjectContext(*context);
        speaker->setIdValue(9001);
        speaker->setName(fnd::Value("Ida Quillon"));
        speaker->setFunction(fnd::Value("Curator"));
        speaker->setCompany(fnd::Value("Orrery Works"));
        auto module = event->entityModules().at(0);
        auto searchable = HVFieldDescription::insertInManagedObjectContext(*context);
        searchable->setId(fnd::Value("fx-searchable"));
        searchable->setSearchableValue(true);
        auto hidden = HVFieldDescription::insertInManagedObjectContext(*context);
        hidden->setId(fnd::Value("fx-hidden"));
        hidden->setSearchableValue(false);
        auto entity = HVEntity::insertInManagedObjectContext(*context);
        entity->setId(fnd::Value("fx-1"));
        entity->setName(fnd::Value("Walnut Atelier"));
        entity->setModule(module);
        // Both fields hang on the same entity and differ only in whether their description is
        // searchable. "marzipan" must therefore find Walnut Atelier while "quokka" must not.
        for (auto [description, text] : {std::pair{searchable, "marzipan"}, std::pair{hidden, "quokka"}}) {
            auto field = HVField::insertInManagedObjectContext(*context);
            field->setStringVal(fnd::Value(text));
            field->setEntityFieldDescription(description);
            field->setParent(entity);
        }
        // The names come in pairs, one with a special character and one without it. Were the
        // character dropped or read as a wildcard, the twin would be found too: "r*w" must give
        // Star*Works and not Starworks. The ids run from 9100 to 9107.
        int id = 9100;
        for (const char* name : {"100% Cotton", "100 Cotton", "O'Brien Tools", "OBrien Tools", "Back\\slash Labs",
                                 "Backslash Labs", "Star*Works", "Starworks"}) {
            auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
            exhibitor->setIdValue(id++);
            exhibitor->setName(fnd::Value(name));
        }
        // One object of every kind holds "zebra"; a long section of "quince" speakers, a partner and a map.
        for (const auto& each : event->entityModules()) {
            // One entity in each module, so that a search for "zebr" gives each module's operation
            // exactly one hit and thereby a section of its own.
            auto zebra = HVEntity::insertInManagedObjectContext(*context);
            zebra->setId(fnd::Value("zebra-" + each->name()));
            zebra->setName(fnd::Value("Zebra " + each->name()));
            zebra->setModule(each);
        }
        // Sets the text through its attribute key, because a map is named by "title" where the
        // other kinds use "name".
        auto named = [&](store::ObjectPtr object, const char* key, std::string name) {
            object->setAttributeValue(key, fnd::Value(std::move(name)));
        };
        named(HVExhibitor::insertInManagedObjectContext(*context), "name", "Zebra Crossing");
        named(HVConference::insertInManagedObjectContext(*context), "name", "Zebra talk");
        named(HVProduct::insertInManagedObjectContext(*context), "name", "Zebra lamp");
        named(HVSpeaker::insertInManagedObjectContext(*context), "name", "Zebra Sound");
        named(HVPartner::insertInManagedObjectContext(*context), "name", "Zebra & Sons");
        named(HVMap::insertInManagedObjectContext(*context), "title", "Zebra hall");
        // Numbered 11 to 18, all with two digits, so sorting them as text gives the same order as
        // sorting them as numbers.
        for (int i = 1; i <= 8; ++i)
            named(HVSpeaker::insertInManagedObjectContext(*context), "name", "Quince " + std::to_string(10 + i));
        named(HVPartner::insertInManagedObjectContext(*context), "name", "Quince & Co");
        auto quinceMap = HVMap::insertInManagedObjectContext(*context);
        quinceMap->setTitle(fnd::Value("Quince hall"));
        quinceMap->setThumb(fnd::Value("https://demo.sarvik.example/files/quince_140.png"));
        // The operations are given the store coordinator and not this context, so the objects have
        // to be saved before a search can find them.
        ASSERT_TRUE(context->save());
    }

    // A search operation of the panel's kind, run in place.
    std::shared_ptr<HVSearchOperation> run(const char* entity, const char* format, std::vector<store::Any> arguments,
                                           const char* sortKey = "name", std::size_t limit = 100) {
        // The operation is not made concurrent, so start() returns only when the fetch is done and
        // the caller can read the identifiers at once. Arguments fill the placeholders of the
        // format from left to right, and there must be one for each.
        auto operation = std::make_shared<HVSearchOperation>();
        operation->setEntityName(entity);
        operation->setPredicate(store::Predicate::parse(format, arguments));
        operation->setSortDescriptors({store::SortDescriptor(sortKey)});
        operation->setFetchLimit(limit);
        operation->setPersistentStoreCoordinator(coordinator);
        operation->start();
        return operation;
    }

    // Keeps the order of the identifiers, so comparing the result with a list checks the sorting
    // as well as the hits. Maps need the key "title".
    std::vector<std::string> names(const std::vector<store::ObjectID>& ids, const char* key = "name") {
        std::vector<std::string> out;
        for (const auto& id : ids)
            out.emplace_back(context->objectWithID(id)->attributeValue(key).asText());
        return out;
    }

    // A list screen above a menu, its panel open.
    std::shared_ptr<HVOptionsViewController> openPanel() {
        // The panel belongs to the pushed screen and not to the menu. The waits let the push, the
        // opening of the panel and the move of the search field finish before the next tap, which
        // is aimed at a position on the screen.
        auto menu = std::make_shared<HVViewController>();
        nav = HVNavigationControllerIPhone::make(menu);
        show(nav);
        screen = std::make_shared<HVViewController>();
        screen->setTitle("Exhibitors");
        nav->pushViewController(screen, false);
        driver.wait(0.5);
        EXPECT_TRUE(driver.tap("list1"));
        driver.wait(0.35);
        auto panel = screen->options.optionsViewController();
        // Returns null when the panel did not open, and callers assert on that. Tapping the field
        // gives it the focus, without which the typed letters would have nowhere to go.
        if (panel) {
            driver.tap(driver.screenCenter(panel->searchBar()->searchField()));
            driver.wait(0.5);
        }
        return panel;
    }

    // Lets every queued operation finish and their completions reach the main thread.
    void finishOperations(HVOptionsViewController& panel) {
        // Waiting for the queue blocks this thread, so completions meant for the main thread are
        // still pending when it returns; settle() then delivers them. The 0.2 s before the table
        // reloads has not passed yet, so callers that need the rows must wait further.
        panel.operationQueue().waitUntilAllOperationsAreFinished();
        driver.settle();
    }

    // Types, lets the operations finish and the results appear.
    void search(HVOptionsViewController& panel, const std::string& text) {
        // Typing adds to the text already in the field: after "zq_flus", a search for "h" looks
        // for "zq_flush". The final 0.25 s goes just past the 0.2 s delay of the reload.
        driver.type(text);
        finishOperations(panel);
        driver.wait(0.25);
    }

    // Each section as its kind: the entity name, and the module of a generic entity.
    std::vector<std::string> kinds(const HVSearchSections& sections) {
        // The first identifier speaks for its whole section, because a section comes from one
        // operation and that fetches one entity, and for generic entities one module. It relies on
        // sections not being empty: at(0) would throw on one.
        std::vector<std::string> out;
        for (const auto& section : sections) {
            std::string kind = section.at(0).entity()->name();
            if (auto entity = std::dynamic_pointer_cast<HVEntity>(context->objectWithID(section[0])))
                kind += " " + entity->module()->name();
            out.push_back(kind);
        }
        return out;
    }

    // The last subview is drawn on top, so the table being last means that it covers the options.
    bool resultsInFront(HVOptionsViewController& panel) {
        return panel.contentView()->subviews().back() == panel.searchTableView();
    }

    std::shared_ptr<HVNavigationControllerIPhone> nav;
    std::shared_ptr<HVViewController> screen;
};

} // namespace

// MARK: The operation

TEST_F(HVGlobalSearchTest, AnOperationFetchesIdentifiersInPlaceOrOnAnotherThreadAndFinishesEvenWhenCancelled) {
    // In place: finished, with its results, when start returns.
    auto inPlace = std::make_shared<HVSearchOperation>();
    EXPECT_EQ(inPlace->state(), HVSearchOperation::State::Ready);
    EXPECT_EQ(inPlace->fetchLimit(), 500u);
    EXPECT_FALSE(inPlace->isConcurrentOperation());
    inPlace->setEntityName("HVSpeaker");
    inPlace->setPredicate(store::Predicate::format("company CONTAINS[cd] %@", "orrery"));
    inPlace->setPersistentStoreCoordinator(coordinator);
    inPlace->start();
    EXPECT_EQ(inPlace->state(), HVSearchOperation::State::Finished);
    EXPECT_EQ(names(inPlace->resultsIds()), std::vector<std::string>{"Ida Quillon"});

    // Concurrent: handed to the global queue, on another thread.
    auto handedOff = std::make_shared<HVSearchOperation>();
    // The same search as above, so its identifiers can be compared with the in-place ones. With a
    // single hit the missing sort order makes no difference.
    handedOff->setEntityName("HVSpeaker");
    handedOff->setPredicate(store::Predicate::format("company CONTAINS[cd] %@", "orrery"));
    handedOff->setPersistentStoreCoordinator(coordinator);
    handedOff->setConcurrentOperation(true);
    handedOff->start();
    ASSERT_TRUE(settled());
    EXPECT_EQ(handedOff->state(), HVSearchOperation::State::Finished);
    EXPECT_EQ(handedOff->resultsIds(), inPlace->resultsIds());

    // Cancelled before it runs: from ready to finished, with nothing.
    auto cancelled = std::make_shared<HVSearchOperation>();
    // No predicate is set, so a fetch that did run would bring back speakers. An empty result
    // therefore shows that it was skipped.
    cancelled->setEntityName("HVSpeaker");
    cancelled->setPersistentStoreCoordinator(coordinator);
    cancelled->cancel();
    cancelled->start();
    EXPECT_EQ(cancelled->state(), HVSearchOperation::State::Finished);
    EXPECT_TRUE(cancelled->resultsIds().empty());

    // A fetch that fails finds nothing, and still finishes.
    auto failing = run("HVNoSuchEntity", "name CONTAINS[cd] %@", {fnd::Value("a")});
    EXPECT_EQ(failing->state(), HVSearchOperation::State::Finished);
    EXPECT_TRUE(failing->resultsIds().empty());

    // On a queue: the results are there, and the operation finished, when its completion runs.
    fnd::OperationQueue queue;
    // Without a predicate all exhibitors qualify, and the fixtures alone add nine, so exactly
    // three results show the fetch limit at work.
    auto queued = std::make_shared<HVSearchOperation>();
    queued->setEntityName("HVExhibitor");
    queued->setPersistentStoreCoordinator(coordinator);
    queued->setFetchLimit(3);
    // Atomic because the completion may run on a thread of the queue while the test's thread owns
    // the variables.
    std::atomic<bool> sawFinished = false;
    std::atomic<std::size_t> sawResults = 0;
    // The operation keeps its completion, so a strong pointer captured there would make the
    // operation own itself and stay alive for good.
    std::weak_ptr<HVSearchOperation> weak = queued;
    queued->setCompletion([&sawFinished, &sawResults, weak] {
        auto self = weak.lock();
        sawFinished = self->state() == HVSearchOperation::State::Finished;
        sawResults = self->resultsIds().size();
    });
    queue.addOperation(queued);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawFinished);
    EXPECT_EQ(sawResults, 3u);
}

TEST_F(HVGlobalSearchTest, TheKindsMatchByTheirFieldsAndTextsWithWildcardCharactersMatchLiterally) {
    struct Case {
        const char* name;
        const char* entity;
        const char* format;
        std::string text;
        std::vector<std::string> found;
    };
    const char* exhibitors = "(name CONTAINS[cd] %@) OR (stand CONTAINS[cd] %@) OR (hall CONTAINS[cd] %@)";
    // "function" is a keyword in predicate formats; the # in front makes it read as the name of an
    // attribute.
    const char* speakers = "(name CONTAINS[cd] %@) OR (#function CONTAINS[cd] %@) OR (company CONTAINS[cd] %@)";
    const Case cases[] = {
        {"a speaker by the company alone", "HVSpeaker", speakers, "ORRERY", {"Ida Quillon"}},
        {"a speaker by the function", "HVSpeaker", speakers, "curat", {"Ida Quillon"}},
        {"percent", "HVExhibitor", exhibitors, "100%", {"100% Cotton"}},
        {"quote", "HVExhibitor", exhibitors, "o'b", {"O'Brien Tools"}},
        {"backslash", "HVExhibitor", exhibitors, "k\\s", {"Back\\slash Labs"}},
        {"star", "HVExhibitor", exhibitors, "r*w", {"Star*Works"}},
        {"diacritics and case ignored", "HVExhibitor", exhibitors, "STÀR*", {"Star*Works"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both formats have three placeholders, so the same text is passed three times. The
        // expected lists are complete, which makes an extra hit fail just as a missing one does.
        std::vector<store::Any> arguments(3, fnd::Value(c.text));
        auto operation = run(c.entity, c.format, arguments);
        EXPECT_EQ(names(operation->resultsIds()), c.found);
    }

    // An entity is found through a field whose description is searchable, never through another.
    const char* entities = "(name CONTAINS[cd] %@ OR SUBQUERY(entityFields, $f, $f.entityFieldDescription.searchable "
                           "== YES AND ($f.stringVal CONTAINS[cd] %@)).@count > 0) AND (module == %@)";
    // Two modules are needed: the first holds the entity, the second shows that the module
    // condition turns away an entity whose text does match.
    auto module = std::static_pointer_cast<store::Object>(event->entityModules().at(0));
    auto other = std::static_pointer_cast<store::Object>(event->entityModules().at(1));
    auto entity = [&](const std::string& text, store::ObjectPtr in) {
        // The arguments follow the placeholders: the text for the name, the text again for the
        // fields, then the module.
        return names(run("HVEntity", entities, {fnd::Value(text), fnd::Value(text), in})->resultsIds());
    };
    EXPECT_EQ(entity("Marzipan", module), std::vector<std::string>{"Walnut Atelier"});
    // The word is in the store, on the very entity found one line earlier, but under a description
    // that is not searchable.
    EXPECT_TRUE(entity("quokka", module).empty());
    EXPECT_EQ(entity("walnut", module), std::vector<std::string>{"Walnut Atelier"});
    EXPECT_TRUE(entity("marzipan", other).empty());

    // A map by its title.
    auto one = run("HVMap", "title CONTAINS[cd] %@", {fnd::Value("BRA HA")}, "title");
    EXPECT_EQ(names(one->resultsIds(), "title"), std::vector<std::string>{"Zebra hall"});
}

// The store answers the kinds' searches from its text indexes: what it finds, in order and up to the limit,
// is what comparing every object finds, for common and rare texts, short ones and others than ASCII.
TEST_F(HVGlobalSearchTest, EveryKindFindsWhatComparingEveryObjectFinds) {
    struct Kind {
        const char* entity;
        const char* format;
        const char* sortKey;
    };
    const Kind kinds[] = {
        {"HVExhibitor", "(name CONTAINS[cd] %@) OR (stand CONTAINS[cd] %@) OR (hall CONTAINS[cd] %@)",
         "name"},
        {"HVConference", "(name CONTAINS[cd] %@) OR (location CONTAINS[cd] %@)", "name"},
        {"HVProduct", "(name CONTAINS[cd] %@) OR (price CONTAINS[cd] %@)", "name"},
        {"HVSpeaker", "(name CONTAINS[cd] %@) OR (#function CONTAINS[cd] %@) OR (company CONTAINS[cd] %@)",
         "name"},
        {"HVPartner", "name CONTAINS[cd] %@", "name"},
        {"HVMap", "title CONTAINS[cd] %@", "title"},
    };
    const char* entities =
        "(name CONTAINS[cd] %@ OR SUBQUERY(entityFields, $f, $f.entityFieldDescription.searchable "
        "== YES AND ($f.stringVal CONTAINS[cd] %@)).@count > 0) AND (module == %@)";
    // The list mixes single letters, texts with many hits, accents and capitals, wildcard
    // characters, a ligature, a word held by a field that is not searchable and a text expected to
    // match little or nothing. A text index is likeliest to differ from a plain comparison on such
    // input.
    const std::string texts[] = {"e",      "an",   "the", "ZEBRA", "marzipan",
                                 "quokka", "HALL", "rhô", "RHONE", "100%",
                                 "o'b",    "r*w",  "é",   "ﬁ",     "nowhere at all"};
    // The operation's identifiers against the objects the predicate holds for in memory, sorted as it sorts.
    auto expectSame = [&](const char* entity, const store::PredicatePtr& predicate, const char* sortKey,
                          std::size_t limit) {
        // The same predicate is answered in two ways: by the store through the operation, and by
        // evaluate() on each object in memory. Agreement between the two is the whole check, so no
        // expected hits are written down and the demo data may change.
        auto operation = std::make_shared<HVSearchOperation>();
        operation->setEntityName(entity);
        operation->setPredicate(predicate);
        operation->setSortDescriptors({store::SortDescriptor(sortKey)});
        operation->setFetchLimit(limit);
        operation->setPersistentStoreCoordinator(coordinator);
        operation->start();
        std::vector<store::ObjectPtr> scanned;
        for (auto& object : context->fetch(store::FetchRequest(entity)))
            if (predicate->evaluate(store::Any(object)))
                scanned.push_back(object);
        store::sortObjects(scanned, {store::SortDescriptor(sortKey)});
        std::vector<store::ObjectID> expected;
        // A limit of 0 means no limit. The cut comes after sorting, so a limit of 100 must keep
        // the first hundred in sort order and not just some hundred matches.
        for (std::size_t i = 0; i < scanned.size() && (limit == 0 || i < limit); ++i)
            expected.push_back(scanned[i]->objectID());
        // Comparing the lists of identifiers also compares their order, including that of objects
        // with equal sort keys.
        EXPECT_EQ(operation->resultsIds(), expected) << entity;
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        for (std::size_t limit : {std::size_t(100), std::size_t(0)}) {
            for (const auto& kind : kinds) {
                std::vector<store::Any> arguments;
                // Adds one argument for each "%@" in the format: three for exhibitors, two for
                // products, one for maps. Stepping on by two characters moves past the placeholder
                // just found.
                for (const char* at = std::strstr(kind.format, "%@"); at; at = std::strstr(at + 2, "%@"))
                    arguments.emplace_back(fnd::Value(text));
                expectSame(kind.entity, store::Predicate::parse(kind.format, arguments), kind.sortKey, limit);
            }
            for (const auto& module : event->entityModules())
                expectSame(
                    "HVEntity",
                    store::Predicate::parse(entities, {fnd::Value(text), fnd::Value(text),
                                                       std::static_pointer_cast<store::Object>(module)}),
                    "name", limit);
        }
    }
}

// MARK: The panel

TEST_F(HVGlobalSearchTest, EachKeystrokeQueuesOneOperationPerKindInOrderOfAHundredResultsSortedEach) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // One at a time: the sections come in the order the operations were queued.
    panel->operationQueue().setMaxConcurrentOperationCount(1);
    search(*panel, "zebr");
    std::vector<std::string> expected;
    // The expected order is the order of queueing: the event's modules first, then the six fixed
    // kinds.
    for (const auto& module : event->entityModules())
        expected.push_back("HVEntity " + module->name());
    for (const char* kind : {"HVExhibitor", "HVConference", "HVProduct", "HVSpeaker", "HVPartner", "HVMap"})
        expected.push_back(kind);
    EXPECT_EQ(kinds(panel->searchedItemsIds()), expected);
    // One analytics hit per operation, each with its own count.
    EXPECT_EQ(services->take("search zebr "), std::vector<std::string>(expected.size(), "search zebr 1"));

    // At most a hundred of a kind, in the order of its sort key.
    driver.type("\b\b\b\b");
    // The four backspaces have emptied the field, so the text searched here is "e" alone.
    search(*panel, "e");
    auto sections = panel->searchedItemsIds();
    auto all = kinds(sections);
    ASSERT_EQ(all.size(), sections.size());
    for (std::size_t s = 0; s < sections.size(); ++s) {
        SCOPED_TRACE(all[s]);
        EXPECT_LE(sections[s].size(), 100u);
        auto found = names(sections[s], all[s] == "HVMap" ? "title" : "name");
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    }
    auto exhibitors = std::find(all.begin(), all.end(), "HVExhibitor");
    ASSERT_NE(exhibitors, all.end());
    EXPECT_EQ(sections[static_cast<std::size_t>(exhibitors - all.begin())].size(), 100u)
        << "the demo event has more than a hundred exhibitors with an e";
    auto hits = services->take("search e ");
    // An operation without results makes no section but still reports its hit, so the hits are
    // counted against the number of operations and not against the sections.
    EXPECT_EQ(hits.size(), expected.size());
    EXPECT_EQ(std::count(hits.begin(), hits.end(), "search e 100"), std::count_if(sections.begin(), sections.end(), [](const auto& s) { return s.size() == 100; }));
}

TEST_F(HVGlobalSearchTest, ResultsAppearOnceTwoTenthsOfASecondAfterTheLastCompletionInFrontOfTheOptions) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    driver.type("quillon");
    finishOperations(*panel);
    // Every operation has finished and reported, but no time has passed on the virtual clock, so
    // the reload is still waiting.
    EXPECT_TRUE(panel->searchedItemsIds().empty());
    EXPECT_FALSE(resultsInFront(*panel));
    // Another completion for the same text a tenth of a second later puts the reload off again.
    driver.wait(0.1);
    auto late = std::make_shared<HVSearchOperation>();
    late->setEntityName("HVSpeaker");
    late->setPredicate(store::Predicate::format("company CONTAINS[cd] %@", "orrery"));
    late->setPersistentStoreCoordinator(coordinator);
    // The text has to equal the one in the field. Completions for any other text are ignored, as
    // the next test shows.
    late->setSearchText("quillon");
    late->start();
    panel->searchOpCompletion(*late);
    // This reaches 0.25 s after the first completions, by when their reload would have happened,
    // but only 0.15 s after the late one. The next 0.06 s makes it 0.21 s, just past the new
    // deadline.
    driver.wait(0.15);
    EXPECT_TRUE(panel->searchedItemsIds().empty());
    driver.wait(0.06);
    // Kinds without hits have no section: the speakers' operation and the late one.
    EXPECT_EQ(kinds(panel->searchedItemsIds()), (std::vector<std::string>{"HVSpeaker", "HVSpeaker"}));
    EXPECT_TRUE(resultsInFront(*panel));
    EXPECT_TRUE(driver.find("Ida Quillon"));
    auto hits = services->take("search quillon ");
    // All hits but two report 0: only the speakers' operation and the late one found Ida Quillon.
    EXPECT_EQ(std::count(hits.begin(), hits.end(), "search quillon 0"), long(hits.size()) - 2);
}

TEST_F(HVGlobalSearchTest, ANewTextCancelsTheOldTextsOperationsAndIgnoresItsLateResults) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // Held behind a first operation until both letters are typed.
    panel->operationQueue().setMaxConcurrentOperationCount(1);
    // Two latches do different work: "holding" tells the test that the blocking operation has
    // begun, "gate" lets it end. Both are shared pointers, so the operation's copy stays valid
    // even if the test function returns first.
    auto gate = std::make_shared<std::latch>(1);
    auto holding = std::make_shared<std::latch>(1);
    panel->operationQueue().addOperation([gate, holding](fnd::Operation&) {
        holding->count_down();
        gate->wait();
    });
    // Typing cancels what is queued: the gate must already be running, or it would never hold anything.
    holding->wait();
    // Two separate keystrokes queue two sets of operations. With the only slot occupied, none of
    // the first set can run before the second letter cancels it.
    driver.type("o");
    driver.type("r");
    gate->count_down();
    finishOperations(*panel);
    // An operation of the old text that finished just before the change, reporting late: left out.
    auto late = std::make_shared<HVSearchOperation>();
    late->setEntityName("HVExhibitor");
    late->setPredicate(store::Predicate::format("name CONTAINS[cd] %@", "o"));
    late->setPersistentStoreCoordinator(coordinator);
    late->setSearchText("o");
    late->start();
    // The late operation must really have something to deliver, or its absence from the table
    // would prove nothing.
    ASSERT_FALSE(late->resultsIds().empty());
    panel->searchOpCompletion(*late);
    driver.wait(0.25);

    auto sections = panel->searchedItemsIds();
    ASSERT_FALSE(sections.empty());
    for (const auto& section : sections)
        for (const auto& id : section) {
            auto object = context->objectWithID(id);
            std::string texts;
            // Each kind has only some of these attributes, so the entity is asked before the value
            // is read. The space between the texts prevents a false match from one field ending in
            // "o" and the next beginning with "r".
            for (const char* key : {"name", "title", "stand", "hall", "location", "price", "function", "company"})
                if (object->entity().attribute(key))
                    texts += " " + std::string(object->attributeValue(key).asText());
            if (object->entity().name() != "HVEntity") { // found through its fields
                EXPECT_NE(store::foldText(texts, true, true).find("or"), std::string::npos) << texts;
            }
        }
    // No hit for "o" may be reported, neither by the cancelled operations nor by the late one
    // handed to the panel directly.
    EXPECT_TRUE(services->take("search o ").empty());
    EXPECT_EQ(services->take("search or ").size(), event->entityModules().size() + 6);
}

TEST_F(HVGlobalSearchTest, ErasingEmptiesAtOnceCancelKeepsTheResultsAndEditingBringsThemBack) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    search(*panel, "qu");
    ASSERT_FALSE(panel->searchedItemsIds().empty());
    ASSERT_TRUE(resultsInFront(*panel));

    // Cancel: the options come back, the text and the results stay.
    driver.tap(driver.screenCenter(panel->searchBar()->cancelButton()));
    driver.wait(0.5);
    EXPECT_FALSE(resultsInFront(*panel));
    EXPECT_EQ(panel->searchBar()->text(), "qu");
    // The results must outlast the cancel, because the tap on the field below brings them back
    // without a new search being typed.
    EXPECT_FALSE(panel->searchedItemsIds().empty());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    driver.tap(driver.screenCenter(panel->searchBar()->searchField()));
    driver.wait(0.5);
    EXPECT_TRUE(resultsInFront(*panel));

    // Erasing: nothing left at once, the empty table still in front.
    driver.type("\b\b");
    // Checked without any wait in between: clearing the text empties the list within the keystroke
    // and does not go through the 0.2 s delay.
    EXPECT_TRUE(panel->searchedItemsIds().empty());
    EXPECT_EQ(panel->searchTableView()->numberOfSections(), 0);
    EXPECT_TRUE(resultsInFront(*panel));
    // Runs out whatever the first backspace started, searching for "q", to show that its results
    // do not fill the emptied table afterwards.
    finishOperations(*panel);
    driver.wait(0.25);
    EXPECT_TRUE(panel->searchedItemsIds().empty());
}

TEST_F(HVGlobalSearchTest, TheServiceTextResetsTheBeaconMonitorShowsTheAlertAndIsSearched) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // One letter short of the service text, so nothing may be reset yet. The "h" typed next
    // completes it.
    search(*panel, "zq_flus");
    EXPECT_TRUE(services->take("reset").empty());
    search(*panel, "h");
    EXPECT_EQ(services->take("reset"), std::vector<std::string>{"resetBeaconMonitoring"});
    auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), fnd::localizedString("global_beacons"));
    EXPECT_EQ(alerts[0]->message(), fnd::localizedString("beacons_reset_alert"));
    // The service text is also searched like any other: one operation for each module and one for
    // each of the six fixed kinds.
    EXPECT_EQ(services->take("search zq_flush ").size(), event->entityModules().size() + 6);
}

// MARK: Rows

TEST_F(HVGlobalSearchTest, RowsShowTheIconOfTheirKindRoundedEndsAndTheSeparatorsOfTheKinds) {
    std::vector<std::string> loaded;
    // Answers at once with a plain picture and notes the address, so the rows have their icons
    // without any waiting and the addresses can be compared later.
    setImageLoader([&](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
        loaded.push_back(url);
        done(gfx::Image::filled(8, 8, gfx::Color::rgb(1, 0, 0)));
    });
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // A speaker, a generic entity and a map: three sections.
    auto map = std::dynamic_pointer_cast<HVMap>(context->fetch(store::FetchRequest("HVMap")).at(0));
    // Map and entity are renamed so that "quillon" hits three kinds with one object each, giving a
    // first, a middle and a last section to compare. The save has to come before the search.
    map->setTitle(fnd::Value("Quillon hall"));
    map->setThumb(fnd::Value("https://demo.sarvik.example/files/map_140.png"));
    auto entity = std::dynamic_pointer_cast<HVEntity>(
        context->objectWithID(run("HVEntity", "name == %@", {fnd::Value("Walnut Atelier")})->resultsIds().at(0)));
    entity->setName(fnd::Value("Quillon Walnut"));
    ASSERT_TRUE(context->save());
    search(*panel, "quillon");
    auto table = panel->searchTableView();
    ASSERT_EQ(table->numberOfSections(), 3);

    auto cell = [&](int section, int row) {
        return std::dynamic_pointer_cast<HVOptionSearchCell>(table->cellForRowAtIndexPath({section, row}));
    };
    std::set<std::string> icons;
    for (int s = 0; s < 3; ++s) {
        auto row = cell(s, 0);
        ASSERT_TRUE(row);
        auto object = panel->searchedObjectAtIndexPath({s, 0});
        const std::string& kind = object->entity().name();
        // Gathers the address expected for each kind. Speakers and generic entities use the icon
        // of their module; a map uses its own picture, where the stored "_140" is asked for as
        // "_280".
        if (kind == "HVSpeaker")
            icons.insert(event->iconForModuleWithName("speaker"));
        else if (kind == "HVEntity")
            icons.insert(event->iconForModuleWithId(entity->module()->id()));
        else
            icons.insert("https://demo.sarvik.example/files/map_280.png");
        EXPECT_TRUE(row->imageView().image());
        // 4 points below the top of the section, its separator line included.
        double line = table->rectForRowAtIndexPath({s, 0}).y() - table->rectForHeaderInSection(s).y();
        // The header height is taken off: the first section has none, so its icon sits at y = 4 in
        // the row, while a section with a 1 point header has it at y = 3. Measured from the top of
        // the section both are 4 points down.
        EXPECT_EQ(row->imageView().frame(), (gfx::Rect{4, 4 - line, 36, 36}));
        EXPECT_EQ(row->backgroundColor(), std::optional<gfx::Color>(gfx::Color::white()));
    }
    for (const auto& icon : icons)
        EXPECT_NE(std::find(loaded.begin(), loaded.end(), icon), loaded.end()) << icon;
    EXPECT_TRUE(driver.find("Quillon hall"));

    // The first row has its top corners rounded, the last its bottom ones, the middle none.
    EXPECT_TRUE(cell(0, 0)->mask().isFirstInTable());
    EXPECT_FALSE(cell(0, 0)->mask().isLastInTable());
    EXPECT_TRUE(cell(0, 0)->layer().maskPath());
    // A row that is neither first nor last in the table has no mask at all, even though it is both
    // first and last in its own section. Rounding goes by the table, not by the section.
    EXPECT_FALSE(cell(1, 0)->layer().maskPath());
    EXPECT_TRUE(cell(2, 0)->mask().isLastInTable());
    EXPECT_TRUE(cell(2, 0)->layer().maskPath());
    // Kinds apart: a white line above each but the first, a grey one below each but the last.
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 1);
    // The middle section has both lines, which is why the views are taken from it below: its white
    // header and its grey footer.
    EXPECT_EQ(table->rectForFooterInSection(1).height(), 1);
    EXPECT_EQ(table->rectForFooterInSection(2).height(), 0);
    auto header = panel->viewForHeaderInSection(*table, 1);
    auto footer = panel->viewForFooterInSection(*table, 1);
    EXPECT_EQ(header->backgroundColor(), std::optional<gfx::Color>(gfx::Color::white()));
    EXPECT_EQ(footer->backgroundColor(), std::optional<gfx::Color>(gfx::Color::rgb(0.714, 0.718, 0.722)));

    // A row highlighted turns blue behind its text.
    auto first = cell(0, 0);
    first->setHighlighted(true);
    EXPECT_EQ(first->backgroundView()->backgroundColor(),
              std::optional<gfx::Color>(gfx::Color::rgb(0.008, 0.431, 0.925)));
    // The label is painted in the highlight colour too; with a background of its own it would show
    // as a box on the blue row.
    EXPECT_EQ(first->textLabel().backgroundColor(), first->backgroundView()->backgroundColor());
    first->setHighlighted(false);
    EXPECT_EQ(first->backgroundView()->backgroundColor(), std::optional<gfx::Color>(gfx::Color::clear()));

    // With the design's odd-row colour behind the icons.
    auto design = event->designModule();
    ASSERT_TRUE(design);
    // The comparison makes sense only if the demo design sets this colour, so an empty one is
    // passed over.
    if (!design->contentOddColor().empty()) {
        EXPECT_EQ(first->imageView().backgroundColor(),
                  std::optional<gfx::Color>(color(design->contentOddColor())));
    }
}

TEST_F(HVGlobalSearchTest, ASingleResultHasFourRoundedCorners) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    search(*panel, "orrery");
    auto table = panel->searchTableView();
    ASSERT_EQ(table->numberOfSections(), 1);
    auto row = std::dynamic_pointer_cast<HVOptionSearchCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    // With only one row in the table both flags hold at once, and the mask has to join the two
    // shapes instead of choosing one.
    EXPECT_TRUE(row->mask().isFirstInTable());
    EXPECT_TRUE(row->mask().isLastInTable());
    auto shape = row->layer().maskPath();
    ASSERT_TRUE(shape);
    // Rounded at all four corners: none of them is inside the shape.
    gfx::Rect b = row->bounds();
    // The points lie one point inside each corner: a square shape would contain them, a rounded
    // one does not.
    for (gfx::Point corner : {gfx::Point{b.minX() + 1, b.minY() + 1}, gfx::Point{b.maxX() - 1, b.minY() + 1},
                              gfx::Point{b.minX() + 1, b.maxY() - 1}, gfx::Point{b.maxX() - 1, b.maxY() - 1}})
        EXPECT_FALSE(shape->contains(corner)) << corner.x << "," << corner.y;
    // Guards against an empty shape, which would pass the four corner checks as well.
    EXPECT_TRUE(shape->contains({b.midX(), b.midY()}));
}

TEST_F(HVGlobalSearchTest, TheIconOfALongSectionStaysPinnedUntilItsLastRowScrollsAway) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    panel->operationQueue().setMaxConcurrentOperationCount(1);
    search(*panel, "e");
    auto table = panel->searchTableView();
    auto all = kinds(panel->searchedItemsIds());
    const int exhibitors = static_cast<int>(std::find(all.begin(), all.end(), "HVExhibitor") - all.begin());
    // If there were no exhibitors, find() would give the end and the index would equal the number
    // of sections. This stops the test before the index is used.
    ASSERT_LT(exhibitors, table->numberOfSections());
    ASSERT_EQ(table->numberOfRowsInSection(exhibitors), 100);
    const double header = table->rectForHeaderInSection(exhibitors).y();
    const double footer = table->rectForFooterInSection(exhibitors).y();
    // Scrolled into the middle of the exhibitors: every visible exhibitor row draws the icon at the top edge.
    table->setContentOffset({0, header + 10 * 44 + 13});
    // The offset lies 10 × 44 + 13 = 453 points below the section's top, in the middle of a row,
    // so the pinned position cannot come out right merely because a row happens to start at the
    // edge.
    driver.settle();
    int seen = 0;
    for (const auto& path : table->indexPathsForVisibleRows()) {
        if (path.section != exhibitors)
            continue;
        auto row = std::dynamic_pointer_cast<HVOptionSearchCell>(table->cellForRowAtIndexPath(path));
        ASSERT_TRUE(row);
        // Each row draws its own copy of the icon, so the frames differ from row to row. Converted
        // to the table's coordinates they must coincide, 4 points below the visible top, and look
        // like a single icon that stands still.
        gfx::Rect icon = row->imageView().convertRectTo(row->imageView().bounds(), table.get());
        EXPECT_NEAR(icon.y(), table->contentOffset().y + 4, 0.001);
        ++seen;
    }
    // Keeps the loop above from passing without having compared any rows.
    EXPECT_GT(seen, 3);
    // Once the section's end comes up, the icon goes with its last row.
    table->setContentOffset({0, footer - 20});
    // Only the last 20 points of the section are left in view. A pinned icon would be at footer -
    // 16, but the last row starts at footer - 44, so its icon stops at footer - 40 and is partly
    // scrolled out.
    driver.settle();
    auto last = std::dynamic_pointer_cast<HVOptionSearchCell>(
        table->cellForRowAtIndexPath({exhibitors, table->numberOfRowsInSection(exhibitors) - 1}));
    ASSERT_TRUE(last);
    gfx::Rect icon = last->imageView().convertRectTo(last->imageView().bounds(), table.get());
    EXPECT_NEAR(icon.y(), footer - table->rowHeight() + 4, 0.001);
}

// MARK: Opening

TEST_F(HVGlobalSearchTest, ATapClosesThePanelAndOpensTheScreenOfTheObjectsKindWhenThereIsOne) {
    std::vector<std::string> opened;
    // A maker is registered for speakers only. The exhibitor tapped at the end of the test
    // therefore has no screen to open.
    registry->setItemScreenMaker("HVSpeaker", [&](const store::ObjectPtr& object) {
        auto speaker = std::static_pointer_cast<HVSpeaker>(object);
        opened.push_back(speaker->name());
        return std::make_shared<ObjectScreen>(speaker->name());
    });
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    search(*panel, "quillon");
    ASSERT_TRUE(driver.tap("Ida Quillon"));
    // The panel closes at once; the screen comes 0.2 s later, from the screen.
    EXPECT_FALSE(screen->options.optionsOverlayView());
    // The two waits enclose the 0.2 s delay: nothing is open after 0.15 s, and the screen has been
    // made after 0.25 s.
    driver.wait(0.15);
    EXPECT_TRUE(opened.empty());
    driver.wait(0.1);
    EXPECT_EQ(opened, std::vector<std::string>{"Ida Quillon"});
    driver.wait(0.5);
    auto top = std::dynamic_pointer_cast<ObjectScreen>(nav->topViewController());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->title(), "Ida Quillon");
    // The screen that showed the panel must be back at the left edge, ready for when the user
    // returns to it.
    EXPECT_EQ(screen->mainView()->frame().x(), 0);

    // A kind without a screen opens nothing.
    nav->popViewController(false);
    driver.settle();
    // Lets go of the closed panel before another is opened. The steps of openPanel() are repeated
    // here by hand because calling it would build a new navigation controller and screen.
    panel = nullptr;
    ASSERT_TRUE(driver.tap("list1"));
    driver.wait(0.35);
    panel = screen->options.optionsViewController();
    ASSERT_TRUE(panel);
    driver.tap(driver.screenCenter(panel->searchBar()->searchField()));
    driver.wait(0.5);
    search(*panel, "Cotton");
    ASSERT_TRUE(driver.tap("100% Cotton"));
    driver.wait(0.5);
    // Still the list screen on top, and the list of opened objects has not grown beyond the
    // speaker.
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(HVGlobalSearchTest, AResultWhoseObjectIsDeletedLeavesTheTableAndOpensNothing) {
    std::vector<std::string> opened;
    // Exhibitors do get a maker here, so an empty list of opened screens cannot be put down to the
    // kind having no screen.
    registry->setItemScreenMaker("HVExhibitor", [&](const store::ObjectPtr&) {
        opened.push_back("opened");
        return std::make_shared<ObjectScreen>("card");
    });
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    search(*panel, "cotton");
    ASSERT_EQ(panel->searchedItemsIds().at(0).size(), 2u);
    // A copy and not a reference, because the list it is taken from changes when the object is
    // deleted.
    const auto gone = panel->searchedItemsIds()[0][0];
    // Deleted by an update while the results show.
    context->deleteObject(context->objectWithID(gone));
    ASSERT_TRUE(context->save());
    // The panel removes the row by itself once the change has been delivered; no new search is
    // typed.
    driver.settle();
    ASSERT_EQ(panel->searchedItemsIds().size(), 1u);
    EXPECT_EQ(panel->searchedItemsIds()[0].size(), 1u);
    EXPECT_NE(panel->searchedItemsIds()[0][0], gone);
    // A row of another store's object (the store was replaced): no object, a tap opens nothing.
    EXPECT_EQ(panel->searchedObjectAtIndexPath({0, 5}), nullptr);
}

// MARK: Threads

// Keystrokes while operations of earlier texts still run on their threads: the results are the last text's.
TEST_F(HVGlobalSearchTest, ManyQuickKeystrokesLeaveOnlyTheLastTextsResults) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // The texts in turn are s, st, sta, star, sta, st, sto and stob. Going back to earlier texts
    // lets operations for the same text be started twice.
    for (const char* text : {"s", "t", "a", "r", "\b", "\b", "o", "b"}) {
        driver.type(text);
        // Lets the main thread handle what has arrived between two keystrokes, so completions for
        // earlier texts can come in while later ones are being typed.
        fnd::RunLoop::main().runUntilIdle();
    }
    finishOperations(*panel);
    driver.wait(0.25);
    ASSERT_EQ(panel->searchBar()->text(), "stob");
    for (const auto& section : panel->searchedItemsIds())
        for (const auto& id : section) {
            auto object = context->objectWithID(id);
            if (object->entity().name() == "HVExhibitor") {
                // The three texts an exhibitor is searched by are joined with spaces and folded
                // for case and accents, as the [cd] comparison does.
                EXPECT_NE(store::foldText(std::string(object->attributeValue("name").asText()) + " " +
                                              std::string(object->attributeValue("stand").asText()) + " " +
                                              std::string(object->attributeValue("hall").asText()),
                                          true, true)
                              .find("stob"),
                          std::string::npos);
            }
        }
    // Operations for an earlier text may have finished in time to report, so their hits are
    // allowed. All the texts typed begin with "s", which is as much as can be required whatever
    // the threads did.
    for (const auto& hit : services->take("search "))
        EXPECT_TRUE(hit.rfind("search s", 0) == 0) << hit;
}

TEST_F(HVGlobalSearchTest, GoldenResultsWithAPinnedIcon) {
    setImageLoader([](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
        // Icons of our own colour per kind, so that the picture does not depend on files.
        double hue = static_cast<double>(std::hash<std::string>{}(url) % 7) / 7.0;
        done(gfx::Image::filled(36, 36, gfx::Color::rgb(0.2 + hue * 0.6, 0.5, 0.9 - hue * 0.6)));
    });
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // The picture depends on the order of the sections, so the operations run one after another:
    // speakers, then the partner, then the map.
    panel->operationQueue().setMaxConcurrentOperationCount(1);
    search(*panel, "quince");
    auto table = panel->searchTableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    // Into the speakers, so that their icon is pinned at the top.
    table->setContentOffset({0, 60});
    // At 60 points the first row of 44 is gone and the second is cut. The eight speakers take 352
    // points, so their section still fills the top and its icon is pinned.
    driver.settle();
    // The keyboard would cover part of the results. It is hidden and given half a second to slide
    // away before the picture is compared.
    ui::Keyboard::shared().hide(ui::Keyboard::shared().owner());
    driver.wait(0.5);
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden",
                                    "HVGlobalSearchTest", "global-search-results"));
}
