// "CONTAINS[cd]" on text-indexed attributes: the store's index finds exactly what comparing every row finds,
// stays in step with saves, and is made for a file written without it.
#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/Sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace storetest;
using store::FetchRequest;
using store::Predicate;

namespace {

// Stands share the table of their parent; "hall" is indexed on the parent, "name" on both, "note" not at all.
std::shared_ptr<store::Model> textModel(bool indexed = true) {
    auto model = std::make_shared<store::Model>();
    auto booth = model->entity("Booth");
    booth.attribute("name", AttributeType::String)
        .attribute("hall", AttributeType::String)
        .attribute("note", AttributeType::String);
    model->entity("Stand").parent("Booth").attribute("title", AttributeType::String);
    if (indexed) {
        booth.textIndex({"name", "hall"}).index({"name"});
        model->entity("Stand").textIndex({"title"});
    }
    std::string error;
    EXPECT_TRUE(model->finish(&error)) << error;
    return model;
}

const std::vector<std::string> kNames = {
    "Robotics Hall",  "ROBERT & Söhne", "Zarobi",           "Café Crème",     "CAFE CREME",
    "Straße 12",      "STRASSE",        "Ωμέγα Systems",    "İstanbul Fuarı", "ｆｕｌｌ ｗｉｄｔｈ",
    "Quote \"Robo\"", "50% off_now",    "東京ビッグサイト", "naïve niño",     "a"};

// Every object of the entity, and those the predicate holds for in memory, by key.
std::vector<std::int64_t> keysOf(const std::vector<store::ObjectPtr>& objects) {
    std::vector<std::int64_t> keys;
    for (const auto& o : objects)
        keys.push_back(o->objectID().primaryKey());
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<std::int64_t> scanned(store::Context& context, const std::string& entity,
                                  const store::PredicatePtr& predicate) {
    std::vector<store::ObjectPtr> kept;
    for (auto& o : context.fetch(FetchRequest(entity)))
        if (predicate->evaluate(store::Any(o)))
            kept.push_back(o);
    return keysOf(kept);
}

std::vector<std::int64_t> fetched(store::Context& context, const std::string& entity,
                                  const store::PredicatePtr& predicate) {
    FetchRequest request(entity);
    request.predicate = predicate;
    return keysOf(context.fetch(request));
}

void fill(store::Context& context) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        auto booth = context.insertObject(i % 3 ? "Booth" : "Stand");
        booth->setValue("name", kNames[i]);
        booth->setValue("hall", kNames[(i + 5) % kNames.size()]);
        booth->setValue("note", "robot");
        if (i % 3 == 0)
            booth->setValue("title", kNames[(i + 1) % kNames.size()]);
    }
}

// The store's answer to each search, against the predicate's own in memory over every row.
void expectSameAsScan(const std::shared_ptr<store::Coordinator>& coordinator) {
    auto context = store::Context::create(coordinator);
    const char* texts[] = {"rob",   "ROB",    "robo",  "cafe",     "CRÈME", "é c",    "straße", "strasse",
                           "ssE",   "ΩΜΈ",    "ωμεγ",  "istanbul", "fuari", "ｆｕｌ", "full",   "\"robo\"",
                           "e \"r", "50%",    "f_n",   "ビッグ",   "naive", "nino",   "ro",     "é",
                           "zzzz",  "a OR b", "NEAR(", "hall*",    "*"};
    const char* formats[] = {"name CONTAINS[cd] %@", "hall CONTAINS[cd] %@ OR name CONTAINS[cd] %@",
                             "title CONTAINS[cd] %@", "note CONTAINS[cd] %@ AND name CONTAINS[cd] %@"};
    for (const char* format : formats)
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(format) + " with " + text);
            std::vector<store::Any> arguments(std::count(format, format + std::strlen(format), '%'),
                                              store::Any(fnd::Value(text)));
            auto predicate = Predicate::parse(format, arguments);
            ASSERT_TRUE(predicate);
            for (const char* entity : {"Booth", "Stand"}) {
                if (std::string(format).find("title") != std::string::npos && std::string(entity) == "Booth")
                    continue;
                EXPECT_EQ(fetched(*context, entity, predicate), scanned(*context, entity, predicate))
                    << entity;
            }
        }
}

