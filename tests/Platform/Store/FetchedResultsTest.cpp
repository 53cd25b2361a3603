/*
 * Checks how a fetched results controller groups objects into sections, keeps up with changes and
 * uses its named cache. Most tests fill a store through one context, perform a fetch and compare
 * either the sections or the text log that a recording delegate builds from the callbacks. Changes
 * reach that log when the run loop turn ends, when pending changes are processed or when a context
 * saves, so a test must do one of these before it compares. The log keeps growing until it is
 * cleared, and a named cache outlives the controller that filled it, so both are reset where later
 * steps depend on them.
 */
#include "StoreFixture.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/Store/Predicate.h"

#include <gtest/gtest.h>

using namespace storetest;
using store::FetchedResultsController;
using store::FetchRequest;
using store::IndexPath;
using store::Predicate;
using store::ResultsChange;
using store::SortDescriptor;

namespace {

// Sorts after the ASCII letters, so a section with this name comes last when the sort goes by
// section name.
const std::string terminator = "\x7f";

// Reports as the table would read them.
struct Recorder : store::FetchedResultsDelegate {
    // Holds one line per callback in the order they arrive, so comparing the whole vector also
    // checks that the changes sit between "will" and "did".
    std::vector<std::string> log;
    void controllerWillChangeContent(FetchedResultsController&) override { log.push_back("will"); }
    void controllerDidChangeSection(FetchedResultsController&, const store::SectionInfo& info, size_t index,
                                    ResultsChange type) override {
        // Gives for example "+section B@1". Every type other than Insert is written as a removal.
        log.push_back(std::string(type == ResultsChange::Insert ? "+section " : "-section ") + info.name +
                      "@" + std::to_string(index));
    }
    void controllerDidChangeObject(FetchedResultsController&, const store::ObjectPtr& o,
                                   std::optional<IndexPath> from, ResultsChange type,
                                   std::optional<IndexPath> to) override {
        // Indexed by the number of the enum value, so the order of these names must match that of
        // ResultsChange.
        static const char* names[] = {"insert", "delete", "move", "update"};
        // The name is read when the report arrives, so an object that was renamed is logged under
        // its new name.
        std::string s = std::string(names[int(type)]) + " " + std::string(o->attributeValue("name").asText());
        // Which positions are present depends on the change: an insert is expected to have just
        // "to", a delete just "from", and a move both.
        if (from)
            s += " from " + std::to_string(from->section) + "." + std::to_string(from->row);
        if (to)
            s += " to " + std::to_string(to->section) + "." + std::to_string(to->row);
        log.push_back(s);
    }
    void controllerDidChangeContent(FetchedResultsController&) override { log.push_back("did"); }
};

// An item whose "initial" is computed, not stored.
class InitialItem : public store::Object {
public:
    // Answers "initial" from the stored name and passes every other key to the base class. The
    // first byte is taken as the letter, which is enough for the ASCII names used here; an empty
    // name gives the terminator, so the section name is never empty.
    store::Any value(std::string_view key) const override {
        if (key == "initial") {
            const std::string name(attributeValue("name").asText());
            return store::Any(name.empty() ? terminator : name.substr(0, 1));
        }
        return Object::value(key);
    }
};

// Writes each section as name and count, such as "B:2", so one comparison covers order, names and
// sizes.
std::vector<std::string> sectionNames(const FetchedResultsController& frc) {
    std::vector<std::string> out;
    for (const auto& s : frc.sections())
        out.push_back(s.name + ":" + std::to_string(s.numberOfObjects()));
    return out;
}

} // namespace

