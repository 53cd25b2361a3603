// Opening a store file and bringing its tables, indexes and metadata up to the model.
#include "Platform/Store/Coordinator.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/CoordinatorParts.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/PredicateTree.h"

#include <algorithm>
#include <set>

namespace store {

using namespace internal;
using detail::Op;

namespace {

const char* declaredType(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return "TEXT";
    case AttributeType::Int16:
    case AttributeType::Int32:
    case AttributeType::Int64:
    case AttributeType::Bool:
        return "INTEGER";
    case AttributeType::Float:
    case AttributeType::Double:
    case AttributeType::Date:
        return "REAL";
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return "BLOB";
    }
    return "";
}

// SQL functions that share their text logic with the in-memory evaluator.
void sqlFold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string folded = foldText(std::string_view(p, sqlite3_value_bytes(argv[0])), true, false);
    sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

void sqlText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[2]) != SQLITE_TEXT || sqlite3_value_type(argv[3]) != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto op = static_cast<Op>(sqlite3_value_int(argv[0]));
    auto options = static_cast<unsigned>(sqlite3_value_int(argv[1]));
    std::string_view subject(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])),
                             sqlite3_value_bytes(argv[2]));
    // The pattern is the same for every row of a statement: it is folded once and kept with the statement.
    auto* pattern = static_cast<detail::FoldedPattern*>(sqlite3_get_auxdata(ctx, 3));
    std::optional<detail::FoldedPattern> local;
    if (!pattern || pattern->options != options) {
        std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(argv[3])),
                              sqlite3_value_bytes(argv[3]));
        sqlite3_set_auxdata(ctx, 3, new detail::FoldedPattern(options, text),
                            [](void* kept) { delete static_cast<detail::FoldedPattern*>(kept); });
        pattern = static_cast<detail::FoldedPattern*>(sqlite3_get_auxdata(ctx, 3));
        if (!pattern)
            pattern = &local.emplace(options, text);
    }
    sqlite3_result_int(ctx, pattern->matches(op, subject) ? 1 : 0);
}

// The statements that make a store's schema, kept until the open knows whether the file needs them, and the
// names of what they make.
class SchemaStatements {
public:
    void table(const std::string& name, std::string create) {
        names_.insert(name);
        tables_.push_back(std::move(create));
    }
    void index(const std::string& name, std::string create) {
        names_.insert(name);
        indexes_.push_back(std::move(create));
    }
    void textIndex(const std::string& name) { textIndexes_.push_back(name); }
    bool has(const std::string& name) const { return names_.count(name) > 0; }
    const std::vector<std::string>& tables() const { return tables_; }
    const std::vector<std::string>& indexes() const { return indexes_; }

    // Every statement and text index in order, with the text indexes' folding: another model, another order
    // of its columns or another folding gives another fingerprint.
    std::string fingerprint(const std::string& folding) const;

    // Whether a file holding these tables and indexes (by name) holds every one of the schema's.
    bool heldIn(const std::set<std::string>& held) const {
        return std::all_of(names_.begin(), names_.end(), [&](const auto& n) { return held.count(n) > 0; });
    }

private:
    std::set<std::string> names_;
    std::vector<std::string> tables_, indexes_, textIndexes_;
};

std::string SchemaStatements::fingerprint(const std::string& folding) const {
    std::string all = folding;
    for (const auto* part : {&tables_, &indexes_, &textIndexes_})
        for (const auto& text : *part)
            all += "\n" + text;
    // Its length besides its hash: two schemas would have to collide in both.
    return std::to_string(all.size()) + "-" + std::to_string(hashText(all));
}

void sanitize(std::string& s) {
    for (auto& c : s)
        if (c == '.')
            c = '_';
}

// Forgets the file the coordinator had open, with everything it had read of it.
void forgetOpenFile(Coordinator::Impl& impl) {
    impl.checkpointer.stop();
    impl.db.close();
    impl.open = false;
    impl.tables.clear();
    impl.entities.clear();
    impl.byEnt.clear();
    impl.joins.clear();
    impl.rowCache.clear();
    impl.writes = ++storeWrites;
}