std::int64_t entriesOf(const std::string& path, const std::string& index) {
    store::sql::Database db;
    std::string error;
    EXPECT_TRUE(db.open(path, SQLITE_OPEN_READONLY, &error)) << error;
    store::sql::Statement st(db.handle(), "SELECT count(*) FROM " + store::sql::quote(index), &error);
    return st.valid() && st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
}

} // namespace

TEST(StoreTextIndex, FindsWhatComparingEveryRowFinds) {
    auto s = openStore(textModel(), tempDir() + "/event.sqlite");
    fill(*s.context);
    ASSERT_TRUE(s.context->save());
    expectSameAsScan(s.coordinator);
    // A store in memory keeps its index as well.
    auto memory = store::Coordinator::create(textModel());
    ASSERT_TRUE(memory->addInMemoryStore());
    auto context = store::Context::create(memory);
    fill(*context);
    ASSERT_TRUE(context->save());
    expectSameAsScan(memory);
}

TEST(StoreTextIndex, SavesKeepTheIndexInStep) {
    const std::string path = tempDir() + "/event.sqlite";
    auto s = openStore(textModel(), path);
    // An empty store has no index yet: it comes with the first texts.
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), -1);
    fill(*s.context);
    ASSERT_TRUE(s.context->save());
    auto named = [&](const char* text) {
        auto context = store::Context::create(s.coordinator);
        std::vector<std::string> names;
        FetchRequest request("Booth");
        request.predicate = Predicate::format("name CONTAINS[cd] %@", text);
        for (const auto& o : context->fetch(request))
            names.emplace_back(o->attributeValue("name").asText());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(named("rob"),
              (std::vector<std::string>{"Quote \"Robo\"", "ROBERT & Söhne", "Robotics Hall", "Zarobi"}));
    FetchRequest all("Booth");
    all.sortDescriptors = {store::SortDescriptor("name")};
    auto booths = s.context->fetch(all);
    auto byName = [&](const std::string& name) {
        return *std::find_if(booths.begin(), booths.end(),
                             [&](const auto& o) { return o->attributeValue("name").asText() == name; });
    };
    byName("Zarobi")->setValue("name", "Zanzibar");
    byName("Café Crème")->setValue("name", "Robin's Café");
    byName("Robotics Hall")->setValue("name", fnd::Value());
    s.context->deleteObject(byName("ROBERT & Söhne"));
    byName("STRASSE")->setValue("note", "no index of its own: the name's entry stays");
    ASSERT_TRUE(s.context->save());
    EXPECT_EQ(named("rob"), (std::vector<std::string>{"Quote \"Robo\"", "Robin's Café"}));
    EXPECT_EQ(named("strasse"), (std::vector<std::string>{"STRASSE", "Straße 12"}));
    expectSameAsScan(s.coordinator);
    booths.clear();
    s = {};
    // What the file holds: one entry per row with a text, none for a row deleted or emptied.
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(kNames.size()) - 2);
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_title"), 5);
}

TEST(StoreTextIndex, TheFetchesOfOneSearchSeeASaveBetweenThem) {
    auto s = openStore(textModel(), tempDir() + "/event.sqlite");
    fill(*s.context);
    ASSERT_TRUE(s.context->save());
    // One search's fetches share what the index answered for a text: never across a write.
    auto share = std::make_shared<store::FetchShare>();
    auto expectSameAsScanThroughShare = [&] {
        auto context = store::Context::create(s.coordinator);
        for (const char* text : {"quokka", "rob", "zarob"})
            for (std::size_t limit : {0u, 2u}) {
                SCOPED_TRACE(std::string(text) + " limit " + std::to_string(limit));
                auto predicate = Predicate::format("name CONTAINS[cd] %@", text);
                FetchRequest request("Booth");
                request.predicate = predicate;
                request.sortDescriptors = {store::SortDescriptor("name")};
                request.fetchLimit = limit;
                request.share = share;
                auto expected = scanned(*context, "Booth", predicate);
                if (limit && expected.size() > limit)
                    continue; // the first ones by name: checked elsewhere
                EXPECT_EQ(keysOf(context->fetch(request)), expected);
            }
    };
    expectSameAsScanThroughShare();
    FetchRequest zarobi("Booth");
    zarobi.predicate = Predicate::format("name == %@", "Zarobi");
    s.context->fetch(zarobi).at(0)->setValue("name", "Quokka Café");
    s.context->insertObject("Booth")->setValue("name", "Quokka Robotics");
    ASSERT_TRUE(s.context->save());
    expectSameAsScanThroughShare();
}