TEST(StoreFetchedResults, SectionsFromStoredAndComputedKeysWithTheTerminatorLast) {
    auto model = makeModel();
    // The factory is set before any item is inserted, so that the items are made as InitialItem
    // and can answer "initial".
    model->setFactory("Item", [] { return std::make_shared<InitialItem>(); });
    auto s = openStore(model, tempDir() + "/event.sqlite");
    // A null section stands for an item without a letter and is stored as the terminator below.
    const std::pair<const char*, const char*> rows[] = {{"Bravo", "B"}, {"alpha", "A"}, {"", nullptr},
                                                        {"Beta", "B"},  {"Apex", "A"},  {"zulu", "Z"}};
    int id = 0;
    for (const auto& [name, section] : rows) {
        auto o = insertItem(*s.context, "Item", ++id, name);
        o->setValue("sectionName", section ? std::string(section) : terminator);
    }
    ASSERT_TRUE(s.context->save());

    FetchRequest r("Item");
    // The section key is sorted first so that the members of a section lie next to each other.
    // Within a section case is ignored, which puts "alpha" before "Apex"; a plain sort would put
    // the capital first.
    r.sortDescriptors = {SortDescriptor("sectionName"), SortDescriptor::caseInsensitive("name")};
    FetchedResultsController stored(r, s.context, "sectionName");
    ASSERT_TRUE(stored.performFetch());
    EXPECT_EQ(sectionNames(stored), (std::vector<std::string>{"A:2", "B:2", "Z:1", terminator + ":1"}));
    EXPECT_EQ(stored.sectionIndexTitles(), (std::vector<std::string>{"A", "B", "Z", terminator}));
    EXPECT_EQ(stored.sectionForSectionIndexTitle("Z", 0), 2u);
    EXPECT_EQ(stored.objectAtIndexPath({0, 1})->attributeValue("name").asText(), "Apex");
    // Goes from a path to an object and back, which should end at the same path.
    EXPECT_EQ(stored.indexPathForObject(stored.objectAtIndexPath({1, 1})), (IndexPath{1, 1}));

    FetchRequest byName("Item");
    // No sort on "initial" is needed because sorting by name already keeps equal first letters
    // together. Here the empty name comes first and takes the terminator's section with it, and
    // capitals precede small letters, so "A" and "a" are separate sections.
    byName.sortDescriptors = {SortDescriptor("name")};
    FetchedResultsController computed(byName, s.context, "initial");
    ASSERT_TRUE(computed.performFetch());
    EXPECT_EQ(sectionNames(computed),
              (std::vector<std::string>{terminator + ":1", "A:1", "B:2", "a:1", "z:1"}));
}

TEST(StoreFetchedResults, ReportsUnsavedChangesSavesAndMerges) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto visit = s.context->insertObject("Visit");
    auto a = insertItem(*s.context, "Item", 1, "a");
    auto b = insertItem(*s.context, "Item", 2, "b");
    // Just a gets the visit, so b is saved but stays outside the predicate until the test moves it
    // in.
    a->setToOne("visit", visit);
    ASSERT_TRUE(s.context->save());

    FetchRequest r("Item");
    r.predicate = Predicate::format("visit != NIL");
    r.sortDescriptors = {SortDescriptor("name")};
    FetchedResultsController frc(r, s.context);
    auto recorder = std::make_shared<Recorder>();
    frc.setDelegate(recorder);
    ASSERT_TRUE(frc.performFetch());
    ASSERT_EQ(frc.fetchedObjects().size(), 1u);

    // A changed relationship moves the object into the list before any save, by the end of the run loop turn.
    b->setToOne("visit", visit);
    // Setting the relationship reports nothing by itself; the report comes once the run loop has
    // run.
    EXPECT_TRUE(recorder->log.empty());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"will", "insert b to 0.1", "did"}));
    recorder->log.clear();
    a->setToOne("visit", nullptr);
    // The save delivers the pending change too, so the log can be compared without running the
    // loop.
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"will", "delete a from 0.0", "did"}));
    recorder->log.clear();

    // Another context's save reaches the list through the merge.
    auto importer = store::Context::create(s.coordinator);
    // The observer merges while the importer is saving, which is why the log is already complete
    // when save returns. It captures the store by reference, so the store must outlive the
    // importer's saves.
    importer->addDidSaveObserver([&](const store::SaveNotification& n) { s.context->mergeChanges(n); });
    auto c = insertItem(*importer, "Item", 3, "0-first");
    // The visit is looked up again by its ID so that the new item is related to the importer's own
    // object and not to one from another context.
    c->setToOne("visit", importer->objectWithID(visit->objectID()));
    FetchRequest theirB("Item");
    theirB.predicate = Predicate::format("id == 2");
    importer->fetch(theirB)[0]->setValue("name", "z-last");
    ASSERT_TRUE(importer->save());
    // The list was just b. The new item sorts ahead of it, so b, now "z-last", goes from row 0 to
    // row 1: "from" counts in the list before the change and "to" in the list after it.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"will", "insert 0-first to 0.0",
                                                       "move z-last from 0.0 to 0.1", "did"}));
    EXPECT_EQ(frc.fetchedObjects().size(), 2u);
}

