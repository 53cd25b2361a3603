/*
 * Checks how contexts insert, change, delete, fetch, sort and save objects, against store files in
 * temporary directories. A typical test fills a context, saves it, and reads the objects back.
 * Where the read happens matters: the same context hands out the instances it already has, so a
 * second context on the same coordinator, or a reopened file, is needed to see what was really
 * stored. Sorting is checked by running one request in several ways and comparing the orders. The
 * coordinator is shared between threads, whereas a context stays on one.
 */
#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ObjectSet.h"
#include "Platform/Store/Predicate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>

using namespace storetest;
using store::Any;
using store::FetchRequest;
using store::Predicate;
using store::SortDescriptor;

namespace {

// A null predicate sets no filter and an empty sort list asks for no order, so a test names only
// what it is about.
FetchRequest request(const char* entity, store::PredicatePtr predicate = nullptr,
                     std::vector<SortDescriptor> sorts = {}) {
    FetchRequest r(entity);
    r.predicate = std::move(predicate);
    r.sortDescriptors = std::move(sorts);
    return r;
}

// Keeps the order of the objects, so one comparison checks both which objects were found and how
// they were sorted.
std::vector<std::string> names(const std::vector<store::ObjectPtr>& objects) {
    std::vector<std::string> out;
    for (const auto& o : objects)
        out.emplace_back(o->attributeValue("name").asText());
    return out;
}

} // namespace

TEST(StoreContext, EveryAttributeTypeSurvivesSaveAndReopen) {
    auto model = makeModel();
    std::string path = tempDir() + "/event.sqlite";
    {
        // The inner scope lets go of this store and its context before the file is opened again,
        // so the values checked below come from the file and not from the object that was set.
        auto s = openStore(model, path);
        auto o = s.context->insertObject("Exhibitor");
        ASSERT_TRUE(o);
        EXPECT_TRUE(o->setValue("id", 7));
        EXPECT_TRUE(o->setValue("name", "Élan"));
        EXPECT_TRUE(o->setValue("highlighted", true));
        EXPECT_TRUE(o->setValue("rank", 2.5));
        // A quarter of a second has an exact double, so the date can be compared for equality
        // after the round trip.
        EXPECT_TRUE(o->setValue("startDate", fnd::Date(1700000000.25)));
        // The length is given because the data holds a zero byte in the middle; read as a C string
        // it would end after its first byte.
        EXPECT_TRUE(o->setValue("blob", fnd::Value::data("\x01\x00\x02", 3)));
        EXPECT_TRUE(
            o->setValue("info", fnd::Value::dictionary({{"x", 1.5}, {"list", fnd::Value::array({1, "a"})}})));
        EXPECT_TRUE(o->setValue("hall", "Hall A"));
        std::string error;
        ASSERT_TRUE(s.context->save(&error)) << error;
        EXPECT_FALSE(s.context->hasChanges());
    }
    auto s = openStore(model, path);
    auto all = s.context->fetch(request("Exhibitor"));
    ASSERT_EQ(all.size(), 1u);
    auto& o = all[0];
    EXPECT_EQ(o->attributeValue("id"), fnd::Value(7));
    EXPECT_EQ(o->attributeValue("name").asText(), "Élan");
    // Asks for the type as well as the value: a boolean that came back as the number 1 would fail
    // here.
    EXPECT_TRUE(o->attributeValue("highlighted").isBool());
    EXPECT_TRUE(o->attributeValue("highlighted").asBool());
    EXPECT_EQ(o->attributeValue("rank").asReal(), 2.5);
    EXPECT_EQ(o->attributeValue("startDate").asDate(), fnd::Date(1700000000.25));
    EXPECT_EQ(o->attributeValue("blob").asData(), (fnd::Bytes{1, 0, 2}));
    EXPECT_EQ(o->attributeValue("info"),
              fnd::Value::dictionary({{"x", 1.5}, {"list", fnd::Value::array({1, "a"})}}));
    EXPECT_EQ(o->attributeValue("hall").asText(), "Hall A");
    // Both stores were opened with the same model, so the entity must be the very same object, not
    // just one of the same name.
    EXPECT_EQ(&o->entity(), model->entityNamed("Exhibitor"));
}