TEST(StoreTextIndex, ALargeSaveIntoAnEmptyTableMakesTheIndexFromItsRows) {
    const std::string path = tempDir() + "/event.sqlite";
    auto s = openStore(textModel(), path);
    // Enough rows for the save to make the entries from the written rows, as a whole import does; the
    // stands' rows share the booths' table.
    constexpr int kRounds = 80;
    for (int round = 0; round < kRounds; ++round)
        fill(*s.context);
    ASSERT_TRUE(s.context->save());
    expectSameAsScan(s.coordinator);
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(kRounds * kNames.size()));
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_title"), kRounds * 5);
    // As many again into the table that now holds rows, with a change and a deletion: the first entries
    // kept.
    FetchRequest named("Booth");
    named.predicate = Predicate::format("name == %@", "Zarobi");
    auto zarobi = s.context->fetch(named);
    ASSERT_EQ(zarobi.size(), std::size_t(kRounds));
    zarobi.front()->setValue("name", "Zanzibar");
    s.context->deleteObject(zarobi.back());
    for (int round = 0; round < kRounds; ++round)
        fill(*s.context);
    ASSERT_TRUE(s.context->save());
    expectSameAsScan(s.coordinator);
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(2 * kRounds * kNames.size()) - 1);
}

TEST(StoreTextIndex, ASaveThatReplacesMostRowsRemakesTheIndex) {
    const std::string path = tempDir() + "/event.sqlite";
    auto s = openStore(textModel(), path);
    constexpr int kRounds = 80;
    for (int round = 0; round < kRounds; ++round)
        fill(*s.context);
    ASSERT_TRUE(s.context->save());
    // As an update that lists every object again: most rows deleted and as many inserted, in one save; of the
    // rows kept, one renamed, one emptied, and one whose unindexed attribute alone changes.
    auto rows = s.context->fetch(FetchRequest("Booth"));
    ASSERT_EQ(rows.size(), kRounds * kNames.size());
    const std::size_t kept = 30;
    rows[0]->setValue("name", "Kept Robotics");
    rows[1]->setValue("name", fnd::Value());
    rows[2]->setValue("note", "changed");
    for (std::size_t i = kept; i < rows.size(); ++i)
        s.context->deleteObject(rows[i]);
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            auto booth = s.context->insertObject(i % 3 ? "Booth" : "Stand");
            booth->setValue("name", kNames[i] + " new");
            booth->setValue("hall", kNames[(i + 7) % kNames.size()]);
            if (i % 3 == 0)
                booth->setValue("title", kNames[(i + 2) % kNames.size()]);
        }
    ASSERT_TRUE(s.context->save());
    rows.clear();
    expectSameAsScan(s.coordinator);
    auto context = store::Context::create(s.coordinator);
    FetchRequest renamed("Booth");
    renamed.predicate = Predicate::format("name CONTAINS[cd] %@", "kept rob");
    EXPECT_EQ(context->fetch(renamed).size(), 1u);
    context.reset();
    s = {};
    // One entry per row that holds a text: none left of the deleted rows, none for the emptied one.
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(kept - 1 + kRounds * kNames.size()));
}

TEST(StoreTextIndex, AFileWrittenWithoutTheIndexGetsItWhenOpened) {
    const std::string path = tempDir() + "/event.sqlite";
    {
        auto s = openStore(textModel(false), path);
        fill(*s.context);
        ASSERT_TRUE(s.context->save());
    }
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), -1);
    {
        auto s = openStore(textModel(), path);
        EXPECT_TRUE(s.coordinator->movedAsidePath().empty());
        expectSameAsScan(s.coordinator);
    }
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(kNames.size()));
    // Entries made under another folding (another ICU) are made again; the rows stay as they were.
    {
        store::sql::Database db;
        std::string error;
        ASSERT_TRUE(db.open(path, SQLITE_OPEN_READWRITE, &error)) << error;
        ASSERT_TRUE(db.exec("UPDATE Z_METADATA SET Z_VALUE = 'older' WHERE Z_KEY = 'TextIndexFolding';"
                            "DELETE FROM X_T_Booth_A_hall WHERE rowid % 2 = 0",
                            &error))
            << error;
    }
    auto s = openStore(textModel(), path);
    EXPECT_TRUE(s.coordinator->movedAsidePath().empty());
    EXPECT_EQ(s.context->count(FetchRequest("Booth")), kNames.size());
    expectSameAsScan(s.coordinator);
    s = {};
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_hall"), std::int64_t(kNames.size()));
}

