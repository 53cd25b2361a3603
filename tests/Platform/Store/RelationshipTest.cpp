/*
 * Exercises relationships between stored objects: how a change at one end appears at the other,
 * how it is saved, and how other contexts learn of it. Where storage matters, a test saves and
 * then looks through a fresh context on the same coordinator or a reopened file, because the first
 * context could answer from its own memory. Another context takes over a save by merging its
 * notification, keeping its own unsaved edits. The last test compares loading many objects at once
 * with reading them one by one.
 */
#include "StoreFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <tuple>

using namespace storetest;
using store::FetchRequest;
using store::Predicate;

namespace {

// Finds by the id attribute, not by the store's primary key. An id that isn't there gives null, so
// callers that dereference at once rely on having saved it; with several matches the first
// returned is taken.
store::ObjectPtr fetchOne(store::Context& c, const char* entity, int id) {
    FetchRequest r(entity);
    r.predicate = Predicate::format("id == %@", id);
    auto found = c.fetch(r);
    return found.empty() ? nullptr : found[0];
}

} // namespace

TEST(StoreRelationships, InversesFollowBothWaysAndPersist) {
    auto model = makeModel();
    std::string path = tempDir() + "/event.sqlite";
    {
        // The inner scope lets go of the first store before the file is opened again, so the later
        // checks read what was saved.
        auto s = openStore(model, path);
        auto module = s.context->insertObject("Module");
        auto a = insertItem(*s.context, "Exhibitor", 1, "a");
        auto b = insertItem(*s.context, "Product", 2, "b");
        a->setToOne("module", module);
        module->addToMany("items", b);
        EXPECT_EQ(b->toOne("module"), module);
        EXPECT_EQ(module->toManyCount("items"), 2u);
        auto cat = s.context->insertObject("Category");
        cat->setValue("id", 10);
        cat->mutableSet("items").add(a);
        EXPECT_TRUE(a->toManyContains("categories", cat));
        ASSERT_TRUE(s.context->save());
        // Moving b to another module takes it out of the first.
        auto other = s.context->insertObject("Module");
        b->setToOne("module", other);
        EXPECT_EQ(module->toManyCount("items"), 1u);
        EXPECT_EQ(other->toManyCount("items"), 1u);
        ASSERT_TRUE(s.context->save());
    }
    auto s = openStore(model, path);
    auto a = fetchOne(*s.context, "Item", 1);
    auto b = fetchOne(*s.context, "Item", 2);
    auto cat = fetchOne(*s.context, "Category", 10);
    ASSERT_TRUE(a && b && cat);
    ASSERT_TRUE(a->toOne("module"));
    EXPECT_EQ(a->toOne("module")->toMany("items"), std::vector<store::ObjectPtr>{a});
    EXPECT_NE(b->toOne("module"), a->toOne("module"));
    EXPECT_EQ(cat->toMany("items"), std::vector<store::ObjectPtr>{a});
    EXPECT_EQ(a->toMany("categories"), std::vector<store::ObjectPtr>{cat});
    // Removing from the many-to-many side is stored too.
    a->removeToMany("categories", cat);
    ASSERT_TRUE(s.context->save());
    auto fresh = store::Context::create(s.coordinator);
    EXPECT_EQ(fetchOne(*fresh, "Category", 10)->toManyCount("items"), 0u);
}

