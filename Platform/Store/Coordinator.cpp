#include "Platform/Store/Coordinator.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/PredicateTree.h"
#include "Platform/Store/RowOrder.h"
#include "Platform/Store/Sqlite.h"
#include "Platform/Store/FoundKeys.h"
#include "Platform/Store/TextIndex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace store {

using detail::Expr;
using detail::Op;
using detail::PredicateNode;

namespace {

// Lists read their rows through an index, page by page out of order: 32 MB of cache (SQLite's default is 2)
// keep the pages of a large event's tables once read.
constexpr const char* kReadingCacheSize = "PRAGMA cache_size=-32768";
// Rows from which a save counts as a bulk write (an import).
constexpr std::size_t kBulkSaveRows = 20000;

std::string attributeColumn(const std::string& name) {
    return "A_" + name;
}
std::string keyColumn(const std::string& name) {
    return "R_" + name;
}
std::string keyEntityColumn(const std::string& name) {
    return "R_" + name + "_E";
}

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

bool isStored(const Relationship& r) {
    return !r.transient;
}

// A to-many whose other side is a to-one lives in the other side's key column; the rest need a join table.
bool usesJoinTable(const Relationship& r) {
    return r.toMany && (!r.inverse || r.inverse->toMany);
}

std::uint64_t hashText(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h ? h : 1;
}

// The model versions recorded in the metadata, one a line.
std::vector<std::string> versionList(const std::string& recorded) {
    std::vector<std::string> out;
    std::stringstream in(recorded);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return out;
}

std::string newUUID() {
    std::random_device rd;
    std::mt19937_64 gen(
        (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char buf[40];
    std::uint64_t a = gen(), b = gen();
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return buf;
}

fnd::Value columnToValue(const sql::Statement& st, int column, const Attribute& a) {
    if (st.isNull(column))
        return {};
    switch (a.type) {
    case AttributeType::String: {
        if (sqlite3_column_type(st.handle(), column) == SQLITE_TEXT)
            return fnd::Value(st.columnText(column));
        return st.column(column);
    }
    case AttributeType::Int16:
    case AttributeType::Int32:
    case AttributeType::Int64:
        return fnd::Value(st.columnInt(column));
    case AttributeType::Bool:
        return fnd::Value(st.columnInt(column) != 0);
    case AttributeType::Float:
    case AttributeType::Double:
        return fnd::Value(st.columnReal(column));
    case AttributeType::Date:
        return fnd::Value(fnd::Date(st.columnReal(column)));
    case AttributeType::Binary:
        return fnd::Value(st.columnBlob(column));
    case AttributeType::Transformable: {
        auto bytes = st.columnBlob(column);
        auto named =
            a.transformerName.empty() ? nullptr : ValueTransformer::valueTransformer(a.transformerName);
        return named ? named->reverseTransformedValue(bytes)
                     : ValueTransformer::defaultTransformer().reverseTransformedValue(bytes);
    }
    }
    return {};
}

void bindAttribute(sql::Statement& st, int index, const fnd::Value& v, const Attribute& a) {
    if (v.isNull()) {
        st.bindNull(index);
        return;
    }
    switch (a.type) {
    case AttributeType::Transformable: {
        auto named =
            a.transformerName.empty() ? nullptr : ValueTransformer::valueTransformer(a.transformerName);
        fnd::Bytes bytes =
            named ? named->transformedValue(v) : ValueTransformer::defaultTransformer().transformedValue(v);
        st.bind(index, fnd::Value(std::move(bytes)));
        return;
    }
    case AttributeType::Bool:
        st.bindInt(index, v.asBool() ? 1 : 0);
        return;
    default:
        // The batch holds the value until its statement has stepped.
        st.bindUncopied(index, v);
        return;
    }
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

// Files that saves of earlier versions wrote beside the store and copied in (the side files of a save cut
// short stay until the store opens again or gives its space back).
void removeSideFiles(const std::string& storePath) {
    constexpr int kSideFiles = 8;
    std::error_code ignored;
    for (int n = 1; n <= kSideFiles; ++n)
        for (const char* suffix : {"", "-journal"})
            std::filesystem::remove(storePath + "-side" + std::to_string(n) + suffix, ignored);
}

std::string timeStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

} // namespace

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

namespace {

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

} // namespace

// The index of a many-to-many table's B column.
std::string joinBIndex(const std::string& table) {
    return "I_" + table + "_B";
}

struct JoinInfo {
    std::string table;
    bool sourceIsA = true;
};

namespace {

// Every write of any store, counted: a store's last one tells the key sets kept since apart from older ones,
// and from another store's.
std::atomic<std::uint64_t> storeWrites{0};

} // namespace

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
        damaged = true;
        fnd::log("The store {} is damaged: {}", path, db.lastError());
        if (path != ":memory:")
            std::ofstream(damageMarker(path)) << db.lastError() << "\n";
        if (damageObserver)
            damageObserver(db.lastError());
    }

    static std::string damageMarker(const std::string& path) { return path + "-damaged"; }
};

namespace {

std::vector<bool> carriedEntities(const Model& model, const CarryOver& carryOver);

bool writesAnyOf(const detail::SaveBatch& batch, const std::vector<bool>& entities) {
    auto of = [&](const ObjectID& id) { return entities[id.entity()->index()]; };
    return std::any_of(batch.inserts.begin(), batch.inserts.end(), [&](const auto& w) { return of(w.id()); }) ||
           std::any_of(batch.updates.begin(), batch.updates.end(), [&](const auto& w) { return of(w.id()); }) ||
           std::any_of(batch.deletes.begin(), batch.deletes.end(), of) ||
           std::any_of(batch.joins.begin(), batch.joins.end(), [&](const auto& j) { return of(j.source); });
}

// Notes a damaged file whatever way the statements of a reading operation end.
struct DamageCheck {
    Coordinator::Impl& impl;
    ~DamageCheck() { impl.noteResult(); }
};

} // namespace

namespace {

std::string joinKey(const Relationship& r) {
    return r.owner->name() + "." + r.name;
}

void sanitize(std::string& s) {
    for (auto& c : s)
        if (c == '.')
            c = '_';
}

} // namespace

// ---- Lifecycle

Coordinator::Coordinator(std::shared_ptr<const Model> model)
    : model_(std::move(model)), impl_(std::make_unique<Impl>()) {
    storeId_ = hashText(newUUID());
    // Without a store, keys are still handed out so that scratch objects have identities.
    impl_->nextKey = std::make_unique<std::atomic<std::int64_t>[]>(model_->entities().size());
}

Coordinator::~Coordinator() {
    impl_->checkpointer.stop();
}

std::shared_ptr<Coordinator> Coordinator::create(std::shared_ptr<const Model> model) {
    if (!model || !model->isFinished()) {
        fnd::log("A store coordinator needs a finished model");
        return nullptr;
    }
    return std::shared_ptr<Coordinator>(new Coordinator(std::move(model)));
}

bool Coordinator::hasStore() const {
    std::lock_guard lock(mutex_);
    return impl_->open;
}

StoreMetadata Coordinator::metadata() const {
    std::lock_guard lock(mutex_);
    return impl_->metadata;
}

bool Coordinator::addInMemoryStore(std::string* error) {
    std::lock_guard lock(mutex_);
    return openAt(":memory:", error);
}

bool Coordinator::addStore(const std::string& path, std::string* error) {
    std::lock_guard lock(mutex_);
    namespace fs = std::filesystem;
    std::error_code ec;
    bool existed = fs::exists(path, ec);
    movedAsidePath_.clear();
    carryOverReport_ = {};
    std::string message;
    const std::string marker = Impl::damageMarker(path);
    // SQLite writes a store's header with its first statement: an empty file (with nothing in a WAL either)
    // is a store that lost its content, not a new one.
    auto emptyFile = [&](const std::string& file) {
        std::error_code sizeError;
        const auto size = fs::file_size(file, sizeError);
        return !sizeError && size == 0;
    };
    if (fs::exists(marker, ec)) {
        message = "it was found damaged while in use";
    } else if (existed && emptyFile(path) && (!fs::exists(path + "-wal", ec) || emptyFile(path + "-wal"))) {
        message = "the file is empty";
    } else if (openAt(path, &message)) {
        if (checkCarriedTables(&message))
            return true;
    }
    impl_->checkpointer.stop();
    impl_->db.close();
    impl_->open = false;
    if (!existed) {
        if (error)
            *error = message;
        return false;
    }
    // The user's own data lives in this file: keep it beside the new store rather than delete it.
    std::string aside = path + ".damaged-" + timeStamp();
    for (int n = 2; fs::exists(aside, ec); ++n)
        aside = path + ".damaged-" + timeStamp() + "-" + std::to_string(n);
    fs::rename(path, aside, ec);
    if (ec) {
        if (error)
            *error = message + "; the file could not be moved aside: " + ec.message();
        return false;
    }
    for (const char* suffix : kStoreCompanionSuffixes) {
        if (fs::exists(path + suffix, ec))
            fs::rename(path + suffix, aside + suffix, ec);
    }
    fs::remove(marker, ec);
    movedAsidePath_ = aside;
    fnd::log("The store {} did not open ({}); it was moved to {} and a new store is created", path, message,
             aside);
    if (openAt(path, &message)) {
        carryOverFrom(aside);
        return true;
    }
    if (error)
        *error = message;
    return false;
}

bool Coordinator::openAt(const std::string& path, std::string* error) {
    auto& impl = *impl_;
    impl.checkpointer.stop();
    impl.db.close();
    impl.open = false;
    metadataAtOpen_ = {};
    impl.tables.clear();
    impl.entities.clear();
    impl.byEnt.clear();
    impl.joins.clear();
    impl.rowCache.clear();
    impl.writes = ++storeWrites;
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        impl.db.close();
        return false;
    };
    std::string message;
    if (!impl.db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &message))
        return fail(message);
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
        return fail(message);
    // Pages are checked as they are read, so that damage shows as an error (which marks the file) rather
    // than as rows of garbage.
    impl.db.exec("PRAGMA cell_size_check=ON", nullptr);
    if (path != ":memory:") {
        // What a save cut short wrote beside the file.
        removeSideFiles(path);
        if (!impl.db.exec("PRAGMA journal_mode=WAL", &message) ||
            !impl.db.exec("PRAGMA synchronous=NORMAL", &message))
            return fail(message);
        impl.db.exec(kReadingCacheSize, nullptr);
    }
    if (!impl.db.exec("BEGIN IMMEDIATE", &message))
        return fail(message);
    auto rollback = [&](const std::string& m) {
        impl.db.exec("ROLLBACK", nullptr);
        return fail(m);
    };
    if (!impl.db.exec("CREATE TABLE IF NOT EXISTS Z_METADATA (Z_KEY TEXT PRIMARY KEY, Z_VALUE TEXT);"
                      "CREATE TABLE IF NOT EXISTS Z_ENTITIES (Z_ENT INTEGER PRIMARY KEY, Z_NAME TEXT UNIQUE)",
                      &message))
        return rollback(message);

    // Entity numbers are kept in the file so that a model that gains entities keeps reading old rows.
    std::map<std::string, std::int64_t> stored;
    std::int64_t maxEnt = 0;
    {
        sql::Statement st(db, "SELECT Z_ENT, Z_NAME FROM Z_ENTITIES", &message);
        if (!st.valid())
            return rollback(message);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            stored[st.columnText(1)] = st.columnInt(0);
            maxEnt = std::max(maxEnt, st.columnInt(0));
        }
        if (rc != SQLITE_DONE)
            return rollback(impl.db.lastError());
    }
    const auto& entities = model_->entities();
    impl.entities.resize(entities.size());
    for (const auto& e : entities) {
        auto it = stored.find(e->name());
        std::int64_t ent = it != stored.end() ? it->second : ++maxEnt;
        if (it == stored.end()) {
            sql::Statement st(db, "INSERT INTO Z_ENTITIES (Z_ENT, Z_NAME) VALUES (?, ?)", &message);
            st.bindInt(1, ent);
            st.bindText(2, e->name());
            if (st.step() != SQLITE_DONE)
                return rollback(impl.db.lastError());
        }
        impl.entities[e->index()].ent = ent;
        impl.byEnt[ent] = e.get();
    }
    // One table per inheritance tree, by its root entity's index (the loops below ask it for every entity of
    // every table).
    std::vector<TableSchema*> tableOfRoot(entities.size(), nullptr);
    auto tableOf = [&](const Entity* e) { return tableOfRoot[std::size_t(e->root()->index())]; };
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
        es.table = tableOf(e.get());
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
    // The schema the model asks for, made below only when the file does not have it already: its tables
    // first, then (once the columns a table gained are added) its indexes.
    SchemaStatements schema;
    for (auto& table : impl.tables) {
        std::string create = "CREATE TABLE IF NOT EXISTS " + sql::quote(table->name) +
                             " (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER";
        for (size_t i = 0; i < table->columns.size(); ++i)
            create += ", " + sql::quote(table->columns[i]) + " " + table->types[i];
        create += ")";
        schema.table(table->name, std::move(create));
        for (const auto& column : table->columns) {
            if (column.rfind("R_", 0) != 0 || column.size() < 3 || column.substr(column.size() - 2) == "_E")
                continue;
            const std::string name = "I_" + table->name + "_" + column;
            schema.index(name, "CREATE INDEX IF NOT EXISTS " + sql::quote(name) + " ON " +
                                   sql::quote(table->name) + " (" + sql::quote(column) + ")");
            table->keyIndexes.push_back(name);
        }
        // The model's ordered indexes: a fetch filtered on their keys and sorted by the first ones reads the
        // index in order, and stops at its limit, rather than reading every row and sorting them.
        for (const auto& e : entities) {
            if (tableOf(e.get()) != table.get())
                continue;
            const auto& es = impl.entities[e->index()];
            for (const auto& keys : e->indexes()) {
                std::string name = "I_" + table->name, columns;
                for (const auto& key : keys) {
                    int ai = e->attributeIndex(key);
                    const Relationship* r = e->relationship(key);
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
                                       sql::quote(table->name) + " (" + columns + ")");
                table->orderedIndexes.push_back(std::move(name));
            }
        }
        // The model's text indexes, one for each column that an entity of the table names.
        for (const auto& e : entities)
            if (tableOf(e.get()) == table.get())
                for (const auto& key : e->textIndexes())
                    if (table->textIndexOf(attributeColumn(key)) < 0)
                        table->textIndexes.emplace_back(table->name, attributeColumn(key));
        for (const auto& e : entities) {
            if (tableOf(e.get()) != table.get())
                continue;
            for (const auto& narrowed : e->narrowedTextIndexes()) {
                const Relationship* r = e->relationship(narrowed.relationship);
                TableSchema* destination = tableOf(r->destination);
                sql::TextIndex::Narrowing narrowing{keyColumn(r->name), destination->name,
                                                    attributeColumn(narrowed.flag)};
                int i = table->textIndexOf(attributeColumn(narrowed.key), narrowing);
                if (i < 0) {
                    i = static_cast<int>(table->textIndexes.size());
                    table->textIndexes.emplace_back(table->name, attributeColumn(narrowed.key), narrowing);
                    destination->narrowing.emplace_back(table.get(), static_cast<std::size_t>(i));
                }
                for (const auto& other : entities)
                    if (other->isKindOf(e.get()))
                        impl.entities[other->index()].narrowed.push_back(
                            {static_cast<std::size_t>(i),
                             static_cast<std::size_t>(other->attributeIndex(narrowed.key)),
                             static_cast<std::size_t>(other->relationshipIndex(narrowed.relationship))});
            }
        }
        table->select = "SELECT Z_PK, Z_ENT";
        for (const auto& column : table->columns)
            table->select += ", " + sql::quote(column);
        table->select += " FROM " + sql::quote(table->name) + " AS Z_OUTER";
    }
    for (const auto& e : entities) {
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
            schema.table(info.table, "CREATE TABLE IF NOT EXISTS " + sql::quote(info.table) +
                                         " (A INTEGER, A_E INTEGER, B INTEGER, B_E INTEGER, PRIMARY KEY (A, B))");
            schema.index(joinBIndex(info.table), "CREATE INDEX IF NOT EXISTS " +
                                                     sql::quote(joinBIndex(info.table)) + " ON " +
                                                     sql::quote(info.table) + " (B)");
        }
    }
    for (const auto& e : entities) {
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
    }
    // Metadata: the store's identity and the versions of the model that wrote it.
    std::map<std::string, std::string> meta;
    {
        sql::Statement st(db, "SELECT Z_KEY, Z_VALUE FROM Z_METADATA", &message);
        if (!st.valid())
            return rollback(message);
        while (st.step() == SQLITE_ROW)
            meta[st.columnText(0)] = st.columnText(1);
    }
    metadataAtOpen_ = {meta.count("VersionIdentifiers") ? versionList(meta["VersionIdentifiers"])
                                                        : std::vector<std::string>(),
                       meta.count("UUID") ? meta["UUID"] : std::string()};
    std::string uuid = meta.count("UUID") ? meta["UUID"] : newUUID();
    std::string versions;
    for (const auto& v : model_->versionIdentifiers())
        versions += (versions.empty() ? "" : "\n") + v;
    const std::string folding = sql::TextIndex::foldingVersion();
    const auto recorded = meta.find("TextIndexFolding");
    for (const auto& table : impl.tables)
        for (const auto& index : table->textIndexes)
            schema.textIndex(index.name());
    const std::string fingerprint = schema.fingerprint(folding);
    // A file that this same schema was made in (its fingerprint, recorded in the transaction that made it)
    // has every table, column and index already: reading which tables it holds is all an open needs then.
    // Anything missing from it (a file changed by other hands) has the whole schema made as for a new file.
    std::set<std::string> held;
    const auto recordedSchema = meta.find("SchemaFingerprint");
    bool made = recordedSchema != meta.end() && recordedSchema->second == fingerprint &&
                recorded != meta.end() && recorded->second == folding;
    if (made) {
        sql::Statement st(db, "SELECT name FROM sqlite_master WHERE type IN ('table', 'index')", &message);
        if (!st.valid())
            return rollback(message);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW)
            held.insert(st.columnText(0));
        if (rc != SQLITE_DONE)
            return rollback(impl.db.lastError());
        made = schema.heldIn(held);
    }
    if (made) {
        // Saves keep it so: an index the file lacks belongs to a table that holds no text yet.
        for (const auto& table : impl.tables)
            for (auto& index : table->textIndexes)
                index.knownPresent(held.count(index.name()) > 0);
    } else {
        for (const auto& create : schema.tables())
            if (!impl.db.exec(create, &message))
                return rollback(message);
        // Columns the model gained since the file was written.
        for (const auto& table : impl.tables) {
            std::set<std::string> present;
            {
                sql::Statement st(db, "PRAGMA table_info(" + sql::quote(table->name) + ")", &message);
                if (!st.valid())
                    return rollback(message);
                while (st.step() == SQLITE_ROW)
                    present.insert(st.columnText(1));
            }
            for (size_t i = 0; i < table->columns.size(); ++i) {
                if (present.count(table->columns[i]))
                    continue;
                if (!impl.db.exec("ALTER TABLE " + sql::quote(table->name) + " ADD COLUMN " +
                                      sql::quote(table->columns[i]) + " " + table->types[i],
                                  &message))
                    return rollback(message);
            }
        }
        for (const auto& create : schema.indexes())
            if (!impl.db.exec(create, &message))
                return rollback(message);
        // A file written before the text indexes, or under another folding, has them made from its rows now.
        const bool remake = recorded != meta.end() && recorded->second != folding;
        for (const auto& table : impl.tables)
            for (auto& index : table->textIndexes)
                if (!index.make(impl.db, remake, &message))
                    return rollback(message);
        // A text index the model no longer has goes: the saves no longer keep it, and were it declared again,
        // its entries from before would hide the rows written since.
        std::set<std::string> textIndexes;
        for (const auto& table : impl.tables)
            for (const auto& index : table->textIndexes)
                textIndexes.insert(index.name());
        std::vector<std::string> dropped;
        {
            sql::Statement st(
                db,
                "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 2) = 'X_' "
                "AND sql LIKE 'CREATE VIRTUAL TABLE%'",
                &message);
            if (!st.valid())
                return rollback(message);
            while (st.step() == SQLITE_ROW)
                if (!textIndexes.count(st.columnText(0)))
                    dropped.push_back(st.columnText(0));
        }
        for (const auto& name : dropped)
            if (!impl.db.exec("DROP TABLE " + sql::quote(name), &message))
                return rollback(message);
    }
    for (auto [key, value] : {std::pair<std::string, std::string>{"UUID", uuid},
                              {"VersionIdentifiers", versions},
                              {"TextIndexFolding", folding},
                              {"SchemaFingerprint", fingerprint}}) {
        // An open that changes nothing writes nothing: the first write after a checkpoint syncs the WAL.
        if (auto found = meta.find(key); found != meta.end() && found->second == value)
            continue;
        sql::Statement st(db, "INSERT OR REPLACE INTO Z_METADATA (Z_KEY, Z_VALUE) VALUES (?, ?)", &message);
        st.bindText(1, key);
        st.bindText(2, value);
        if (st.step() != SQLITE_DONE)
            return rollback(impl.db.lastError());
    }
    if (!impl.db.exec("COMMIT", &message))
        return rollback(message);
    impl.metadata.uuid = uuid;
    impl.metadata.versionIdentifiers = model_->versionIdentifiers();
    storeId_ = hashText(uuid);
    for (auto& table : impl.tables) {
        sql::Statement st(db, "SELECT max(Z_PK) FROM " + sql::quote(table->name), &message);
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
        impl.checkpointer.start(db, path, {});
    return true;
}

