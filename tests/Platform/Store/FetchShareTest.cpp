// Fetches that share what their subqueries found (the global search's one fetch per module): each finds what
// it finds alone, and a share never answers with what a store held before a save, or with another store's.
#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace storetest;
using store::FetchRequest;
using store::Predicate;

namespace {

// Modules whose items hold the texts, and categories over the same items.
void fill(store::Context& context, const std::vector<std::vector<std::string>>& itemsByModule) {
    // Items with odd ids all go to this category, whichever module they are in, so its items span
    // several modules: with kItems it gets 1, 3, 5 and 7.
    auto common = context.insertObject("Category");
    common->setValue("id", 1);
    common->setValue("name", "Common");
    int id = 0;
    for (std::size_t m = 0; m < itemsByModule.size(); ++m) {
        auto module = context.insertObject("Module");
        module->setValue("id", "m" + std::to_string(m));
        // Module m1 has a name that matches by itself: "ROBOT" finds m1 by its name and m0 through
        // its item "Robotics Hall", so both sides of the OR in the first search are exercised.
        module->setValue("name", m == 1 ? "Robots" : "Module " + std::to_string(m));
        auto own = context.insertObject("Category");
        // Starting at 10 keeps these ids clear of the shared category's id 1.
        own->setValue("id", 10 + static_cast<int>(m));
        own->setValue("name", "Category " + std::to_string(m));
        for (const auto& name : itemsByModule[m]) {
            auto item = insertItem(context, "Item", ++id, name);
            item->setToOne("module", module);
            item->addToMany("categories", id % 2 ? common : own);
        }
    }
}

// The accents, the ß and the mixed case are there for the [cd] comparisons. The last, empty list
// makes a module and a category without items, for which a subquery has nothing to count.
const std::vector<std::vector<std::string>> kItems = {
    {"Robotics Hall", "Café", "Zarobi"}, {"Crème", "ROBERT"}, {"Straße", "naïve"}, {}};

// The keys a fetch finds, in its order.
std::vector<std::int64_t> keysFound(store::Context& context, const char* entity, const store::PredicatePtr& predicate,
                                    std::size_t limit, std::shared_ptr<store::FetchShare> share) {
    FetchRequest request(entity);
    request.predicate = predicate;
    request.sortDescriptors = {store::SortDescriptor("name")};
    request.fetchLimit = limit;
    request.fetchBatchSize = 20;
    // A null share makes the fetch work alone, which is how the first test gets the answer to
    // compare with.
    request.share = std::move(share);
    std::vector<std::int64_t> keys;
    // Keys are compared in fetch order, so a difference in sorting or in the limit shows up as
    // well as a missing object.
    for (const auto& o : context.fetch(request))
        keys.push_back(o->objectID().primaryKey());
    return keys;
}

// Each module's search and the categories' one, as the global search asks them.
struct Search {
    const char* entity;
    const char* format; // %@: the text, then the module's id
};
// The second search adds a condition that holds for every item, since ids start at 1. Its subquery
// therefore differs from the first one's while matching the same items. The third reaches the
// items from another entity through ANY.
const Search kSearches[] = {
    {"Module", "(name CONTAINS[cd] %@ OR SUBQUERY(items, $i, $i.name CONTAINS[cd] %@).@count > 0) AND id == %@"},
    {"Module", "SUBQUERY(items, $i, $i.name CONTAINS[cd] %@ AND $i.id > 0).@count > 0 AND id == %@"},
    {"Category", "ANY items.name CONTAINS[cd] %@ AND name != %@"},
};

// Puts the text in for each %@ and then replaces the last one with the module's id. The first
// format has three marks, so it gets text, text, module. The format must hold at least one %@,
// because back() on an empty vector is undefined.
store::PredicatePtr searchFor(const Search& search, const std::string& text, const std::string& module) {
    std::vector<store::Any> arguments;
    for (const char* at = std::strstr(search.format, "%@"); at; at = std::strstr(at + 2, "%@"))
        arguments.emplace_back(fnd::Value(text));
    arguments.back() = store::Any(fnd::Value(module));
    return Predicate::parse(search.format, arguments);
}

} // namespace