// A many-to-many change is written once when both ends list it; one end whose change was dropped (here by
// a refresh) must not take the other end's change with it.
TEST(StoreRelationships, AManyToManyChangeListedAtOneEndOnlyIsStored) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    // Counts through a context made for the call, so pending or cached members of s.context can't
    // answer. The temporary context lives until the whole return expression is done, long enough
    // for the count.
    auto storedMembers = [&](int categoryID) {
        return fetchOne(*store::Context::create(s.coordinator), "Category", categoryID)->toManyCount("items");
    };
    // The first round refreshes the category and leaves the item's list; the second refreshes the
    // item, so the categories' lists are what remains.
    for (const bool itemEnd : {true, false}) {
        SCOPED_TRACE(itemEnd ? "the item's end kept" : "the category's end kept");
        const int first = itemEnd ? 10 : 20;
        auto item = insertItem(*s.context, "Item", first, "i");
        auto cat = s.context->insertObject("Category");
        cat->setValue("id", first + 1);
        auto other = s.context->insertObject("Category");
        other->setValue("id", first + 2);
        ASSERT_TRUE(s.context->save());
        item->addToMany("categories", cat);
        item->addToMany("categories", other); // listed at both ends
        // Drops the unsaved changes listed by this object only. In the first round item still
        // lists both categories and other lists item; in the second item lists nothing, while cat
        // and other each list it.
        s.context->refreshObject(itemEnd ? cat : item, false);
        ASSERT_TRUE(s.context->save());
        // One member each: the link kept at a single end was written, and one listed at both ends
        // wasn't counted twice.
        EXPECT_EQ(storedMembers(first + 1), 1u);
        EXPECT_EQ(storedMembers(first + 2), 1u);
        // The ends still agree on the members before the removal.
        s.context->refreshObject(itemEnd ? cat : item, false);
        item->removeToMany("categories", cat);
        item->removeToMany("categories", other);
        s.context->refreshObject(itemEnd ? cat : item, false);
        ASSERT_TRUE(s.context->save());
        EXPECT_EQ(storedMembers(first + 1), 0u);
        EXPECT_EQ(storedMembers(first + 2), 0u);
    }
}

// Both ends list as many changes to a many-to-many relationship, but not the same ones: each end's are
// stored, whichever end the join table's first column holds.
TEST(StoreRelationships, AManyToManyChangeListedAtBothEndsWithOtherMembersIsStoredWhole) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    // An entity with the name of its end of the relationship, so the same steps can run from
    // either side.
    struct End {
        const char* entity;
        const char* relationship;
    };
    const End item{"Item", "categories"}, category{"Category", "items"};
    int id = 0;
    // Leaves the new object's number in id, which must be copied before the next insert if it is
    // needed. The entity is compared as a string_view because == on two const char pointers would
    // compare addresses.
    auto insert = [&](const End& end) {
        ++id;
        if (std::string_view(end.entity) == "Item")
            return insertItem(*s.context, "Item", id, "i");
        auto o = s.context->insertObject(end.entity);
        o->setValue("id", id);
        return o;
    };
    // x is a category with items in the first round and an item with categories in the second.
    for (const auto& [one, many] : {std::pair(category, item), std::pair(item, category)}) {
        SCOPED_TRACE(one.entity);
        auto x = insert(one);
        const int xID = id;
        auto a = insert(many), b = insert(many), c = insert(many);
        ASSERT_TRUE(s.context->save());
        // These calls also put a and b into x's own list through the inverse; the refresh below
        // clears that, leaving the links listed by a and b alone.
        a->addToMany(many.relationship, x);
        b->addToMany(many.relationship, x);
        // x lists a and c, while a and b list x.
        s.context->refreshObject(x, false);
        x->addToMany(one.relationship, a);
        x->addToMany(one.relationship, c);
        // Adding c to x made c list x as well. Dropping that leaves two entries per side: x names
        // a and c, while a and b name x. The counts are equal but the members differ, so neither
        // side can stand in for the other, and the union has three members.
        s.context->refreshObject(c, false);
        ASSERT_TRUE(s.context->save());
        EXPECT_EQ(
            fetchOne(*store::Context::create(s.coordinator), one.entity, xID)->toManyCount(one.relationship),
            3u);
    }
}

TEST(StoreRelationships, CascadeDeletesOwnedObjectsAndNullifyLetsGo) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto module = s.context->insertObject("Module");
    auto cat = s.context->insertObject("Category");
    auto visit = s.context->insertObject("Visit");
    for (int i = 1; i <= 3; ++i) {
        auto item = insertItem(*s.context, "Item", i, "i");
        item->setToOne("module", module);
        item->addToMany("categories", cat);
        item->setToOne("visit", visit);
    }
    ASSERT_TRUE(s.context->save());
    // Nullify: deleting an item leaves the category and visit, without the item.
    auto first = fetchOne(*s.context, "Item", 1);
    s.context->deleteObject(first);
    EXPECT_EQ(cat->toManyCount("items"), 2u);
    EXPECT_EQ(visit->toManyCount("items"), 2u);
    ASSERT_TRUE(s.context->save());
    // Cascade: deleting the module deletes its items, which let go of the category.
    s.context->deleteObject(module);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(s.context->count(FetchRequest("Item")), 0u);
    EXPECT_EQ(s.context->count(FetchRequest("Category")), 1u);
    EXPECT_EQ(cat->toManyCount("items"), 0u);
    auto fresh = store::Context::create(s.coordinator);
    auto stored = fresh->fetch(FetchRequest("Category"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->toManyCount("items"), 0u);
}

