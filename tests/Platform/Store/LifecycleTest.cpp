/*
 * Checks when a context calls the hooks of its objects and what becomes of changes made inside
 * them. Small entity classes count their hook calls in one shared counter and, in willSave, derive
 * a value, change another object, or insert and delete objects. Each test installs such classes
 * through a model's factories, saves, and mostly reads the result back through a second context on
 * the same coordinator, which has no objects of its own yet. Two further tests record what
 * observers hear, both from direct changes and from another context's save merged in.
 */
#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace storetest;
using store::FetchRequest;
using store::Predicate;

namespace {

// Stored as the section of an item with an empty name, which has no first letter to take.
const std::string sectionTerminator = "\x7f";

struct Counts {
    int willSave = 0, awakeFromInsert = 0, awakeFromFetch = 0, prepareForDeletion = 0;
};
// Shared by the hooks of all instances in every context, so a test that reads it sets it back to
// zero first.
Counts counts;

// Derives its section letter before saving, as the entity classes do.
class DerivingItem : public store::Object {
public:
    void awakeFromInsert() override { ++counts.awakeFromInsert; }
    void awakeFromFetch() override { ++counts.awakeFromFetch; }
    void prepareForDeletion() override { ++counts.prepareForDeletion; }
    void willSave() override {
        ++counts.willSave;
        // The hook acts only on keys changed since the last save. Without that test each save
        // would derive the section again and overwrite a value set by hand.
        auto changed = changedValues();
        if (changed.count("name") || changed.count("highlighted")) {
            const std::string name(attributeValue("name").asText());
            setPrimitiveValue("sectionName", name.empty() ? sectionTerminator : name.substr(0, 1));
        }
        // A change that reaches another object is saved in the same save.
        if (changed.count("highlighted"))
            for (auto& category : toMany("categories"))
                category->setValue("name", "has highlights");
    }
};

class CountingCategory : public store::Object {
public:
    void willSave() override {
        ++counts.willSave;
        // Counts the members as they stand during the save. The primitive setter leaves the
        // category without a new change, so writing the count does not call for another save.
        if (changedValues().count("items"))
            setPrimitiveValue("itemsCount", static_cast<std::int64_t>(toManyCount("items")));
    }
};

// A draft replaces itself when saved: it deletes the stored "old" modules and itself, and inserts "final".
class ReplacingModule : public store::Object {
public:
    void willSave() override {
        ++counts.willSave;
        // Deleted objects get this hook too, and so does the "final" module inserted below. Both
        // must leave here, or the replacement would start over from within itself.
        if (isDeleted() || attributeValue("name").asText() != "draft")
            return;
        auto* context = this->context();
        // The fetch runs in the middle of a save and also has to return modules that were inserted
        // but never stored, since a later test creates "old" and "draft" together before the first
        // save.
        FetchRequest r("Module");
        r.predicate = Predicate::format("name == 'old'");
        for (const auto& old : context->fetch(r))
            context->deleteObject(old);
        context->insertObject("Module")->setValue("name", "final");
        context->deleteObject(shared_from_this());
    }
};

// Factories belong to the model, so every context opened on it, the second ones in the tests
// included, makes these classes. Entities without a factory here, such as Visit, keep what
// makeModel gives them.
std::shared_ptr<store::Model> derivingModel() {
    auto model = makeModel();
    model->setFactory("Item", [] { return std::make_shared<DerivingItem>(); });
    model->setFactory("Category", [] { return std::make_shared<CountingCategory>(); });
    model->setFactory("Module", [] { return std::make_shared<ReplacingModule>(); });
    return model;
}

} // namespace

