/*
 * Implements an SQLite virtual table whose rows are the integers of one key set, chosen by the
 * handle passed as its argument. install() registers the callbacks with the FoundKeys object as
 * their context; keysBestIndex plans a scan, then keysFilter fetches the set and keysEof,
 * keysColumn and keysNext walk it. FoundKeys::keys() runs a set's subquery through readKeys() when
 * it is first asked for and keeps the result. Cursors point into the kept sets, so clear() must
 * wait until no statement is still reading them.
 */
#include "Platform/Store/FoundKeys.h"

#include "Platform/Store/Sqlite.h"

#include <algorithm>
#include <cstring>

namespace store {
namespace sql {

namespace {

// sv_keys(handle): one row a key, in ascending order, in its column "value".
struct KeysTable {
    // Has to stay the first member: SQLite hands back a pointer to base, and the callbacks cast it
    // to the whole struct.
    sqlite3_vtab base{};
    FoundKeys* keys = nullptr;
};

struct KeysCursor {
    sqlite3_vtab_cursor base{};
    const std::vector<std::int64_t>* keys = nullptr;
    std::size_t at = 0;
};

// Both numbers follow the column order declared in keysConnect.
constexpr int kValueColumn = 0;
constexpr int kHandleColumn = 1;

int keysConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value INTEGER, handle HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    auto* table = new KeysTable;
    table->keys = static_cast<FoundKeys*>(aux);
    *out = &table->base;
    return SQLITE_OK;
}

int keysDisconnect(sqlite3_vtab* table) {
    delete reinterpret_cast<KeysTable*>(table);
    return SQLITE_OK;
}

int keysBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == kHandleColumn && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            // Without its handle the table has no rows to give.
            if (!c.usable)
                return SQLITE_CONSTRAINT;
            // argvIndex 1 delivers the handle to keysFilter as argv[0]. omit asks SQLite not to
            // compare the handle again on each row, where keysColumn answers null, which equals
            // nothing.
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 10;
            info->estimatedRows = 100;
            // Key sets are ascending, so a lone ascending ORDER BY on value needs no sort; any
            // other order is left to SQLite.
            if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == kValueColumn && !info->aOrderBy[0].desc)
                info->orderByConsumed = 1;
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT;
}

int keysOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &(new KeysCursor)->base;
    return SQLITE_OK;
}

int keysClose(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<KeysCursor*>(cursor);
    return SQLITE_OK;
}

// SQLite may call this repeatedly on one cursor, as for the inner table of a join, so set and
// position start over each time. A handle that is no integer gives no rows. A failed subquery
// gives an error, with keys on the empty vector because keysEof dereferences it.
int keysFilter(sqlite3_vtab_cursor* cursor, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<KeysCursor*>(cursor);
    auto* table = reinterpret_cast<KeysTable*>(cursor->pVtab);
    static const std::vector<std::int64_t> none;
    c->keys = &none;
    c->at = 0;
    if (idxNum != 1 || argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER)
        return SQLITE_OK;
    c->keys = table->keys->keys(sqlite3_value_int64(argv[0]));
    if (!c->keys) {
        c->keys = &none;
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int keysNext(sqlite3_vtab_cursor* cursor) {
    ++reinterpret_cast<KeysCursor*>(cursor)->at;
    return SQLITE_OK;
}

int keysEof(sqlite3_vtab_cursor* cursor) {
    const auto* c = reinterpret_cast<KeysCursor*>(cursor);
    return c->at >= c->keys->size();
}

int keysColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int column) {
    const auto* c = reinterpret_cast<KeysCursor*>(cursor);
    if (column == kValueColumn)
        sqlite3_result_int64(ctx, (*c->keys)[c->at]);
    else
        sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int keysRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<KeysCursor*>(cursor)->at);
    return SQLITE_OK;
}