TEST(StoreContext, WrongTypesAreRefusedAndNothingIsStored) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto o = s.context->insertObject("Item");
    ASSERT_TRUE(o->setValue("name", "kept"));
    struct Case {
        const char* key;
        Any value;
    } cases[] = {{"name", Any(12)},        {"id", Any("12")},           {"startDate", Any(3.0)},
                 {"blob", Any("text")},    {"highlighted", Any("YES")}, {"module", Any(5)},
                 {"categories", Any("x")}, {"nosuchkey", Any(1)}};
    // A refusal has to do two things, return false and give a reason, and the key is printed to
    // tell the cases apart.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(o->setValue(c.key, c.value, &error)) << c.key;
        EXPECT_FALSE(error.empty()) << c.key;
    }
    // The refused 12 left the earlier text in place, and the refused "12" left id unset rather
    // than zero.
    EXPECT_EQ(o->attributeValue("name").asText(), "kept");
    EXPECT_TRUE(o->attributeValue("id").isNull());
    // Numbers of any kind fit numeric attributes; booleans read as numbers.
    EXPECT_TRUE(o->setValue("id", 3.0));
    // The double 3.0 was accepted by an integer attribute and reads back as the integer 3; below,
    // true becomes 1.0 in the same way.
    EXPECT_EQ(o->attributeValue("id").asInt(), 3);
    EXPECT_TRUE(o->setValue("rank", true));
    EXPECT_EQ(o->attributeValue("rank").asReal(), 1.0);
}

namespace {

// A hand-written setter: "name" also sets "sectionName" through setValue before the name itself is stored.
class SectionedItem : public store::Object {
public:
    // Holds the keys this override was called with. The nested call for sectionName names the base
    // class and so leaves no entry.
    std::vector<std::string> keys;
    bool setValue(std::string_view key, const Any& value, std::string* error = nullptr) override {
        keys.emplace_back(key);
        // Only a text has a first letter to take. Other values skip this step and reach the base
        // setter, which refuses them with its own reason; an empty text gives an empty section
        // name.
        if (key == "name" && value.value().isText())
            store::Object::setValue("sectionName", value.value().asText().substr(0, 1));
        return store::Object::setValue(key, value, error);
    }
};

} // namespace

TEST(StoreContext, SettingAnAttributeByItsKnownIndexGoesThroughHandWrittenSetters) {
    auto model = makeModel();
    // Set before the insert, so that insertObject builds a SectionedItem; otherwise the cast below
    // would give null.
    model->setFactory("Item", [] { return std::make_shared<SectionedItem>(); });
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto o = std::dynamic_pointer_cast<SectionedItem>(s.context->insertObject("Item"));
    ASSERT_TRUE(o);
    const int name = o->entity().attributeIndex("name"), id = o->entity().attributeIndex("id");
    const fnd::Value zed("Zed");
    ASSERT_TRUE(o->setValueAt(name, "name", Any(zed)));
    EXPECT_EQ(o->attributeValue("name").asText(), "Zed");
    EXPECT_EQ(zed.asText(), "Zed"); // the caller's value is left as it was
    // The setter stores sectionName while the call for name is still under way. If the known index
    // of name were used for that nested key too, "Z" would go to name and sectionName would stay
    // empty.
    EXPECT_EQ(o->attributeValue("sectionName").asText(), "Z");
    // One entry shows that the call by index entered the override, and entered it once.
    EXPECT_EQ(o->keys, (std::vector<std::string>{"name"}));
    EXPECT_TRUE(o->isChanged("name"));
    // Refused as by name, with the same reason and nothing stored.
    std::string byIndex, byName;
    EXPECT_FALSE(o->setValueAt(id, "id", Any("12"), &byIndex));
    EXPECT_FALSE(o->setValue("id", Any("12"), &byName));
    EXPECT_EQ(byIndex, byName);
    EXPECT_TRUE(o->attributeValue("id").isNull());
    // Setting by name afterwards finds each attribute by its own name again.
    ASSERT_TRUE(o->setValue("name", "Abel"));
    EXPECT_EQ(o->attributeValue("sectionName").asText(), "A");
    ASSERT_TRUE(o->setValue("id", 4));
    EXPECT_EQ(o->attributeValue("id").asInt(), 4);
}