// A text index the model stops declaring leaves the file; declared again, it is made from the rows as they
// are then, not from what it held before.
TEST(StoreTextIndex, AnIndexTheModelNoLongerHasLeavesTheFile) {
    const std::string path = tempDir() + "/event.sqlite";
    {
        auto s = openStore(textModel(), path);
        fill(*s.context);
        ASSERT_TRUE(s.context->save());
    }
    {
        auto s = openStore(textModel(false), path);
        FetchRequest all("Booth");
        for (const auto& booth : s.context->fetch(all))
            booth->setValue("name", "Renamed " + std::string(booth->attributeValue("name").asText()));
        s.context->insertObject("Booth")->setValue("name", "Robot Arena");
        ASSERT_TRUE(s.context->save());
    }
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), -1);
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_title"), -1);
    auto s = openStore(textModel(), path);
    expectSameAsScan(s.coordinator);
    s = {};
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(kNames.size() + 1));
}

// A search sorted by an ordered index and limited reads rows in that order and stops at the limit when many
// rows hold its text, and reads the few that do by their keys otherwise: the first rows are the same either
// way, also when the rows holding the text all sort last, and none when no row holds it.
TEST(StoreTextIndex, ALimitedSortedSearchFindsTheFirstRowsOfTheScan) {
    auto s = openStore(textModel(), tempDir() + "/event.sqlite");
    for (int i = 0; i < 3000; ++i) {
        auto booth = s.context->insertObject("Booth");
        const std::string number = std::to_string(10000 + (i * 7919) % 3000);
        booth->setValue("name", (i % 5 ? "Booth " : "Zrobot ") + number);
        booth->setValue("hall", i % 700 ? "Hall " + number : "Robin's hall");
    }
    ASSERT_TRUE(s.context->save());
    auto context = store::Context::create(s.coordinator);
    for (const char* text : {"ROB", "zrobot 1", "robot 10017", "robin", "zzq", "oo"})
        for (bool descending : {false, true})
            for (std::size_t limit : {std::size_t(1), std::size_t(10), std::size_t(100)}) {
                SCOPED_TRACE(std::string(text) + (descending ? " descending, " : ", ") +
                             std::to_string(limit));
                auto predicate =
                    Predicate::format("name CONTAINS[cd] %@ OR hall CONTAINS[cd] %@", text, text);
                const store::SortDescriptor order("name", !descending);
                std::vector<store::ObjectPtr> scan;
                for (auto& o : context->fetch(FetchRequest("Booth")))
                    if (predicate->evaluate(store::Any(o)))
                        scan.push_back(o);
                store::sortObjects(scan, {order});
                scan.resize(std::min(scan.size(), limit));
                FetchRequest request("Booth");
                request.predicate = predicate;
                request.sortDescriptors = {order};
                request.fetchLimit = limit;
                EXPECT_EQ(context->fetch(request), scan);
            }
}

// A file opened again by the same model keeps its schema as it is: an index that its table had no text for
// yet is made with the first text saved after, and the texts saved before are found. What other hands took
// out of the file (an ordered index, a text index) is made again when it is next opened.
TEST(StoreTextIndex, AReopenedFileKeepsItsIndexesAndGetsBackWhatWasTakenOut) {
    const std::string path = tempDir() + "/event.sqlite";
    openStore(textModel(), path);
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), -1);
    {
        auto s = openStore(textModel(), path);
        fill(*s.context);
        ASSERT_TRUE(s.context->save());
    }
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(kNames.size()));
    {
        auto s = openStore(textModel(), path);
        expectSameAsScan(s.coordinator);
        s.context->insertObject("Booth")->setValue("name", "Robot Arena");
        ASSERT_TRUE(s.context->save());
    }
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(kNames.size() + 1));
    {
        store::sql::Database db;
        std::string error;
        ASSERT_TRUE(db.open(path, SQLITE_OPEN_READWRITE, &error)) << error;
        ASSERT_TRUE(db.exec("DROP TABLE X_T_Booth_A_name; DROP INDEX I_T_Booth_A_name", &error)) << error;
    }
    {
        auto s = openStore(textModel(), path);
        EXPECT_TRUE(s.coordinator->movedAsidePath().empty());
        expectSameAsScan(s.coordinator);
    }
    EXPECT_EQ(entriesOf(path, "X_T_Booth_A_name"), std::int64_t(kNames.size() + 1));
    store::sql::Database db;
    std::string error;
    ASSERT_TRUE(db.open(path, SQLITE_OPEN_READONLY, &error)) << error;
    store::sql::Statement st(db.handle(), "SELECT 1 FROM sqlite_master WHERE name = 'I_T_Booth_A_name'", &error);
    EXPECT_TRUE(st.valid() && st.step() == SQLITE_ROW) << error;
}