void Coordinator::waitForCheckpoint() {
    std::lock_guard lock(mutex_);
    impl_->checkpointer.wait();
}

std::optional<StoreMetadata> Coordinator::metadataForStore(const std::string& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return std::nullopt;
    sql::Database db;
    std::string message;
    if (!db.open(path, SQLITE_OPEN_READONLY, &message)) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    sql::Statement st(db.handle(), "SELECT Z_KEY, Z_VALUE FROM Z_METADATA", &message);
    if (!st.valid()) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    StoreMetadata out;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        std::string key = st.columnText(0), value = st.columnText(1);
        if (key == "UUID")
            out.uuid = value;
        else if (key == "VersionIdentifiers")
            out.versionIdentifiers = versionList(value);
    }
    if (rc != SQLITE_DONE) {
        if (error)
            *error = db.lastError();
        return std::nullopt;
    }
    return out;
}

ObjectID Coordinator::objectIDForURIRepresentation(std::string_view uri) const {
    constexpr std::string_view scheme = "x-sarvik://";
    if (uri.substr(0, scheme.size()) != scheme)
        return {};
    uri.remove_prefix(scheme.size());
    size_t slash = uri.find('/'), last = uri.rfind('/');
    if (slash == std::string_view::npos || last == slash || last + 2 > uri.size() || uri[last + 1] != 'p')
        return {};
    std::uint64_t store = 0;
    auto storeText = uri.substr(0, slash);
    auto [sp, se] = std::from_chars(storeText.data(), storeText.data() + storeText.size(), store, 16);
    if (se != std::errc() || sp != storeText.data() + storeText.size() || store != storeId_)
        return {};
    const Entity* entity = model_->entityNamed(uri.substr(slash + 1, last - slash - 1));
    std::int64_t key = 0;
    auto keyText = uri.substr(last + 2);
    auto [kp, ke] = std::from_chars(keyText.data(), keyText.data() + keyText.size(), key);
    if (!entity || ke != std::errc() || kp != keyText.data() + keyText.size() || key <= 0)
        return {};
    return ObjectID(entity, key, storeId_);
}

std::int64_t Coordinator::newPrimaryKey(const Entity* entity) {
    return impl_->nextKey[static_cast<std::size_t>(entity->root()->index())].fetch_add(
               1, std::memory_order_relaxed) +
           1;
}

// ---- Reading

namespace {

bool readRow(const Coordinator::Impl& impl, const sql::Statement& st, std::uint64_t storeId,
             detail::Row& row) {
    std::int64_t ent = st.columnInt(1);
    auto it = impl.byEnt.find(ent);
    if (it == impl.byEnt.end())
        return false;
    const Entity* e = it->second;
    const auto& es = impl.entities[e->index()];
    row.entity = e;
    row.primaryKey = st.columnInt(0);
    const auto& attributes = e->attributes();
    row.values.resize(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i)
        if (es.attributeColumn[i] >= 0)
            row.values[i] = columnToValue(st, 2 + es.attributeColumn[i], attributes[i]);
    const auto& relationships = e->relationships();
    row.toOne.resize(relationships.size());
    for (size_t i = 0; i < relationships.size(); ++i) {
        int c = es.keyColumn[i];
        if (c < 0 || st.isNull(2 + c))
            continue;
        auto target = impl.byEnt.find(st.columnInt(2 + c + 1));
        const Entity* te = target != impl.byEnt.end() ? target->second : relationships[i].destination;
        row.toOne[i] = ObjectID(te, st.columnInt(2 + c), storeId);
    }
    return true;
}

// Section keys, read row by row and handed out in the rows' final order as runs of equal keys. Texts are
// kept as bytes until then: neighbours in that order mostly hold the same key and share one value.
class KeyColumn {
public:
    void reserve(std::size_t rows) { entries_.reserve(rows); }
    void read(const sql::Statement& st, int column, const Attribute& a) {
        // The value read directly: the store's connection is used by one thread at a time.
        sqlite3_value* value = sqlite3_column_value(st.handle(), column);
        const char* p = a.type == AttributeType::String && sqlite3_value_type(value) == SQLITE_TEXT
                            ? reinterpret_cast<const char*>(sqlite3_value_text(value))
                            : nullptr;
        if (!p) {
            entries_.push_back({others_.size(), kOther});
            others_.push_back(columnToValue(st, column, a));
            return;
        }
        auto n = static_cast<std::size_t>(sqlite3_value_bytes(value));
        entries_.push_back({bytes_.size(), n});
        bytes_.append(p, n);
    }
    // positions: the rows in their final order, or none for the order they were read in.
    std::vector<KeyRun> take(const std::vector<std::uint32_t>* positions) {
        std::vector<KeyRun> out;
        const Entry* last = nullptr;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[positions ? (*positions)[i] : i];
            if (e.length == kOther) {
                fnd::Value& key = others_[e.offset];
                if (out.empty() || last || !(out.back().key == key))
                    out.push_back({std::move(key), 0});
                last = nullptr;
            } else if (!last || last->length != e.length ||
                       std::memcmp(bytes_.data() + last->offset, bytes_.data() + e.offset, e.length) != 0) {
                out.push_back({fnd::Value(std::string(bytes_.data() + e.offset, e.length)), 0});
                last = &e;
            }
            ++out.back().count;
        }
        return out;
    }

private:
    static constexpr std::size_t kOther = ~std::size_t(0);
    struct Entry {
        std::size_t offset; // in bytes_, or in others_
        std::size_t length; // kOther: a value of others_
    };
    std::vector<Entry> entries_;
    std::string bytes_;
    std::vector<fnd::Value> others_;
};