TEST(StoreContext, OneInstancePerObjectAndEntityInheritance) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    insertItem(*s.context, "Exhibitor", 1, "b-exhibitor");
    insertItem(*s.context, "Product", 2, "a-product");
    insertItem(*s.context, "Item", 3, "c-item");
    ASSERT_TRUE(s.context->save());
    // Asking for Item also brings the rows of Exhibitor and Product. They were inserted in another
    // order than their names, so the sort is what puts a-product first.
    auto items = s.context->fetch(request("Item", nullptr, {SortDescriptor("name")}));
    EXPECT_EQ(names(items), (std::vector<std::string>{"a-product", "b-exhibitor", "c-item"}));
    auto again = s.context->fetch(request("Item", Predicate::format("id == %@", 1)));
    ASSERT_EQ(again.size(), 1u);
    // Compares addresses: the filter finds id 1, which is b-exhibitor at position 1 of the sorted
    // list, and the context must return that instance instead of building another.
    EXPECT_EQ(again[0].get(), items[1].get());
    EXPECT_EQ(s.context->fetch(request("Exhibitor")).size(), 1u);
    auto onlyItems = request("Item");
    onlyItems.includesSubentities = false;
    EXPECT_EQ(names(s.context->fetch(onlyItems)), std::vector<std::string>{"c-item"});
    // Another context has its own instance of the same row.
    auto other = store::Context::create(s.coordinator);
    auto theirs = other->fetch(request("Item", Predicate::format("id == %@", 1)));
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_NE(theirs[0].get(), items[1].get());
    // The object ID is what two contexts share. Looking up the other context's ID here leads back
    // to this context's own instance.
    EXPECT_EQ(theirs[0]->objectID(), items[1]->objectID());
    EXPECT_EQ(s.context->objectWithID(theirs[0]->objectID()).get(), items[1].get());
}

TEST(StoreContext, FetchesSeePendingInsertsChangesAndDeletes) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    for (int i = 1; i <= 4; ++i)
        insertItem(*s.context, "Item", i, "n" + std::to_string(i));
    ASSERT_TRUE(s.context->save());
    auto all = s.context->fetch(request("Item", nullptr, {SortDescriptor("id")}));
    ASSERT_EQ(all.size(), 4u);
    // From here on the store holds n1 to n4, while the context sees zz (formerly n2), n3, n4 and
    // new. The expected results below follow from that difference.
    s.context->deleteObject(all[0]);
    all[1]->setValue("name", "zz");
    insertItem(*s.context, "Item", 9, "new");
    auto sorted = s.context->fetch(request("Item", nullptr, {SortDescriptor("name", false)}));
    EXPECT_EQ(names(sorted), (std::vector<std::string>{"zz", "new", "n4", "n3"}));
    // Finds n3, n4 and new. The row stored as n2 still matches in the file, but its object is now
    // called zz and must be left out.
    auto filtered = s.context->fetch(request("Item", Predicate::format("name BEGINSWITH %@", "n")));
    EXPECT_EQ(filtered.size(), 3u);
    // A changed object the store's filter misses on its stored values is found on its current ones, once.
    EXPECT_EQ(names(s.context->fetch(request("Item", Predicate::format("name BEGINSWITH %@", "z")))),
              std::vector<std::string>{"zz"});
    // Four saved, less one deleted, plus one inserted.
    EXPECT_EQ(s.context->count(request("Item")), 4u);
    // The window applies after pending changes are merged in. By id the context sees zz, n3, n4
    // and new, so skipping one and taking two gives n3 and n4; cutting the stored rows first would
    // have given ids 2 and 3.
    auto limited = request("Item", nullptr, {SortDescriptor("id")});
    limited.fetchLimit = 2;
    limited.fetchOffset = 1;
    EXPECT_EQ(names(s.context->fetch(limited)), (std::vector<std::string>{"n3", "n4"}));
    // Without pending changes the four saved rows count as they are: n1 is still there and new is
    // not.
    auto stored = request("Item");
    stored.includesPendingChanges = false;
    EXPECT_EQ(s.context->fetch(stored).size(), 4u);
}

TEST(StoreContext, DeletedObjectsStayReadable) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    auto o = insertItem(*s.context, "Item", 1, "one");
    ASSERT_TRUE(s.context->save());
    s.context->deleteObject(o);
    EXPECT_TRUE(o->isDeleted());
    ASSERT_TRUE(s.context->save());
    EXPECT_TRUE(o->isDeleted());
    // Saving the delete detaches the object from its context, yet whoever still holds the pointer
    // can read the values it had.
    EXPECT_EQ(o->context(), nullptr);
    EXPECT_EQ(o->attributeValue("name").asText(), "one");
    EXPECT_EQ(s.context->count(request("Item")), 0u);
    // An unsaved object that is deleted simply goes away.
    auto fresh = insertItem(*s.context, "Item", 2, "two");
    s.context->deleteObject(fresh);
    EXPECT_FALSE(s.context->hasChanges());
}