TEST(StoreLifecycle, DerivedKeysAreWrittenQuietlyOnlyWhenTheirSourcesChange) {
    counts = {};
    auto s = openStore(derivingModel(), tempDir() + "/event.sqlite");
    auto item = insertItem(*s.context, "Item", 1, "");
    EXPECT_EQ(counts.awakeFromInsert, 1);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(counts.willSave, 1);
    EXPECT_EQ(item->attributeValue("sectionName").asText(), sectionTerminator);
    EXPECT_FALSE(item->hasChanges());
    EXPECT_FALSE(s.context->hasChanges());
    // Nothing has changed since the last save, so no hook may run and the count stays at 1.
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(counts.willSave, 1);

    item->setValue("name", "Kiosk");
    EXPECT_EQ(item->changedValues().size(), 1u);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(item->attributeValue("sectionName").asText(), "K");
    // A change elsewhere leaves the derived key as it is, even one set by hand meanwhile.
    item->setPrimitiveValue("sectionName", "Q");
    // A primitive write does not mark the item as changed. The new value reaches the store only
    // because the rank set next brings the item into the save.
    EXPECT_FALSE(item->hasChanges());
    item->setValue("rank", 4.0);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(counts.willSave, 3);
    // A new context has to read the item from the store, which shows that "Q" was written and not
    // merely kept in memory. It also accounts for the single awakeFromFetch.
    auto fresh = store::Context::create(s.coordinator);
    auto stored = fresh->fetch(FetchRequest("Item"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->attributeValue("sectionName").asText(), "Q");
    EXPECT_EQ(stored[0]->attributeValue("rank").asReal(), 4.0);
    EXPECT_EQ(counts.awakeFromFetch, 1);
}

TEST(StoreLifecycle, CountersFollowTheirRelationshipAndHooksReachOtherObjects) {
    counts = {};
    auto s = openStore(derivingModel(), tempDir() + "/event.sqlite");
    auto category = s.context->insertObject("Category");
    category->setValue("id", 1);
    auto a = insertItem(*s.context, "Item", 1, "a");
    auto b = insertItem(*s.context, "Item", 2, "b");
    // The two items are joined from opposite sides, one through the category and one through the
    // item. Both must show up in the category's "items" for the count to be 2.
    category->addToMany("items", a);
    b->addToMany("categories", category);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(category->attributeValue("itemsCount").asInt(), 2);
    a->removeToMany("categories", category);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(category->attributeValue("itemsCount").asInt(), 1);
    // prepareForDeletion runs at the call itself, before any save. The category loses the member
    // as well, so its hook counts again and goes from 1 to 0.
    s.context->deleteObject(b);
    EXPECT_EQ(counts.prepareForDeletion, 1);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(category->attributeValue("itemsCount").asInt(), 0);

    auto c = insertItem(*s.context, "Item", 3, "c");
    c->addToMany("categories", category);
    ASSERT_TRUE(s.context->save());
    // Only the item is changed here. Its hook renames the category while the save is under way,
    // and that one save must write both and leave nothing pending.
    c->setValue("highlighted", true);
    ASSERT_TRUE(s.context->save());
    EXPECT_FALSE(s.context->hasChanges());
    auto fresh = store::Context::create(s.coordinator);
    FetchRequest r("Category");
    auto stored = fresh->fetch(r);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->attributeValue("name").asText(), "has highlights");
    EXPECT_EQ(stored[0]->attributeValue("itemsCount").asInt(), 1);
}