struct SqlWhere {
    std::string text;
    std::vector<fnd::Value> binds;
};

class Compiler {
public:
    // stopsAfter: the matches after which the fetch stops reading rows in the order of an index (its
    // limit), or 0 when it reads every row; subqueries read every row.
    Compiler(Coordinator::Impl& impl, const Entity* entity, std::size_t stopsAfter = 0,
             FetchShare* share = nullptr)
        : impl_(impl), entity_(entity), stopsAfter_(stopsAfter), share_(share), candidatesShare_(share) {}

    // False when the node cannot be expressed; exact is cleared when only a part of it was.
    bool node(const PredicateNode& n, SqlWhere& out, bool& exact) {
        switch (n.kind) {
        case PredicateNode::Kind::True:
            out.text += "1";
            return true;
        case PredicateNode::Kind::False:
            out.text += "0";
            return true;
        case PredicateNode::Kind::And: {
            // A row that meets the AND has the flags its parts ask for: a text compared below it needs only
            // the rows that an index narrowed by one of them holds.
            const std::size_t outerNarrowings = narrowings_.size();
            for (const auto& c : n.children)
                if (auto narrowing = flagSet(*c))
                    narrowings_.push_back(std::move(*narrowing));
            std::vector<SqlWhere> parts;
            for (const auto& c : n.children) {
                SqlWhere part;
                bool partExact = true;
                if (node(*c, part, partExact))
                    parts.push_back(std::move(part));
                else
                    partExact = false;
                exact = exact && partExact;
            }
            narrowings_.resize(outerNarrowings);
            if (parts.empty())
                return false;
            // A part that no row meets (a text that no row holds) leaves nothing to read.
            if (std::any_of(parts.begin(), parts.end(),
                            [](const SqlWhere& part) { return part.text == "0"; })) {
                out.text += "0";
                return true;
            }
            join(parts, " AND ", out);
            return true;
        }
        case PredicateNode::Kind::Or:
        case PredicateNode::Kind::Not: {
            std::vector<SqlWhere> parts;
            for (const auto& c : n.children) {
                SqlWhere part;
                bool partExact = true;
                if (!node(*c, part, partExact) || !partExact)
                    return false;
                parts.push_back(std::move(part));
            }
            if (n.kind == PredicateNode::Kind::Not) {
                out.text += "NOT (" + parts[0].text + ")";
                out.binds.insert(out.binds.end(), parts[0].binds.begin(), parts[0].binds.end());
                return true;
            }
            std::erase_if(parts, [](const SqlWhere& part) { return part.text == "0"; });
            if (parts.empty()) {
                out.text += "0";
                return true;
            }
            join(parts, " OR ", out);
            return true;
        }
        case PredicateNode::Kind::Comparison:
            return comparison(n, out);
        }
        return false;
    }

private:
    // "<to-one>.<boolean> == YES": the narrowing of a text index that holds the rows meeting it.
    std::optional<sql::TextIndex::Narrowing> flagSet(const PredicateNode& n) const {
        if (n.kind != PredicateNode::Kind::Comparison || n.modifier != detail::Modifier::Direct ||
            n.op != Op::Equal || !n.lhs.isKeyPathOnSelf() || n.lhs.path.size() != 2 || !n.rhs.isConstant())
            return std::nullopt;
        const Relationship* r = entity_->relationship(n.lhs.path[0]);
        if (!r || r->toMany || impl_.entities[entity_->index()].keyColumn[r->index] < 0)
            return std::nullopt;
        const Attribute* flag = r->destination->attribute(n.lhs.path[1]);
        if (!flag || flag->transient || flag->type != AttributeType::Bool)
            return std::nullopt;
        // The index holds the rows whose flag column is 1, which is what the comparison reads for YES.
        auto value = convert(n.rhs.constant, *flag);
        if (!value || !value->isNumber() || value->asReal() != 1)
            return std::nullopt;
        return sql::TextIndex::Narrowing{keyColumn(r->name),
                                         impl_.entities[r->destination->index()].table->name,
                                         attributeColumn(flag->name)};
    }

