// Damage and what survives it: a damaged file noticed, its space given back, and the visitor's own rows
// carried over from a file moved aside.
#include "Platform/Store/Coordinator.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/CoordinatorParts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace store {

using namespace internal;

bool Coordinator::isDamaged() const {
    std::lock_guard lock(mutex_);
    return impl_->damaged;
}

void Coordinator::setDamageObserver(std::function<void(const std::string& problem)> observer) {
    std::lock_guard lock(mutex_);
    impl_->damageObserver = std::move(observer);
}

bool Coordinator::releaseSpace(std::string* error) {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    impl.writes = ++storeWrites;
    if (!impl.open || impl.path == ":memory:")
        return true;
    removeSideFiles(impl.path);
    impl.checkpointer.wait();
    int busy = 0;
    {
        std::string message;
        sql::Statement st(impl.db.handle(), "PRAGMA wal_checkpoint(TRUNCATE)", &message);
        if (!st.valid() || st.step() != SQLITE_ROW) {
            if (error)
                *error = message.empty() ? impl.db.lastError() : message;
            return false;
        }
        busy = st.columnInt(0);
    }
    if (busy != 0 && error)
        *error = "a reader still needs the WAL";
    return busy == 0;
}

bool Coordinator::isStorageFullError(std::string_view error) {
    return error.find(sqlite3_errstr(SQLITE_FULL)) != std::string_view::npos ||
           error.find(std::strerror(ENOSPC)) != std::string_view::npos;
}

namespace internal {

// The carried entities with every entity below them, by model index.
std::vector<bool> carriedEntities(const Model& model, const CarryOver& carryOver) {
    std::vector<bool> kept(model.entities().size(), false);
    for (const auto& name : carryOver.entities)
        if (const Entity* base = model.entityNamed(name))
            for (const auto& e : model.entities())
                if (e->isKindOf(base))
                    kept[e->index()] = true;
    return kept;
}

} // namespace internal

bool Coordinator::checkCarriedTables(std::string* error) {
    auto& impl = *impl_;
    const auto kept = carriedEntities(*model_, carryOver_);
    if (path_ == ":memory:")
        return true;
    // Only the tables of the visitor's own data: a check of the whole file costs as much as reading it.
    std::set<std::string> tables;
    for (const auto& e : model_->entities())
        if (kept[e->index()])
            tables.insert(impl.entities[e->index()].table->name);
    for (const auto& table : tables) {
        std::string message;
        sql::Statement st(impl.db.handle(), "PRAGMA quick_check(" + sql::quote(table) + ")", &message);
        std::string result = st.valid() && st.step() == SQLITE_ROW ? st.columnText(0) : impl.db.lastError();
        if (result != "ok") {
            if (error)
                *error = "the table " + table + " is damaged: " + result;
            return false;
        }
    }
    return true;
}

bool Coordinator::checkWholeFile(std::string* problem) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (!impl_->open || impl_->path == ":memory:")
            return true;
        path = impl_->path;
    }
    // A connection of its own, so that the store's statements go on while the file is read.
    sql::Database db;
    std::string message;
    std::string result;
    if (db.open(path, SQLITE_OPEN_READONLY, &message)) {
        sql::Statement st(db.handle(), "PRAGMA quick_check(1)", &message);
        result = st.valid() && st.step() == SQLITE_ROW ? st.columnText(0) : db.lastError();
    } else {
        result = message;
    }
    if (result == "ok")
        return true;
    if (problem)
        *problem = result;
    std::lock_guard lock(mutex_);
    // Only damage is marked: a file busy or gone for a moment is checked again at the next start.
    const int code = db.isOpen() ? sqlite3_errcode(db.handle()) & 0xFF : SQLITE_CANTOPEN;
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        impl_->noteDamage("the whole file's check: " + result);
    return false;
}

namespace {

// Reads the rows of one table of a damaged file in the order of their keys, going on past rows that fail to
// read as far as it can: after a failure it tries the keys that follow one by one, up to a bound.
class DamagedTableReader {
public:
    DamagedTableReader(sqlite3* db, const std::string& table) : db_(db), table_(table) {}