// Opens the connection with the functions and settings that the store's statements rely on.
[[nodiscard]] bool connect(Coordinator::Impl& impl, const std::string& path, std::string& message) {
    SARVIK_ASSERT(!impl.db.isOpen(), "the file the coordinator had open is closed first");
    if (!impl.db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &message))
        return false;
    auto* db = impl.db.handle();
    sqlite3_busy_timeout(db, 5000);
    sqlite3_create_function_v2(db, "sv_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlFold,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "sv_text", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlText,
                               nullptr, nullptr, nullptr);
    sql::TextIndex::installFunctions(db);
    impl.foundKeys.install(impl.db);
    // Reading the schema is what fails on a file that is not a database.
    if (!impl.db.exec("SELECT count(*) FROM sqlite_master", &message))
        return false;
    // Pages are checked as they are read, so that damage shows as an error (which marks the file) rather
    // than as rows of garbage.
    impl.db.exec("PRAGMA cell_size_check=ON", nullptr);
    if (path != ":memory:") {
        // What a save cut short wrote beside the file.
        removeSideFiles(path);
        if (!impl.db.exec("PRAGMA journal_mode=WAL", &message) ||
            !impl.db.exec("PRAGMA synchronous=NORMAL", &message))
            return false;
        impl.db.exec(kReadingCacheSize, nullptr);
    }
    return true;
}

// Entity numbers are kept in the file so that a model that gains entities keeps reading old rows: each entity
// of the model takes the number the file gave it, and one new to the file the next free number.
[[nodiscard]] bool numberEntities(Coordinator::Impl& impl, const Model& model, std::string& message) {
    std::map<std::string, std::int64_t> stored;
    std::int64_t maxEnt = 0;
    {
        sql::Statement st(impl.db.handle(), "SELECT Z_ENT, Z_NAME FROM Z_ENTITIES", &message);
        if (!st.valid())
            return false;
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            stored[st.columnText(1)] = st.columnInt(0);
            maxEnt = std::max(maxEnt, st.columnInt(0));
        }
        if (rc != SQLITE_DONE) {
            message = impl.db.lastError();
            return false;
        }
    }
    const auto& entities = model.entities();
    impl.entities.resize(entities.size());
    for (const auto& e : entities) {
        auto it = stored.find(e->name());
        std::int64_t ent = it != stored.end() ? it->second : ++maxEnt;
        if (it == stored.end()) {
            sql::Statement st(impl.db.handle(), "INSERT INTO Z_ENTITIES (Z_ENT, Z_NAME) VALUES (?, ?)",
                              &message);
            st.bindInt(1, ent);
            st.bindText(2, e->name());
            if (st.step() != SQLITE_DONE) {
                message = impl.db.lastError();
                return false;
            }
        }
        impl.entities[e->index()].ent = ent;
        impl.byEnt[ent] = e.get();
    }
    return true;
}

// One table per inheritance tree, with a column for each stored attribute and to-one relationship of any
// entity of the tree (a to-one's entity column follows its key column). Entities are numbered first.
void layOutTables(Coordinator::Impl& impl, const Model& model) {
    const auto& entities = model.entities();
    SARVIK_ASSERT(impl.entities.size() == entities.size(), "the entities are numbered before their tables");
    // By the root entity's index: the loops below ask it for every entity of every table.
    std::vector<TableSchema*> tableOfRoot(entities.size(), nullptr);
    for (const auto& e : entities) {
        if (e->parent())
            continue;
        auto table = std::make_unique<TableSchema>();
        table->root = e.get();
        table->name = "T_" + e->name();
        tableOfRoot[std::size_t(e->index())] = table.get();
        impl.tables.push_back(std::move(table));
    }
    for (const auto& e : entities) {
        auto& es = impl.entities[e->index()];
        es.table = tableOfRoot[std::size_t(e->root()->index())];
        SARVIK_ASSERT(es.table, "every entity's root has a table");
        for (const auto& a : e->attributes())
            es.attributeColumn.push_back(
                a.transient ? -1 : es.table->add(attributeColumn(a.name), declaredType(a.type)));
        for (const auto& r : e->relationships()) {
            if (r.toMany || !isStored(r)) {
                es.keyColumn.push_back(-1);
                continue;
            }
            int c = es.table->add(keyColumn(r.name), "INTEGER");
            es.table->add(keyEntityColumn(r.name), "INTEGER");
            es.keyColumn.push_back(c);
        }
        for (const auto& other : entities)
            if (other->isKindOf(e.get()))
                es.subtree.push_back(impl.entities[other->index()].ent ? impl.entities[other->index()].ent
                                                                       : 0);
    }
}