TEST(StoreRelationships, PrivateSaveIsMergedAndLocalEditsWin) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto visit = s.context->insertObject("Visit");
    auto item = insertItem(*s.context, "Item", 1, "original");
    item->setValue("rank", 1.0);
    ASSERT_TRUE(s.context->save());

    // The main context edits the name and has not saved.
    item->setValue("name", "mine");
    std::vector<std::string> heard;
    auto watch =
        visit->observe("items", [&](store::Object&, const std::string& key) { heard.push_back(key); });

    std::vector<store::SaveNotification> notes;
    auto importer = store::Context::create(s.coordinator, store::Context::Type::Private);
    importer->addDidSaveObserver([&](const store::SaveNotification& n) { notes.push_back(n); });
    auto theirs = fetchOne(*importer, "Item", 1);
    theirs->setValue("name", "theirs");
    theirs->setValue("rank", 2.0);
    theirs->setToOne("visit", importer->objectWithID(visit->objectID()));
    auto added = insertItem(*importer, "Item", 2, "added");
    ASSERT_TRUE(importer->save());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].inserted, std::vector<store::ObjectID>{added->objectID()});
    EXPECT_EQ(notes[0].updated.size(), 2u); // the item and the visit whose items changed

    // Nothing is seen before the merge.
    EXPECT_EQ(item->attributeValue("rank").asReal(), 1.0);
    // Merging works per attribute: name has an unsaved edit here and stays "mine", while rank was
    // not touched and becomes 2.0. The visit link is taken over too, and toOne gives the same
    // visit object already held.
    s.context->mergeChanges(notes[0]);
    EXPECT_EQ(item->attributeValue("name").asText(), "mine");
    EXPECT_EQ(item->attributeValue("rank").asReal(), 2.0);
    EXPECT_EQ(item->toOne("visit"), visit);
    EXPECT_EQ(visit->toManyCount("items"), 1u);
    EXPECT_FALSE(heard.empty());
    EXPECT_TRUE(s.context->registeredObject(added->objectID()));
    // Writes the kept name over the importer's. rank must remain 2.0 in the store, not go back to
    // the 1.0 this context started with.
    ASSERT_TRUE(s.context->save());

    auto check = store::Context::create(s.coordinator);
    auto stored = fetchOne(*check, "Item", 1);
    EXPECT_EQ(stored->attributeValue("name").asText(), "mine");
    EXPECT_EQ(stored->attributeValue("rank").asReal(), 2.0);
    EXPECT_EQ(check->count(FetchRequest("Item")), 2u);
}

TEST(StoreRelationships, MergedDeletesReadAsDeletedAndAreLetGo) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto visit = s.context->insertObject("Visit");
    auto item = insertItem(*s.context, "Item", 1, "x");
    item->setToOne("visit", visit);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(visit->toManyCount("items"), 1u);
    auto other = store::Context::create(s.coordinator);
    std::vector<store::SaveNotification> notes;
    other->addDidSaveObserver([&](const store::SaveNotification& n) { notes.push_back(n); });
    other->deleteObject(fetchOne(*other, "Item", 1));
    ASSERT_TRUE(other->save());
    ASSERT_EQ(notes.size(), 1u);
    s.context->mergeChanges(notes[0]);
    // The object held here stays usable after its row is gone: it reports the deletion, still
    // answers with the name it had, and is taken out of the visit's items.
    EXPECT_TRUE(item->isDeleted());
    EXPECT_EQ(item->attributeValue("name").asText(), "x");
    EXPECT_EQ(visit->toManyCount("items"), 0u);
}