namespace {

// Fields of items, each of a kind that is searchable or not; the fields' texts are indexed for the fields of
// searchable kinds only (and, with `wide`, for every field as well).
std::shared_ptr<store::Model> fieldModel(bool narrowed, bool wide) {
    auto model = std::make_shared<store::Model>();
    model->entity("Holder").attribute("name", AttributeType::String).toMany("fields", "Field", "holder");
    model->entity("Kind")
        .attribute("name", AttributeType::String)
        .attribute("searchable", AttributeType::Bool)
        .toMany("fields", "Field", "kind");
    auto field = model->entity("Field");
    field.attribute("text", AttributeType::String)
        .toOne("holder", "Holder", "fields")
        .toOne("kind", "Kind", "fields");
    if (wide)
        field.textIndex({"text"});
    if (narrowed)
        field.textIndex("text", "kind", "searchable");
    std::string error;
    EXPECT_TRUE(model->finish(&error)) << error;
    return model;
}

const char* const kNarrowedIndex = "X_T_Field_A_text_N_R_kind_A_searchable";

// The rows the narrowed index holds in the file, by key.
std::vector<std::int64_t> narrowedEntries(const std::string& path) {
    store::sql::Database db;
    std::string error;
    EXPECT_TRUE(db.open(path, SQLITE_OPEN_READONLY, &error)) << error;
    store::sql::Statement st(db.handle(),
                             std::string("SELECT rowid FROM ") + kNarrowedIndex + " ORDER BY rowid", &error);
    std::vector<std::int64_t> rows;
    while (st.valid() && st.step() == SQLITE_ROW)
        rows.push_back(st.columnInt(0));
    return rows;
}

// Each search asking for a searchable kind and a text (alone, under NOT, through a holder's subquery) finds
// what the predicate finds in memory over every row, and the index holds exactly the searchable fields'
// texts.
void expectNarrowedSameAsScan(const std::shared_ptr<store::Coordinator>& coordinator,
                              const std::string& path) {
    auto context = store::Context::create(coordinator);
    const std::pair<const char*, const char*> searches[] = {
        {"Field", "kind.searchable == YES AND text CONTAINS[cd] %@"},
        {"Field", "text CONTAINS[cd] %@ AND kind.name != 'none' AND kind.searchable == 1"},
        {"Field", "kind.searchable == YES AND NOT (text CONTAINS[cd] %@)"},
        {"Field", "kind.searchable == NO AND text CONTAINS[cd] %@"},
        {"Field", "text CONTAINS[cd] %@"},
        {"Holder", "name CONTAINS[cd] %@ OR SUBQUERY(fields, $f, $f.kind.searchable == YES AND "
                   "$f.text CONTAINS[cd] %@).@count > 0"}};
    for (const auto& [entity, format] : searches)
        for (const char* text : {"rob", "ROBÉ", "abstract", "zzz", "ro"}) {
            SCOPED_TRACE(std::string(format) + " with " + text);
            std::vector<store::Any> arguments(std::count(format, format + std::strlen(format), '%'),
                                              store::Any(fnd::Value(text)));
            auto predicate = Predicate::parse(format, arguments);
            ASSERT_TRUE(predicate);
            EXPECT_EQ(fetched(*context, entity, predicate), scanned(*context, entity, predicate));
        }
    auto held = Predicate::format("kind.searchable == YES AND text != nil");
    EXPECT_EQ(narrowedEntries(path), scanned(*context, "Field", held));
}

} // namespace