// The table itself and the indexes of its relationship keys.
void describeTable(TableSchema& table, SchemaStatements& schema) {
    std::string create =
        "CREATE TABLE IF NOT EXISTS " + sql::quote(table.name) + " (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER";
    for (size_t i = 0; i < table.columns.size(); ++i)
        create += ", " + sql::quote(table.columns[i]) + " " + table.types[i];
    create += ")";
    schema.table(table.name, std::move(create));
    for (const auto& column : table.columns) {
        if (column.rfind("R_", 0) != 0 || column.size() < 3 || column.substr(column.size() - 2) == "_E")
            continue;
        const std::string name = "I_" + table.name + "_" + column;
        schema.index(name, "CREATE INDEX IF NOT EXISTS " + sql::quote(name) + " ON " +
                               sql::quote(table.name) + " (" + sql::quote(column) + ")");
        table.keyIndexes.push_back(name);
    }
}

// The model's ordered indexes of the entity: a fetch filtered on their keys and sorted by the first ones
// reads the index in order, and stops at its limit, rather than reading every row and sorting them.
void describeOrderedIndexes(const Coordinator::Impl& impl, const Entity& e, SchemaStatements& schema) {
    const auto& es = impl.entities[e.index()];
    TableSchema& table = *es.table;
    for (const auto& keys : e.indexes()) {
        std::string name = "I_" + table.name, columns;
        for (const auto& key : keys) {
            int ai = e.attributeIndex(key);
            const Relationship* r = e.relationship(key);
            std::string column = ai >= 0 && es.attributeColumn[ai] >= 0 ? attributeColumn(key)
                                 : r && es.keyColumn[r->index] >= 0     ? keyColumn(key)
                                                                        : std::string();
            if (column.empty()) {
                columns.clear();
                break;
            }
            name += "_" + column;
            columns += (columns.empty() ? "" : ", ") + sql::quote(column);
        }
        if (columns.empty())
            continue;
        schema.index(name, "CREATE INDEX IF NOT EXISTS " + sql::quote(name) + " ON " +
                               sql::quote(table.name) + " (" + columns + ")");
        table.orderedIndexes.push_back(std::move(name));
    }
}

// The entity's text indexes narrowed by a flag of a to-one's destination: each is its table's, and the
// destination's table notes it, since a write of the flag changes which rows it holds.
void describeNarrowedTextIndexes(Coordinator::Impl& impl, const Model& model, const Entity& e) {
    TableSchema& table = *impl.entities[e.index()].table;
    for (const auto& narrowed : e.narrowedTextIndexes()) {
        const Relationship* r = e.relationship(narrowed.relationship);
        SARVIK_ASSERT(r && r->destination, "a finished model's narrowed text index names a relationship");
        TableSchema* destination = impl.entities[r->destination->index()].table;
        sql::TextIndex::Narrowing narrowing{keyColumn(r->name), destination->name,
                                            attributeColumn(narrowed.flag)};
        int i = table.textIndexOf(attributeColumn(narrowed.key), narrowing);
        if (i < 0) {
            i = static_cast<int>(table.textIndexes.size());
            table.textIndexes.emplace_back(table.name, attributeColumn(narrowed.key), narrowing);
            destination->narrowing.emplace_back(&table, static_cast<std::size_t>(i));
        }
        for (const auto& other : model.entities())
            if (other->isKindOf(&e))
                impl.entities[other->index()].narrowed.push_back(
                    {static_cast<std::size_t>(i),
                     static_cast<std::size_t>(other->attributeIndex(narrowed.key)),
                     static_cast<std::size_t>(other->relationshipIndex(narrowed.relationship))});
    }
}

// Each table with its indexes, the model's text indexes and the statement that reads its rows.
void describeTables(Coordinator::Impl& impl, const Model& model, SchemaStatements& schema) {
    const auto& entities = model.entities();
    auto ofTable = [&](const TableSchema& table, const auto& e) {
        return impl.entities[e->index()].table == &table;
    };
    for (auto& table : impl.tables) {
        describeTable(*table, schema);
        for (const auto& e : entities)
            if (ofTable(*table, e))
                describeOrderedIndexes(impl, *e, schema);
        // The model's text indexes, one for each column that an entity of the table names.
        for (const auto& e : entities)
            if (ofTable(*table, e))
                for (const auto& key : e->textIndexes())
                    if (table->textIndexOf(attributeColumn(key)) < 0)
                        table->textIndexes.emplace_back(table->name, attributeColumn(key));
        for (const auto& e : entities)
            if (ofTable(*table, e))
                describeNarrowedTextIndexes(impl, model, *e);
        table->select = "SELECT Z_PK, Z_ENT";
        for (const auto& column : table->columns)
            table->select += ", " + sql::quote(column);
        table->select += " FROM " + sql::quote(table->name) + " AS Z_OUTER";
    }
}