TEST(StoreRelationships, TheNotificationCentreCarriesTheSaveToAnotherContext) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto importer = store::Context::create(s.coordinator, store::Context::Type::Private);
    int posts = 0;
    // Listens only to posts whose sender is the importer, so a save of s.context itself would not
    // be merged back into it.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        store::kContextDidSaveNotification, importer.get(), [&](const fnd::Notification& n) {
            ++posts;
            s.context->mergeChanges(n);
        });
    auto added = insertItem(*importer, "Item", 5, "from the import");
    ASSERT_TRUE(importer->save());
    // Checked with no waiting, so the handler must have run before save returned.
    EXPECT_EQ(posts, 1);
    auto mine = s.context->registeredObject(added->objectID());
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->attributeValue("name").asText(), "from the import");
    // Identifiers round-trip through their text; text of another store or shape names nothing.
    EXPECT_EQ(s.coordinator->objectIDForURIRepresentation(added->objectID().uriRepresentation()),
              added->objectID());
    // Knows the same model but has no store added, so a recognised entity name alone isn't enough
    // to resolve the text.
    auto other = store::Coordinator::create(model);
    EXPECT_FALSE(other->objectIDForURIRepresentation(added->objectID().uriRepresentation()));
    EXPECT_FALSE(s.coordinator->objectIDForURIRepresentation("x-sarvik://zz/Item/p1"));
    EXPECT_FALSE(s.coordinator->objectIDForURIRepresentation("Item p1"));
}

TEST(StoreRelationships, AnImportThreadSavesWhileTheMainThreadReads) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    // Filled on the importing thread under the mutex. The main thread reads it without the lock,
    // but only after join, which orders those writes before its reads.
    std::vector<store::SaveNotification> notes;
    std::mutex notesMutex;
    std::thread importer([&] {
        // Contexts are confined to the thread that made them; only identifiers cross.
        auto context = store::Context::create(s.coordinator, store::Context::Type::Private);
        context->addDidSaveObserver([&](const store::SaveNotification& n) {
            std::lock_guard lock(notesMutex);
            notes.push_back(n);
        });
        // Twenty saves of 50 items give ids 0 to 999; the final counts of 1000 items and 20
        // notifications come from this.
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 50; ++i)
                insertItem(*context, "Item", round * 50 + i, "imported");
            // A failure returns from the thread's lambda only. The test itself goes on and sees
            // the shortfall in its final counts.
            ASSERT_TRUE(context->save());
        }
    });
    size_t last = 0;
    // Keeps reading while the importer writes, for at most 200 counts or until all items are in.
    // The numbers seen on the way depend on timing, so they aren't checked.
    for (int i = 0; i < 200 && last < 1000; ++i)
        last = s.context->count(FetchRequest("Item"));
    // Needed before notes is read, and because destroying a thread that is still joinable ends the
    // program.
    importer.join();
    for (const auto& n : notes)
        s.context->mergeChanges(n);
    EXPECT_EQ(s.context->count(FetchRequest("Item")), 1000u);
    EXPECT_EQ(notes.size(), 20u);
}

// A target held in another context is related through this context's instance of it, and only that one
// follows the inverse.
TEST(StoreRelationships, ATargetOfAnotherContextIsRelatedThroughThisContextsInstance) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto module = s.context->insertObject("Module");
    auto category = s.context->insertObject("Category");
    category->setValue("id", 10);
    insertItem(*s.context, "Item", 1, "a");
    ASSERT_TRUE(s.context->save());
    auto other = store::Context::create(s.coordinator);
    auto theirCategory = other->objectWithID(category->objectID());
    auto theirModule = other->objectWithID(module->objectID());
    auto item = fetchOne(*s.context, "Item", 1);
    ASSERT_TRUE(item && theirCategory && theirModule);
    item->addToMany("categories", theirCategory);
    item->setToOne("module", theirModule);
    EXPECT_TRUE(category->toManyContains("items", item));
    EXPECT_EQ(module->toMany("items"), std::vector<store::ObjectPtr>{item});
    // Had the other context's instances been linked instead, these counts would be 1 and that
    // context would hold changes of its own to save.
    EXPECT_EQ(theirCategory->toManyCount("items"), 0u);
    EXPECT_EQ(theirModule->toManyCount("items"), 0u);
    EXPECT_FALSE(other->hasChanges());
    ASSERT_TRUE(s.context->save());
    auto fresh = store::Context::create(s.coordinator);
    EXPECT_EQ(fetchOne(*fresh, "Category", 10)->toManyCount("items"), 1u);
}

