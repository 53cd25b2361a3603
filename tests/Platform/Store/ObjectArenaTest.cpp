#include "Platform/Store/Any.h"
#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ObjectArena.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace storetest;

namespace {

struct Small {
    int value = 0;
    std::string text;
};
struct Large {
    char bytes[5000] = {}; // past what a block takes
    int value = 0;
};

} // namespace

// Objects made in an arena outlive it, each other and their thread; every block goes back with its
// last object (the sanitizer build reports any block kept or any slot touched after its release).
TEST(StoreObjectArena, ObjectsOutliveTheArenaInAnyOrderAndOnAnyThread) {
    std::vector<std::shared_ptr<Small>> smalls;
    std::vector<std::shared_ptr<Large>> larges;
    std::weak_ptr<Small> watched;
    {
        store::ObjectArena arena(3000);
        for (int i = 0; i < 3000; ++i) {
            auto o = store::makeObject<Small>();
            o->value = i;
            o->text = "text number " + std::to_string(i) + " long enough to leave the string itself";
            smalls.push_back(std::move(o));
            if (i % 500 == 0) {
                store::ObjectArena inner(2);
                larges.push_back(store::makeObject<Large>());
                larges.back()->value = i;
                smalls.push_back(store::makeObject<Small>());
                smalls.back()->value = -i;
                smalls.back()->text = std::to_string(-i);
            }
        }
        watched = smalls[10];
    }
    // Every other object first, then the rest on another thread.
    std::vector<std::shared_ptr<Small>> rest;
    for (std::size_t i = 0; i < smalls.size(); ++i)
        if (i % 2)
            rest.push_back(smalls[i]);
    smalls.clear();
    EXPECT_TRUE(watched.expired());
    for (const auto& o : rest)
        EXPECT_NE(o->text.find(std::to_string(o->value)), std::string::npos);
    std::thread([objects = std::move(rest)]() mutable { objects.clear(); }).join();
    for (const auto& l : larges)
        EXPECT_EQ(l->value % 500, 0);
}

// Objects let go of inside a run give their blocks back as it ends, and not before their last neighbour
// goes: most go in a run (nested in another) on one thread, the others are kept and go later in a run on
// another (the sanitizer build reports a block kept after its last object or touched after its release).
TEST(StoreObjectArena, ObjectsLetGoOfInARunGiveTheirBlocksBackByItsEnd) {
    std::vector<std::shared_ptr<Small>> made, kept;
    {
        store::ObjectArena arena(3000);
        for (int i = 0; i < 3000; ++i) {
            made.push_back(store::makeObject<Small>());
            made.back()->value = i;
            made.back()->text = "object " + std::to_string(i) + " with a text past the short ones";
            if (i % 7 == 0)
                kept.push_back(made.back());
        }
    }
    std::thread([objects = std::move(made)]() mutable {
        store::detail::DropRun run;
        {
            store::detail::DropRun nested;
            objects.resize(objects.size() / 2);
        }
        objects.clear();
    }).join();
    for (const auto& o : kept)
        EXPECT_EQ(o->text, "object " + std::to_string(o->value) + " with a text past the short ones");
    std::thread([objects = std::move(kept)]() mutable {
        store::detail::DropRun run;
        objects.clear();
    }).join();
}

// A large fetch makes its objects in an arena: they stay readable after their context forgot them, and a
// refetch gives new ones.
TEST(StoreObjectArena, FetchedObjectsOutliveTheirContext) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    for (int i = 0; i < 500; ++i) {
        auto o = s.context->insertObject("Item");
        o->setValue("id", i);
        o->setValue("name", "Item " + std::to_string(i));
    }
    ASSERT_TRUE(s.context->save());
    store::FetchRequest request("Item");
    request.sortDescriptors = {store::SortDescriptor("id")};
    std::vector<store::ObjectPtr> kept;
    for (int batch : {0, 20}) {
        request.fetchBatchSize = static_cast<std::size_t>(batch);
        auto reader = store::Context::create(s.coordinator);
        auto objects = reader->fetch(request);
        ASSERT_EQ(objects.size(), 500u);
        EXPECT_EQ(objects[123]->attributeValue("name").asText(), "Item 123");
        EXPECT_EQ(objects[7]->attributeValue("id").asInt(), 7); // read before the context forgets it
        kept.push_back(objects[7]);
        reader->reset();
        EXPECT_NE(reader->fetch(request)[7], objects[7]);
    }
    for (const auto& o : kept)
        EXPECT_EQ(o->attributeValue("id").asInt(), 7);
}

