#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/Sqlite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;
namespace fs = std::filesystem;

TEST(StoreFile, VersionIdentifiersAreReadBeforeAndWhileOpening) {
    std::string dir = tempDir();
    EXPECT_FALSE(store::Coordinator::metadataForStore(dir + "/none.sqlite"));
    {
        auto s = openStore(makeModel({"4", "5"}), dir + "/event.sqlite");
        insertItem(*s.context, "Item", 1, "kept");
        ASSERT_TRUE(s.context->save());
    }
    auto meta = store::Coordinator::metadataForStore(dir + "/event.sqlite");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->versionIdentifiers, (std::vector<std::string>{"4", "5"}));
    EXPECT_FALSE(meta->uuid.empty());
    {
        // Opened again by the same model, the file is read, not written: the WAL gains no frame.
        auto same = openStore(makeModel({"4", "5"}), dir + "/event.sqlite");
        EXPECT_EQ(same.context->count(store::FetchRequest("Item")), 1u);
        EXPECT_EQ(same.coordinator->metadataAtOpen().versionIdentifiers, meta->versionIdentifiers);
        std::error_code ec;
        EXPECT_EQ(fs::exists(dir + "/event.sqlite-wal") ? fs::file_size(dir + "/event.sqlite-wal", ec) : 0u,
                  0u);
    }
    // Opening with a newer model keeps the rows and records the new versions; the identity stays.
    auto s = openStore(makeModel({"4", "5", "6"}), dir + "/event.sqlite");
    EXPECT_EQ(s.context->count(store::FetchRequest("Item")), 1u);
    // What wrote the file before this open, as the open found it; nothing for a file the open made.
    EXPECT_EQ(s.coordinator->metadataAtOpen().versionIdentifiers, meta->versionIdentifiers);
    EXPECT_EQ(s.coordinator->metadataAtOpen().uuid, meta->uuid);
    EXPECT_TRUE(openStore(makeModel({"4"}), dir + "/new.sqlite").coordinator->metadataAtOpen().uuid.empty());
    auto after = store::Coordinator::metadataForStore(dir + "/event.sqlite");
    EXPECT_EQ(after->versionIdentifiers.back(), "6");
    EXPECT_EQ(after->uuid, meta->uuid);
}

TEST(StoreFile, ADamagedFileIsMovedAsideAndANewStoreCreated) {
    std::string dir = tempDir();
    std::string path = dir + "/event.sqlite";
    std::string garbage(8192, 'x');
    std::ofstream(path, std::ios::binary) << "not a store at all" << garbage;
    auto coordinator = store::Coordinator::create(makeModel());
    std::string error;
    ASSERT_TRUE(coordinator->addStore(path, &error)) << error;
    ASSERT_FALSE(coordinator->movedAsidePath().empty());
    EXPECT_EQ(coordinator->movedAsidePath().rfind(path + ".damaged-", 0), 0u);
    std::ifstream aside(coordinator->movedAsidePath(), std::ios::binary);
    std::string head(18, '\0');
    aside.read(head.data(), 18);
    EXPECT_EQ(head, "not a store at all");
    auto context = store::Context::create(coordinator);
    insertItem(*context, "Item", 1, "new");
    EXPECT_TRUE(context->save());
    // A store in a folder that cannot exist fails without moving anything.
    auto nowhere = store::Coordinator::create(makeModel());
    EXPECT_FALSE(nowhere->addStore(dir + "/missing/folder/event.sqlite", &error));
    EXPECT_TRUE(nowhere->movedAsidePath().empty());
    // Without a store, fetches fail empty and saves fail.
    auto scratch = store::Context::create(nowhere);
    auto o = insertItem(*scratch, "Item", 1, "scratch");
    EXPECT_EQ(o->attributeValue("name").asText(), "scratch");
    EXPECT_TRUE(scratch->fetch(store::FetchRequest("Item"), &error).empty());
    EXPECT_FALSE(scratch->save(&error));
}