    // Calls `row` for each row that reads; false when some could not be read.
    bool read(const std::function<void(sql::Statement&)>& row) {
        bool whole = true;
        std::int64_t last = 0;
        for (;;) {
            if (scanFrom(last, row))
                return whole;
            whole = false;
            // Past the damage: the next keys, one at a time.
            bool found = false;
            for (std::int64_t key = last + 1; key <= last + kProbes && !found; ++key) {
                std::string message;
                sql::Statement st(db_, "SELECT * FROM " + sql::quote(table_) + " WHERE Z_PK = ?", &message);
                if (!st.valid())
                    return false;
                st.bindInt(1, key);
                if (st.step() == SQLITE_ROW) {
                    row(st);
                    last = key;
                    found = true;
                }
            }
            if (!found)
                return false;
        }
    }

private:
    static constexpr std::int64_t kProbes = 4096;

    // True when the scan reached the end; `last` is the last key read.
    bool scanFrom(std::int64_t& last, const std::function<void(sql::Statement&)>& row) {
        std::string message;
        sql::Statement st(db_, "SELECT * FROM " + sql::quote(table_) + " WHERE Z_PK > ? ORDER BY Z_PK",
                          &message);
        if (!st.valid())
            return false;
        st.bindInt(1, last);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            row(st);
            last = st.columnInt(0);
        }
        return rc == SQLITE_DONE;
    }

    sqlite3* db_;
    std::string table_;
};

int columnIndex(sql::Statement& st, const std::string& name) {
    for (int i = 0; i < st.columnCount(); ++i)
        if (name == sqlite3_column_name(st.handle(), i))
            return i;
    return -1;
}

// The entities of a file moved aside, by the numbers it gave them: empty when it does not open or names none
// of the model's. old is left open for reading.
std::map<std::int64_t, const Entity*> readAsideEntities(sql::Database& old, const std::string& asidePath,
                                                        const Model& model, const Coordinator::Impl& impl,
                                                        std::string& message) {
    std::map<std::int64_t, const Entity*> oldEntities;
    // Read and write, so that SQLite may read the file's WAL whether or not its index came along; nothing is
    // written to it.
    if (!old.open(asidePath, SQLITE_OPEN_READWRITE, &message))
        return oldEntities;
    // A file cut short is refused whole unless the schema may be read past what it claims.
    old.exec("PRAGMA writable_schema=ON", nullptr);
    sql::Statement st(old.handle(), "SELECT Z_ENT, Z_NAME FROM Z_ENTITIES", &message);
    while (st.valid() && st.step() == SQLITE_ROW)
        if (const Entity* e = model.entityNamed(st.columnText(1)))
            oldEntities[st.columnInt(0)] = e;
    // Without its own list, the numbers a new store of this model gives.
    if (oldEntities.empty() && st.valid())
        for (const auto& [ent, entity] : impl.byEnt)
            oldEntities[ent] = entity;
    return oldEntities;
}

// Copies the rows of the carried entities that still read in a file moved aside into the new store, in the
// transaction under way. A row's links to carried rows are copied as they are; its links to rows of other
// entities wait in Z_LINKS, by the key of their target, for the objects that will have that key.
class CarriedRows {
public:
    CarriedRows(Coordinator::Impl& impl, sqlite3* old,
                const std::map<std::int64_t, const Entity*>& oldEntities, const std::vector<bool>& kept,
                const std::string& keyAttribute, CarryOverReport& report)
        : impl_(impl), old_(old), oldEntities_(oldEntities), kept_(kept), keyAttribute_(keyAttribute),
          report_(report) {}

    // False when some of the table's rows could not be read.
    bool copyTable(const TableSchema& table) {
        return DamagedTableReader(old_, table.name).read([&](sql::Statement& row) { copyRow(row); });
    }

private:
    struct Link {
        std::string relationship;
        const Entity* target = nullptr;
        fnd::Value key;
    };

