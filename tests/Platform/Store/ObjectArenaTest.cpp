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