// A context makes its objects and their storage (values, to-one targets, relationship sets) in blocks of
// its own: objects held elsewhere keep what they hold after the context is gone, values changed after the
// save included, and are released later on another thread (the sanitizer build reports a block kept or
// touched after its release).
TEST(StoreObjectArena, ObjectsOfAContextOutliveItWithWhatTheyHold) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite", store::Context::Type::Private);
    auto category = s.context->insertObject("Category");
    category->setValue("name", std::string("a category with a name too long for a short text"));
    std::vector<store::ObjectPtr> kept;
    fnd::Value keptName;
    {
        std::vector<store::ObjectPtr> items;
        // Enough members that the category's set outgrows a block and its slots go to the heap.
        for (int i = 0; i < 600; ++i) {
            auto item = insertItem(*s.context, i % 2 ? "Exhibitor" : "Product", i,
                                   "item number " + std::to_string(i) + " with a name past the short texts");
            item->addToMany("categories", category);
            items.push_back(std::move(item));
        }
        ASSERT_TRUE(s.context->save());
        // Changed after the save: the old values go, the new ones stay with the object.
        for (int i = 0; i < 600; i += 3)
            items[static_cast<std::size_t>(i)]->setValue(
                "name", "renamed " + std::to_string(i) + " after the save, again past the short texts");
        keptName = items[4]->attributeValue("name");
        kept = {items[3], items[299], category};
    }
    s.context.reset();
    s.coordinator.reset();
    EXPECT_EQ(kept[0]->context(), nullptr);
    EXPECT_EQ(kept[0]->attributeValue("name").asText(),
              "renamed 3 after the save, again past the short texts");
    EXPECT_EQ(kept[1]->attributeValue("id").asInt(), 299);
    EXPECT_EQ(kept[1]->attributeValue("name").asText(), "item number 299 with a name past the short texts");
    EXPECT_EQ(keptName.asText(), "item number 4 with a name past the short texts");
    EXPECT_EQ(kept[2]->toManyCount("items"), 600u);
    EXPECT_EQ(kept[2]->attributeValue("name").asText(), "a category with a name too long for a short text");
    std::thread([objects = std::move(kept)]() mutable { objects.clear(); }).join();
    EXPECT_EQ(keptName.asText(), "item number 4 with a name past the short texts");
}

// A reset or the end of a context lets every object go once, in whatever order its memory suggests, however
// many there are (a large context's go on several threads): those held elsewhere stay whole, the others are
// gone, and the context goes on making objects afterwards.
TEST(StoreObjectArena, AContextLetsGoOfManyObjectsOnceEach) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite", store::Context::Type::Private);
    for (int round = 0; round < 2; ++round) {
        std::vector<std::weak_ptr<store::Object>> watched;
        std::vector<store::ObjectPtr> kept;
        // Names the objects share with each other and with values held here, let go of on several threads.
        std::vector<fnd::Value> names;
        for (int n = 0; n < 3; ++n)
            names.emplace_back("a name that " + std::to_string(n) +
                               " of three objects share, past the short texts");
        for (int i = 0; i < 20000; ++i) {
            auto item = s.context->insertObject("Item");
            item->setValue("id", i);
            item->setValue("name", names[static_cast<std::size_t>(i % 3)]);
            watched.push_back(item);
            if (i % 1000 == 7)
                kept.push_back(item);
        }
        if (round == 0)
            s.context->reset();
        else
            s.context.reset();
        std::size_t alive = 0;
        for (const auto& w : watched)
            alive += !w.expired();
        EXPECT_EQ(alive, kept.size());
        for (const auto& item : kept) {
            EXPECT_EQ(item->context(), nullptr);
            EXPECT_EQ(item->attributeValue("id").asInt() % 1000, 7);
            EXPECT_EQ(item->attributeValue("name"),
                      names[static_cast<std::size_t>(item->attributeValue("id").asInt() % 3)]);
        }
        EXPECT_EQ(names[2].asText(), "a name that 2 of three objects share, past the short texts");
    }
}