// The tables of the many-to-many relationships (and of the to-manys without an inverse): one for both ends,
// named after them in the order of their names, the first in its A column.
void describeJoinTables(Coordinator::Impl& impl, const Model& model, SchemaStatements& schema) {
    for (const auto& e : model.entities()) {
        for (const auto& r : e->relationships()) {
            if (r.owner != e.get() || !usesJoinTable(r) || !isStored(r))
                continue;
            std::string a = joinKey(r), b = r.inverse ? joinKey(*r.inverse) : std::string();
            JoinInfo info;
            if (!b.empty() && b < a) {
                info.table = "J_" + b + "__" + a;
                info.sourceIsA = false;
            } else {
                info.table = "J_" + a + (b.empty() ? "" : "__" + b);
            }
            sanitize(info.table);
            impl.joins[a] = info;
            if (!b.empty())
                impl.joins[b] = JoinInfo{info.table, !info.sourceIsA};
            if (schema.has(info.table))
                continue;
            schema.table(info.table,
                         "CREATE TABLE IF NOT EXISTS " + sql::quote(info.table) +
                             " (A INTEGER, A_E INTEGER, B INTEGER, B_E INTEGER, PRIMARY KEY (A, B))");
            schema.index(joinBIndex(info.table), "CREATE INDEX IF NOT EXISTS " +
                                                     sql::quote(joinBIndex(info.table)) + " ON " +
                                                     sql::quote(info.table) + " (B)");
        }
    }
}

// Each entity's text index by attribute, and the statement that inserts its rows.
void describeEntities(Coordinator::Impl& impl, const Model& model) {
    for (const auto& e : model.entities()) {
        auto& es = impl.entities[e->index()];
        for (const auto& a : e->attributes())
            es.textIndex.push_back(a.transient || a.type != AttributeType::String
                                       ? -1
                                       : es.table->textIndexOf(attributeColumn(a.name)));
        std::string columns = "Z_PK, Z_ENT", marks = "?, ?";
        for (size_t i = 0; i < e->attributes().size(); ++i) {
            if (es.attributeColumn[i] < 0)
                continue;
            columns += ", " + sql::quote(attributeColumn(e->attributes()[i].name));
            marks += ", ?";
        }
        for (size_t i = 0; i < e->relationships().size(); ++i) {
            if (es.keyColumn[i] < 0)
                continue;
            columns += ", " + sql::quote(keyColumn(e->relationships()[i].name)) + ", " +
                       sql::quote(keyEntityColumn(e->relationships()[i].name));
            marks += ", ?, ?";
        }
        es.insertSql =
            "INSERT INTO " + sql::quote(es.table->name) + " (" + columns + ") VALUES (" + marks + ")";
        SARVIK_ASSERT(es.attributeColumn.size() == e->attributes().size() &&
                          es.keyColumn.size() == e->relationships().size() &&
                          es.textIndex.size() == e->attributes().size(),
                      "an entity's schema has a place for each of its attributes and relationships");
    }
}

// The schema the model asks for, made in the file only when it does not have it already: its tables first,
// then (once the columns a table gained are added) its indexes.
SchemaStatements describeSchema(Coordinator::Impl& impl, const Model& model) {
    layOutTables(impl, model);
    SchemaStatements schema;
    describeTables(impl, model, schema);
    describeJoinTables(impl, model, schema);
    describeEntities(impl, model);
    for (const auto& table : impl.tables)
        for (const auto& index : table->textIndexes)
            schema.textIndex(index.name());
    return schema;
}