    void copyRow(sql::Statement& row) {
        auto found = oldEntities_.find(row.columnInt(1));
        if (found == oldEntities_.end() || !kept_[found->second->index()])
            return;
        const Entity* e = found->second;
        const auto& es = impl_.entities[e->index()];
        std::string m;
        auto* insert = impl_.db.cached(es.insertSql, &m);
        if (!insert)
            return;
        int i = 1;
        const std::int64_t pk = row.columnInt(0);
        insert->bindInt(i++, pk);
        insert->bindInt(i++, es.ent);
        for (std::size_t a = 0; a < e->attributes().size(); ++a) {
            if (es.attributeColumn[a] < 0)
                continue;
            int c = columnIndex(row, attributeColumn(e->attributes()[a].name));
            insert->bind(i++, c < 0 ? fnd::Value() : row.column(c));
        }
        std::vector<Link> links;
        bindKeys(row, *e, *insert, i, links);
        if (insert->step() != SQLITE_DONE) {
            insert->reset();
            return;
        }
        insert->reset();
        ++report_.copied[e->name()];
        recordLinks(*e, pk, links);
    }

    // Binds the row's to-one keys from parameter i on: the key of a carried row as it is, that of another
    // entity's row as null, noted in links.
    void bindKeys(sql::Statement& row, const Entity& e, sql::Statement& insert, int i,
                  std::vector<Link>& links) {
        const auto& es = impl_.entities[e.index()];
        for (std::size_t r = 0; r < e.relationships().size(); ++r) {
            if (es.keyColumn[r] < 0)
                continue;
            const auto& relationship = e.relationships()[r];
            int c = columnIndex(row, keyColumn(relationship.name));
            int ce = columnIndex(row, keyEntityColumn(relationship.name));
            auto target =
                c < 0 || ce < 0 || row.isNull(c) ? oldEntities_.end() : oldEntities_.find(row.columnInt(ce));
            if (target != oldEntities_.end() && kept_[target->second->index()]) {
                insert.bindInt(i++, row.columnInt(c));
                insert.bindInt(i++, impl_.entities[target->second->index()].ent);
                continue;
            }
            // A row of another entity: tied again later by its key.
            if (target != oldEntities_.end())
                if (fnd::Value key = keyOf(target->second, row.columnInt(c)); !key.isNull())
                    links.push_back({relationship.name, target->second, std::move(key)});
            insert.bindNull(i++);
            insert.bindNull(i++);
        }
    }

    // The key of the row a link points to, read from the old file.
    fnd::Value keyOf(const Entity* target, std::int64_t pk) {
        if (!target->attribute(keyAttribute_))
            return {};
        std::string m;
        sql::Statement st(old_,
                          "SELECT " + sql::quote(attributeColumn(keyAttribute_)) + " FROM " +
                              sql::quote("T_" + target->root()->name()) + " WHERE Z_PK = ?",
                          &m);
        if (!st.valid())
            return {};
        st.bindInt(1, pk);
        return st.step() == SQLITE_ROW ? st.column(0) : fnd::Value();
    }

    void recordLinks(const Entity& e, std::int64_t pk, const std::vector<Link>& links) {
        for (const auto& [relationship, target, key] : links) {
            std::string m;
            sql::Statement link(impl_.db.handle(),
                                "INSERT INTO Z_LINKS (K_ENTITY, K_PK, K_RELATIONSHIP, K_TARGET, K_VALUE) "
                                "VALUES (?, ?, ?, ?, ?)",
                                &m);
            link.bindText(1, e.name());
            link.bindInt(2, pk);
            link.bindText(3, relationship);
            link.bindText(4, target->name());
            link.bind(5, key);
            link.step();
        }
    }

    Coordinator::Impl& impl_;
    sqlite3* old_;
    const std::map<std::int64_t, const Entity*>& oldEntities_;
    const std::vector<bool>& kept_;
    const std::string& keyAttribute_;
    CarryOverReport& report_;
};

// The carried rows were copied as they were: their texts join the indexes, in a transaction of their own.
void indexCarriedRows(Coordinator::Impl& impl, const std::set<TableSchema*>& tables,
                      const std::string& asidePath) {
    std::string message;
    if (!impl.db.exec("BEGIN IMMEDIATE", &message))
        return;
    bool filled = true;
    for (TableSchema* table : tables)
        for (auto& index : table->textIndexes)
            filled = filled && index.refill(impl.db, &message);
    if (!filled || !impl.db.exec("COMMIT", &message)) {
        fnd::log("The carried rows of {} were not indexed: {}", asidePath, message);
        impl.db.exec("ROLLBACK", nullptr);
        recheckTextIndexes(impl);
    }
}

} // namespace