TEST(StoreLifecycle, ObserversHearDependentKeysInversesAndMerges) {
    counts = {};
    auto s = openStore(derivingModel(), tempDir() + "/event.sqlite");
    auto item = insertItem(*s.context, "Item", 1, "a");
    auto visit = s.context->insertObject("Visit");
    ASSERT_TRUE(s.context->save());
    std::vector<std::string> heard;
    // Registered for "idValue" but told "id": an observer of a dependent key receives the key that
    // was really set.
    auto onItem = item->observe(
        "idValue", [&](store::Object&, const std::string& key) { heard.push_back("idValue<-" + key); });
    auto onVisit = visit->observe(
        "items", [&](store::Object&, const std::string& key) { heard.push_back("visit." + key); });
    item->setValue("id", 7);
    // Setting the item's side must also notify whoever observes the inverse "items" of the visit.
    item->setToOne("visit", visit);
    EXPECT_EQ(heard, (std::vector<std::string>{"idValue<-id", "visit.items"}));
    ASSERT_TRUE(s.context->save());
    heard.clear();

    // A merged save reaches observers, and an object first met by the merge wakes as fetched.
    auto other = store::Context::create(s.coordinator);
    std::vector<store::SaveNotification> notes;
    other->addDidSaveObserver([&](const store::SaveNotification& n) { notes.push_back(n); });
    FetchRequest r("Item");
    r.predicate = Predicate::format("id == 7");
    auto theirs = other->fetch(r)[0];
    theirs->setValue("id", 8);
    theirs->setToOne("visit", nullptr);
    auto added = insertItem(*other, "Item", 9, "new");
    ASSERT_TRUE(other->save());
    // Taken after the other context has fetched and saved, so that the differences below come from
    // the merge alone.
    int fetchedBefore = counts.awakeFromFetch, savesBefore = counts.willSave;
    s.context->mergeChanges(notes.at(0));
    EXPECT_EQ(heard, (std::vector<std::string>{"idValue<-id", "visit.items"}));
    EXPECT_EQ(visit->toManyCount("items"), 0u);
    // This context never fetched the added item, so the merge itself must have registered it. The
    // changed item was registered already and does not wake again, hence exactly one more
    // awakeFromFetch.
    auto mine = s.context->registeredObject(added->objectID());
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->attributeValue("name").asText(), "new");
    EXPECT_EQ(counts.awakeFromFetch, fetchedBefore + 1);
    EXPECT_EQ(counts.willSave, savesBefore); // a merge runs no save hooks
}

// Observers that ask are told what kind of change reached the key, whichever way it came.
TEST(StoreLifecycle, ObserversAreToldTheKindOfEachChange) {
    auto s = openStore(derivingModel(), tempDir() + "/event.sqlite");
    auto item = insertItem(*s.context, "Item", 1, "a");
    auto second = insertItem(*s.context, "Item", 2, "b");
    auto visit = s.context->insertObject("Visit");
    ASSERT_TRUE(s.context->save());
    std::vector<std::string> heard;
    auto describe = [&](const char* who) {
        return [&heard, who](store::Object&, const std::string& key, store::KeyChange change) {
            // Indexed by the numeric value of KeyChange, so the names must stay in the order of
            // its enumerators.
            static const char* names[] = {"setting", "insertion", "removal", "replacement"};
            heard.push_back(std::string(who) + "." + key + " " + names[static_cast<int>(change)]);
        };
    };
    // Wrapping the lambda in ChangeObserver picks the kind of observer that is also given the
    // change. The other tests pass a callback with two parameters.
    auto onItem = item->observe("visit", store::Object::ChangeObserver(describe("item")));
    auto onVisit = visit->observe("items", store::Object::ChangeObserver(describe("visit")));

    item->setToOne("visit", visit);              // a setting, and an insertion on the inverse side
    visit->removeToMany("items", item);          // a removal, and a setting (to nothing) on the inverse
    // The inverse of this insertion is a setting on the second item, which nobody observes, so
    // only the visit's side is heard.
    visit->addToMany("items", std::vector<store::ObjectPtr>{second});
    item->setValue("name", "renamed");           // a key nobody observes
    EXPECT_EQ(heard, (std::vector<std::string>{"item.visit setting", "visit.items insertion",
                                               "visit.items removal", "item.visit setting",
                                               "visit.items insertion"}));
    ASSERT_TRUE(s.context->save());
    heard.clear();

    // A merged save replaces the members it changed; a deletion merged in removes its member.
    auto other = store::Context::create(s.coordinator);
    std::vector<store::SaveNotification> notes;
    other->addDidSaveObserver([&](const store::SaveNotification& n) { notes.push_back(n); });
    FetchRequest r("Item");
    r.predicate = Predicate::format("id == 1");
    auto theirs = other->fetch(r)[0];
    // The visit is looked up by its ID because an object belongs to its own context and the two
    // contexts must not share one.
    theirs->setToOne("visit", other->objectWithID(visit->objectID()));
    ASSERT_TRUE(other->save());
    s.context->mergeChanges(notes.at(0));
    // Sorted because the order in which a merge notifies different objects is not part of what is
    // checked.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"item.visit setting", "visit.items replacement"}));
    heard.clear();
    // Item 2 was saved as a member of the visit, so its deletion in the other context must be
    // heard here as a removal.
    r.predicate = Predicate::format("id == 2");
    other->deleteObject(other->fetch(r)[0]);
    ASSERT_TRUE(other->save());
    s.context->mergeChanges(notes.at(1));
    EXPECT_EQ(heard, (std::vector<std::string>{"visit.items removal"}));
}