    static void join(std::vector<SqlWhere>& parts, const char* glue, SqlWhere& out) {
        out.text += "(";
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i)
                out.text += glue;
            out.text += parts[i].text;
            out.binds.insert(out.binds.end(), parts[i].binds.begin(), parts[i].binds.end());
        }
        out.text += ")";
    }

    static Op mirror(Op op) {
        switch (op) {
        case Op::Less:
            return Op::Greater;
        case Op::LessEqual:
            return Op::GreaterEqual;
        case Op::Greater:
            return Op::Less;
        case Op::GreaterEqual:
            return Op::LessEqual;
        default:
            return op;
        }
    }

    // The value as the column compares it, or nothing when it can never match.
    static std::optional<fnd::Value> convert(const Any& a, const Attribute& attribute) {
        if (!a.isValue())
            return std::nullopt;
        const auto& v = a.value();
        switch (attribute.type) {
        case AttributeType::String:
            if (v.isText())
                return v;
            return std::nullopt;
        case AttributeType::Int16:
        case AttributeType::Int32:
        case AttributeType::Int64:
        case AttributeType::Bool:
        case AttributeType::Float:
        case AttributeType::Double:
            if (v.isBool())
                return fnd::Value(v.asInt());
            if (v.isNumber())
                return v;
            if (v.isText()) {
                const auto& s = v.asText();
                double d;
                auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
                if (ec == std::errc() && p == s.data() + s.size() && !s.empty())
                    return fnd::Value(d);
            }
            return std::nullopt;
        case AttributeType::Date:
            if (v.isDate())
                return fnd::Value(v.asDate().seconds);
            if (v.isNumber())
                return fnd::Value(v.asReal());
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    std::optional<std::int64_t> keyOf(const Any& a, const Entity* destination) const {
        if (!a.isObject() || !a.object())
            return std::nullopt;
        const auto& id = a.object()->objectID();
        if (!id.entity() || id.entity()->root() != destination->root())
            return std::nullopt;
        return id.primaryKey();
    }

    // Rows of a to-many's destination that belong to the outer row, as a condition on the inner table.
    std::optional<std::string> membership(const Relationship& r) const {
        if (r.transient)
            return std::nullopt;
        if (r.inverse && !r.inverse->toMany)
            return sql::quote(keyColumn(r.inverse->name)) + " = Z_OUTER.Z_PK";
        const JoinInfo* info = impl_.join(r);
        if (!info)
            return std::nullopt;
        return info->sourceIsA
                   ? "Z_PK IN (SELECT B FROM " + sql::quote(info->table) + " WHERE A = Z_OUTER.Z_PK)"
                   : "Z_PK IN (SELECT A FROM " + sql::quote(info->table) + " WHERE B = Z_OUTER.Z_PK)";
    }

    // The keys of the source rows related through a to-many to the destination rows meeting a condition.
    std::optional<std::string> ownersOf(const Relationship& r, const EntitySchema& ds,
                                        const std::string& condition) const {
        if (r.transient)
            return std::nullopt;
        const std::string rows = "FROM " + sql::quote(ds.table->name) + " WHERE ";
        if (r.inverse && !r.inverse->toMany) {
            const std::string key = sql::quote(keyColumn(r.inverse->name));
            return "SELECT " + key + " " + rows + key + " IS NOT NULL AND " + condition;
        }
        const JoinInfo* info = impl_.join(r);
        if (!info)
            return std::nullopt;
        return info->sourceIsA ? "SELECT A FROM " + sql::quote(info->table) + " WHERE B IN (SELECT Z_PK " +
                                     rows + condition + ")"
                               : "SELECT B FROM " + sql::quote(info->table) + " WHERE A IN (SELECT Z_PK " +
                                     rows + condition + ")";
    }

    // The rows among the owners a subquery finds. Under a fetch share, when the subquery compares texts row by
    // row (the costly kind), its keys are read once for the fetches of the share (the global search asks the
    // same one in each module's fetch): when the statement first needs them, as SQLite reads a subquery, and
    // kept. A kept set that is empty leaves nothing to read.
    bool ownersAmong(const std::string& owners, const SqlWhere& part, bool comparesText, SqlWhere& out) {
        auto key = share_ && comparesText ? sql::shareKey(owners, part.binds) : std::nullopt;
        if (!key) {
            out.text += "Z_PK IN (" + owners + ")";
            out.binds.insert(out.binds.end(), part.binds.begin(), part.binds.end());
            return true;
        }
        auto& kept = share_->kept();
        sql::KeySet keys;
        {
            std::lock_guard lock(kept.mutex);
            keptUpToDate(kept);
            if (auto found = kept.byQuery.find(*key); found != kept.byQuery.end())
                keys = found->second;
        }
        if (keys && keys->empty()) {
            out.text += "0";
            return true;
        }
        std::int64_t handle;
        if (keys) {
            handle = impl_.foundKeys.add(std::move(keys));
        } else {
            // Read under the coordinator's lock, by the statement this fetch runs: no write comes between.
            handle = impl_.foundKeys.add(owners, part.binds,
                                         [share = share_, key = std::move(*key), store = &impl_,
                                          writes = impl_.writes](const sql::KeySet& read) mutable {
                                             auto& kept = share->kept();
                                             std::lock_guard lock(kept.mutex);
                                             if (kept.store == store && kept.writes == writes)
                                                 kept.byQuery.emplace(std::move(key), read);
                                         });
        }
        out.text += "Z_PK IN (SELECT value FROM sv_keys(?))";
        out.binds.push_back(fnd::Value(handle));
        return true;
    }

    // Forgets what a share kept from another store, or from this one before a later write. Under its lock.
    void keptUpToDate(FetchShare::Kept& kept) const {
        if (kept.store != &impl_ || kept.writes != impl_.writes) {
            kept.byQuery.clear();
            kept.candidates.clear();
            kept.store = &impl_;
            kept.writes = impl_.writes;
        }
    }

    // "ANY items.name == x" becomes the rows among the owners of the matching destination rows, "x IN items"
    // EXISTS over the destination's table.
    bool toManyComparison(const PredicateNode& n, SqlWhere& out) {
        if (nested_)
            return false;
        const Expr* key = n.modifier == detail::Modifier::Any ? &n.lhs : &n.rhs;
        if (!key->isKeyPathOnSelf())
            return false;
        const Relationship* r = entity_->relationship(key->path[0]);
        if (!r || !r->toMany)
            return false;
        auto link = membership(*r);
        if (!link)
            return false;
        const auto& ds = impl_.entities[r->destination->index()];
        std::string exists =
            "EXISTS (SELECT 1 FROM " + sql::quote(ds.table->name) + " WHERE " + *link + " AND ";
        if (n.modifier == detail::Modifier::Any) {
            if (!n.rhs.isConstant())
                return false;
            // The rest of the path is read on the destination: an attribute, or to-one steps to one.
            PredicateNode inner = n;
            inner.modifier = detail::Modifier::Direct;
            inner.lhs.path.assign(key->path.begin() + 1, key->path.end());
            Compiler sub(impl_, r->destination);
            sub.candidatesShare_ = candidatesShare_;
            sub.nested_ = true;
            SqlWhere part;
            if (!sub.comparison(inner, part))
                return false;
            // The owners of the matching destination rows, found once rather than row by row.
            auto owners = ownersOf(*r, ds, part.text);
            if (!owners)
                return false;
            return ownersAmong(*owners, part, sub.comparesText_, out);
        }
        // "%@ IN items": the object is one of the rows.
        if (n.op != Op::In || key->path.size() != 1 || !n.lhs.isConstant())
            return false;
        auto k = keyOf(n.lhs.constant, r->destination);
        if (!k) {
            if (!n.lhs.constant.isObject())
                return false;
            out.text += "0";
            return true;
        }
        out.text += exists + "Z_PK = ?)";
        out.binds.push_back(fnd::Value(*k));
        return true;
    }

    // "SUBQUERY(items, $x, <condition on $x>).@count > 0" becomes EXISTS over the destination's table, the
    // condition compiled on the destination (one level deep).
    bool subqueryExists(const PredicateNode& n, SqlWhere& out) {
        const Expr& q = n.lhs;
        if (nested_ || n.modifier != detail::Modifier::Direct ||
            q.path != std::vector<std::string>{"@count"} || q.items.size() != 1 || !q.subquery ||
            !n.rhs.isConstant() || !n.rhs.constant.isValue() || !n.rhs.constant.value().isNumber())
            return false;
        double bound = n.rhs.constant.value().asReal();
        bool someRow = (n.op == Op::Greater && bound == 0) || (n.op == Op::GreaterEqual && bound == 1) ||
                       (n.op == Op::NotEqual && bound == 0);
        const Expr& collection = *q.items[0];
        if (!someRow || !collection.isKeyPathOnSelf() || collection.path.size() != 1)
            return false;
        const Relationship* r = entity_->relationship(collection.path[0]);
        if (!r || !r->toMany)
            return false;
        auto condition = boundToSelf(*q.subquery, q.variable);
        if (!condition)
            return false;
        Compiler sub(impl_, r->destination);
        sub.candidatesShare_ = candidatesShare_;
        sub.nested_ = true;
        SqlWhere part;
        bool exact = true;
        if (!sub.node(*condition, part, exact) || !exact)
            return false;
        if (part.text == "0") {
            out.text += "0";
            return true;
        }
        // The owners of the rows that meet the condition, found once rather than row by row.
        auto owners = ownersOf(*r, impl_.entities[r->destination->index()], part.text);
        if (!owners)
            return false;
        return ownersAmong(*owners, part, sub.comparesText_, out);
    }

    // The subquery's condition with its variable read as the row itself; nothing when it names another
    // variable or holds a subquery of its own.
    static std::shared_ptr<const PredicateNode> boundToSelf(const PredicateNode& n,
                                                            const std::string& variable) {
        auto copy = std::make_shared<PredicateNode>(n);
        for (auto& child : copy->children) {
            child = boundToSelf(*child, variable);
            if (!child)
                return nullptr;
        }
        for (Expr* e : {&copy->lhs, &copy->rhs}) {
            if (e->base == Expr::Base::Subquery || e->base == Expr::Base::Aggregate)
                return nullptr;
            if (e->base == Expr::Base::Variable) {
                if (e->variable != variable)
                    return nullptr;
                e->base = Expr::Base::Self;
                e->variable.clear();
            }
        }
        return copy;
    }

    // "items.@count > 0" over a to-many relationship: the number of its rows, compared with a number.
    bool countComparison(const PredicateNode& n, SqlWhere& out) {
        const Relationship* r = entity_->relationship(n.lhs.path[0]);
        if (nested_ || !r || !r->toMany || !n.rhs.constant.isValue() || !n.rhs.constant.value().isNumber())
            return false;
        static const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
        if (int(n.op) > int(Op::GreaterEqual))
            return false;
        auto link = membership(*r);
        if (!link)
            return false;
        const auto& ds = impl_.entities[r->destination->index()];
        const std::string rows = "FROM " + sql::quote(ds.table->name) + " WHERE " + *link;
        const fnd::Value& bound = n.rhs.constant.value();
        if (n.op == Op::Greater && bound.asReal() == 0) {
            out.text += "EXISTS (SELECT 1 " + rows + ")";
            return true;
        }
        out.text += "(SELECT count(*) " + rows + ") " + ops[int(n.op)] + " ?";
        out.binds.push_back(bound);
        return true;
    }

    // "owner.name == x" over a to-one relationship (or a chain of them): the key column among the
    // destination rows that match (positive comparisons with a value only, where a missing destination cannot
    // match either).
    bool toOneComparison(const PredicateNode& n, SqlWhere& out) {
        const Relationship* r = entity_->relationship(n.lhs.path[0]);
        const auto& es = impl_.entities[entity_->index()];
        if (!r || r->toMany || es.keyColumn[r->index] < 0 || n.op == Op::NotEqual || !n.rhs.isConstant() ||
            n.rhs.constant.isNull())
            return false;
        PredicateNode inner = n;
        inner.lhs.path.erase(inner.lhs.path.begin());
        Compiler sub(impl_, r->destination);
        sub.candidatesShare_ = candidatesShare_;
        sub.nested_ = nested_;
        SqlWhere part;
        if (!sub.comparison(inner, part))
            return false;
        const auto& ds = impl_.entities[r->destination->index()];
        out.text += sql::quote(keyColumn(r->name)) + " IN (SELECT Z_PK FROM " + sql::quote(ds.table->name) +
                    " WHERE " + part.text + ")";
        out.binds.insert(out.binds.end(), part.binds.begin(), part.binds.end());
        return true;
    }

    bool comparison(const PredicateNode& n, SqlWhere& out) {
        if (n.modifier == detail::Modifier::Any || (n.op == Op::In && n.rhs.isKeyPathOnSelf()))
            return toManyComparison(n, out);
        if (n.lhs.base == Expr::Base::Subquery)
            return subqueryExists(n, out);
        if (n.modifier != detail::Modifier::Direct)
            return false;
        if (n.lhs.isKeyPathOnSelf() && n.lhs.path.size() == 2 && n.lhs.path[1] == "@count" &&
            n.rhs.isConstant())
            return countComparison(n, out);
        if (n.lhs.isKeyPathOnSelf() && n.lhs.path.size() >= 2 && n.rhs.isConstant())
            return toOneComparison(n, out);
        const Expr* key = &n.lhs;
        const Expr* constant = &n.rhs;
        Op op = n.op;
        if (!n.lhs.isKeyPathOnSelf() && !n.lhs.isSelf() && n.rhs.isKeyPathOnSelf() && n.lhs.isConstant()) {
            if (op != Op::Equal && op != Op::NotEqual && op != Op::Less && op != Op::LessEqual &&
                op != Op::Greater && op != Op::GreaterEqual)
                return false;
            std::swap(key, constant);
            op = mirror(op);
        }
        if (!constant->isConstant())
            return false;
        const Any& c = constant->constant;
        if (key->isSelf())
            return keyComparison("Z_PK", entity_, op, c, out);
        if (key->path.size() != 1)
            return false;
        const auto& name = key->path[0];
        const auto& es = impl_.entities[entity_->index()];
        if (const Relationship* r = entity_->relationship(name)) {
            if (r->toMany || es.keyColumn[r->index] < 0)
                return false;
            return keyComparison(sql::quote(keyColumn(name)), r->destination, op, c, out);
        }
        int ai = entity_->attributeIndex(name);
        if (ai < 0 || es.attributeColumn[ai] < 0)
            return false;
        const Attribute& a = entity_->attributes()[ai];
        std::string col = sql::quote(attributeColumn(name));
        unsigned options = n.options;
        if (a.type != AttributeType::String)
            options = 0;
        switch (op) {
        case Op::Equal:
        case Op::NotEqual: {
            bool eq = op == Op::Equal;
            if (c.isNull()) {
                out.text += col + (eq ? " IS NULL" : " IS NOT NULL");
                return true;
            }
            auto v = convert(c, a);
            if (!v) {
                if (!c.isValue() || c.value().isArray() || c.value().isDictionary())
                    return false;
                out.text += eq ? "0" : "1";
                return true;
            }
            if (options) {
                comparesText_ = true;
                out.text += std::string(eq ? "" : "NOT ") + "sv_text(" + std::to_string(int(Op::Equal)) +
                            ", " + std::to_string(options) + ", " + col + ", ?)";
                out.binds.push_back(*v);
                return true;
            }
            out.text += eq ? col + " = ?" : "(" + col + " IS NULL OR " + col + " <> ?)";
            out.binds.push_back(*v);
            return true;
        }
        case Op::Less:
        case Op::LessEqual:
        case Op::Greater:
        case Op::GreaterEqual: {
            if (options)
                return false;
            auto v = convert(c, a);
            if (!v) {
                if (!c.isValue())
                    return false;
                out.text += "0";
                return true;
            }
            static const char* ops[] = {"<", "<=", ">", ">="};
            out.text += col + " " + ops[int(op) - int(Op::Less)] + " ?";
            out.binds.push_back(*v);
            return true;
        }
        case Op::In: {
            if (options || !c.isList())
                return listFromValue(c, a, col, options, out);
            return inList(col, c.list(), a, out);
        }
        case Op::Between: {
            std::vector<Any> bounds = c.isList() ? c.list() : std::vector<Any>{};
            if (bounds.size() != 2)
                return false;
            auto lo = convert(bounds[0], a), hi = convert(bounds[1], a);
            if (!lo || !hi || options)
                return false;
            out.text += col + " BETWEEN ? AND ?";
            out.binds.push_back(*lo);
            out.binds.push_back(*hi);
            return true;
        }
        case Op::Contains:
        case Op::BeginsWith:
        case Op::EndsWith:
        case Op::Like:
        case Op::Matches: {
            if (a.type != AttributeType::String || !c.isValue() || !c.value().isText())
                return false;
            comparesText_ = true;
            if (op == Op::Contains && !options) {
                out.text += "instr(" + col + ", ?) > 0";
            } else if (auto candidates = textCandidates(op, options, ai, c.value().asText());
                       candidates && candidates->first.empty()) {
                out.text += "0"; // no row holds the text
                return true;
            } else if (candidates) {
                // The index finds the rows that may hold the text; the comparison itself decides.
                out.text += "(" + candidates->first + " AND sv_text(" + std::to_string(int(op)) + ", " +
                            std::to_string(options) + ", " + col + ", ?))";
                out.binds.push_back(fnd::Value(std::move(candidates->second)));
            } else {
                out.text += "sv_text(" + std::to_string(int(op)) + ", " + std::to_string(options) + ", " +
                            col + ", ?)";
            }
            out.binds.push_back(c.value());
            return true;
        }
        }
        return false;
    }

    // The rows a text index keeps for "CONTAINS[cd]" on the attribute, when it has one that can tell and
    // reading them by their keys costs less than comparing the rows.
    std::optional<std::pair<std::string, std::string>> textCandidates(Op op, unsigned options, int attribute,
                                                                      std::string_view text) const {
        const auto& es = impl_.entities[entity_->index()];
        if (op != Op::Contains || options != (detail::CaseInsensitive | detail::DiacriticInsensitive))
            return std::nullopt;
        // An index narrowed to the rows the enclosing conditions keep holds fewer entries to count and read.
        int position = es.textIndex[static_cast<std::size_t>(attribute)];
        const std::string column =
            attributeColumn(entity_->attributes()[static_cast<std::size_t>(attribute)].name);
        for (const auto& narrowing : narrowings_)
            if (const int narrowed = es.table->textIndexOf(column, narrowing); narrowed >= 0) {
                position = narrowed;
                break;
            }
        if (position < 0)
            return std::nullopt;
        const auto& index = es.table->textIndexes[static_cast<std::size_t>(position)];
        if (!candidatesShare_)
            return index.candidates(impl_.db, text, stopsAfter_);
        // The fetches of one search ask the same index for the same text (each module's fetch, the items
        // whose fields hold it): its count of the rows holding the text, which reads every one of them up to
        // the bound, is taken once.
        std::string key = index.name();
        key += '\0';
        key += std::to_string(stopsAfter_);
        key += '\0';
        key += text;
        auto& kept = candidatesShare_->kept();
        {
            std::lock_guard lock(kept.mutex);
            keptUpToDate(kept);
            if (auto found = kept.candidates.find(key); found != kept.candidates.end())
                return found->second;
        }
        auto candidates = index.candidates(impl_.db, text, stopsAfter_);
        std::lock_guard lock(kept.mutex);
        keptUpToDate(kept);
        kept.candidates.emplace(std::move(key), candidates);
        return candidates;
    }

    bool listFromValue(const Any& c, const Attribute& a, const std::string& col, unsigned options,
                       SqlWhere& out) {
        if (options || !c.isValue() || !c.value().isArray())
            return false;
        std::vector<Any> items(c.value().asArray().begin(), c.value().asArray().end());
        return inList(col, items, a, out);
    }

    bool inList(const std::string& col, const std::vector<Any>& items, const Attribute& a, SqlWhere& out) {
        std::string marks;
        bool withNull = false;
        std::vector<fnd::Value> binds;
        for (const auto& item : items) {
            if (item.isNull()) {
                withNull = true;
                continue;
            }
            if (item.isList())
                return false;
            auto v = convert(item, a);
            if (!v)
                continue;
            marks += marks.empty() ? "?" : ", ?";
            binds.push_back(*v);
        }
        std::string text = marks.empty() ? "0" : col + " IN (" + marks + ")";
        if (withNull)
            text = "(" + text + " OR " + col + " IS NULL)";
        out.text += text;
        out.binds.insert(out.binds.end(), binds.begin(), binds.end());
        return true;
    }

    bool keyComparison(const std::string& col, const Entity* destination, Op op, const Any& c,
                       SqlWhere& out) {
        if (op == Op::Equal || op == Op::NotEqual) {
            bool eq = op == Op::Equal;
            if (c.isNull()) {
                // The keys asked to be set are the visitor's own (the plan, the notes), set on few rows: told
                // so, SQLite goes through the key's index rather than reading every row.
                out.text += eq ? col + " IS NULL" : "likelihood(" + col + " IS NOT NULL, 0.1)";
                return true;
            }
            if (!c.isObject())
                return false;
            auto k = keyOf(c, destination);
            if (!k) {
                out.text += eq ? "0" : "1";
                return true;
            }
            out.text += eq ? col + " = ?" : "(" + col + " IS NULL OR " + col + " <> ?)";
            out.binds.push_back(fnd::Value(*k));
            return true;
        }
        if (op != Op::In || !c.isList())
            return false;
        std::string marks;
        bool withNull = false;
        for (const auto& item : c.list()) {
            if (item.isNull()) {
                withNull = true;
                continue;
            }
            if (!item.isObject())
                return false;
            if (auto k = keyOf(item, destination)) {
                marks += marks.empty() ? "?" : ", ?";
                out.binds.push_back(fnd::Value(*k));
            }
        }
        std::string text = marks.empty() ? "0" : col + " IN (" + marks + ")";
        if (withNull)
            text = "(" + text + " OR " + col + " IS NULL)";
        out.text += text;
        return true;
    }

    Coordinator::Impl& impl_;
    const Entity* entity_;
    std::size_t stopsAfter_ = 0;
    FetchShare* share_ = nullptr;
    // Where the text indexes' answers are kept for the other fetches of the search, subqueries included.
    FetchShare* candidatesShare_ = nullptr;
    bool nested_ = false;
    bool comparesText_ = false; // a text comparison row by row was written
    // The flags that the ANDs being compiled ask for of every row they keep.
    std::vector<sql::TextIndex::Narrowing> narrowings_;
};

// ORDER BY for sort descriptors on the entity's own attributes; nothing when one of them needs memory.
// columns: the same order as attribute indexes, for sorting the rows here.
std::optional<std::string> orderBy(const Coordinator::Impl& impl, const Entity* entity,
                                   const std::vector<SortDescriptor>* sorts, bool tieBreak,
                                   std::vector<std::pair<int, detail::RowOrder::Column>>* columns = nullptr) {
    std::string out;
    if (sorts) {
        for (const auto& s : *sorts) {
            if (s.comparison() == SortDescriptor::Comparison::Custom ||
                s.keyPath().find('.') != std::string::npos)
                return std::nullopt;
            int ai = entity->attributeIndex(s.keyPath());
            if (ai < 0 || impl.entities[entity->index()].attributeColumn[ai] < 0)
                return std::nullopt;
            const auto& a = entity->attributes()[ai];
            if (a.type == AttributeType::Binary || a.type == AttributeType::Transformable)
                return std::nullopt;
            std::string col = sql::quote(attributeColumn(s.keyPath()));
            bool fold = s.comparison() == SortDescriptor::Comparison::CaseInsensitive &&
                        a.type == AttributeType::String;
            if (fold)
                col = "sv_fold(" + col + ")";
            out += (out.empty() ? "" : ", ") + col + (s.ascending() ? " ASC" : " DESC");
            if (columns)
                columns->push_back({ai, detail::RowOrder::Column{0, fold, s.ascending()}});
        }
    }
    if (tieBreak)
        out += out.empty() ? "Z_PK ASC" : ", Z_PK ASC";
    return out;
}

// Whether the fetch's rows can be read in the order of one of the model's ordered indexes and stop at its
// limit: its first sort key is a key of one of them.
bool readsInIndexOrder(const detail::FetchPlan& plan) {
    if (!plan.limit || plan.offset || plan.mode == detail::FetchPlan::Mode::Count || !plan.sorts ||
        plan.sorts->empty())
        return false;
    if (plan.sorts->front().comparison() != SortDescriptor::Comparison::Plain)
        return false;
    const std::string& first = plan.sorts->front().keyPath();
    for (const auto& keys : plan.entity->indexes())
        if (std::find(keys.begin(), keys.end(), first) != keys.end())
            return true;
    return false;
}

} // namespace