TEST(StoreFetchShare, FetchesSharingOneFindWhatEachFindsAlone) {
    auto s = openStore(makeModel(), tempDir() + "/event.sqlite");
    fill(*s.context, kItems);
    ASSERT_TRUE(s.context->save());
    // A context that did not insert the objects does the fetching, so the answers don't lean on
    // those the filling context already holds.
    auto context = store::Context::create(s.coordinator, store::Context::Type::Private);
    // A text many items hold, one none holds, one a name and an item hold, a folded one, one letter.
    for (const char* text : {"rob", "zzq", "ROBOT", "CREME", "strasse", "e"}) {
        // One share serves all 30 fetches for a text (three searches, five ids, two limits), so
        // what one leaves in it is there for fetches with another entity, predicate or limit.
        auto share = std::make_shared<store::FetchShare>();
        for (const auto& search : kSearches)
            for (const char* module : {"m0", "m1", "m2", "m3", "Category 1"})
                for (std::size_t limit : {0u, 1u}) {
                    SCOPED_TRACE(std::string(search.format) + " with " + text + " in " + module);
                    auto predicate = searchFor(search, text, module);
                    // A null predicate would go to both fetches alike and they would still agree,
                    // so the test has to stop here.
                    ASSERT_TRUE(predicate);
                    EXPECT_EQ(keysFound(*context, search.entity, predicate, limit, share),
                              keysFound(*context, search.entity, predicate, limit, nullptr));
                }
    }
}

TEST(StoreFetchShare, ASaveBetweenTwoFetchesIsSeen) {
    auto s = openStore(makeModel(), tempDir() + "/event.sqlite");
    fill(*s.context, kItems);
    ASSERT_TRUE(s.context->save());
    auto share = std::make_shared<store::FetchShare>();
    auto predicate = Predicate::format("SUBQUERY(items, $i, $i.name CONTAINS[cd] %@).@count > 0", "naive");
    // Each call fetches through a new context but keeps the same share and predicate object, so an
    // outdated answer could not be blamed on objects a context had kept.
    auto modulesHolding = [&] {
        std::vector<std::string> ids;
        auto context = store::Context::create(s.coordinator, store::Context::Type::Private);
        FetchRequest request("Module");
        request.predicate = predicate;
        request.sortDescriptors = {store::SortDescriptor("id")};
        request.share = share;
        for (const auto& o : context->fetch(request))
            ids.emplace_back(o->attributeValue("id").asText());
        return ids;
    };
    EXPECT_EQ(modulesHolding(), std::vector<std::string>{"m2"});
    // An item that holds the text in another module, then none that does.
    auto modules = s.context->fetch(FetchRequest("Module"));
    // The iterator is dereferenced without a check, which relies on fill having made m0.
    auto m0 = *std::find_if(modules.begin(), modules.end(),
                            [](const auto& m) { return m->attributeValue("id").asText() == "m0"; });
    // Id 100 is clear of the ids 1 to 7 that fill gave out.
    insertItem(*s.context, "Item", 100, "Naïve art")->setToOne("module", m0);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(modulesHolding(), (std::vector<std::string>{"m0", "m2"}));
    // This finds both "naïve" in m2 and the new "Naïve art" in m0, so after the save no module
    // should be left.
    FetchRequest items("Item");
    items.predicate = Predicate::format("name CONTAINS[cd] %@", "naive");
    for (const auto& item : s.context->fetch(items))
        s.context->deleteObject(item);
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(modulesHolding(), std::vector<std::string>{});
}

TEST(StoreFetchShare, OneShareOverTwoStoresAnswersEachWithItsOwn) {
    auto first = openStore(makeModel(), tempDir() + "/first.sqlite");
    fill(*first.context, {{"Robin"}, {"Cable"}});
    ASSERT_TRUE(first.context->save());
    auto second = openStore(makeModel(), tempDir() + "/second.sqlite");
    // Both stores get the same modules and ids with the two item names swapped, so an answer
    // carried over from the other store would name the wrong module. That m1 is called "Robots"
    // doesn't matter, as the predicate looks at items alone.
    fill(*second.context, {{"Cable"}, {"Robin"}});
    ASSERT_TRUE(second.context->save());
    auto share = std::make_shared<store::FetchShare>();
    auto predicate = Predicate::format("SUBQUERY(items, $i, $i.name CONTAINS[cd] %@).@count > 0", "rob");
    // Going back to the first store checks that its answer still holds after the second has used
    // the share.
    for (const auto& [s, module] : {std::pair{&first, "m0"}, std::pair{&second, "m1"}, std::pair{&first, "m0"}}) {
        FetchRequest request("Module");
        request.predicate = predicate;
        request.share = share;
        auto found = s->context->fetch(request);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->attributeValue("id").asText(), module);
    }
}
