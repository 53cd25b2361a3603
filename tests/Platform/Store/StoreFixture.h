// A small model and a temporary folder shared by the store tests.
#pragma once

#include "Platform/Store/Any.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Model.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace storetest {

using store::AttributeType;
using store::DeleteRule;

// Module owns items (cascade); items belong to categories (many to many) and maybe to the visit.
inline std::shared_ptr<store::Model> makeModel(std::vector<std::string> versions = {"1", "6"}) {
    auto model = std::make_shared<store::Model>();
    // Each relationship gives its target entity and the inverse's name there: "items" here points
    // to Item's "module", and Item's "module" points back to "items". Rename one side and the
    // other must follow.
    model->entity("Module")
        .attribute("id", AttributeType::String)
        .attribute("name", AttributeType::String)
        .toMany("items", "Item", "module", DeleteRule::Cascade);
    model->entity("Item")
        .attribute("id", AttributeType::Int32)
        .attribute("name", AttributeType::String)
        .attribute("sectionName", AttributeType::String)
        .attribute("highlighted", AttributeType::Bool)
        .attribute("rank", AttributeType::Double)
        .attribute("startDate", AttributeType::Date)
        .attribute("blob", AttributeType::Binary)
        .transformable("info")
        .toOne("module", "Module", "items")
        .toMany("categories", "Category", "items")
        .toOne("visit", "Visit", "items")
        .affectedBy("idValue", "id");
    // Exhibitor and Product take over Item's attributes and relationships, so a test can set name,
    // module or categories on them as on an Item.
    model->entity("Exhibitor").parent("Item").attribute("hall", AttributeType::String);
    model->entity("Product").parent("Item").attribute("price", AttributeType::String);
    // Category refers to itself through parentCategory and children, and its items pair with
    // Item's categories as a many-to-many relationship.
    model->entity("Category")
        .attribute("id", AttributeType::Int32)
        .attribute("name", AttributeType::String)
        .attribute("itemsCount", AttributeType::Int32, fnd::Value(0))
        .toMany("items", "Item", "categories")
        .toOne("parentCategory", "Category", "children")
        .toMany("children", "Category", "parentCategory", DeleteRule::Cascade);
    model->entity("Visit").attribute("name", AttributeType::String).toMany("items", "Item", "visit");
    // Opening a file records these identifiers in it, so a test can pass a longer list to stand
    // for a newer model with the same entities.
    model->setVersionIdentifiers(std::move(versions));
    std::string error;
    // Finishing comes last because entities name others declared after them, as Module does Item.
    // The check is EXPECT_TRUE since gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(model->finish(&error)) << error;
    return model;
}

// A fresh folder under SARVIK_TEST_TMP named after the running test.
inline std::string tempDir() {
    const char* root = std::getenv("SARVIK_TEST_TMP");
    // gtest gives null here when no test is running, so this must be called from within a test.
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp/sarvik-test") / "store" /
                                (std::string(info->test_suite_name()) + "." + info->name());
    // Clears what an earlier run left. A second call in the same test yields the same path and
    // deletes the first call's files, so call it once and keep the result.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Members are destroyed in reverse order, so this reference to the context goes before the one to
// the coordinator.
struct Store {
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
};

// A failed open marks the test as failed but still returns a context, so the caller carries on
// without a store.
inline Store openStore(const std::shared_ptr<store::Model>& model, const std::string& path,
                       store::Context::Type type = store::Context::Type::Main) {
    Store s;
    s.coordinator = store::Coordinator::create(model);
    std::string error;
    EXPECT_TRUE(s.coordinator->addStore(path, &error)) << error;
    s.context = store::Context::create(s.coordinator, type);
    return s;
}

// The entity needs both an "id" that takes an integer and a "name"; Visit, for one, has no id.
// Nothing is written until the context is saved.
inline store::ObjectPtr insertItem(store::Context& c, const char* entity, int id, const std::string& name) {
    auto o = c.insertObject(entity);
    o->setValue("id", id);
    o->setValue("name", name);
    return o;
}

// Every row of every table of a store file, read by a connection of its own.
inline std::string storeSnapshot(const std::string& path) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return "unreadable";
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    // Leaves out SQLite's own tables, whose names begin with sqlite_, and sorts the rest so that
    // snapshots compare table by table.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& table : tables) {
        out += "[" + table + "]\n";
        // Sorting by the first two columns keeps the text from depending on the order in which
        // rows were stored.
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" ORDER BY 1, 2").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                auto* text = sqlite3_column_text(st, c);
                // The text is fetched before its byte count, so the length is that of the
                // converted text and embedded zero bytes survive. A row of 1, NULL and 'a' becomes
                // "1|null|a|".
                out += (text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(st, c)) : "null");
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace storetest