bool Coordinator::fetch(const detail::FetchPlan& plan, detail::FetchOutput& out, std::string* error) {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    DamageCheck check{impl};
    if (!impl.open) {
        if (error)
            *error = "the coordinator has no store";
        return false;
    }
    impl.foundKeys.clear();
    const Entity* e = plan.entity;
    const auto& es = impl.entities[e->index()];
    SqlWhere where;
    std::string filter;
    if (!(plan.subentities && e->root() == e)) {
        if (plan.subentities && es.subtree.size() > 1) {
            filter = "Z_ENT IN (";
            for (size_t i = 0; i < es.subtree.size(); ++i)
                filter += (i ? ", " : "") + std::to_string(es.subtree[i]);
            filter += ")";
        } else {
            filter = "Z_ENT = " + std::to_string(es.ent);
        }
    }
    // Every row the query reads is of the entity: it holds them to it, or the table has no other.
    const bool oneEntity = filter == "Z_ENT = " + std::to_string(es.ent) ||
                           (filter.empty() && e->root() == e && es.subtree.size() == 1);
    out.filterExact = true;
    if (plan.predicate) {
        Compiler compiler(impl, e, readsInIndexOrder(plan) ? plan.limit : 0, plan.share);
        bool exact = true;
        if (!compiler.node(plan.predicate->root(), where, exact))
            exact = false;
        out.filterExact = exact;
    }
    std::string sqlText;
    std::string conditions = filter;
    if (!where.text.empty())
        conditions += (conditions.empty() ? "" : " AND ") + where.text;
    std::string whereClause = conditions.empty() ? "" : " WHERE " + conditions;
    const std::string& table = sql::quote(es.table->name);
    std::vector<std::pair<int, detail::RowOrder::Column>> sortColumns;
    auto order = orderBy(impl, e, plan.sorts, plan.mode == detail::FetchPlan::Mode::Rows, &sortColumns);
    out.orderExact = order.has_value();
    bool window = out.filterExact && out.orderExact && (plan.limit || plan.offset);
    // Rows are sorted here rather than by SQLite's sorter, except under a window, where SQL keeps only
    // the rows it needs.
    bool sortHere = plan.mode == detail::FetchPlan::Mode::Rows && order && !window && !sortColumns.empty();
    detail::RowOrder* rowOrder = nullptr;
    KeyColumn keys;
    if (plan.mode == detail::FetchPlan::Mode::Count) {
        sqlText = "SELECT COUNT(*) FROM " + table + " AS Z_OUTER" + whereClause;
    } else if (plan.mode == detail::FetchPlan::Mode::Dictionaries) {
        sqlText = plan.distinct ? "SELECT DISTINCT " : "SELECT ";
        for (size_t i = 0; i < plan.attributes.size(); ++i)
            sqlText +=
                (i ? ", " : "") + sql::quote(attributeColumn(e->attributes()[plan.attributes[i]].name));
        sqlText += " FROM " + table + " AS Z_OUTER" + whereClause;
        if (order && !order->empty())
            sqlText += " ORDER BY " + *order;
    } else if (plan.identitiesOnly && out.filterExact && out.orderExact &&
               (plan.keyAttribute < 0 || es.attributeColumn[plan.keyAttribute] >= 0)) {
        out.identitiesOnly = true;
        // Rows of one entity need not say which: without Z_ENT, an index over the other columns read covers
        // the query, and SQLite reads its narrow entries in place of the table's wide rows.
        sqlText = oneEntity ? "SELECT Z_PK, NULL" : "SELECT Z_PK, Z_ENT";
        if (plan.keyAttribute >= 0)
            sqlText += ", " + sql::quote(attributeColumn(e->attributes()[plan.keyAttribute].name));
        if (sortHere) {
            std::vector<detail::RowOrder::Column> columns;
            int next = plan.keyAttribute >= 0 ? 3 : 2;
            for (auto& [attribute, column] : sortColumns) {
                // The section key is usually the first sort key: read once.
                if (attribute == plan.keyAttribute) {
                    column.column = 2;
                } else {
                    sqlText += ", " + sql::quote(attributeColumn(e->attributes()[attribute].name));
                    column.column = next++;
                }
                columns.push_back(column);
            }
            impl.rowOrder.restart(std::move(columns));
            rowOrder = &impl.rowOrder;
        }
        sqlText += " FROM " + table + " AS Z_OUTER" + whereClause;
        if (order && !order->empty() && !sortHere)
            sqlText += " ORDER BY " + *order;
    } else {
        sqlText = es.table->select + whereClause;
        if (sortHere) {
            std::vector<detail::RowOrder::Column> columns;
            for (auto& [attribute, column] : sortColumns) {
                column.column = 2 + es.attributeColumn[attribute];
                columns.push_back(column);
            }
            impl.rowOrder.restart(std::move(columns));
            rowOrder = &impl.rowOrder;
        } else if (order && !order->empty()) {
            sqlText += " ORDER BY " + *order;
        }
    }
    if (window && plan.mode != detail::FetchPlan::Mode::Count)
        sqlText += " LIMIT " + std::to_string(plan.limit ? static_cast<std::int64_t>(plan.limit) : -1) +
                   " OFFSET " + std::to_string(plan.offset);
    out.windowApplied = window && plan.mode != detail::FetchPlan::Mode::Count;
    std::string message;
    sql::Statement* st = impl.db.cached(sqlText, &message);
    if (!st) {
        if (error)
            *error = message;
        return false;
    }
    for (size_t i = 0; i < where.binds.size(); ++i)
        st->bind(static_cast<int>(i + 1), where.binds[i]);
    int rc;
    if (plan.mode == detail::FetchPlan::Mode::Count) {
        rc = st->step();
        out.count = rc == SQLITE_ROW ? st->columnInt(0) : 0;
        rc = rc == SQLITE_ROW ? SQLITE_DONE : rc;
    } else if (plan.mode == detail::FetchPlan::Mode::Dictionaries) {
        while ((rc = st->step()) == SQLITE_ROW) {
            fnd::Dictionary d;
            for (size_t i = 0; i < plan.attributes.size(); ++i) {
                const auto& a = e->attributes()[plan.attributes[i]];
                d.set(a.name, columnToValue(*st, static_cast<int>(i), a));
            }
            out.dictionaries.emplace_back(std::move(d));
        }
    } else if (out.identitiesOnly) {
        out.ids.reserve(1024);
        std::int64_t lastEnt = 0;
        const Entity* lastEntity = oneEntity ? e : nullptr;
        while ((rc = st->step()) == SQLITE_ROW) {
            if (!oneEntity) {
                std::int64_t ent = st->columnInt(1);
                if (ent != lastEnt || !lastEntity) {
                    auto found = impl.byEnt.find(ent);
                    if (found == impl.byEnt.end())
                        continue;
                    lastEnt = ent;
                    lastEntity = found->second;
                }
            }
            out.ids.emplace_back(lastEntity, st->columnInt(0), storeId_);
            if (plan.keyAttribute >= 0)
                keys.read(*st, 2, e->attributes()[plan.keyAttribute]);
            if (rowOrder)
                rowOrder->add(st->handle(), out.ids.back().primaryKey());
        }
    } else {
        out.rows.reserve(256);
        while ((rc = st->step()) == SQLITE_ROW) {
            if (plan.known) {
                auto ent = impl.byEnt.find(st->columnInt(1));
                if (ent != impl.byEnt.end() &&
                    plan.known(ObjectID(ent->second, st->columnInt(0), storeId_))) {
                    out.rows.emplace_back();
                    out.rows.back().entity = ent->second;
                    out.rows.back().primaryKey = st->columnInt(0);
                    if (rowOrder)
                        rowOrder->add(st->handle(), out.rows.back().primaryKey);
                    continue;
                }
            }
            out.rows.emplace_back();
            if (!readRow(impl, *st, storeId_, out.rows.back()))
                out.rows.pop_back();
            else if (rowOrder)
                rowOrder->add(st->handle(), out.rows.back().primaryKey);
        }
    }
    std::vector<std::uint32_t> positions;
    if (rowOrder && rc == SQLITE_DONE) {
        positions = rowOrder->order();
        auto permute = [&](auto& items) {
            if (items.size() != positions.size())
                return;
            std::remove_reference_t<decltype(items)> sorted;
            sorted.reserve(items.size());
            for (auto p : positions)
                sorted.push_back(std::move(items[p]));
            items = std::move(sorted);
        };
        permute(out.ids);
        permute(out.rows);
    }
    if (rowOrder)
        rowOrder->trim();
    if (out.identitiesOnly && plan.keyAttribute >= 0 && rc == SQLITE_DONE)
        out.keys = keys.take(rowOrder ? &positions : nullptr);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = impl.db.lastError();
        st->reset();
        return false;
    }
    st->reset();
    return true;
}