TEST(StoreFetchedResults, SectionsComeAndGoAndTheNamedCacheServesUntilDeleted) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto a = insertItem(*s.context, "Item", 1, "a");
    a->setValue("sectionName", "A");
    ASSERT_TRUE(s.context->save());

    FetchRequest r("Item");
    r.sortDescriptors = {SortDescriptor("sectionName"), SortDescriptor("name")};
    // Held by pointer so that it can be destroyed further down, before other controllers use the
    // same cache name.
    auto frc = std::make_unique<FetchedResultsController>(r, s.context, "sectionName", "cacheTest");
    auto recorder = std::make_shared<Recorder>();
    frc->setDelegate(recorder);
    ASSERT_TRUE(frc->performFetch());
    // A copy of the sections keeps its objects while the results change under it.
    auto before = frc->sections();
    auto b = insertItem(*s.context, "Item", 2, "b");
    b->setValue("sectionName", "B");
    // Processing after each step gives two separate reports, one for the section that appears and
    // one for the section that goes.
    s.context->processPendingChanges();
    a->setValue("sectionName", "B");
    s.context->processPendingChanges();
    // In the second report a leaves section 0 and also arrives in section 0: with "A" gone, "B"
    // has moved up from index 1, and a sorts before b within it. The equal paths therefore name
    // different sections.
    EXPECT_EQ(recorder->log,
              (std::vector<std::string>{"will", "+section B@1", "insert b to 1.0", "did", "will",
                                        "-section A@0", "move a from 0.0 to 0.0", "did"}));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].name, "A");
    ASSERT_EQ(before[0].objects.size(), 1u);
    // The copied section still lists the very same object, although that object now belongs to
    // "B".
    EXPECT_EQ(before[0].objects.front(), a);
    ASSERT_TRUE(s.context->save());
    frc.reset();

    // Written behind the main context's back: the cache still answers, until it is deleted.
    auto other = store::Context::create(s.coordinator);
    // Nothing merges this save into the main context, so the controller there gets no report of
    // "C".
    insertItem(*other, "Item", 3, "c")->setValue("sectionName", "C");
    ASSERT_TRUE(other->save());
    FetchedResultsController cached(r, s.context, "sectionName", "cacheTest");
    ASSERT_TRUE(cached.performFetch());
    // The store now holds three items; two means the sections came from the cache.
    EXPECT_EQ(cached.fetchedObjects().size(), 2u);
    // Passing no name clears "cacheTest" as well, so the next controller has to fetch and finds
    // "C".
    FetchedResultsController::deleteCacheWithName(std::nullopt);
    FetchedResultsController fresh(r, s.context, "sectionName", "cacheTest");
    ASSERT_TRUE(fresh.performFetch());
    EXPECT_EQ(sectionNames(fresh), (std::vector<std::string>{"B:2", "C:1"}));

    // Another store under the same cache name (another event's list) fetches its own objects.
    auto second = openStore(model, tempDir() + "/other.sqlite");
    insertItem(*second.context, "Item", 1, "z")->setValue("sectionName", "Z");
    ASSERT_TRUE(second.context->save());
    FetchedResultsController elsewhere(r, second.context, "sectionName", "cacheTest");
    ASSERT_TRUE(elsewhere.performFetch());
    EXPECT_EQ(sectionNames(elsewhere), (std::vector<std::string>{"Z:1"}));
    // Leaves no cached sections behind for a later test in the same process.
    FetchedResultsController::deleteCacheWithName(std::nullopt);
}