TEST(StoreFile, AKillDuringASaveLoopLeavesTheLastCommittedSave) {
    std::string path = tempDir() + "/event.sqlite";
    auto model = makeModel();
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipefd[0]);
        auto s = openStore(model, path);
        for (int round = 1;; ++round) {
            for (int i = 0; i < 200; ++i)
                insertItem(*s.context, "Item", round, "row " + std::to_string(i));
            if (!s.context->save())
                _exit(2);
            // Tell the parent which round is committed.
            if (write(pipefd[1], &round, sizeof round) != sizeof round)
                _exit(3);
        }
    }
    close(pipefd[1]);
    int committed = 0, round = 0;
    while (committed < 5 && read(pipefd[0], &round, sizeof round) == sizeof round)
        committed = round;
    kill(child, SIGKILL);
    // Rounds reported after the kill was decided may still arrive; the store holds at least those.
    while (read(pipefd[0], &round, sizeof round) == sizeof round)
        committed = round;
    int status = 0;
    waitpid(child, &status, 0);
    close(pipefd[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto s = openStore(model, path);
    EXPECT_TRUE(s.coordinator->movedAsidePath().empty());
    auto rows = s.context->count(store::FetchRequest("Item"));
    // Whole saves only: every round has all of its 200 rows.
    EXPECT_EQ(rows % 200, 0u);
    EXPECT_GE(rows, static_cast<size_t>(committed) * 200);
    EXPECT_LE(rows, static_cast<size_t>(committed + 1) * 200);
}

namespace {

// Halls with items; with `indexed`, the items' table keeps the two ordered indexes searches use.
std::shared_ptr<store::Model> storeFileIndexedModel(bool indexed,
                                                    std::optional<std::vector<std::string>> extraIndex = {}) {
    auto model = std::make_shared<store::Model>();
    model->entity("Hall").attribute("name", AttributeType::String).toMany("items", "Item", "hall");
    auto item = model->entity("Item")
                    .attribute("name", AttributeType::String)
                    .attribute("stand", AttributeType::String)
                    .toOne("hall", "Hall", "items");
    if (indexed)
        item.index({"name", "stand"}).index({"hall", "name"});
    if (extraIndex)
        item.index(std::move(*extraIndex));
    return model;
}

} // namespace

// A file written before the model had its indexes gains them when it opens; fetches read the same.
TEST(StoreFile, TheModelsOrderedIndexesAreMadeInTheFile) {
    const std::string path = tempDir() + "/event.sqlite";
    {
        auto model = storeFileIndexedModel(false);
        ASSERT_TRUE(model->finish());
        auto s = openStore(model, path);
        auto hall = s.context->insertObject("Hall");
        for (int i = 0; i < 6; ++i) {
            auto item = s.context->insertObject("Item");
            item->setValue("name", std::string(1, char('f' - i)) + "-robot");
            item->setValue("stand", i % 2 ? "B" : "A");
            if (i < 4)
                item->setToOne("hall", hall);
        }
        ASSERT_TRUE(s.context->save());
    }
    auto model = storeFileIndexedModel(true);
    ASSERT_TRUE(model->finish());
    auto s = openStore(model, path);
    store::FetchRequest request("Item");
    request.predicate =
        store::Predicate::format("(name CONTAINS[cd] %@ OR stand == 'B') AND hall != nil", "ROBOT");
    request.sortDescriptors = {store::SortDescriptor("name")};
    request.fetchLimit = 3;
    std::vector<std::string> names;
    for (const auto& item : s.context->fetch(request))
        names.emplace_back(item->attributeValue("name").asText());
    EXPECT_EQ(names, (std::vector<std::string>{"c-robot", "d-robot", "e-robot"}));

    store::sql::Database db;
    std::string error;
    ASSERT_TRUE(db.open(path, SQLITE_OPEN_READONLY, &error)) << error;
    store::sql::Statement st(
        db.handle(),
        "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = "
        "'index' AND tbl_name = 'T_Item' AND name NOT LIKE '%R_hall' ORDER BY name)",
        &error);
    ASSERT_TRUE(st.valid() && st.step() == SQLITE_ROW) << error;
    EXPECT_EQ(st.columnText(0), "I_T_Item_A_name_A_stand I_T_Item_R_hall_A_name");
}

// A large save into an empty table makes its indexes after the rows; whether it fails half-way or
// not, the file keeps every index, and the indexes hold every row.
TEST(StoreFile, ALargeSaveIntoAnEmptyTableKeepsItsIndexes) {
    const std::string path = tempDir() + "/event.sqlite";
    auto model = storeFileIndexedModel(true);
    ASSERT_TRUE(model->finish());
    auto s = openStore(model, path);
    store::sql::Database db; // another connection to the file, as a tool would open it
    std::string error;
    ASSERT_TRUE(db.open(path, SQLITE_OPEN_READWRITE, &error)) << error;
    auto text = [&](const std::string& sql) {
        store::sql::Statement st(db.handle(), sql, &error);
        EXPECT_TRUE(st.valid()) << error;
        return st.valid() && st.step() == SQLITE_ROW ? st.columnText(0) : std::string();
    };
    const std::string indexes =
        "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE type = 'index' AND "
        "tbl_name = 'T_Item' ORDER BY name)";
    const std::string before = text(indexes);
    ASSERT_NE(before.find("I_T_Item_A_name_A_stand"), std::string::npos);
    constexpr int kRows = 1500;
    auto hall = s.context->insertObject("Hall");
    for (int i = 0; i < kRows; ++i) {
        auto item = s.context->insertObject("Item");
        item->setValue("name",
                       i == kRows - 1 ? std::string("refused") : "robot " + std::to_string(i * 7919 % kRows));
        item->setValue("stand", i % 2 ? "B" : "A");
        item->setToOne("hall", hall);
    }
    // The last row is refused: nothing of the save stays, its indexes included.
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON T_Item WHEN NEW.A_name = 'refused' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                        &error))
        << error;
    EXPECT_FALSE(s.context->save(&error));
    EXPECT_EQ(text(indexes), before);
    EXPECT_EQ(text("SELECT count(*) FROM T_Item"), "0");
    ASSERT_TRUE(db.exec("DROP TRIGGER refuse", &error)) << error;
    ASSERT_TRUE(s.context->save(&error)) << error;
    EXPECT_EQ(text(indexes), before);
    EXPECT_EQ(text("SELECT count(*) FROM T_Item"), std::to_string(kRows));
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
    // A fetch the index serves finds the rows.
    store::FetchRequest request("Item");
    request.predicate = store::Predicate::format("hall == %@ AND stand == 'B'", hall);
    request.sortDescriptors = {store::SortDescriptor("name")};
    request.fetchLimit = 2;
    std::vector<std::string> names;
    for (const auto& item : store::Context::create(s.coordinator)->fetch(request))
        names.emplace_back(item->attributeValue("name").asText());
    EXPECT_EQ(names, (std::vector<std::string>{"refused", "robot 1"}));
}