TEST(StoreContext, SortedFetchesKeepTheStoreOrderWithAndWithoutAWindow) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    struct Row {
        const char* entity;
        // A missing optional leaves the attribute unset, so the order of null values is tested
        // along with the rest.
        std::optional<std::string> name;
        std::optional<double> rank;
        bool highlighted;
        std::optional<double> start;
    };
    // Texts sharing their first 8 bytes, prefixes of each other, case and accent variants, digits, an
    // empty text and missing values; numbers negative, equal and missing.
    const std::vector<Row> rows = {
        {"Item", "Exhibitor Alpha", 2.5, true, 100},
        {"Item", "exhibitor alpha", -1, false, std::nullopt},
        {"Exhibitor", "Exhibitor Beta", 2.5, false, 50},
        {"Item", "Exhibitor", 0, true, 100},
        {"Item", "", std::nullopt, false, -5},
        {"Product", "Émile", 10, false, std::nullopt},
        {"Item", "éclair", -1, true, 7},
        {"Item", "Zoë", 3, false, 7},
        {"Exhibitor", "zoe", 3, false, 0},
        {"Item", "abcdefgh", 1e9, true, 1},
        {"Item", "abcdefghi", -1e9, false, 2},
        {"Item", "abcdefgh ", 1, false, 3},
        {"Item", "10", 2.5, true, 4},
        {"Item", "9", 2.5, false, 5},
        {"Item", std::nullopt, 0, false, 6},
        {"Item", "B", 0.5, true, std::nullopt},
    };
    int id = 0;
    for (const auto& row : rows) {
        auto o = s.context->insertObject(row.entity);
        // Numbers the rows from 1 in the order listed, so a failing comparison of ids points back
        // to a row: 3 is Exhibitor Beta.
        o->setValue("id", ++id);
        if (row.name)
            o->setValue("name", *row.name);
        if (row.rank)
            o->setValue("rank", *row.rank);
        o->setValue("highlighted", row.highlighted);
        if (row.start)
            o->setValue("startDate", fnd::Date(*row.start));
    }
    ASSERT_TRUE(s.context->save());

    auto ids = [](const std::vector<store::ObjectPtr>& objects) {
        std::vector<std::int64_t> out;
        for (const auto& o : objects)
            out.push_back(o->attributeValue("id").asInt());
        return out;
    };
    // Some orders leave ties, such as the two spellings of Exhibitor Alpha when case is ignored.
    // The id lists are compared whole, so the ways of fetching must also agree on which tied row
    // comes first.
    const std::vector<std::vector<SortDescriptor>> orders = {
        {SortDescriptor("name")},
        {SortDescriptor::caseInsensitive("name", false)},
        {SortDescriptor("rank"), SortDescriptor::caseInsensitive("name")},
        {SortDescriptor("highlighted", false), SortDescriptor("rank", false), SortDescriptor("id")},
        {SortDescriptor("startDate"), SortDescriptor("name", false)},
    };
    for (const auto& sorts : orders) {
        SCOPED_TRACE(sorts.front().description());
        auto r = request("Item", nullptr, sorts);
        // Each way of fetching gets a new context, so none of them starts with objects an earlier
        // fetch has loaded.
        auto reader = store::Context::create(s.coordinator);
        auto whole = reader->fetch(r);
        ASSERT_EQ(whole.size(), rows.size());
        // Sixteen rows in batches of three end with a batch that is not full.
        r.fetchBatchSize = 3;
        auto faulting = store::Context::create(s.coordinator);
        auto batched = faulting->fetch(r);
        // Batching is turned off again so that the next request differs from the first one only in
        // its limit, which is far above the 16 rows and cuts nothing off.
        r.fetchBatchSize = 0;
        r.fetchLimit = 1000; // a window: the store orders in SQL
        auto windowed = store::Context::create(s.coordinator)->fetch(r);
        // The copy starts in the fetched order, so this checks that sortObjects leaves a correct
        // order as it is, ties included.
        auto inMemory = whole;
        store::sortObjects(inMemory, sorts);
        EXPECT_EQ(ids(whole), ids(windowed));
        EXPECT_EQ(ids(batched), ids(windowed));
        EXPECT_EQ(ids(inMemory), ids(windowed));
    }
}