TEST(StoreLifecycle, WhatHooksInsertAndDeleteIsHookedOnceAndSaved) {
    counts = {};
    auto s = openStore(derivingModel(), tempDir() + "/event.sqlite");
    s.context->insertObject("Module")->setValue("name", "old");
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(counts.willSave, 1);
    auto draft = s.context->insertObject("Module");
    draft->setValue("name", "draft");
    ASSERT_TRUE(s.context->save());
    // The draft, then the deleted "old" and the inserted "final", each once.
    EXPECT_EQ(counts.willSave, 4);
    EXPECT_FALSE(s.context->hasChanges());
    auto fresh = store::Context::create(s.coordinator);
    auto stored = fresh->fetch(FetchRequest("Module"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->attributeValue("name").asText(), "final");
}

TEST(StoreLifecycle, AnInsertedObjectAHookDeletesBeforeItsOwnHookStaysSafe) {
    counts = {};
    auto s = openStore(derivingModel(), tempDir() + "/event.sqlite");
    s.context->insertObject("Module")->setValue("name", "draft");
    // Inserted after the draft, so hooked after it: the draft's hook deletes it first, and nothing else
    // holds it.
    s.context->insertObject("Module")->setValue("name", "old");
    ASSERT_TRUE(s.context->save());
    // As many calls as the draft's save made in the test above, although "old" was never stored
    // this time.
    EXPECT_EQ(counts.willSave, 3);
    EXPECT_FALSE(s.context->hasChanges());
    // The context is held only by a temporary and let go at the end of this statement, so the name
    // is read from an object that outlives it.
    auto stored = store::Context::create(s.coordinator)->fetch(FetchRequest("Module"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->attributeValue("name").asText(), "final");
}

namespace {

// A note takes a draft board away when it is saved. Boards come first in the model, so the board's own hook
// has run by then: the save lists it no more.
std::weak_ptr<store::Object> draftBoard;

class ClearingNote : public store::Object {
public:
    void willSave() override {
        if (auto board = draftBoard.lock())
            context()->deleteObject(board);
    }
};

} // namespace

TEST(StoreLifecycle, AnInsertedObjectALaterHookDeletesIsNotWritten) {
    auto model = std::make_shared<store::Model>();
    // Board has to be declared before Note: hooks follow the model's order, and the case needs the
    // board's hook to be over when the note deletes it.
    model->entity("Board").attribute("name", AttributeType::String);
    model->entity("Note").attribute("text", AttributeType::String);
    model->setFactory("Note", [] { return std::make_shared<ClearingNote>(); });
    model->setVersionIdentifiers({"1"});
    ASSERT_TRUE(model->finish());
    auto s = openStore(model, tempDir() + "/board.sqlite");
    auto board = s.context->insertObject("Board");
    board->setValue("name", "draft");
    draftBoard = board;
    s.context->insertObject("Note")->setValue("text", "done");
    ASSERT_TRUE(s.context->save());
    // Cleared so that no note saved later in this process reaches for this board.
    draftBoard.reset();
    EXPECT_TRUE(board->isDeleted());
    EXPECT_FALSE(s.context->hasChanges());

    auto fresh = store::Context::create(s.coordinator);
    // The board was inserted and deleted within one save, so no row may remain, while the note
    // that deleted it is stored as usual.
    EXPECT_TRUE(fresh->fetch(FetchRequest("Board")).empty());
    EXPECT_EQ(fresh->fetch(FetchRequest("Note")).size(), 1u);
}