const sqlite3_module kKeysModule = [] {
    sqlite3_module m;
    std::memset(&m, 0, sizeof m);
    // No xCreate: the table exists only as the function, never in a schema.
    m.xConnect = keysConnect;
    m.xBestIndex = keysBestIndex;
    m.xDisconnect = keysDisconnect;
    m.xOpen = keysOpen;
    m.xClose = keysClose;
    m.xFilter = keysFilter;
    m.xNext = keysNext;
    m.xEof = keysEof;
    m.xColumn = keysColumn;
    m.xRowid = keysRowid;
    return m;
}();

// A bind as the key of the cache tells it: its type and its value, texts with their length.
bool appendBind(std::string& key, const fnd::Value& value) {
    key += '\0';
    if (value.isNull()) {
        key += 'n';
    } else if (value.isInteger() || value.isBool()) {
        key += 'i' + std::to_string(value.asInt());
    } else if (value.isReal()) {
        const double d = value.asReal();
        key += 'r';
        key.append(reinterpret_cast<const char*>(&d), sizeof d);
    } else if (value.isText()) {
        const auto& text = value.asText();
        // The length keeps a text that itself holds a zero byte and a tag from reading as two
        // binds: "ab" becomes t2:ab.
        key += 't' + std::to_string(text.size()) + ':';
        key += text;
    } else {
        return false;
    }
    return true;
}

} // namespace

void FoundKeys::install(Database& db) {
    db_ = &db;
    sqlite3_create_module_v2(db.handle(), "sv_keys", &kKeysModule, this, nullptr);
}

// The handle is the index in sets_, so it holds only until clear(). The keys must be ascending, as
// keysBestIndex promises SQLite, and not null, which keys() takes for a set still to be read.
std::int64_t FoundKeys::add(KeySet keys) {
    sets_.push_back({std::move(keys), {}, {}, {}});
    return static_cast<std::int64_t>(sets_.size() - 1);
}

std::int64_t FoundKeys::add(std::string sql, std::vector<fnd::Value> binds,
                            std::function<void(const KeySet&)> read) {
    sets_.push_back({nullptr, std::move(sql), std::move(binds), std::move(read)});
    return static_cast<std::int64_t>(sets_.size() - 1);
}

const std::vector<std::int64_t>* FoundKeys::keys(std::int64_t handle) {
    static const std::vector<std::int64_t> none;
    if (handle < 0 || static_cast<std::size_t>(handle) >= sets_.size())
        return &none;
    auto& set = sets_[static_cast<std::size_t>(handle)];
    // A failed read leaves set.keys null, so the next request runs the subquery again. set refers
    // into sets_, so the read callback must not add or clear sets.
    if (!set.keys && db_) {
        set.keys = readKeys(*db_, set.sql, set.binds);
        if (set.keys && set.read)
            set.read(set.keys);
    }
    return set.keys.get();
}

std::optional<std::string> shareKey(const std::string& sql, const std::vector<fnd::Value>& binds) {
    std::string key = sql;
    for (const auto& bind : binds)
        if (!appendBind(key, bind))
            return std::nullopt;
    return key;
}

KeySet readKeys(Database& db, const std::string& sql, const std::vector<fnd::Value>& binds) {
    Statement* st = db.cached(sql, nullptr);
    if (!st)
        return nullptr;
    for (std::size_t i = 0; i < binds.size(); ++i)
        st->bind(static_cast<int>(i + 1), binds[i]);
    std::vector<std::int64_t> keys;
    int rc;
    while ((rc = st->step()) == SQLITE_ROW)
        if (!st->isNull(0))
            keys.push_back(st->columnInt(0));
    // Comes before the check of rc so that the cached statement is reset after a failure too.
    st->reset();
    if (rc != SQLITE_DONE)
        return nullptr;
    // Gives the order keysBestIndex relies on and one row per key: 7, null, 3, 7 ends as 3, 7.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return std::make_shared<const std::vector<std::int64_t>>(std::move(keys));
}

} // namespace sql

// Constructor and destructor stand here because creating and deleting Kept needs its full
// definition, from FoundKeys.h.
FetchShare::FetchShare() : kept_(std::make_unique<Kept>()) {}
FetchShare::~FetchShare() = default;

} // namespace store