detail::RowPtr Coordinator::row(const ObjectID& id, std::string* error) {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    DamageCheck check{impl};
    auto cached = impl.rowCache.find(id);
    if (cached != impl.rowCache.end())
        return cached->second;
    if (!impl.open) {
        if (error)
            *error = "the coordinator has no store";
        return nullptr;
    }
    const auto& es = impl.entities[id.entity()->index()];
    std::string message;
    auto* st = impl.db.cached(es.table->select + " WHERE Z_PK = ?", &message);
    if (!st) {
        if (error)
            *error = message;
        return nullptr;
    }
    st->bindInt(1, id.primaryKey());
    std::shared_ptr<detail::Row> row;
    if (st->step() == SQLITE_ROW) {
        row = std::make_shared<detail::Row>();
        if (!readRow(impl, *st, storeId_, *row))
            row.reset();
    }
    st->reset();
    if (row)
        impl.rowCache[id] = row;
    else if (error)
        *error = "no such object";
    return row;
}

bool Coordinator::relatedIDs(const ObjectID& source, const Relationship& r, std::vector<ObjectID>& out,
                             std::string* error) {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    DamageCheck check{impl};
    if (!impl.open)
        return true; // nothing stored: only what the context holds
    std::string sqlText;
    if (usesJoinTable(r)) {
        const JoinInfo* info = impl.join(r);
        if (!info)
            return true;
        sqlText = info->sourceIsA ? "SELECT B, B_E FROM " + sql::quote(info->table) + " WHERE A = ?"
                                  : "SELECT A, A_E FROM " + sql::quote(info->table) + " WHERE B = ?";
    } else {
        const auto& ds = impl.entities[r.destination->index()];
        sqlText = "SELECT Z_PK, Z_ENT FROM " + sql::quote(ds.table->name) + " WHERE " +
                  sql::quote(keyColumn(r.inverse->name)) + " = ?";
    }
    std::string message;
    auto* st = impl.db.cached(sqlText, &message);
    if (!st) {
        if (error)
            *error = message;
        return false;
    }
    st->bindInt(1, source.primaryKey());
    int rc;
    while ((rc = st->step()) == SQLITE_ROW) {
        auto it = impl.byEnt.find(st->columnInt(1));
        if (it != impl.byEnt.end())
            out.emplace_back(it->second, st->columnInt(0), storeId_);
    }
    st->reset();
    if (rc != SQLITE_DONE) {
        if (error)
            *error = impl.db.lastError();
        return false;
    }
    return true;
}

// ---- Writing

namespace {

// The member sets of a save's join writes have long left the cache, and each costs two misses in a row (the
// set, then its slots): the set of a write some writes ahead is brought in, and the slots of a nearer one.
void prefetchMembers(const detail::JoinWrite* far, const detail::JoinWrite* near) {
    if (far)
        __builtin_prefetch(far->added);
    if (near)
        near->added->prefetch();
}

// Both ends of a many-to-many relationship list each change to it, and they share one table. A write from
// the end in the table's B column is mirrored when every member it adds or removes lists the same change
// back in this batch, from the end in the A column: it need not be written twice. (An import relates every
// member from both ends, and a row written twice cost as much as the first write.) Empty when none is.
// The members of the A end's writes are counted against the B end's, which in most of an import's tables are
// a few dozen categories (a category lists many items, each item a few categories): each item's set is read
// once, in order, where looking up every member of a category's set cost two cache misses. Where both ends
// are many (exhibitors and their booths, one each), a lookup still costs about what it did.
std::vector<bool> mirroredJoinWrites(const Coordinator::Impl& impl,
                                     const std::vector<detail::JoinWrite>& joins) {
    struct Ends {
        const JoinInfo* own = nullptr;     // as seen from the write's source
        const JoinInfo* inverse = nullptr; // null when the other end cannot mirror it
    };
    std::unordered_map<const Relationship*, Ends> ends;
    auto endsOf = [&](const Relationship* r) -> const Ends& {
        auto [it, added] = ends.try_emplace(r);
        if (added) {
            it->second.own = impl.join(*r);
            if (it->second.own && r->inverse && r->inverse->toMany && joinKey(*r) != joinKey(*r->inverse))
                it->second.inverse = impl.join(*r->inverse);
        }
        return it->second;
    };
    // A write from the B end, with how many of its added and removed members list it back.
    struct FromB {
        std::size_t write;
        std::size_t added = 0, removed = 0;
        bool twice = false; // its source wrote to the table twice: not counted
    };
    // By the table (as the A end sees it): the writes from the A end, and those from the B end by source.
    std::unordered_map<const JoinInfo*, std::vector<std::size_t>> fromA;
    std::unordered_map<const JoinInfo*, std::unordered_map<ObjectID, FromB>> fromB;
    for (std::size_t n = 0; n < joins.size(); ++n) {
        const Ends& e = endsOf(joins[n].relationship);
        if (!e.inverse)
            continue;
        if (e.own->sourceIsA) {
            fromA[e.own].push_back(n);
        } else if (auto [it, added] = fromB[e.inverse].try_emplace(joins[n].source, FromB{n}); !added) {
            it->second.twice = true;
        }
    }
    if (fromA.empty() || fromB.empty())
        return {};
    std::vector<bool> mirrored(joins.size(), false);
    for (const auto& [table, writes] : fromA) {
        auto b = fromB.find(table);
        if (b == fromB.end())
            continue;
        // A source that wrote to the table twice would have its members counted twice.
        std::vector<ObjectID> sources;
        sources.reserve(writes.size());
        for (std::size_t n : writes)
            sources.push_back(joins[n].source);
        if (!std::is_sorted(sources.begin(), sources.end()))
            std::sort(sources.begin(), sources.end());
        if (std::adjacent_find(sources.begin(), sources.end()) != sources.end())
            continue;
        auto& byB = b->second;
        auto count = [&](const ObjectID& source, const ObjectIDSet& members, bool added) {
            for (const auto& member : members) {
                auto w = byB.find(member);
                if (w == byB.end())
                    continue;
                const auto& back = joins[w->second.write];
                if ((added ? back.added : back.removed)->contains(source))
                    ++(added ? w->second.added : w->second.removed);
            }
        };
        for (std::size_t k = 0; k < writes.size(); ++k) {
            prefetchMembers(k + 8 < writes.size() ? &joins[writes[k + 8]] : nullptr,
                            k + 4 < writes.size() ? &joins[writes[k + 4]] : nullptr);
            const std::size_t n = writes[k];
            count(joins[n].source, *joins[n].added, true);
            count(joins[n].source, *joins[n].removed, false);
        }
        for (const auto& [source, w] : byB) {
            const auto& j = joins[w.write];
            mirrored[w.write] = !w.twice && w.added == j.added->size() && w.removed == j.removed->size();
        }
    }
    return mirrored;
}

// Binds every column of an inserted row.
void bindInsert(const Coordinator::Impl& impl, sql::Statement& st, const detail::RowWrite& w) {
    const Entity* e = w.id().entity();
    const auto& es = impl.entities[e->index()];
    int i = 1;
    st.bindInt(i++, w.id().primaryKey());
    st.bindInt(i++, es.ent);
    const auto& values = w.values();
    const auto& toOne = w.toOne();
    for (size_t a = 0; a < e->attributes().size(); ++a)
        if (es.attributeColumn[a] >= 0)
            bindAttribute(st, i++, values[a], e->attributes()[a]);
    for (size_t r = 0; r < e->relationships().size(); ++r) {
        if (es.keyColumn[r] < 0)
            continue;
        if (toOne[r]) {
            st.bindInt(i++, toOne[r].primaryKey());
            st.bindInt(i++, impl.entities[toOne[r].entity()->index()].ent);
        } else {
            st.bindNull(i++);
            st.bindNull(i++);
        }
    }
}

// Binds a many-to-many row: A, A_E, B, B_E.
void bindJoin(const Coordinator::Impl& impl, sql::Statement& st, const JoinInfo& info, const ObjectID& source,
              const ObjectID& destination) {
    const ObjectID& a = info.sourceIsA ? source : destination;
    const ObjectID& b = info.sourceIsA ? destination : source;
    st.bindInt(1, a.primaryKey());
    st.bindInt(2, impl.entities[a.entity()->index()].ent);
    st.bindInt(3, b.primaryKey());
    st.bindInt(4, impl.entities[b.entity()->index()].ent);
}

std::string joinInsertSql(const std::string& table) {
    return "INSERT OR IGNORE INTO " + sql::quote(table) + " (A, A_E, B, B_E) VALUES (?, ?, ?, ?)";
}

// How many rows a save inserts into each table, counted in one pass: each pass over the objects of a large save
// costs a cache miss per object.
struct InsertRuns {
    std::unordered_map<TableSchema*, std::size_t> byTable;

    InsertRuns(const Coordinator::Impl& impl, const detail::SaveBatch& batch) {
        const Entity* last = nullptr;
        std::size_t* count = nullptr;
        for (const auto& w : batch.inserts) {
            // The rows of a table mostly come one after another.
            if (const Entity* e = w.id().entity(); e != last) {
                last = e;
                count = &byTable[impl.entities[e->index()].table];
            }
            ++*count;
        }
    }
};

// The values of the objects a save inserts lie all over the heap, and an insert takes microseconds: each
// row's storage is brought into the cache while earlier rows are inserted, one level of pointers per row,
// so that no insert waits for memory and no prefetch waits for another.
class RowPrefetch {
public:
    explicit RowPrefetch(const std::vector<detail::RowWrite>& writes) : writes_(writes) {}

    // Before row n is written.
    void ahead(std::size_t n) const {
        if (n + 4 < writes_.size())
            __builtin_prefetch(writes_[n + 4].object);
        if (n + 3 < writes_.size()) {
            const auto& values = writes_[n + 3].values();
            const char* first = reinterpret_cast<const char*>(values.data());
            const char* end = reinterpret_cast<const char*>(values.data() + values.size());
            for (const char* p = first; p < end; p += kLine)
                __builtin_prefetch(p);
            __builtin_prefetch(writes_[n + 3].toOne().data());
        }
        if (n + 2 < writes_.size())
            for (const auto& v : writes_[n + 2].values()) {
                if (v.isText())
                    __builtin_prefetch(&v.asText());
                else if (v.isData())
                    __builtin_prefetch(&v.asData());
            }
        if (n + 1 < writes_.size())
            for (const auto& v : writes_[n + 1].values()) {
                if (v.isText())
                    __builtin_prefetch(v.asText().data());
                else if (v.isData())
                    __builtin_prefetch(v.asData().data());
            }
    }

private:
    static constexpr std::ptrdiff_t kLine = 64;
    const std::vector<detail::RowWrite>& writes_;
};

// Rows a save inserts into an empty table from which the model's ordered indexes of that table are built
// after the inserts.
constexpr std::size_t kDeferredIndexRows = 1000;

// Drops the named indexes of an empty table in the current transaction, and returns the statements that
// make them again, as the file holds them. A table that holds rows keeps its indexes.
bool deferIndexes(Coordinator::Impl& impl, const std::string& table, const std::vector<std::string>& names,
                  std::vector<std::string>& remake, std::string* error) {
    {
        sql::Statement any(impl.db.handle(), "SELECT 1 FROM " + sql::quote(table) + " LIMIT 1", error);
        if (!any.valid())
            return false;
        const int rc = any.step();
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            *error = impl.db.lastError();
            return false;
        }
    }
    for (const auto& name : names) {
        std::string create;
        {
            sql::Statement st(impl.db.handle(),
                              "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", error);
            if (!st.valid())
                return false;
            st.bindText(1, name);
            if (st.step() != SQLITE_ROW || st.isNull(0))
                continue;
            create = st.columnText(0);
        }
        if (!impl.db.exec("DROP INDEX " + sql::quote(name), error))
            return false;
        remake.push_back(std::move(create));
    }
    return true;
}

// A large insert into an empty table builds the table's indexes afterwards, in one sorted pass each, rather
// than entry by entry. The model's ordered indexes take values in no particular order (names, texts), so that
// nearly every entry would land on another page of the index. The indexes on relationship keys take their
// entries in order of the owners, but an insert that keeps them in step still searches each of them from the
// root and adds its entry to a page that the cache, small for such a save, may have written out already.
bool deferTableIndexes(Coordinator::Impl& impl, const InsertRuns& runs, std::vector<std::string>& remake,
                       std::string* error) {
    for (const auto& [table, count] : runs.byTable) {
        if (count < kDeferredIndexRows || (table->keyIndexes.empty() && table->orderedIndexes.empty()))
            continue;
        std::vector<std::string> names = table->keyIndexes;
        names.insert(names.end(), table->orderedIndexes.begin(), table->orderedIndexes.end());
        if (!deferIndexes(impl, table->name, names, remake, error))
            return false;
    }
    return true;
}