// The metadata: the store's identity, the versions of the model that wrote it, and what its schema was made
// for.
[[nodiscard]] bool readMetadata(sql::Database& db, std::map<std::string, std::string>& meta,
                                std::string& message) {
    sql::Statement st(db.handle(), "SELECT Z_KEY, Z_VALUE FROM Z_METADATA", &message);
    if (!st.valid())
        return false;
    while (st.step() == SQLITE_ROW)
        meta[st.columnText(0)] = st.columnText(1);
    return true;
}

[[nodiscard]] bool writeMetadata(sql::Database& db, const std::map<std::string, std::string>& meta,
                                 const std::vector<std::pair<std::string, std::string>>& values,
                                 std::string& message) {
    for (const auto& [key, value] : values) {
        // An open that changes nothing writes nothing: the first write after a checkpoint syncs the WAL.
        if (auto found = meta.find(key); found != meta.end() && found->second == value)
            continue;
        sql::Statement st(db.handle(), "INSERT OR REPLACE INTO Z_METADATA (Z_KEY, Z_VALUE) VALUES (?, ?)",
                          &message);
        st.bindText(1, key);
        st.bindText(2, value);
        if (st.step() != SQLITE_DONE) {
            message = db.lastError();
            return false;
        }
    }
    return true;
}

// The names of the tables and indexes the file holds.
[[nodiscard]] bool readHeldNames(sql::Database& db, std::set<std::string>& held, std::string& message) {
    sql::Statement st(db.handle(), "SELECT name FROM sqlite_master WHERE type IN ('table', 'index')",
                      &message);
    if (!st.valid())
        return false;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        held.insert(st.columnText(0));
    if (rc != SQLITE_DONE) {
        message = db.lastError();
        return false;
    }
    return true;
}

// Columns the model gained since the file was written.
[[nodiscard]] bool addMissingColumns(Coordinator::Impl& impl, std::string& message) {
    for (const auto& table : impl.tables) {
        std::set<std::string> present;
        {
            sql::Statement st(impl.db.handle(), "PRAGMA table_info(" + sql::quote(table->name) + ")",
                              &message);
            if (!st.valid())
                return false;
            while (st.step() == SQLITE_ROW)
                present.insert(st.columnText(1));
        }
        for (size_t i = 0; i < table->columns.size(); ++i) {
            if (present.count(table->columns[i]))
                continue;
            if (!impl.db.exec("ALTER TABLE " + sql::quote(table->name) + " ADD COLUMN " +
                                  sql::quote(table->columns[i]) + " " + table->types[i],
                              &message))
                return false;
        }
    }
    return true;
}

// A text index the model no longer has goes: the saves no longer keep it, and were it declared again, its
// entries from before would hide the rows written since.
[[nodiscard]] bool dropFormerTextIndexes(Coordinator::Impl& impl, std::string& message) {
    std::set<std::string> textIndexes;
    for (const auto& table : impl.tables)
        for (const auto& index : table->textIndexes)
            textIndexes.insert(index.name());
    std::vector<std::string> dropped;
    {
        sql::Statement st(impl.db.handle(),
                          "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 2) = 'X_' "
                          "AND sql LIKE 'CREATE VIRTUAL TABLE%'",
                          &message);
        if (!st.valid())
            return false;
        while (st.step() == SQLITE_ROW)
            if (!textIndexes.count(st.columnText(0)))
                dropped.push_back(st.columnText(0));
    }
    for (const auto& name : dropped)
        if (!impl.db.exec("DROP TABLE " + sql::quote(name), &message))
            return false;
    return true;
}

// Makes the whole schema as for a new file: what the file has already stays. remakeTextIndexes: the file's
// text indexes were written under another folding and are made again from its rows.
[[nodiscard]] bool makeSchema(Coordinator::Impl& impl, const SchemaStatements& schema, bool remakeTextIndexes,
                              std::string& message) {
    for (const auto& create : schema.tables())
        if (!impl.db.exec(create, &message))
            return false;
    if (!addMissingColumns(impl, message))
        return false;
    for (const auto& create : schema.indexes())
        if (!impl.db.exec(create, &message))
            return false;
    // A file written before the text indexes, or under another folding, has them made from its rows now.
    for (const auto& table : impl.tables)
        for (auto& index : table->textIndexes)
            if (!index.make(impl.db, remakeTextIndexes, &message))
                return false;
    return dropFormerTextIndexes(impl, message);
}