// Accessors that name a relationship by its index take it only when the index holds that relationship:
// a wrong index (another relationship, the other kind, out of range) finds it by name.
TEST(StoreRelationships, RelationshipsByIndexFallBackToTheirNameWhenTheIndexDisagrees) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    const store::Entity* itemEntity = model->entityNamed("Exhibitor");
    const int moduleAt = itemEntity->relationshipIndex("module");
    const int categoriesAt = itemEntity->relationshipIndex("categories");
    // "swapped" gives each accessor a valid index of the other kind, and the last row leaves the
    // range on both sides, 99 above and -1 below. All three rows must behave alike.
    for (const auto& [label, toOneIndex, toManyIndex] :
         std::vector<std::tuple<const char*, int, int>>{{"right", moduleAt, categoriesAt},
                                                        {"swapped", categoriesAt, moduleAt},
                                                        {"out of range", 99, -1}}) {
        SCOPED_TRACE(label);
        auto item = s.context->insertObject("Exhibitor");
        auto module = s.context->insertObject("Module");
        auto a = s.context->insertObject("Category");
        auto b = s.context->insertObject("Category");
        item->setToOneAt(toOneIndex, "module", module.get());
        EXPECT_EQ(item->toOneAt(toOneIndex, "module"), module);
        EXPECT_EQ(module->toMany("items"), std::vector<store::ObjectPtr>{item});
        // The members go {a, b}, then {b}, then {a, b} and finally {a}, using the single-object
        // and the vector form for both adding and removing.
        item->addToManyAt(toManyIndex, "categories", std::vector<store::ObjectPtr>{a, b});
        item->removeToManyAt(toManyIndex, "categories", a.get());
        EXPECT_EQ(item->membersAt(toManyIndex, "categories"), std::vector<store::ObjectPtr>{b});
        EXPECT_EQ(b->toMany("items"), std::vector<store::ObjectPtr>{item});
        EXPECT_EQ(a->toManyCount("items"), 0u);
        item->addToManyAt(toManyIndex, "categories", a.get());
        item->removeToManyAt(toManyIndex, "categories", std::vector<store::ObjectPtr>{b});
        EXPECT_EQ(item->toMany("categories"), std::vector<store::ObjectPtr>{a});
        // An unknown name stays unknown whatever the index.
        item->addToManyAt(toManyIndex, "nothing", b.get());
        EXPECT_EQ(item->toOneAt(toOneIndex, "nothing"), nullptr);
        EXPECT_EQ(item->toManyCount("categories"), 1u);
    }
}

namespace {

// What a context shows of stored objects: each one's values, its to-one targets and its to-many members, by
// the objects' names.
std::string describe(const std::vector<store::ObjectPtr>& objects) {
    std::string out;
    // Related objects by identity: reading their values is no part of what is compared.
    auto nameOf = [](const store::ObjectPtr& o) {
        // An identity such as Product5 joins entity name and primary key, which are the same in
        // each context for the same row; a missing target gives "-".
        return o ? o->entity().name() + std::to_string(o->objectID().primaryKey()) : "-";
    };
    // Objects appear in the order given, so two descriptions are equal only if both lists have the
    // same order.
    for (const auto& o : objects) {
        out +=
            nameOf(o) + " " + o->attributeValue("name").toJSON() + " id=" + o->attributeValue("id").toJSON();
        for (const auto& r : o->entity().relationships()) {
            if (!r.toMany) {
                out += " " + r.name + "=" + nameOf(o->toOne(r.name));
                continue;
            }
            std::vector<std::string> names;
            for (const auto& member : o->toMany(r.name))
                names.push_back(nameOf(member));
            // Sorting takes the order of members out of the comparison.
            std::sort(names.begin(), names.end());
            out += " " + r.name + "=[";
            for (const auto& name : names)
                out += name + ",";
            out += "]";
        }
        out += "\n";
    }
    return out;
}

} // namespace