// A save that replaces most of a table that holds rows (an update that lists every object again, the replaced
// ones deleted) rewrites its indexes entry by entry, a search from the root for each entry of each row it
// inserts or deletes; built again over the rows that stay, in one sorted pass each, they cost a fraction of
// that. Every index of such a table is dropped in the current transaction and `remake` receives the
// statements that make them again, as the file holds them, to run once the table's rows are written. (Updates
// leave most indexes alone and are not counted.)
bool deferRewrittenIndexes(Coordinator::Impl& impl, const detail::SaveBatch& batch, const InsertRuns& runs,
                           std::vector<std::string>& remake, std::string* error) {
    auto changes = runs.byTable;
    for (const auto& id : batch.deletes)
        ++changes[impl.entities[id.entity()->index()].table];
    for (const auto& [table, count] : changes) {
        if (count < kDeferredIndexRows)
            continue;
        std::int64_t held = 0;
        {
            sql::Statement st(impl.db.handle(), "SELECT count(*) FROM " + sql::quote(table->name), error);
            if (!st.valid())
                return false;
            if (st.step() != SQLITE_ROW) {
                *error = impl.db.lastError();
                return false;
            }
            held = st.columnInt(0);
        }
        // An empty table's indexes are the inserts' to defer; a table mostly left as it is keeps them.
        if (held == 0 || std::size_t(held) > 2 * count)
            continue;
        std::vector<std::pair<std::string, std::string>> indexes;
        {
            sql::Statement st(impl.db.handle(),
                              "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND "
                              "sql IS NOT NULL ORDER BY name",
                              error);
            if (!st.valid())
                return false;
            st.bindText(1, table->name);
            while (st.step() == SQLITE_ROW)
                indexes.emplace_back(st.columnText(0), st.columnText(1));
        }
        for (auto& [name, create] : indexes) {
            if (!impl.db.exec("DROP INDEX " + sql::quote(name), error))
                return false;
            remake.push_back(std::move(create));
        }
    }
    return true;
}

// The same for the tables of many-to-many relationships: their rows come in the order of one end, and the
// index of the other end would take them in no order.
bool deferJoinIndexes(Coordinator::Impl& impl, const detail::SaveBatch& batch,
                      const std::vector<bool>& mirrored, std::vector<std::string>& remake,
                      std::string* error) {
    // Counted by relationship, whose join table is then found once: finding it spells its name.
    std::unordered_map<const Relationship*, std::size_t> byRelationship;
    for (std::size_t n = 0; n < batch.joins.size(); ++n)
        if (mirrored.empty() || !mirrored[n])
            byRelationship[batch.joins[n].relationship] += batch.joins[n].added->size();
    std::unordered_map<const JoinInfo*, std::size_t> rows;
    for (const auto& [relationship, count] : byRelationship)
        if (const JoinInfo* info = impl.join(*relationship))
            rows[info] += count;
    std::unordered_set<std::string> tables;
    for (const auto& [info, count] : rows)
        if (count >= kDeferredIndexRows && tables.insert(info->table).second &&
            !deferIndexes(impl, info->table, {joinBIndex(info->table)}, remake, error))
            return false;
    return true;
}

// The file's journal mode as the connection now has it: "wal", "delete"..., or empty when it cannot tell.
std::string setJournalMode(sql::Database& db, const char* mode) {
    std::string message;
    sql::Statement st(db.handle(), std::string("PRAGMA journal_mode=") + mode, &message);
    return st.valid() && st.step() == SQLITE_ROW ? st.columnText(0) : std::string();
}

// After a rollback: the text indexes that the transaction made are gone with it.
void recheckTextIndexes(Coordinator::Impl& impl) {
    std::string ignored;
    for (auto& table : impl.tables)
        for (auto& index : table->textIndexes)
            index.recheck(impl.db, &ignored);
}

// The tables with text indexes that a save fills from empty with at least kDeferredIndexRows rows: their
// indexes are made from the written rows in one statement each (see keepTextIndexes), where an entry a row
// costs a statement of its own with a search for an entry to replace. Read inside the save's transaction,
// before its first write.
bool tablesFilledFromEmpty(Coordinator::Impl& impl, const InsertRuns& runs,
                           std::unordered_set<TableSchema*>& out, std::string* error) {
    for (const auto& [table, count] : runs.byTable) {
        if (count < kDeferredIndexRows || table->textIndexes.empty())
            continue;
        sql::Statement any(impl.db.handle(), "SELECT 1 FROM " + sql::quote(table->name) + " LIMIT 1", error);
        if (!any.valid())
            return false;
        const int rc = any.step();
        if (rc == SQLITE_DONE)
            out.insert(table);
        else if (rc != SQLITE_ROW) {
            *error = impl.db.lastError();
            return false;
        }
    }
    return true;
}

// The tables with text indexes of which a save replaces most rows (an update that lists every object again,
// the replaced ones deleted), by the measure of deferRewrittenIndexes: entry by entry, each deleted row's
// entries are looked up and taken out of the index and each inserted row's put in, where the index made again
// from the rows that stay costs a fraction of that. Read inside the save's transaction, before its first
// write.
bool tablesRewritten(Coordinator::Impl& impl, const detail::SaveBatch& batch, const InsertRuns& runs,
                     std::unordered_set<TableSchema*>& out, std::string* error) {
    auto changes = runs.byTable;
    for (const auto& id : batch.deletes)
        ++changes[impl.entities[id.entity()->index()].table];
    for (const auto& [table, count] : changes) {
        if (count < kDeferredIndexRows || table->textIndexes.empty())
            continue;
        sql::Statement st(impl.db.handle(), "SELECT count(*) FROM " + sql::quote(table->name), error);
        if (!st.valid())
            return false;
        if (st.step() != SQLITE_ROW) {
            *error = impl.db.lastError();
            return false;
        }
        const std::int64_t held = st.columnInt(0);
        if (held > 0 && std::size_t(held) <= 2 * count)
            out.insert(table);
    }
    return true;
}

// The text indexes take the batch's texts in the same transaction as its rows, once they are written. The
// indexes of the tables in `filled` are made again from their rows, and those of the tables in `rewritten`
// dropped and made again.
bool keepTextIndexes(Coordinator::Impl& impl, const detail::SaveBatch& batch, const InsertRuns& runs,
                     std::unordered_set<TableSchema*> filled, const std::unordered_set<TableSchema*>& rewritten,
                     std::string* error) {
    for (TableSchema* table : filled)
        for (auto& index : table->textIndexes)
            if (!index.refill(impl.db, error))
                return false;
    for (TableSchema* table : rewritten) {
        if (filled.count(table))
            continue;
        for (auto& index : table->textIndexes)
            if (!index.make(impl.db, true, error))
                return false;
        filled.insert(table);
    }
    auto indexOf = [&](const EntitySchema& es, std::size_t attribute) -> sql::TextIndex* {
        const int i = es.textIndex[attribute];
        return i < 0 ? nullptr : &es.table->textIndexes[static_cast<std::size_t>(i)];
    };
    // The inserts are looked at only when some of them take entries one by one.
    const bool entryByEntry = std::any_of(runs.byTable.begin(), runs.byTable.end(), [&](const auto& t) {
        return !t.first->textIndexes.empty() && !filled.count(t.first);
    });
    for (std::size_t n = 0; entryByEntry && n < batch.inserts.size(); ++n) {
        const auto& w = batch.inserts[n];
        const auto& es = impl.entities[w.id().entity()->index()];
        if (es.table->textIndexes.empty() || filled.count(es.table))
            continue;
        for (std::size_t a = 0; a < es.textIndex.size(); ++a)
            if (sql::TextIndex* index = indexOf(es, a); index && w.values()[a].isText())
                if (!index->set(impl.db, w.id().primaryKey(), w.values()[a], error))
                    return false;
        for (const auto& narrowed : es.narrowed)
            if (w.values()[narrowed.attribute].isText() &&
                !es.table->textIndexes[narrowed.index].set(impl.db, w.id().primaryKey(),
                                                           w.values()[narrowed.attribute], error))
                return false;
    }
    for (const auto& w : batch.updates) {
        const auto& es = impl.entities[w.id().entity()->index()];
        if (filled.count(es.table))
            continue;
        for (std::size_t a = 0; a < es.textIndex.size() && !es.table->textIndexes.empty(); ++a)
            if (sql::TextIndex* index = indexOf(es, a); index && w.attributeMask[a])
                if (!index->set(impl.db, w.id().primaryKey(), w.values()[a], error))
                    return false;
        // A narrowed index also takes a row whose to-one now leads elsewhere.
        for (const auto& narrowed : es.narrowed)
            if ((w.attributeMask[narrowed.attribute] || w.relationshipMask[narrowed.relationship]) &&
                !es.table->textIndexes[narrowed.index].set(impl.db, w.id().primaryKey(),
                                                           w.values()[narrowed.attribute], error))
                return false;
    }
    for (const auto& id : batch.deletes) {
        TableSchema* table = impl.entities[id.entity()->index()].table;
        if (filled.count(table))
            continue;
        for (const auto& index : table->textIndexes)
            if (!index.remove(impl.db, id.primaryKey(), error))
                return false;
    }
    // A row that narrows indexes of another table deleted, or its flag written: which rows they hold may
    // have changed for many rows at once. That happens with imports only; an index made again costs less
    // than finding the rows it concerns.
    std::set<std::pair<TableSchema*, std::size_t>> narrowingChanged;
    for (const auto& id : batch.deletes)
        for (const auto& narrowed : impl.entities[id.entity()->index()].table->narrowing)
            narrowingChanged.insert(narrowed);
    for (const auto& w : batch.updates) {
        const Entity* entity = w.id().entity();
        for (const auto& narrowed : impl.entities[entity->index()].table->narrowing) {
            const auto& flag = narrowed.first->textIndexes[narrowed.second].narrowing()->flag;
            for (std::size_t a = 0; a < w.attributeMask.size(); ++a)
                if (w.attributeMask[a] && attributeColumn(entity->attributes()[a].name) == flag)
                    narrowingChanged.insert(narrowed);
        }
    }
    for (const auto& [table, index] : narrowingChanged)
        if (!filled.count(table) && !table->textIndexes[index].refill(impl.db, error))
            return false;
    return true;
}

} // namespace