// Sorting in memory must agree with SQL on values that are hard to encode: integers beyond 2^53 (no
// exact double), the extremes, texts holding bytes 0 and 1, prefixes of each other, in both directions.
TEST(StoreContext, SortingInMemoryAgreesWithSqlOnExtremeValues) {
    auto model = std::make_shared<store::Model>();
    model->entity("Row")
        .attribute("big", AttributeType::Int64)
        .attribute("text", AttributeType::String)
        .attribute("real", AttributeType::Double)
        .attribute("few", AttributeType::Bool);
    ASSERT_TRUE(model->finish());
    auto s = openStore(model, tempDir() + "/rows.sqlite");
    // The values around 2^53 catch a comparison made through doubles: 2^53 + 1 rounds to 2^53, so
    // the two would wrongly tie. Near the top, max and max - 1 both round to 2^63, while max -
    // 1023 is exact.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t p53 = std::int64_t(1) << 53;
    const std::vector<std::int64_t> bigs = {max,  max - 1, max - 1023, p53 + 1, p53, p53 - 1, -p53 - 1,
                                            -p53, min,     min + 1,    0,       -1,  p53 + 2, 1};
    using namespace std::string_literals;
    // Past 24 bytes two texts differ only in their tails.
    const std::vector<std::string> texts = {"a",
                                            "a\0"s,
                                            "a\1",
                                            "a\1b",
                                            "a\2",
                                            "",
                                            "\1",
                                            "\0"s,
                                            "A",
                                            "ab",
                                            "a\0b"s,
                                            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
                                            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                            "b"};
    // Negative and positive zero compare equal, so among those rows the next descriptor or the
    // tie-break decides.
    const std::vector<double> reals = {-0.0, 0.0, -1.5, 1e300, -1e300, 2.5, 0.1, 9007199254740993.0,
                                       -2.5, 1.0, 3.0,  -0.0,  1e-300, 7.0};
    // Few rows are sorted by comparisons, many by radix passes.
    const std::size_t few = 3 * bigs.size(), many = 30 * bigs.size();
    for (std::size_t i = 0; i < many; ++i) {
        auto o = s.context->insertObject("Row");
        o->setValue("few", i < few);
        o->setValue("big", bigs[i % bigs.size()]);
        // Every fifth row gets no text. The steps of 5 here and 3 for the reals share no factor
        // with 14, so they reach all entries while pairing them differently: row 1 has the sixth
        // text and the fourth real.
        if (i % 5 != 4)
            o->setValue("text", texts[(i * 5) % texts.size()]);
        o->setValue("real", reals[(i * 3) % reals.size()]);
    }
    ASSERT_TRUE(s.context->save());

    // Compares primary keys, since this model has no id attribute and the two fetches use contexts
    // with separate instances.
    auto pks = [](const std::vector<store::ObjectPtr>& objects) {
        std::vector<std::int64_t> out;
        for (const auto& o : objects)
            out.push_back(o->objectID().primaryKey());
        return out;
    };
    const std::vector<std::vector<SortDescriptor>> orders = {
        {SortDescriptor("big")},
        {SortDescriptor("big", false)},
        {SortDescriptor("text"), SortDescriptor("big", false)},
        {SortDescriptor("text", false), SortDescriptor("real")},
        {SortDescriptor::caseInsensitive("text", false), SortDescriptor("real", false)},
        {SortDescriptor("real"), SortDescriptor::caseInsensitive("text")},
    };
    for (const auto& sorts : orders) {
        // The filter keeps the first 42 rows and its absence keeps all 420, which takes the sort
        // through both of its methods for every order.
        for (bool onlyFew : {true, false}) {
            SCOPED_TRACE(sorts.front().description() + " " + sorts.back().description() +
                         (onlyFew ? " few" : " many"));
            auto r = request("Row", onlyFew ? Predicate::format("few == YES") : nullptr, sorts);
            r.fetchBatchSize = 3;
            auto inMemory = store::Context::create(s.coordinator)->fetch(r);
            r.fetchBatchSize = 0;
            r.fetchLimit = 1000; // a window: the store orders in SQL
            auto bySql = store::Context::create(s.coordinator)->fetch(r);
            // The size is checked first: 420 is below the limit of 1000, so neither list is a
            // shortened one.
            ASSERT_EQ(inMemory.size(), onlyFew ? few : many);
            EXPECT_EQ(pks(inMemory), pks(bySql));
        }
    }
}

