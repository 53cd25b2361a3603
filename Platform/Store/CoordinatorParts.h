// What the coordinator's sources share: the schema it reads the file through, its state, and the helpers that
// name columns. Included by Coordinator*.cpp only.
#pragma once

#include "Platform/Foundation/Log.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FoundKeys.h"
#include "Platform/Store/RowOrder.h"
#include "Platform/Store/Sqlite.h"
#include "Platform/Store/TextIndex.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace store {

namespace internal {

// Lists read their rows through an index, page by page out of order: 32 MB of cache (SQLite's default is 2)
// keep the pages of a large event's tables once read.
constexpr const char* kReadingCacheSize = "PRAGMA cache_size=-32768";

inline std::string attributeColumn(const std::string& name) {
    return "A_" + name;
}
inline std::string keyColumn(const std::string& name) {
    return "R_" + name;
}
inline std::string keyEntityColumn(const std::string& name) {
    return "R_" + name + "_E";
}

inline bool isStored(const Relationship& r) {
    return !r.transient;
}

// A to-many whose other side is a to-one lives in the other side's key column; the rest need a join table.
inline bool usesJoinTable(const Relationship& r) {
    return r.toMany && (!r.inverse || r.inverse->toMany);
}

inline std::uint64_t hashText(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h ? h : 1;
}

// The model versions recorded in the metadata, one a line.
std::vector<std::string> versionList(const std::string& recorded);

std::string newUUID();

// Files that saves of earlier versions wrote beside the store and copied in (the side files of a save cut
// short stay until the store opens again or gives its space back).
void removeSideFiles(const std::string& storePath);

// Every write of any store, counted: a store's last one tells the key sets kept since apart from older ones,
// and from another store's.
extern std::atomic<std::uint64_t> storeWrites;

inline std::string joinKey(const Relationship& r) {
    return r.owner->name() + "." + r.name;
}

} // namespace internal

struct TableSchema {
    const Entity* root = nullptr;
    std::string name;
    std::vector<std::string> columns; // after Z_PK, Z_ENT
    std::vector<std::string> types;
    std::unordered_map<std::string, int> index;
    std::string select;
    std::vector<std::string> keyIndexes;     // on the to-one relationships' key columns, by name
    std::vector<std::string> orderedIndexes; // the model's, by name
    std::vector<sql::TextIndex> textIndexes; // the model's, one a column and narrowing
    // The text indexes of other tables narrowed by a boolean column of this one, as (table, position in its
    // textIndexes): a write of that column or a deleted row changes which rows they hold.
    std::vector<std::pair<TableSchema*, std::size_t>> narrowing;

    // The position of the column's text index in textIndexes (the narrowed one when `narrowing` is given),
    // or -1.
    int textIndexOf(const std::string& column,
                    const std::optional<sql::TextIndex::Narrowing>& narrowing = std::nullopt) const {
        for (std::size_t i = 0; i < textIndexes.size(); ++i)
            if (textIndexes[i].column() == column && textIndexes[i].narrowing() == narrowing)
                return static_cast<int>(i);
        return -1;
    }

    int add(const std::string& column, const std::string& type) {
        auto it = index.find(column);
        if (it != index.end())
            return it->second;
        int i = static_cast<int>(columns.size());
        columns.push_back(column);
        types.push_back(type);
        index.emplace(column, i);
        return i;
    }
};

struct EntitySchema {
    TableSchema* table = nullptr;
    std::vector<int> attributeColumn; // -1 for transient
    std::vector<int> keyColumn;       // -1 for to-many and transient; its entity column follows it
    std::vector<int> textIndex;       // by attribute: its table's text index, or -1
    // The narrowed text indexes of the entity's table that hold its rows: which one, of which attribute,
    // narrowed by which relationship.
    struct Narrowed {
        std::size_t index = 0;
        std::size_t attribute = 0;
        std::size_t relationship = 0;
    };
    std::vector<Narrowed> narrowed;
    std::int64_t ent = 0;
    std::vector<std::int64_t> subtree; // itself and every entity below it
    std::string insertSql;
};

// The index of a many-to-many table's B column.
inline std::string joinBIndex(const std::string& table) {
    return "I_" + table + "_B";
}

struct JoinInfo {
    std::string table;
    bool sourceIsA = true;
};

struct Coordinator::Impl {
    // Before db, which reads them through sv_keys until it closes: the key sets of the fetch under way.
    sql::FoundKeys foundKeys;
    sql::Database db;
    // The count of writes at its last: key sets kept from before it are forgotten.
    std::uint64_t writes = 0;
    std::string path;
    bool damaged = false;
    std::function<void(const std::string&)> damageObserver;
    std::vector<bool> durable; // by entity index: the carried entities, empty when none
    // After db, so that it lets go of db's hook first.
    sql::Checkpointer checkpointer;
    bool open = false;
    std::vector<std::unique_ptr<TableSchema>> tables;
    std::vector<EntitySchema> entities; // by model index
    std::unordered_map<std::int64_t, const Entity*> byEnt;
    std::map<std::string, JoinInfo> joins; // by "Owner.relationship"
    // The last key handed out, by root model index: taken without the coordinator's lock (every insert
    // takes one), raised to the store's highest key under it.
    std::unique_ptr<std::atomic<std::int64_t>[]> nextKey;
    void raiseNextKey(const Entity* root, std::int64_t top) {
        auto& next = nextKey[static_cast<std::size_t>(root->index())];
        std::int64_t current = next.load(std::memory_order_relaxed);
        while (current < top && !next.compare_exchange_weak(current, top, std::memory_order_relaxed)) {
        }
    }
    std::unordered_map<ObjectID, detail::RowPtr> rowCache;
    StoreMetadata metadata;
    detail::RowOrder rowOrder; // fetches sorting here take turns with it

    const JoinInfo* join(const Relationship& r) const {
        auto it = joins.find(r.owner->name() + "." + r.name);
        return it == joins.end() ? nullptr : &it->second;
    }

    // After a statement: a file found damaged is marked, so that the next open moves it aside.
    void noteResult() {
        if (damaged || !db.isOpen())
            return;
        const int code = sqlite3_errcode(db.handle()) & 0xFF;
        if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB)
            return;
        noteDamage(db.lastError());
    }
    void noteDamage(const std::string& problem) {
        if (damaged)
            return;
        damaged = true;
        fnd::log("The store {} is damaged: {}", path, problem);
        if (path != ":memory:")
            std::ofstream(damageMarker(path)) << problem << "\n";
        if (damageObserver)
            damageObserver(problem);
    }

    static std::string damageMarker(const std::string& path) { return path + "-damaged"; }
};

namespace internal {

// The carried entities with every entity below them, by model index.
std::vector<bool> carriedEntities(const Model& model, const CarryOver& carryOver);

// After a rollback: the text indexes that the transaction made are gone with it.
void recheckTextIndexes(Coordinator::Impl& impl);

} // namespace internal

} // namespace store