bool Coordinator::save(const detail::SaveBatch& batch, std::string* error) {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    impl.writes = ++storeWrites;
    if (!impl.open) {
        if (error)
            *error = "the coordinator has no store";
        return false;
    }
    std::string message;
    auto fail = [&](std::string m) {
        impl.noteResult();
        impl.db.exec("ROLLBACK", nullptr);
        recheckTextIndexes(impl);
        if (error)
            *error = std::move(m);
        return false;
    };
    impl.checkpointer.beforeWrite();
    // The visitor's own data (the carried entities) must survive a power cut: its commits reach the disk
    // before they return. Imports, which write none of it, keep the cheaper commit that a crash of the
    // application cannot undo but a power cut may.
    const bool durable = !impl.durable.empty() && writesAnyOf(batch, impl.durable);
    if (durable && impl.path != ":memory:")
        impl.db.exec("PRAGMA synchronous=FULL", nullptr);
    // Settings changed for this save come back however it ends.
    struct RestoreSetting {
        Impl& impl;
        const char* sql; // null: nothing to restore
        ~RestoreSetting() {
            if (sql)
                impl.db.exec(sql, nullptr);
        }
    };
    const RestoreSetting restoreSynchronous{
        impl, durable && impl.path != ":memory:" ? "PRAGMA synchronous=NORMAL" : nullptr};
    // A save of a whole import writes its pages once and reads few of them: SQLite's own 2 MB of cache serve
    // it as fast as the reading cache, which would otherwise fill with tens of megabytes of new pages on top
    // of the import's objects. The reading cache takes its size back after the save. An update that rewrites
    // or deletes as many stored rows keeps the reading cache: it reads back the pages of their rows and
    // indexes, and in 2 MB it would read and write the same pages over and over.
    const bool bulk = impl.path != ":memory:" &&
                      batch.inserts.size() + batch.updates.size() + batch.joins.size() >= kBulkSaveRows;
    const bool smallCache = bulk && batch.updates.size() + batch.deletes.size() < kBulkSaveRows;
    if (smallCache)
        impl.db.exec("PRAGMA cache_size=-2000", nullptr);
    const RestoreSetting restoreCache{impl, smallCache ? kReadingCacheSize : nullptr};
    // A large insert writes its pages once, straight into the file under a rollback journal, rather than into
    // the WAL first and into the file again when the checkpoint copies them back: most of its pages are new,
    // and the journal keeps only the few that held something before. SQLite allows the switch only to the
    // file's sole connection; otherwise the save goes through the WAL as any other. The file is back in WAL
    // mode once the save ends, however it ends; a crash in between leaves a journal that the next open rolls
    // back.
    struct DirectWrite {
        Impl& impl;
        bool on = false;
        ~DirectWrite() {
            if (!on)
                return;
            if (setJournalMode(impl.db, "WAL") != "wal")
                fnd::log("The store {} stays in rollback journal mode: {}", impl.path, impl.db.lastError());
            impl.checkpointer.start(impl.db.handle(), impl.path, {});
        }
    } direct{impl};
    if (bulk && batch.inserts.size() >= kBulkSaveRows) {
        impl.checkpointer.stop();
        direct.on = true;
        setJournalMode(impl.db, "DELETE");
    }
    const auto mirrored = mirroredJoinWrites(impl, batch.joins);
    const InsertRuns runs(impl, batch);
    if (!impl.db.exec("BEGIN IMMEDIATE", &message)) {
        impl.noteResult();
        if (error)
            *error = message;
        return false;
    }
    std::unordered_set<TableSchema*> filledFromEmpty;
    if (batch.inserts.size() >= kDeferredIndexRows &&
        !tablesFilledFromEmpty(impl, runs, filledFromEmpty, &message))
        return fail(message);
    std::unordered_set<TableSchema*> rewritten;
    if (batch.inserts.size() + batch.deletes.size() >= kDeferredIndexRows &&
        !tablesRewritten(impl, batch, runs, rewritten, &message))
        return fail(message);
    std::vector<std::string> remake, remakeLast;
    if (batch.inserts.size() + batch.deletes.size() >= kDeferredIndexRows &&
        !deferRewrittenIndexes(impl, batch, runs, remakeLast, &message))
        return fail(message);
    if (batch.inserts.size() >= kDeferredIndexRows &&
        !deferTableIndexes(impl, runs, remake, &message))
        return fail(message);
    auto entOf = [&](const ObjectID& id) { return impl.entities[id.entity()->index()].ent; };
    // One statement per entity for the whole batch, every parameter bound anew for each row: finding and
    // clearing it row by row cost more than the insert itself.
    std::vector<sql::Statement*> inserters(impl.entities.size(), nullptr);
    RowPrefetch prefetch(batch.inserts);
    for (std::size_t n = 0; n < batch.inserts.size(); ++n) {
        const auto& w = batch.inserts[n];
        prefetch.ahead(n);
        const Entity* e = w.id().entity();
        auto*& st = inserters[e->index()];
        if (st)
            st->rewind();
        else if (!(st = impl.db.cached(impl.entities[e->index()].insertSql, &message)))
            return fail(message);
        bindInsert(impl, *st, w);
        if (st->step() != SQLITE_DONE)
            return fail(impl.db.lastError());
    }
    for (const auto& create : remake)
        if (!impl.db.exec(create, &message))
            return fail(message);
    // Updates come by table and key, and the rows of one table mostly change the same columns: the previous
    // row's statement serves the next unless its columns differ, without spelling and looking up its SQL.
    const detail::RowUpdate* previous = nullptr;
    sql::Statement* updater = nullptr;
    for (const auto& w : batch.updates) {
        const Entity* e = w.id().entity();
        const auto& es = impl.entities[e->index()];
        if (previous && previous->id().entity() == e && previous->attributeMask == w.attributeMask &&
            previous->relationshipMask == w.relationshipMask) {
            if (!updater)
                continue;
            updater->rewind();
        } else {
            previous = &w;
            updater = nullptr;
            std::string sets;
            for (size_t a = 0; a < e->attributes().size(); ++a)
                if (w.attributeMask[a] && es.attributeColumn[a] >= 0)
                    sets += (sets.empty() ? "" : ", ") +
                            sql::quote(attributeColumn(e->attributes()[a].name)) + " = ?";
            for (size_t r = 0; r < e->relationships().size(); ++r)
                if (w.relationshipMask[r] && es.keyColumn[r] >= 0)
                    sets += (sets.empty() ? "" : ", ") + sql::quote(keyColumn(e->relationships()[r].name)) +
                            " = ?, " + sql::quote(keyEntityColumn(e->relationships()[r].name)) + " = ?";
            if (sets.empty())
                continue;
            updater = impl.db.cached(
                "UPDATE " + sql::quote(es.table->name) + " SET " + sets + " WHERE Z_PK = ?", &message);
            if (!updater)
                return fail(message);
        }
        auto* st = updater;
        int i = 1;
        for (size_t a = 0; a < e->attributes().size(); ++a)
            if (w.attributeMask[a] && es.attributeColumn[a] >= 0)
                bindAttribute(*st, i++, w.values()[a], e->attributes()[a]);
        for (size_t r = 0; r < e->relationships().size(); ++r) {
            if (!w.relationshipMask[r] || es.keyColumn[r] < 0)
                continue;
            const ObjectID& target = w.toOne()[r];
            if (target) {
                st->bindInt(i++, target.primaryKey());
                st->bindInt(i++, entOf(target));
            } else {
                st->bindNull(i++);
                st->bindNull(i++);
            }
        }
        st->bindInt(i, w.id().primaryKey());
        if (st->step() != SQLITE_DONE)
            return fail(impl.db.lastError());
    }
    // One statement per relationship and direction for the whole batch; inverse relationships share their
    // table and so their statements, which is why every use binds all parameters anew.
    struct JoinStatement {
        const JoinInfo* info = nullptr;
        sql::Statement* st = nullptr;
    };
    std::unordered_map<const Relationship*, std::array<JoinStatement, 2>> joinStatements;
    remake.clear();
    if (!deferJoinIndexes(impl, batch, mirrored, remake, &message))
        return fail(message);
    for (std::size_t n = 0; n < batch.joins.size(); ++n) {
        prefetchMembers(n + 8 < batch.joins.size() ? &batch.joins[n + 8] : nullptr,
                        n + 4 < batch.joins.size() ? &batch.joins[n + 4] : nullptr);
        if (!mirrored.empty() && mirrored[n])
            continue;
        const auto& j = batch.joins[n];
        auto& statements = joinStatements[j.relationship];
        for (bool add : {true, false}) {
            const auto& members = add ? *j.added : *j.removed;
            if (members.empty())
                continue;
            JoinStatement& js = statements[add ? 1 : 0];
            if (!js.info) {
                js.info = impl.join(*j.relationship);
                if (!js.info)
                    break;
                std::string t = sql::quote(js.info->table);
                js.st = impl.db.cached(add ? joinInsertSql(js.info->table)
                                           : "DELETE FROM " + t + " WHERE A = ? AND B = ?",
                                       &message);
                if (!js.st)
                    return fail(message);
            }
            auto* st = js.st;
            for (const auto& destination : members) {
                st->rewind();
                if (add) {
                    bindJoin(impl, *st, *js.info, j.source, destination);
                } else {
                    st->bindInt(1, (js.info->sourceIsA ? j.source : destination).primaryKey());
                    st->bindInt(2, (js.info->sourceIsA ? destination : j.source).primaryKey());
                }
                if (st->step() != SQLITE_DONE)
                    return fail(impl.db.lastError());
            }
        }
    }
    for (const auto& create : remake)
        if (!impl.db.exec(create, &message))
            return fail(message);
    // A row and its rows in join tables go by statements found once per entity: a save that replaces many
    // objects deletes as many rows as it inserts.
    std::vector<std::vector<sql::Statement*>> deleters(impl.entities.size());
    for (const auto& id : batch.deletes) {
        auto& statements = deleters[id.entity()->index()];
        if (statements.empty()) {
            const auto& es = impl.entities[id.entity()->index()];
            auto* st =
                impl.db.cached("DELETE FROM " + sql::quote(es.table->name) + " WHERE Z_PK = ?", &message);
            if (!st)
                return fail(message);
            statements.push_back(st);
            for (const auto& r : id.entity()->relationships()) {
                if (!usesJoinTable(r))
                    continue;
                const JoinInfo* info = impl.join(r);
                if (!info)
                    continue;
                auto* js = impl.db.cached("DELETE FROM " + sql::quote(info->table) +
                                              (info->sourceIsA ? " WHERE A = ?" : " WHERE B = ?"),
                                          &message);
                if (!js)
                    return fail(message);
                statements.push_back(js);
            }
        }
        for (auto* st : statements) {
            st->rewind();
            st->bindInt(1, id.primaryKey());
            if (st->step() != SQLITE_DONE)
                return fail(impl.db.lastError());
        }
    }
    for (const auto& create : remakeLast)
        if (!impl.db.exec(create, &message))
            return fail(message);
    if (!keepTextIndexes(impl, batch, runs, filledFromEmpty, rewritten, &message))
        return fail(message);
    if (!impl.db.exec("COMMIT", &message))
        return fail(message);
    // New rows are read from the file when first asked for: the saving context holds them already.
    for (const auto& w : batch.updates)
        impl.rowCache.erase(w.id());
    for (const auto& id : batch.deletes)
        impl.rowCache.erase(id);
    return true;
}

// ---- Damage and what survives it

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

namespace {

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

} // namespace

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

} // namespace

void Coordinator::carryOverFrom(const std::string& asidePath) {
    auto& impl = *impl_;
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
    std::map<std::int64_t, const Entity*> oldEntities;
    // Read and write, so that SQLite may read the file's WAL whether or not its index came along; nothing is
    // written to it.
    if (old.open(asidePath, SQLITE_OPEN_READWRITE, &message)) {
        // A file cut short is refused whole unless the schema may be read past what it claims.
        old.exec("PRAGMA writable_schema=ON", nullptr);
        sql::Statement st(old.handle(), "SELECT Z_ENT, Z_NAME FROM Z_ENTITIES", &message);
        while (st.valid() && st.step() == SQLITE_ROW)
            if (const Entity* e = model_->entityNamed(st.columnText(1)))
                oldEntities[st.columnInt(0)] = e;
        // Without its own list, the numbers a new store of this model gives.
        if (oldEntities.empty() && st.valid())
            for (const auto& [ent, entity] : impl.byEnt)
                oldEntities[ent] = entity;
    }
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
    // The key of the row a link points to, read from the old file.
    auto keyOf = [&](const Entity* target, std::int64_t pk) -> fnd::Value {
        if (!target->attribute(carryOver_.keyAttribute))
            return {};
        std::string m;
        sql::Statement st(old.handle(),
                          "SELECT " + sql::quote(attributeColumn(carryOver_.keyAttribute)) + " FROM " +
                              sql::quote("T_" + target->root()->name()) + " WHERE Z_PK = ?",
                          &m);
        if (!st.valid())
            return {};
        st.bindInt(1, pk);
        return st.step() == SQLITE_ROW ? st.column(0) : fnd::Value();
    };
    for (TableSchema* table : tables) {
        bool whole = DamagedTableReader(old.handle(), table->name).read([&](sql::Statement& row) {
            auto found = oldEntities.find(row.columnInt(1));
            if (found == oldEntities.end() || !kept[found->second->index()])
                return;
            const Entity* e = found->second;
            const auto& es = impl.entities[e->index()];
            std::string m;
            auto* insert = impl.db.cached(es.insertSql, &m);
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
            std::vector<std::tuple<std::string, const Entity*, fnd::Value>> links;
            for (std::size_t r = 0; r < e->relationships().size(); ++r) {
                if (es.keyColumn[r] < 0)
                    continue;
                const auto& relationship = e->relationships()[r];
                int c = columnIndex(row, keyColumn(relationship.name));
                int ce = columnIndex(row, keyEntityColumn(relationship.name));
                auto target = c < 0 || ce < 0 || row.isNull(c) ? oldEntities.end()
                                                               : oldEntities.find(row.columnInt(ce));
                if (target != oldEntities.end() && kept[target->second->index()]) {
                    insert->bindInt(i++, row.columnInt(c));
                    insert->bindInt(i++, impl.entities[target->second->index()].ent);
                    continue;
                }
                // A row of another entity: tied again later by its key.
                if (target != oldEntities.end())
                    if (fnd::Value key = keyOf(target->second, row.columnInt(c)); !key.isNull())
                        links.emplace_back(relationship.name, target->second, std::move(key));
                insert->bindNull(i++);
                insert->bindNull(i++);
            }
            if (insert->step() != SQLITE_DONE) {
                insert->reset();
                return;
            }
            insert->reset();
            ++carryOverReport_.copied[e->name()];
            for (auto& [relationship, target, key] : links) {
                sql::Statement link(impl.db.handle(),
                                    "INSERT INTO Z_LINKS (K_ENTITY, K_PK, K_RELATIONSHIP, K_TARGET, K_VALUE) "
                                    "VALUES (?, ?, ?, ?, ?)",
                                    &m);
                link.bindText(1, e->name());
                link.bindInt(2, pk);
                link.bindText(3, relationship);
                link.bindText(4, target->name());
                link.bind(5, key);
                link.step();
            }
        });
        if (!whole)
            for (const auto& e : model_->entities())
                if (kept[e->index()] && impl.entities[e->index()].table == table)
                    carryOverReport_.incomplete.insert(e->name());
    }
    if (!impl.db.exec("COMMIT", &message)) {
        impl.db.exec("ROLLBACK", nullptr);
        carryOverReport_.copied.clear();
        lostEverything();
        return;
    }
    // The carried rows were copied as they were: their texts join the indexes here.
    if (impl.db.exec("BEGIN IMMEDIATE", &message)) {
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