TEST(StoreContext, ManyObjectsKeepOneInstanceEachThroughDeletesAndRefetches) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    std::vector<store::ObjectPtr> items;
    // Item number i sits at index i - 1, odd numbers as Item and even ones as Exhibitor; the
    // lookups further down rely on this.
    for (int i = 1; i <= 300; ++i)
        items.push_back(insertItem(*s.context, i % 2 ? "Item" : "Exhibitor", i, "n" + std::to_string(i)));
    // Categories count their primary keys from 1 on their own, so the same numbers occur among the
    // items. The context has to tell objects apart by more than the number.
    for (int i = 1; i <= 40; ++i)
        insertItem(*s.context, "Category", i, "c" + std::to_string(i));
    ASSERT_TRUE(s.context->save());
    // Deletes indexes 0, 3, up to 297, which is 100 of the 300 items and leaves the 200 expected
    // below.
    for (std::size_t i = 0; i < items.size(); i += 3)
        s.context->deleteObject(items[i]);
    ASSERT_TRUE(s.context->save());

    for (std::size_t i = 0; i < items.size(); ++i) {
        // After the save a deleted object must no longer be found by its ID, while its neighbours
        // must still lead to the instances handed out at the insert.
        auto registered = s.context->registeredObject(items[i]->objectID());
        if (i % 3 == 0)
            EXPECT_EQ(registered, nullptr) << i;
        else
            EXPECT_EQ(registered, items[i]) << i;
    }
    auto again = s.context->fetch(request("Item", nullptr, {SortDescriptor("id")}));
    ASSERT_EQ(again.size(), 200u);
    for (const auto& o : again)
        EXPECT_EQ(o, items[static_cast<std::size_t>(o->attributeValue("id").asInt() - 1)]);
    EXPECT_EQ(s.context->fetch(request("Category")).size(), 40u);

    // A fresh context builds each object once, whichever way it is reached first.
    auto other = store::Context::create(s.coordinator);
    // The batched fetch reaches the objects first here, and the lookups by ID that follow must
    // return those same instances.
    FetchRequest batched = request("Item", nullptr, {SortDescriptor("name", false)});
    batched.fetchBatchSize = 10;
    auto faults = other->fetch(batched);
    ASSERT_EQ(faults.size(), 200u);
    for (const auto& o : faults) {
        EXPECT_EQ(other->objectWithID(o->objectID()), o);
        EXPECT_EQ(other->existingObjectWithID(o->objectID()), o);
    }
    // Comparing the lists compares pointers, so both fetches must give the same instances. It also
    // expects an unsorted fetch to come in the order of insertion, which the ids follow.
    EXPECT_EQ(other->fetch(request("Item")), other->fetch(request("Item", nullptr, {SortDescriptor("id")})));
}

// A context belongs to the first thread that uses it; a debug build stops at once when another thread reads one
// of its objects, instead of letting the two race on the identity map.
TEST(StoreContextDeathTest, AnObjectReadOnAnotherThreadStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the thread check is compiled into debug builds only";
#else
    // The statement under test starts a thread. In this style the child process runs the test
    // binary anew instead of going on from a fork of the running one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto store = openStore(makeModel(), tempDir() + "/store.sqlite");
    auto item = insertItem(*store.context, "Item", 1, "first");
    // The read on the new thread happens in the child process only, so the parent's context is
    // never touched by a second thread and can be used afterwards.
    EXPECT_DEATH(std::thread([&] { (void)item->attributeValue("name"); }).join(),
                 "store context or one of its objects used on a thread other than the one that owns it");
    // The owning thread goes on as before.
    EXPECT_EQ(item->attributeValue("name").asText(), "first");
    EXPECT_TRUE(store.context->save());
#endif
}