TEST(StoreFetchedResults, BatchedFetchesGiveFaultsInTheSameOrderAndSections) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    // "Alpha" and "alpha" tie under both sort keys used below, so the plain and the batched fetch
    // must also break ties alike for their lists to be equal.
    const char* names[] = {"delta", "Alpha", "charlie", "Bravo", "alpha", "echo", "Beta"};
    int id = 0;
    for (const char* name : names) {
        auto o = insertItem(*s.context, "Item", ++id, name);
        o->setValue("sectionName", std::string(1, char(std::toupper(name[0]))));
    }
    ASSERT_TRUE(s.context->save());

    auto namesOf = [](const std::vector<store::ObjectPtr>& objects) {
        std::vector<std::string> out;
        for (const auto& o : objects)
            out.emplace_back(o->attributeValue("name").asText());
        return out;
    };
    // Without a predicate all seven items come back, which takes several batches of two. The
    // prefix "b" leaves Bravo and Beta, a single batch.
    for (store::PredicatePtr predicate :
         std::vector<store::PredicatePtr>{nullptr, Predicate::format("name BEGINSWITH[c] %@", "b")}) {
        FetchRequest r("Item");
        r.predicate = predicate;
        r.sortDescriptors = {SortDescriptor("sectionName"), SortDescriptor::caseInsensitive("name")};
        // The temporary context lives until the end of this statement, so the names are copied out
        // while it still exists.
        auto plain = namesOf(store::Context::create(s.coordinator)->fetch(r));

        r.fetchBatchSize = 2;
        // A new context has loaded none of these objects yet; in one that had, the fault check
        // below would say nothing about batching.
        auto fresh = store::Context::create(s.coordinator);
        auto batched = fresh->fetch(r);
        ASSERT_FALSE(batched.empty());
        // This must come before namesOf, which reads the attributes of every object.
        EXPECT_TRUE(batched.back()->isFault()) << "nothing read until touched";
        EXPECT_EQ(namesOf(batched), plain);

        FetchedResultsController frc(r, store::Context::create(s.coordinator), "sectionName");
        ASSERT_TRUE(frc.performFetch());
        std::vector<std::string> sectioned;
        for (const auto& section : frc.sections())
            for (const auto& o : section.objects) {
                EXPECT_EQ(o->attributeValue("sectionName").asText(), section.name);
                sectioned.emplace_back(o->attributeValue("name").asText());
            }
        // Joining the sections end to end must give the plain order again, so no object is lost,
        // repeated or moved by the grouping.
        EXPECT_EQ(sectioned, plain);
    }

    // Unsaved changes are seen by a batched fetch too.
    auto o = insertItem(*s.context, "Item", ++id, "Bob");
    o->setValue("sectionName", std::string("B"));
    FetchRequest r("Item");
    r.sortDescriptors = {SortDescriptor::caseInsensitive("name")};
    r.fetchBatchSize = 2;
    auto withPending = namesOf(s.context->fetch(r));
    // Seven saved names and the unsaved one make eight.
    EXPECT_EQ(withPending.size(), std::size(names) + 1);
    EXPECT_NE(std::find(withPending.begin(), withPending.end(), "Bob"), withPending.end());
}

TEST(StoreFetchedResults, FollowsObjectsThatAreChangedOrDeletedBeforeTheirFirstSave) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto visit = s.context->insertObject("Visit");
    // Saving the visit first leaves the items as the only unsaved objects in what follows.
    ASSERT_TRUE(s.context->save());
    FetchRequest r("Item");
    r.predicate = Predicate::format("visit != NIL");
    r.sortDescriptors = {SortDescriptor("name")};
    FetchedResultsController frc(r, s.context);
    auto recorder = std::make_shared<Recorder>();
    frc.setDelegate(recorder);
    ASSERT_TRUE(frc.performFetch());

    auto a = insertItem(*s.context, "Item", 1, "a");
    auto b = insertItem(*s.context, "Item", 2, "b");
    a->setToOne("visit", visit);
    b->setToOne("visit", visit);
    // The items are reported as inserted here without having been saved, and the log is then
    // cleared so that the next comparisons start empty.
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(frc.fetchedObjects().size(), 2u);
    recorder->log.clear();

    // Still unsaved: leaving the predicate, and being deleted, take them out of the list.
    a->setToOne("visit", nullptr);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"will", "delete a from 0.0", "did"}));
    recorder->log.clear();
    s.context->deleteObject(b);
    fnd::RunLoop::main().runUntilIdle();
    // With a already gone, b has moved up from row 1 to row 0, and that is the position reported.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"will", "delete b from 0.0", "did"}));
    EXPECT_TRUE(frc.fetchedObjects().empty());
    // An object inserted and deleted within one turn is never reported.
    recorder->log.clear();
    auto c = insertItem(*s.context, "Item", 3, "c");
    // The visit makes c match the predicate, so it would have been reported as an insert had the
    // turn ended before the delete.
    c->setToOne("visit", visit);
    s.context->deleteObject(c);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(recorder->log.empty());
}