// Faults and to-many relationships read for many objects together show what reading them one by one shows:
// more objects than one statement takes, two entities in one table, members through a join table from both
// ends and through a key column, an object asked for twice, one whose row is gone, one inserted, one already
// read. What they read is theirs: changing the file afterwards changes nothing they show.
TEST(StoreRelationships, ObjectsReadTogetherShowWhatReadingThemOneByOneShows) {
    const auto path = storetest::tempDir() + "/together.sqlite";
    auto model = storetest::makeModel();
    store::ObjectID goneID;
    {
        auto s = storetest::openStore(model, path, store::Context::Type::Private);
        auto module = s.context->insertObject("Module");
        module->setValue("name", std::string("m"));
        std::vector<store::ObjectPtr> categories;
        for (int c = 0; c < 3; ++c) {
            categories.push_back(storetest::insertItem(*s.context, "Category", c, "c" + std::to_string(c)));
            if (c > 0)
                categories[std::size_t(c)]->setToOne("parentCategory", categories[0]);
        }
        auto visit = s.context->insertObject("Visit");
        visit->setValue("name", std::string("v"));
        for (int i = 0; i < 1300; ++i) {
            auto item = storetest::insertItem(*s.context, i % 2 ? "Exhibitor" : "Product", i,
                                              "i" + std::to_string(i));
            item->setToOne("module", module);
            // Item 7 is in categories 1 and 2, since 7 % 3 is 1 and 8 % 3 is 2; an item whose
            // number isn't a multiple of 7 has one category. With lists of differing length,
            // members given to the wrong item would show.
            item->addToMany("categories", categories[std::size_t(i % 3)]);
            if (i % 7 == 0)
                item->addToMany("categories", categories[std::size_t((i + 1) % 3)]);
            if (i % 5 == 0)
                item->setToOne("visit", visit);
        }
        std::string error;
        ASSERT_TRUE(s.context->save(&error)) << error;
        auto gone = s.context->fetch(store::FetchRequest("Item")).front();
        goneID = gone->objectID();
        s.context->deleteObject(gone);
        ASSERT_TRUE(s.context->save(&error)) << error;
    }
    auto s = storetest::openStore(model, path, store::Context::Type::Private);
    // The stored objects as faults, in each of two contexts, with the one whose row is gone among them.
    auto faults = [&](store::Context& context) {
        std::vector<store::ObjectPtr> items =
            context.fetch(store::FetchRequest("Module")).front()->toMany("items");
        std::vector<store::ObjectPtr> categories;
        // The first item goes in a second time, and the one without a row goes last, where
        // items.back() finds it later. The list in braces copies both identifiers before the loop,
        // so growing items doesn't disturb it.
        for (const auto& id : {items.front()->objectID(), goneID})
            items.push_back(context.objectWithID(id));
        for (const auto& category : context.fetch(store::FetchRequest("Category")))
            categories.push_back(category);
        return std::pair(items, categories);
    };
    auto one = store::Context::create(s.coordinator);
    auto [oneItems, oneCategories] = faults(*one);
    auto together = store::Context::create(s.coordinator);
    auto [items, categories] = faults(*together);
    EXPECT_TRUE(items.back()->isFault());
    // One already read, one inserted.
    items[1]->attributeValue("name");
    // A copy with one unsaved category added, used for loading only. categories keeps just the
    // stored ones, which the other context can show as well.
    auto inserted = categories;
    inserted.push_back(storetest::insertItem(*together, "Category", 9, "new"));

    together->fireFaults(items);
    // visit and module are to-one relationships of an item; they are passed too and must still
    // show their targets afterwards.
    for (const char* key : {"categories", "visit", "module"})
        together->loadToMany(items, key);
    together->loadToMany(inserted, "items");
    together->loadToMany(inserted, "children");
    EXPECT_TRUE(inserted.back()->toMany("items").empty());
    for (const auto& item : items)
        EXPECT_FALSE(item->isFault());
    EXPECT_TRUE(items.back()->attributeValue("name").isNull()) << "the object whose row is gone reads empty";

    // Computed before the rows are deleted, because this context reads its objects one at a time
    // as describe asks for them.
    const std::string expected = describe(oneItems) + describe(oneCategories);
    // Every row of the objects' tables goes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' AND "
                       "name NOT IN ('Z_METADATA', 'Z_ENTITIES')",
                       -1, &st, nullptr);
    // Names are collected first: the column text lasts only until the next step, and finalizing
    // ends the read before the deletes begin.
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& table : tables)
        EXPECT_EQ(sqlite3_exec(db, ("DELETE FROM \"" + table + "\"").c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << table;
    sqlite3_close(db);
    // With the tables empty, a value or member that the joint loading had missed could no longer
    // be read from the file, and the texts would differ.
    const std::string shown = describe(items) + describe(categories);
    EXPECT_EQ(shown, expected);
    // Equal texts could also both be empty. Finding the name of the last item inserted shows that
    // real values from the large batch were compared.
    EXPECT_NE(shown.find("\"i1299\""), std::string::npos);
}