// Contexts on several threads take keys from one coordinator at once: every object gets a key of its own,
// above those already stored, and a coordinator that opens the file later goes on after the highest.
TEST(StoreContext, KeysTakenOnManyThreadsAtOnceAreUniqueAndFollowTheStoredOnes) {
    auto model = makeModel();
    std::string path = tempDir() + "/event.sqlite";
    std::vector<std::int64_t> keys;
    {
        auto s = openStore(model, path);
        // These three take keys 1 to 3, so the threads below have to start above them.
        for (int i = 1; i <= 3; ++i)
            keys.push_back(insertItem(*s.context, "Item", i, "stored")->objectID().primaryKey());
        ASSERT_TRUE(s.context->save());
        constexpr int kThreads = 4, kEach = 300;
        // Sized before the threads start. Each thread adds only to its own list, so no lock is
        // needed, and the lists are read after the joins.
        std::vector<std::vector<std::int64_t>> taken(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Created inside the thread, because a context belongs to the thread that uses it
                // first; only the coordinator is shared.
                auto context = store::Context::create(s.coordinator, store::Context::Type::Private);
                for (int i = 0; i < kEach; ++i) {
                    // Entities of one tree share their keys.
                    auto item = context->insertObject(i % 2 ? "Exhibitor" : "Product");
                    // Gives each thread its own range, 1000 to 1299 for the first and 4000 to 4299
                    // for the last, so ids never clash with each other or with the stored 1 to 3.
                    item->setValue("id", 1000 * (t + 1) + i);
                    taken[t].push_back(item->objectID().primaryKey());
                }
                EXPECT_TRUE(context->save());
            });
        for (auto& thread : threads)
            thread.join();
        for (const auto& some : taken) {
            // Within one thread the keys rise, but they need not be consecutive, since other
            // threads may take keys in between.
            EXPECT_TRUE(std::is_sorted(some.begin(), some.end()));
            keys.insert(keys.end(), some.begin(), some.end());
        }
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(keys.front(), 1);
    // With no duplicates and 1 as the lowest, a highest key equal to the count means there are no
    // gaps: 3 + 4 * 300 = 1203.
    EXPECT_EQ(keys.back(), std::int64_t(keys.size()));
    auto s = openStore(model, path);
    EXPECT_EQ(s.context->count(request("Item")), keys.size());
    // The reopened store goes on at 1204. Category belongs to another entity tree with no rows
    // yet, so its keys begin at 1.
    EXPECT_EQ(s.context->insertObject("Item")->objectID().primaryKey(), keys.back() + 1);
    EXPECT_EQ(s.context->insertObject("Category")->objectID().primaryKey(), 1);
}

// Fetches that include unsaved objects find those of the entity (and its subentities) among the others,
// also after deletes moved members of the context's sets around.
TEST(StoreContext, FetchesFindUnsavedObjectsOfTheirEntityAfterDeletes) {
    auto model = makeModel();
    auto s = openStore(model, tempDir() + "/event.sqlite");
    insertItem(*s.context, "Item", 1, "stored");
    ASSERT_TRUE(s.context->save());
    auto e1 = insertItem(*s.context, "Exhibitor", 2, "e1");
    insertItem(*s.context, "Item", 3, "i3");
    s.context->insertObject("Category");
    insertItem(*s.context, "Product", 4, "p4");
    auto e5 = insertItem(*s.context, "Exhibitor", 5, "e5");
    s.context->insertObject("Visit");
    // The last inserted objects take the places of the deleted ones.
    s.context->deleteObject(e1);
    e5->setValue("name", "e5b");
    // Inserted and deleted at once; the Category inserted earlier must survive this, which the
    // count of one below confirms.
    s.context->deleteObject(s.context->insertObject("Category"));
    // Sorting by id gives saved and unsaved objects one predictable order, so whole lists of names
    // can be compared.
    auto byID = [](const char* entity, bool subentities = true) {
        auto r = request(entity, nullptr, {SortDescriptor("id")});
        r.includesSubentities = subentities;
        return r;
    };
    // The saved row comes together with the unsaved ones of Item and its subentities. Id 2 is
    // missing because e1 was deleted, and id 5 shows its new name.
    EXPECT_EQ(names(s.context->fetch(byID("Item"))), (std::vector<std::string>{"stored", "i3", "p4", "e5b"}));
    EXPECT_EQ(names(s.context->fetch(byID("Item", false))), (std::vector<std::string>{"stored", "i3"}));
    EXPECT_EQ(names(s.context->fetch(byID("Exhibitor"))), std::vector<std::string>{"e5b"});
    EXPECT_EQ(s.context->fetch(request("Category")).size(), 1u);
    EXPECT_EQ(s.context->fetch(request("Visit")).size(), 1u);
    EXPECT_EQ(s.context->fetch(request("Module")).size(), 0u);
}