void Coordinator::carryOverFrom(const std::string& asidePath) {
    auto& impl = *impl_;
    SARVIK_ASSERT(impl.open, "the rows are carried into the new store once it is open");
    impl.writes = ++storeWrites;
    const auto kept = carriedEntities(*model_, carryOver_);
    auto lostEverything = [&] {
        for (const auto& e : model_->entities())
            if (kept[e->index()])
                carryOverReport_.incomplete.insert(e->name());
    };
    if (std::none_of(kept.begin(), kept.end(), [](bool k) { return k; }))
        return;
    sql::Database old;
    std::string message;
    const auto oldEntities = readAsideEntities(old, asidePath, *model_, impl, message);
    if (oldEntities.empty() || !impl.db.exec("BEGIN IMMEDIATE", &message) ||
        !impl.db.exec("CREATE TABLE IF NOT EXISTS Z_LINKS (K_ENTITY TEXT, K_PK INTEGER, K_RELATIONSHIP TEXT, "
                      "K_TARGET TEXT, K_VALUE)",
                      &message)) {
        fnd::log("Nothing of {} could be carried over: {}", asidePath, message);
        lostEverything();
        return;
    }
    std::set<TableSchema*> tables;
    for (const auto& e : model_->entities())
        if (kept[e->index()])
            tables.insert(impl.entities[e->index()].table);
    CarriedRows rows(impl, old.handle(), oldEntities, kept, carryOver_.keyAttribute, carryOverReport_);
    for (TableSchema* table : tables)
        if (!rows.copyTable(*table))
            for (const auto& e : model_->entities())
                if (kept[e->index()] && impl.entities[e->index()].table == table)
                    carryOverReport_.incomplete.insert(e->name());
    if (!impl.db.exec("COMMIT", &message)) {
        impl.db.exec("ROLLBACK", nullptr);
        carryOverReport_.copied.clear();
        lostEverything();
        return;
    }
    indexCarriedRows(impl, tables, asidePath);
    for (TableSchema* table : tables) {
        sql::Statement st(impl.db.handle(), "SELECT max(Z_PK) FROM " + sql::quote(table->name), &message);
        std::int64_t top = st.valid() && st.step() == SQLITE_ROW ? st.columnInt(0) : 0;
        impl.raiseNextKey(table->root, top);
    }
    fnd::log("Carried over from {}: {} kinds of rows, {} with rows lost", asidePath,
             carryOverReport_.copied.size(), carryOverReport_.incomplete.size());
}

std::vector<PendingLink> Coordinator::pendingLinks() {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    std::vector<PendingLink> out;
    if (!impl.open)
        return out;
    std::string message;
    sql::Statement st(impl.db.handle(),
                      "SELECT rowid, K_ENTITY, K_PK, K_RELATIONSHIP, K_TARGET, K_VALUE FROM Z_LINKS",
                      &message);
    while (st.valid() && st.step() == SQLITE_ROW) {
        const Entity* entity = model_->entityNamed(st.columnText(1));
        if (!entity)
            continue;
        out.push_back({st.columnInt(0), ObjectID(entity, st.columnInt(2), storeId_), st.columnText(3),
                       st.columnText(4), st.column(5)});
    }
    return out;
}

void Coordinator::forgetPendingLinks(const std::vector<std::int64_t>& rowids) {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    impl.writes = ++storeWrites;
    if (!impl.open || rowids.empty())
        return;
    std::string message;
    impl.db.exec("BEGIN IMMEDIATE", &message);
    for (std::int64_t rowid : rowids) {
        sql::Statement st(impl.db.handle(), "DELETE FROM Z_LINKS WHERE rowid = ?", &message);
        st.bindInt(1, rowid);
        st.step();
    }
    impl.db.exec("COMMIT", &message);
}

} // namespace store