TEST(StoreTextIndex, ANarrowedIndexKeepsTheRowsItsFlagHoldsThroughEverySave) {
    const std::string path = tempDir() + "/event.sqlite";
    // Written without the narrowed index: it is made from the rows when the file is opened with it.
    {
        auto s = openStore(fieldModel(false, true), path);
        const std::pair<const char*, bool> kinds[] = {{"Title", true}, {"Abstract", false}, {"Town", true}};
        std::vector<store::ObjectPtr> made;
        for (const auto& [name, searchable] : kinds) {
            made.push_back(s.context->insertObject("Kind"));
            made.back()->setValue("name", name);
            made.back()->setValue("searchable", searchable);
        }
        const char* texts[] = {"Robotics", "Abstract of robots", "Robé town", "Zarobi", nullptr, "Quilt"};
        for (int h = 0; h < 4; ++h) {
            auto holder = s.context->insertObject("Holder");
            holder->setValue("name", "Holder " + std::to_string(h));
            for (std::size_t k = 0; k < std::size(kinds); ++k) {
                auto field = s.context->insertObject("Field");
                const char* text = texts[(h + k) % std::size(texts)];
                if (text)
                    field->setValue("text", text);
                field->setValue("holder", store::Any(holder));
                // One field of each holder has no kind.
                if (k != std::size_t(h % 3) || h == 0)
                    field->setValue("kind", store::Any(made[k]));
            }
        }
        ASSERT_TRUE(s.context->save());
    }
    EXPECT_TRUE(narrowedEntries(path).empty());
    auto s = openStore(fieldModel(true, true), path);
    ASSERT_FALSE(narrowedEntries(path).empty());
    expectNarrowedSameAsScan(s.coordinator, path);

    auto fieldWith = [&](const char* text) {
        FetchRequest request("Field");
        request.predicate = Predicate::format("text == %@", text);
        return s.context->fetch(request).at(0);
    };
    auto kindNamed = [&](const char* name) {
        FetchRequest request("Kind");
        request.predicate = Predicate::format("name == %@", name);
        return s.context->fetch(request).at(0);
    };
    const std::pair<const char*, std::function<void()>> saves[] = {
        {"a field's text changed", [&] { fieldWith("Zarobi")->setValue("text", "Quokka robes"); }},
        {"a field's text emptied", [&] { fieldWith("Robotics")->setValue("text", fnd::Value()); }},
        {"a field moved to a searchable kind",
         [&] { fieldWith("Abstract of robots")->setValue("kind", store::Any(kindNamed("Town"))); }},
        {"a field moved to a kind that is not",
         [&] { fieldWith("Robé town")->setValue("kind", store::Any(kindNamed("Abstract"))); }},
        {"a field inserted with a searchable kind",
         [&] {
             auto field = s.context->insertObject("Field");
             field->setValue("text", "New robot");
             field->setValue("kind", store::Any(kindNamed("Title")));
         }},
        {"a kind made searchable", [&] { kindNamed("Abstract")->setValue("searchable", true); }},
        {"a kind made unsearchable", [&] { kindNamed("Title")->setValue("searchable", false); }},
        {"a field deleted", [&] { s.context->deleteObject(fieldWith("Quilt")); }},
        {"a searchable kind deleted", [&] { s.context->deleteObject(kindNamed("Town")); }},
        {"a kind inserted searchable and fields moved to it",
         [&] {
             auto kind = s.context->insertObject("Kind");
             kind->setValue("name", "Name");
             kind->setValue("searchable", true);
             FetchRequest unkinded("Field");
             unkinded.predicate = Predicate::format("kind == nil");
             for (const auto& field : s.context->fetch(unkinded))
                 field->setValue("kind", store::Any(kind));
         }},
    };
    for (const auto& [what, change] : saves) {
        SCOPED_TRACE(what);
        change();
        ASSERT_TRUE(s.context->save());
        expectNarrowedSameAsScan(s.coordinator, path);
    }
    // Opened again by the same model, the file keeps the index as it is, and saves keep it in step.
    s = {};
    s = openStore(fieldModel(true, true), path);
    expectNarrowedSameAsScan(s.coordinator, path);
    kindNamed("Abstract")->setValue("searchable", false);
    fieldWith("Quokka robes")->setValue("text", "Robes");
    ASSERT_TRUE(s.context->save());
    expectNarrowedSameAsScan(s.coordinator, path);
}