TEST(StoreContext, ChangesOfTheFirstAndLastKeysAreMarkedAndSavedForFewAndManyKeys) {
    // Entities of up to 32 keys keep their marks in the object, larger ones in a block of their own.
    for (int keys : {3, 32, 33, 45}) {
        SCOPED_TRACE(keys);
        auto model = std::make_shared<store::Model>();
        auto e = model->entity("Wide");
        for (int k = 0; k < keys; ++k)
            e.attribute("a" + std::to_string(k), AttributeType::Int32);
        model->finish();
        auto s = openStore(model, tempDir() + "/wide.sqlite");
        // The three positions differ for each size: 0, 1 and 2 with three keys, 0, 16 and 32 with
        // 33. In the latter case the last key is the first one beyond 32.
        const int last = keys - 1, middle = keys / 2;
        auto o = s.context->insertObject("Wide");
        ASSERT_TRUE(o->setAttributeAt(last, fnd::Value(7)));
        ASSERT_TRUE(o->setAttributeAt(0, fnd::Value(1)));
        EXPECT_TRUE(o->isChangedAt(0));
        EXPECT_TRUE(o->isChangedAt(last));
        EXPECT_FALSE(o->isChangedAt(middle));
        // One past the last index has to answer false instead of reading a mark that does not
        // exist.
        EXPECT_FALSE(o->isChangedAt(keys));
        EXPECT_EQ(o->changedValues().size(), 2u);
        ASSERT_TRUE(s.context->save());
        // Saving clears the marks, so only later changes count from here on.
        EXPECT_FALSE(o->isChangedAt(last));
        EXPECT_TRUE(o->changedValues().empty());
        // A primitive setter's value is written without counting as a change.
        o->setPrimitiveAt(last, fnd::Value(9));
        ASSERT_TRUE(o->setAttributeAt(middle, fnd::Value(5)));
        EXPECT_FALSE(o->isChangedAt(last));
        EXPECT_EQ(o->changedValues().size(), 1u);
        EXPECT_TRUE(o->isChanged("a" + std::to_string(middle)));
        ASSERT_TRUE(s.context->save());
        // A new context has no instance of this object yet, so its values come from the store.
        auto reader = store::Context::create(s.coordinator);
        auto stored = reader->existingObjectWithID(o->objectID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->attributeAt(0).asInt(), 1);
        EXPECT_EQ(stored->attributeAt(middle).asInt(), 5);
        // The value 9 was never marked as a change, yet it is expected in the store: the change of
        // the middle key got the object saved, and the current value of the last key went with it.
        EXPECT_EQ(stored->attributeAt(last).asInt(), 9);
    }
}

TEST(StoreContext, ASetEmptiedMemberByMemberTakesItsMembersAgain) {
    auto s = openStore(makeModel(), tempDir() + "/event.sqlite");
    std::vector<store::ObjectPtr> objects;
    for (int i = 0; i < 3; ++i)
        objects.push_back(insertItem(*s.context, "Item", i, "n"));
    // The place the context keeps for objects deleted and not yet reported: none of these.
    store::ObjectSet set(store::kObjectSets - 1);
    // Some members let go, then every member; each time the set ends empty and takes them all again.
    for (std::size_t letGo : {std::size_t(2), objects.size()}) {
        for (const auto& o : objects)
            ASSERT_TRUE(set.insert(o.get()));
        // In the first round objects[2] is never let go, so clearForgotten has to drop it as well
        // for the set to end empty; in the second round no member is left by then.
        for (std::size_t i = 0; i < letGo; ++i)
            set.forget(objects[i].get());
        set.clearForgotten();
        EXPECT_TRUE(set.empty());
        // An empty set is not enough: each object must also no longer count as a member, or the
        // next insert could not take it as new.
        for (const auto& o : objects)
            EXPECT_EQ(set.count(o.get()), 0u);
    }
    for (const auto& o : objects)
        EXPECT_TRUE(set.insert(o.get()));
    // Three members after two rounds of filling and emptying show that nothing was left behind or
    // counted twice.
    EXPECT_EQ(set.size(), objects.size());
    set.clear();
}