namespace {

// The first column of the first row, read by a connection of its own that is closed again (an open one would
// keep the store's file in WAL mode).
std::string firstText(const std::string& path, const std::string& sql) {
    std::string error;
    store::sql::Database db;
    EXPECT_TRUE(db.open(path, SQLITE_OPEN_READWRITE, &error)) << error;
    store::sql::Statement st(db.handle(), sql, &error);
    EXPECT_TRUE(st.valid()) << error;
    return st.valid() && st.step() == SQLITE_ROW ? st.columnText(0) : std::string();
}

} // namespace

// A large insert goes straight into the file rather than through the WAL, when the store's connection is the
// file's only one; a failed one leaves nothing; the file is in WAL mode again after either.
TEST(StoreFile, ALargeInsertIsWrittenIntoTheFileItself) {
    const std::string path = tempDir() + "/event.sqlite";
    auto model = storeFileIndexedModel(true);
    ASSERT_TRUE(model->finish());
    auto s = openStore(model, path);
    std::string error;
    auto text = [&](const std::string& sql) { return firstText(path, sql); };
    auto size = [](const std::string& file) {
        std::error_code ec;
        const auto bytes = fs::file_size(file, ec);
        return ec ? std::uintmax_t(0) : bytes;
    };
    auto insertItems = [&](int count, const std::string& last) {
        auto hall = s.context->insertObject("Hall");
        for (int i = 0; i < count; ++i) {
            auto item = s.context->insertObject("Item");
            item->setValue("name", i == count - 1 ? last : "robot " + std::to_string(i * 7919 % count));
            item->setValue("stand", i % 2 ? "B" : "A");
            item->setToOne("hall", hall);
        }
    };
    constexpr int kRows = 20000;
    insertItems(kRows, "refused");
    text("CREATE TRIGGER refuse BEFORE INSERT ON T_Item WHEN NEW.A_name = 'refused' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(s.context->save(&error));
    EXPECT_EQ(text("SELECT count(*) FROM T_Item"), "0");
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    EXPECT_FALSE(fs::exists(path + "-journal"));
    text("DROP TRIGGER refuse");
    ASSERT_TRUE(s.context->save(&error)) << error;
    EXPECT_EQ(text("SELECT count(*) FROM T_Item"), std::to_string(kRows));
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(fs::exists(path + "-journal"));
    // The rows are in the file, and next to nothing went through the WAL.
    EXPECT_GT(size(path), std::uintmax_t(kRows) * 10);
    EXPECT_LT(size(path + "-wal"), size(path) / 10);

    // Small saves go through the WAL as before; so does a large one while another connection has the file.
    s.context->fetch(store::FetchRequest("Hall")).front()->setValue("name", std::string("Hall 1"));
    ASSERT_TRUE(s.context->save(&error)) << error;
    store::sql::Database other;
    ASSERT_TRUE(other.open(path, SQLITE_OPEN_READWRITE, &error)) << error;
    ASSERT_TRUE(other.exec("SELECT count(*) FROM T_Item", &error)) << error;
    insertItems(kRows, "last");
    ASSERT_TRUE(s.context->save(&error)) << error;
    EXPECT_GT(size(path + "-wal"), std::uintmax_t(kRows) * 10);
    other.close();
    s = {};
    auto reopened = openStore(model, path);
    EXPECT_EQ(reopened.context->count(store::FetchRequest("Item")), std::size_t(2 * kRows));
    EXPECT_EQ(text("SELECT A_name FROM T_Hall WHERE A_name IS NOT NULL"), "Hall 1");
}

// The many-to-many rows of a large save into an empty table are indexed as any others, and a refused one
// leaves neither rows nor a missing index.
TEST(StoreFile, ALargeSaveOfManyToManyRowsKeepsTheirIndexes) {
    const std::string path = tempDir() + "/event.sqlite";
    auto model = makeModel();
    auto s = openStore(model, path);
    std::string error;
    auto text = [&](const std::string& sql) { return firstText(path, sql); };
    const std::string join = text("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'J%'");
    ASSERT_FALSE(join.empty());
    const std::string indexes =
        "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE type = "
        "'index' AND tbl_name = '" +
        join + "' ORDER BY name)";
    const std::string before = text(indexes);
    ASSERT_NE(before.find("(B)"), std::string::npos) << before;
    constexpr int kItems = 1500;
    std::vector<store::ObjectPtr> categories;
    for (int c = 0; c < 3; ++c)
        categories.push_back(insertItem(*s.context, "Category", c, "category " + std::to_string(c)));
    for (int i = 0; i < kItems; ++i) {
        auto item = insertItem(*s.context, "Item", i, "item");
        item->addToMany("categories", categories[i % 3]);
        item->addToMany("categories", categories[(i + 1) % 3]);
    }
    text("CREATE TRIGGER refuse BEFORE INSERT ON \"" + join + "\" WHEN (SELECT count(*) FROM \"" + join +
         "\") = " + std::to_string(2 * kItems - 1) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(s.context->save(&error));
    EXPECT_EQ(text(indexes), before);
    EXPECT_EQ(text("SELECT count(*) FROM \"" + join + "\""), "0");
    text("DROP TRIGGER refuse");
    ASSERT_TRUE(s.context->save(&error)) << error;
    EXPECT_EQ(text(indexes), before);
    EXPECT_EQ(text("SELECT count(*) FROM \"" + join + "\""), std::to_string(2 * kItems));
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
    // Read back from both ends.
    auto fresh = store::Context::create(s.coordinator);
    store::FetchRequest request("Category");
    request.sortDescriptors = {store::SortDescriptor("id")};
    const auto fetched = fresh->fetch(request);
    ASSERT_EQ(fetched.size(), 3u);
    for (const auto& category : fetched)
        EXPECT_EQ(category->toManyCount("items"), std::size_t(2 * kItems / 3));
    request = store::FetchRequest("Item");
    request.predicate = store::Predicate::format("id == %@", 7);
    const auto item = fresh->fetch(request);
    ASSERT_EQ(item.size(), 1u);
    EXPECT_EQ(item.front()->toManyCount("categories"), 2u);
}

// An index names stored attributes or to-one relationships of its entity, at least one.
TEST(StoreFile, AnIndexOfKeysTheTableDoesNotHoldIsRefused) {
    const std::vector<std::string> bad[] = {{}, {"name", "nothing"}};
    for (const auto& keys : bad) {
        std::string error;
        EXPECT_FALSE(storeFileIndexedModel(false, keys)->finish(&error)) << keys.size();
        EXPECT_NE(error.find("Item"), std::string::npos) << error;
    }
}

namespace {

// Writes a large import into the store at `path`: 25,000 categories (the largest table), 2,000 items of
// every attribute type, each in two categories and a visit, 1,000 visits and a module.
void writeImport(store::Context& context, int refusedItem = -1) {
    auto module = context.insertObject("Module");
    std::vector<store::ObjectPtr> categories, visits;
    for (int c = 0; c < 25000; ++c)
        categories.push_back(insertItem(context, "Category", c, "category " + std::to_string(c)));
    for (int v = 0; v < 1000; ++v) {
        visits.push_back(context.insertObject("Visit"));
        visits.back()->setValue("name", "visit " + std::to_string(v));
    }
    for (int i = 0; i < 2000; ++i) {
        auto item =
            insertItem(context, "Item", i, i == refusedItem ? "refused" : "item " + std::to_string(i));
        item->setValue("highlighted", i % 3 == 0);
        item->setValue("rank", i / 4.0);
        item->setValue("startDate", fnd::Date(1.7e9 + i));
        item->setValue("blob", fnd::Value(fnd::Bytes{std::uint8_t(i), std::uint8_t(i >> 8)}));
        item->setValue("info", fnd::Value::dictionary({{"n", fnd::Value(i)}}));
        if (i % 5)
            item->setToOne("module", module);
        item->setToOne("visit", visits[static_cast<std::size_t>(i % 1000)]);
        item->addToMany("categories", categories[static_cast<std::size_t>(i)]);
        item->addToMany("categories", categories[static_cast<std::size_t>(i + 7)]);
    }
}

} // namespace

// A large import into empty tables (written straight into the file, its indexes built after the rows): the
// rows, relationships and indexes read back as written, a refused save leaves nothing, and no file is left
// beside the store either way, not even what an earlier version's save cut short left there.
TEST(StoreFile, ALargeImportReadsBackWhole) {
    const std::string dir = tempDir();
    const std::string path = dir + "/event.sqlite";
    std::ofstream(path + "-side2") << "left by a save cut short";
    auto model = makeModel();
    auto s = openStore(model, path);
    EXPECT_FALSE(fs::exists(path + "-side2"));
    auto text = [&](const std::string& sql) { return firstText(path, sql); };
    const std::string indexes = "SELECT group_concat(name || ':' || sql, ';') FROM (SELECT name, sql FROM "
                                "sqlite_master WHERE type = 'index' ORDER BY name)";
    const std::string before = text(indexes);
    auto besides = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find("-side") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    };

    writeImport(*s.context, 1999);
    text("CREATE TRIGGER refuse BEFORE INSERT ON T_Item WHEN NEW.A_name = 'refused' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::string error;
    EXPECT_FALSE(s.context->save(&error));
    for (const char* table : {"T_Category", "T_Item", "T_Visit", "T_Module"})
        EXPECT_EQ(text(std::string("SELECT count(*) FROM ") + table), "0") << table;
    EXPECT_TRUE(besides().empty());
    text("DROP TRIGGER refuse");
    s.context->reset();
    writeImport(*s.context);
    ASSERT_TRUE(s.context->save(&error)) << error;
    EXPECT_TRUE(besides().empty());
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(text(indexes), before);

    auto fresh = store::Context::create(s.coordinator);
    EXPECT_EQ(fresh->count(store::FetchRequest("Category")), 25000u);
    EXPECT_EQ(fresh->count(store::FetchRequest("Visit")), 1000u);
    store::FetchRequest request("Item");
    request.sortDescriptors = {store::SortDescriptor("id")};
    const auto items = fresh->fetch(request);
    ASSERT_EQ(items.size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
        const auto& item = items[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(item->attributeValue("name").asText(), "item " + std::to_string(i));
        EXPECT_EQ(item->attributeValue("highlighted").asBool(), i % 3 == 0);
        EXPECT_EQ(item->attributeValue("rank").asReal(), i / 4.0);
        EXPECT_EQ(item->attributeValue("startDate").asDate(), fnd::Date(1.7e9 + i));
        EXPECT_EQ(item->attributeValue("blob").asData(), (fnd::Bytes{std::uint8_t(i), std::uint8_t(i >> 8)}));
        EXPECT_EQ(item->attributeValue("info"), fnd::Value::dictionary({{"n", fnd::Value(i)}}));
        EXPECT_EQ(item->toOne("module") != nullptr, i % 5 != 0);
        ASSERT_NE(item->toOne("visit"), nullptr);
        EXPECT_EQ(item->toOne("visit")->attributeValue("name").asText(), "visit " + std::to_string(i % 1000));
        std::vector<std::int64_t> ids;
        for (const auto& category : item->toMany("categories"))
            ids.push_back(category->attributeValue("id").asInt());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::int64_t>{i, i + 7}));
        if (::testing::Test::HasFailure())
            break;
    }
    // From the other end, through the many-to-many table's second index.
    store::FetchRequest category("Category");
    category.predicate = store::Predicate::format("id == %@", 10);
    EXPECT_EQ(fresh->fetch(category).front()->toManyCount("items"), 2u);
}

// Whatever lies beside the file where saves of earlier versions wrote, the save writes every table.
TEST(StoreFile, ALargeImportWritesItAllWhateverLiesBesideTheFile) {
    const std::string path = tempDir() + "/event.sqlite";
    auto model = makeModel();
    auto s = openStore(model, path);
    fs::create_directories(path + "-side1/in-the-way");
    writeImport(*s.context);
    std::string error;
    ASSERT_TRUE(s.context->save(&error)) << error;
    EXPECT_EQ(firstText(path, "SELECT count(*) FROM T_Item"), "2000");
    EXPECT_EQ(firstText(path, "SELECT count(*) FROM \"" +
                                  firstText(path, "SELECT name FROM sqlite_master WHERE name LIKE 'J%'") +
                                  "\""),
              "4000");
    EXPECT_EQ(firstText(path, "PRAGMA integrity_check"), "ok");
}

// A save writes its updated and deleted rows through statements it reuses from row to row: neighbouring rows
// of one table that change other columns, belong to other entities of the table or own join rows must each be
// written as their own, read back by a context of another coordinator.
TEST(StoreFile, NeighbouringRowsOfASaveEachKeepTheirOwnChanges) {
    const std::string path = tempDir() + "/event.sqlite";
    auto model = makeModel();
    std::vector<store::ObjectID> ids, categoryIDs;
    {
        auto s = openStore(model, path);
        auto module = s.context->insertObject("Module");
        std::vector<store::ObjectPtr> categories;
        for (int c = 0; c < 2; ++c) {
            categories.push_back(s.context->insertObject("Category"));
            categories.back()->setValue("name", "category " + std::to_string(c));
        }
        for (int i = 0; i < 12; ++i) {
            auto item = s.context->insertObject(i == 7 || i == 10 ? "Exhibitor"
                                                : i == 11         ? "Product"
                                                                  : "Item");
            item->setValue("id", fnd::Value(i));
            item->setValue("name", "item " + std::to_string(i));
            item->setToOne("module", module);
            item->addToMany("categories", categories[std::size_t(i) % 2]);
            ids.push_back(item->objectID());
        }
        for (const auto& category : categories)
            categoryIDs.push_back(category->objectID());
        std::string error;
        ASSERT_TRUE(s.context->save(&error)) << error;

        // Rows 0-2 change their name, 3-5 their rank, 6 and 7 both, 8 leaves its module; 9-11 are deleted.
        for (std::size_t i = 0; i < 3; ++i)
            s.context->objectWithID(ids[i])->setValue("name", "renamed " + std::to_string(i));
        for (std::size_t i = 3; i < 6; ++i)
            s.context->objectWithID(ids[i])->setValue("rank", fnd::Value(double(i) / 2));
        for (std::size_t i = 6; i < 8; ++i) {
            s.context->objectWithID(ids[i])->setValue("name", "both " + std::to_string(i));
            s.context->objectWithID(ids[i])->setValue("rank", fnd::Value(double(i)));
        }
        s.context->objectWithID(ids[8])->setToOne("module", nullptr);
        for (std::size_t i = 9; i < 12; ++i)
            s.context->deleteObject(s.context->objectWithID(ids[i]));
        ASSERT_TRUE(s.context->save(&error)) << error;
    }
    auto s = openStore(model, path);
    auto row = [&](std::size_t i) {
        auto item = s.context->existingObjectWithID(ids[i]);
        if (!item)
            return std::string("gone");
        return std::string(item->attributeValue("name").asText()) + "|" +
               item->attributeValue("rank").toJSON() + "|" + (item->toOne("module") ? "module" : "none") +
               "|" + std::to_string(item->toMany("categories").size());
    };
    const std::vector<std::string> expected = {"renamed 0|null|module|1",
                                               "renamed 1|null|module|1",
                                               "renamed 2|null|module|1",
                                               "item 3|1.5|module|1",
                                               "item 4|2.0|module|1",
                                               "item 5|2.5|module|1",
                                               "both 6|6.0|module|1",
                                               "both 7|7.0|module|1",
                                               "item 8|null|none|1",
                                               "gone",
                                               "gone",
                                               "gone"};
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(row(i), expected[i]) << "row " << i;
    // The deleted rows left no join rows: the first category keeps five of its six, the second four.
    EXPECT_EQ(s.context->objectWithID(categoryIDs[0])->toMany("items").size(), 5u);
    EXPECT_EQ(s.context->objectWithID(categoryIDs[1])->toMany("items").size(), 4u);
    EXPECT_EQ(firstText(path, "SELECT count(*) FROM J_Category_items__Item_categories"), "9");
}

// A save that replaces most of a table's rows builds the table's indexes again after writing them: the file
// ends with the same indexes, matching its rows, and a save that fails on the way leaves both as they were.
TEST(StoreFile, ASaveThatReplacesMostRowsKeepsTheirIndexes) {
    const std::string path = tempDir() + "/event.sqlite";
    auto model = storeFileIndexedModel(true);
    ASSERT_TRUE(model->finish());
    auto s = openStore(model, path);
    constexpr int kRows = 1500, kReplaced = 1200;
    auto hall = s.context->insertObject("Hall");
    std::vector<store::ObjectPtr> items;
    for (int i = 0; i < kRows; ++i) {
        items.push_back(s.context->insertObject("Item"));
        items.back()->setValue("name", "robot " + std::to_string(i * 7919 % kRows));
        items.back()->setValue("stand", i % 2 ? "B" : "A");
        items.back()->setToOne("hall", hall);
    }
    std::string error;
    ASSERT_TRUE(s.context->save(&error)) << error;
    const std::string indexes =
        "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE type = 'index' AND "
        "tbl_name = 'T_Item' ORDER BY name)";
    const std::string before = firstText(path, indexes);
    ASSERT_NE(before.find("I_T_Item_A_name_A_stand"), std::string::npos);
    ASSERT_NE(before.find("I_T_Item_R_hall"), std::string::npos);

    for (int i = 0; i < kReplaced; ++i) {
        s.context->deleteObject(items[std::size_t(i)]);
        auto item = s.context->insertObject("Item");
        item->setValue("name", i == kReplaced - 1 ? std::string("refused") : "android " + std::to_string(i));
        item->setValue("stand", i % 3 ? "B" : "C");
        item->setToOne("hall", hall);
    }
    {
        store::sql::Database db; // another connection to the file, as a tool would open it
        ASSERT_TRUE(db.open(path, SQLITE_OPEN_READWRITE, &error)) << error;
        ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON T_Item WHEN NEW.A_name = 'refused' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                            &error))
            << error;
    }
    EXPECT_FALSE(s.context->save(&error));
    EXPECT_EQ(firstText(path, indexes), before);
    EXPECT_EQ(firstText(path, "SELECT count(*) FROM T_Item WHERE A_name LIKE 'robot %'"), std::to_string(kRows));
    EXPECT_EQ(firstText(path, "PRAGMA integrity_check"), "ok");
    {
        store::sql::Database db;
        ASSERT_TRUE(db.open(path, SQLITE_OPEN_READWRITE, &error)) << error;
        ASSERT_TRUE(db.exec("DROP TRIGGER refuse", &error)) << error;
    }
    ASSERT_TRUE(s.context->save(&error)) << error;
    EXPECT_EQ(firstText(path, indexes), before);
    EXPECT_EQ(firstText(path, "SELECT count(*) FROM T_Item"), std::to_string(kRows));
    EXPECT_EQ(firstText(path, "PRAGMA integrity_check"), "ok");
    // Fetches the indexes serve find the rows of both saves.
    store::FetchRequest request("Item");
    request.predicate = store::Predicate::format("hall == %@ AND stand == 'C'", hall);
    request.sortDescriptors = {store::SortDescriptor("name")};
    request.fetchLimit = 2;
    std::vector<std::string> names;
    for (const auto& item : store::Context::create(s.coordinator)->fetch(request))
        names.emplace_back(item->attributeValue("name").asText());
    EXPECT_EQ(names, (std::vector<std::string>{"android 0", "android 1002"}));
    EXPECT_EQ(firstText(path, "SELECT count(*) FROM T_Item WHERE A_stand = 'A' AND A_name LIKE 'robot %'"),
              std::to_string((kRows - kReplaced) / 2));
}