// Brings the file's schema up to the model inside the open's transaction, and reads and records its metadata.
// metadataAtOpen receives what the file held before; uuid, the store's identity.
[[nodiscard]] bool bringSchemaUpToModel(Coordinator::Impl& impl, const Model& model,
                                        StoreMetadata& metadataAtOpen, std::string& uuid,
                                        std::string& message) {
    if (!impl.db.exec("CREATE TABLE IF NOT EXISTS Z_METADATA (Z_KEY TEXT PRIMARY KEY, Z_VALUE TEXT);"
                      "CREATE TABLE IF NOT EXISTS Z_ENTITIES (Z_ENT INTEGER PRIMARY KEY, Z_NAME TEXT UNIQUE)",
                      &message))
        return false;
    if (!numberEntities(impl, model, message))
        return false;
    const SchemaStatements schema = describeSchema(impl, model);
    std::map<std::string, std::string> meta;
    if (!readMetadata(impl.db, meta, message))
        return false;
    metadataAtOpen = {meta.count("VersionIdentifiers") ? versionList(meta["VersionIdentifiers"])
                                                       : std::vector<std::string>(),
                      meta.count("UUID") ? meta["UUID"] : std::string()};
    uuid = meta.count("UUID") ? meta["UUID"] : newUUID();
    std::string versions;
    for (const auto& v : model.versionIdentifiers())
        versions += (versions.empty() ? "" : "\n") + v;
    const std::string folding = sql::TextIndex::foldingVersion();
    const auto recorded = meta.find("TextIndexFolding");
    const std::string fingerprint = schema.fingerprint(folding);
    // A file that this same schema was made in (its fingerprint, recorded in the transaction that made it)
    // has every table, column and index already: reading which tables it holds is all an open needs then.
    // Anything missing from it (a file changed by other hands) has the whole schema made as for a new file.
    std::set<std::string> held;
    const auto recordedSchema = meta.find("SchemaFingerprint");
    bool made = recordedSchema != meta.end() && recordedSchema->second == fingerprint &&
                recorded != meta.end() && recorded->second == folding;
    if (made) {
        if (!readHeldNames(impl.db, held, message))
            return false;
        made = schema.heldIn(held);
    }
    if (made) {
        // Saves keep it so: an index the file lacks belongs to a table that holds no text yet.
        for (const auto& table : impl.tables)
            for (auto& index : table->textIndexes)
                index.knownPresent(held.count(index.name()) > 0);
    } else if (!makeSchema(impl, schema, recorded != meta.end() && recorded->second != folding, message)) {
        return false;
    }
    return writeMetadata(impl.db, meta,
                         {{"UUID", uuid},
                          {"VersionIdentifiers", versions},
                          {"TextIndexFolding", folding},
                          {"SchemaFingerprint", fingerprint}},
                         message);
}

} // namespace

bool Coordinator::openAt(const std::string& path, std::string* error) {
    auto& impl = *impl_;
    forgetOpenFile(impl);
    metadataAtOpen_ = {};
    std::string message;
    auto fail = [&] {
        if (error)
            *error = message;
        impl.db.close();
        return false;
    };
    if (!connect(impl, path, message) || !impl.db.exec("BEGIN IMMEDIATE", &message))
        return fail();
    std::string uuid;
    if (!bringSchemaUpToModel(impl, *model_, metadataAtOpen_, uuid, message) ||
        !impl.db.exec("COMMIT", &message)) {
        impl.db.exec("ROLLBACK", nullptr);
        return fail();
    }
    impl.metadata.uuid = uuid;
    impl.metadata.versionIdentifiers = model_->versionIdentifiers();
    storeId_ = hashText(uuid);
    for (auto& table : impl.tables) {
        sql::Statement st(impl.db.handle(), "SELECT max(Z_PK) FROM " + sql::quote(table->name), &message);
        std::int64_t top = st.valid() && st.step() == SQLITE_ROW ? st.columnInt(0) : 0;
        impl.raiseNextKey(table->root, top);
    }
    impl.open = true;
    impl.damaged = false;
    const auto carried = carriedEntities(*model_, carryOver_);
    impl.durable =
        std::any_of(carried.begin(), carried.end(), [](bool k) { return k; }) ? carried : std::vector<bool>();
    impl.path = path;
    path_ = path;
    // A large save returns without copying the WAL back; a store in memory has no WAL.
    if (path != ":memory:")
        impl.checkpointer.start(impl.db.handle(), path, {});
    return true;
}

} // namespace store
