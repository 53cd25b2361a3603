// Writing: a batch of inserts, updates, deletes and relationship changes in one transaction.
#include "Platform/Store/Coordinator.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/CoordinatorParts.h"
#include "Platform/Store/Object.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

namespace store {

using namespace internal;

namespace {

// Rows from which a save counts as a bulk write (an import).
constexpr std::size_t kBulkSaveRows = 20000;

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

// The member sets of a save's join writes have long left the cache, and each costs two misses in a row (the
// set, then its slots): the set and source identity of a write some writes ahead are brought in, and the
// slots of a nearer one.
void prefetchMembers(const detail::JoinWrite* far, const detail::JoinWrite* near) {
    if (far) {
        __builtin_prefetch(far->added);
        __builtin_prefetch(far->source);
    }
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
        if (n + 8 < joins.size())
            __builtin_prefetch(joins[n + 8].source);
        const Ends& e = endsOf(joins[n].relationship);
        if (!e.inverse)
            continue;
        if (e.own->sourceIsA) {
            fromA[e.own].push_back(n);
        } else if (auto [it, added] = fromB[e.inverse].try_emplace(*joins[n].source, FromB{n}); !added) {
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
            sources.push_back(*joins[n].source);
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
            count(*joins[n].source, *joins[n].added, true);
            count(*joins[n].source, *joins[n].removed, false);
        }
        for (const auto& [source, w] : byB) {
            const auto& j = joins[w.write];
            mirrored[w.write] = !w.twice && w.added == j.added->size() && w.removed == j.removed->size();
        }
    }
    return mirrored;
}

// An entity's inserted rows, found once for a whole batch: its statement, the attributes that have a column
// (each with whether its values go in as they are, as most do) and the relationships that have a key column,
// in column order.
struct Inserter {
    struct Column {
        std::uint32_t attribute;
        bool asIs;
    };
    sql::Statement* statement = nullptr;
    std::vector<Column> columns;
    std::vector<std::uint32_t> keys;
};

bool makeInserter(Coordinator::Impl& impl, const Entity* e, Inserter& out, std::string* error) {
    const auto& es = impl.entities[e->index()];
    if (!(out.statement = impl.db.cached(es.insertSql, error)))
        return false;
    const auto& attributes = e->attributes();
    for (std::size_t a = 0; a < attributes.size(); ++a) {
        if (es.attributeColumn[a] < 0)
            continue;
        // Booleans and transformable values take a step of their own (bindAttribute).
        const bool asIs =
            attributes[a].type != AttributeType::Bool && attributes[a].type != AttributeType::Transformable;
        out.columns.push_back({static_cast<std::uint32_t>(a), asIs});
    }
    for (std::size_t r = 0; r < e->relationships().size(); ++r)
        if (es.keyColumn[r] >= 0)
            out.keys.push_back(static_cast<std::uint32_t>(r));
    return true;
}

// Binds every column of an inserted row.
void bindInsert(const Coordinator::Impl& impl, const Inserter& in, const detail::RowWrite& w) {
    const Entity* e = w.id().entity();
    sql::Statement& st = *in.statement;
    st.bindInt(1, w.id().primaryKey());
    st.bindInt(2, impl.entities[e->index()].ent);
    int i = 3;
    const fnd::Value* values = w.values().data();
    for (const auto& c : in.columns) {
        if (c.asIs)
            st.bindUncopied(i++, values[c.attribute]);
        else
            bindAttribute(st, i++, values[c.attribute], e->attributes()[c.attribute]);
    }
    const ObjectID* toOne = w.toOne().data();
    for (std::uint32_t r : in.keys) {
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

int rootIndexOf(const detail::RowWrite& w) {
    return w.id().entity()->root()->index();
}

// The rows a save inserts, by table. They come in save order, a table's rows one after another, and each pass
// over the objects of a large save costs a cache miss per object: the end of each table's run is found in
// steps that double and then halve, looking at a few dozen objects a table.
struct InsertRuns {
    struct Run {
        int root; // its model index
        std::size_t first, count;
    };
    std::vector<Run> runs;
    std::unordered_map<TableSchema*, std::size_t> byTable;

    InsertRuns(const Coordinator::Impl& impl, const detail::SaveBatch& batch) {
        const auto& inserts = batch.inserts;
        for (std::size_t first = 0; first < inserts.size();) {
            const int root = rootIndexOf(inserts[first]);
            std::size_t in = first, step = 1; // inserts[in] is of the run
            while (in + step < inserts.size() && rootIndexOf(inserts[in + step]) == root) {
                in += step;
                step *= 2;
            }
            std::size_t out = std::min(in + step, inserts.size()); // past the run
            while (out - in > 1) {
                const std::size_t middle = in + (out - in) / 2;
                (rootIndexOf(inserts[middle]) == root ? in : out) = middle;
            }
            runs.push_back({root, first, out - first});
            byTable[impl.entities[static_cast<std::size_t>(root)].table] += out - first;
            first = out;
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
                if (v.isText() || v.isData())
                    v.prefetch();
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
                     std::unordered_set<TableSchema*> filled,
                     const std::unordered_set<TableSchema*>& rewritten, std::string* error) {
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

// Whether the batch writes a row of the entities (by model index). The inserts are looked at a table at a
// time: only the tables of the entities' trees are looked at row by row.
bool writesAnyOf(const Model& model, const detail::SaveBatch& batch, const InsertRuns& runs,
                 const std::vector<bool>& entities) {
    auto of = [&](const ObjectID& id) { return entities[id.entity()->index()]; };
    std::vector<bool> trees(model.entities().size(), false);
    for (const auto& e : model.entities())
        if (entities[e->index()])
            trees[e->root()->index()] = true;
    for (const auto& run : runs.runs)
        if (trees[static_cast<std::size_t>(run.root)] &&
            std::any_of(batch.inserts.begin() + static_cast<std::ptrdiff_t>(run.first),
                        batch.inserts.begin() + static_cast<std::ptrdiff_t>(run.first + run.count),
                        [&](const auto& w) { return of(w.id()); }))
            return true;
    return std::any_of(batch.updates.begin(), batch.updates.end(),
                       [&](const auto& w) { return of(w.id()); }) ||
           std::any_of(batch.deletes.begin(), batch.deletes.end(), of) ||
           std::any_of(batch.joins.begin(), batch.joins.end(), [&](const auto& j) { return of(*j.source); });
}

// What a save is handed, as Context::save makes it.
[[maybe_unused]] bool wellFormed(const detail::SaveBatch& batch) {
    const auto& inserts = batch.inserts;
    return std::all_of(inserts.begin(), inserts.end(), [](const auto& w) { return w.object != nullptr; }) &&
           std::is_sorted(inserts.begin(), inserts.end(),
                          [](const auto& a, const auto& b) { return rootIndexOf(a) < rootIndexOf(b); }) &&
           std::all_of(batch.updates.begin(), batch.updates.end(),
                       [](const auto& w) {
                           return w.object &&
                                  w.attributeMask.size() == w.id().entity()->attributes().size() &&
                                  w.relationshipMask.size() == w.id().entity()->relationships().size();
                       }) &&
           std::all_of(batch.joins.begin(), batch.joins.end(),
                       [](const auto& j) { return j.relationship && j.source && j.added && j.removed; });
}

// The settings a save changes for its own time, as they were again however it ends.
class SaveSettings {
public:
    SaveSettings(Coordinator::Impl& impl, const detail::SaveBatch& batch, bool durable) : impl_(impl) {
        const bool onDisk = impl.path != ":memory:";
        // The visitor's own data (the carried entities) must survive a power cut: its commits reach the disk
        // before they return. Imports, which write none of it, keep the cheaper commit that a crash of the
        // application cannot undo but a power cut may.
        if (durable && onDisk) {
            impl.db.exec("PRAGMA synchronous=FULL", nullptr);
            restoreSynchronous_ = true;
        }
        // A save of a whole import writes its pages once and reads few of them: SQLite's own 2 MB of cache
        // serve it as fast as the reading cache, which would otherwise fill with tens of megabytes of new
        // pages on top of the import's objects. The reading cache takes its size back after the save. An
        // update that rewrites or deletes as many stored rows keeps the reading cache: it reads back the
        // pages of their rows and indexes, and in 2 MB it would read and write the same pages over and over.
        const bool bulk =
            onDisk && batch.inserts.size() + batch.updates.size() + batch.joins.size() >= kBulkSaveRows;
        if (bulk && batch.updates.size() + batch.deletes.size() < kBulkSaveRows) {
            impl.db.exec("PRAGMA cache_size=-2000", nullptr);
            restoreCache_ = true;
        }
        // A large insert writes its pages once, straight into the file under a rollback journal, rather than
        // into the WAL first and into the file again when the checkpoint copies them back: most of its pages
        // are new, and the journal keeps only the few that held something before. SQLite allows the switch
        // only to the file's sole connection; otherwise the save goes through the WAL as any other. The file
        // is back in WAL mode once the save ends, however it ends; a crash in between leaves a journal that
        // the next open rolls back.
        if (bulk && batch.inserts.size() >= kBulkSaveRows) {
            impl.checkpointer.stop();
            direct_ = true;
            setJournalMode(impl.db, "DELETE");
        }
    }
    SaveSettings(const SaveSettings&) = delete;
    SaveSettings& operator=(const SaveSettings&) = delete;

    ~SaveSettings() {
        if (direct_) {
            if (setJournalMode(impl_.db, "WAL") != "wal")
                fnd::log("The store {} stays in rollback journal mode: {}", impl_.path, impl_.db.lastError());
            impl_.checkpointer.start(impl_.db.handle(), impl_.path, {});
        }
        if (restoreCache_)
            impl_.db.exec(kReadingCacheSize, nullptr);
        if (restoreSynchronous_)
            impl_.db.exec("PRAGMA synchronous=NORMAL", nullptr);
    }

private:
    Coordinator::Impl& impl_;
    bool restoreSynchronous_ = false, restoreCache_ = false, direct_ = false;
};

// Runs each statement that makes an index again.
bool remakeIndexes(Coordinator::Impl& impl, const std::vector<std::string>& remake, std::string* error) {
    return std::all_of(remake.begin(), remake.end(),
                       [&](const std::string& create) { return impl.db.exec(create, error); });
}

// The inserted rows, one statement per entity for the whole batch, every parameter bound anew for each row:
// finding and clearing it row by row cost more than the insert itself.
bool writeInserts(Coordinator::Impl& impl, const detail::SaveBatch& batch, std::string* error) {
    std::vector<Inserter> inserters(impl.entities.size());
    RowPrefetch prefetch(batch.inserts);
    for (std::size_t n = 0; n < batch.inserts.size(); ++n) {
        const auto& w = batch.inserts[n];
        prefetch.ahead(n);
        const Entity* e = w.id().entity();
        Inserter& in = inserters[e->index()];
        if (in.statement)
            in.statement->rewind();
        else if (!makeInserter(impl, e, in, error))
            return false;
        bindInsert(impl, in, w);
        if (in.statement->step() != SQLITE_DONE) {
            *error = impl.db.lastError();
            return false;
        }
    }
    return true;
}

// "A = ?, B = ?" for the columns an update writes; empty when it writes none.
std::string updatedColumns(const Coordinator::Impl& impl, const detail::RowUpdate& w) {
    const Entity* e = w.id().entity();
    const auto& es = impl.entities[e->index()];
    std::string sets;
    for (std::size_t a = 0; a < e->attributes().size(); ++a)
        if (w.attributeMask[a] && es.attributeColumn[a] >= 0)
            sets +=
                (sets.empty() ? "" : ", ") + sql::quote(attributeColumn(e->attributes()[a].name)) + " = ?";
    for (std::size_t r = 0; r < e->relationships().size(); ++r)
        if (w.relationshipMask[r] && es.keyColumn[r] >= 0)
            sets += (sets.empty() ? "" : ", ") + sql::quote(keyColumn(e->relationships()[r].name)) +
                    " = ?, " + sql::quote(keyEntityColumn(e->relationships()[r].name)) + " = ?";
    return sets;
}

// Binds the columns an update writes, then its key.
void bindUpdate(const Coordinator::Impl& impl, sql::Statement& st, const detail::RowUpdate& w) {
    const Entity* e = w.id().entity();
    const auto& es = impl.entities[e->index()];
    int i = 1;
    for (std::size_t a = 0; a < e->attributes().size(); ++a)
        if (w.attributeMask[a] && es.attributeColumn[a] >= 0)
            bindAttribute(st, i++, w.values()[a], e->attributes()[a]);
    for (std::size_t r = 0; r < e->relationships().size(); ++r) {
        if (!w.relationshipMask[r] || es.keyColumn[r] < 0)
            continue;
        const ObjectID& target = w.toOne()[r];
        if (target) {
            st.bindInt(i++, target.primaryKey());
            st.bindInt(i++, impl.entities[target.entity()->index()].ent);
        } else {
            st.bindNull(i++);
            st.bindNull(i++);
        }
    }
    st.bindInt(i, w.id().primaryKey());
}

// Updates come by table and key, and the rows of one table mostly change the same columns: the previous
// row's statement serves the next unless its columns differ, without spelling and looking up its SQL.
bool writeUpdates(Coordinator::Impl& impl, const detail::SaveBatch& batch, std::string* error) {
    const detail::RowUpdate* previous = nullptr;
    sql::Statement* updater = nullptr;
    for (const auto& w : batch.updates) {
        const Entity* e = w.id().entity();
        if (previous && previous->id().entity() == e && previous->attributeMask == w.attributeMask &&
            previous->relationshipMask == w.relationshipMask) {
            if (!updater)
                continue;
            updater->rewind();
        } else {
            previous = &w;
            updater = nullptr;
            const std::string sets = updatedColumns(impl, w);
            if (sets.empty())
                continue;
            updater = impl.db.cached("UPDATE " + sql::quote(impl.entities[e->index()].table->name) + " SET " +
                                         sets + " WHERE Z_PK = ?",
                                     error);
            if (!updater)
                return false;
        }
        bindUpdate(impl, *updater, w);
        if (updater->step() != SQLITE_DONE) {
            *error = impl.db.lastError();
            return false;
        }
    }
    return true;
}

// The rows of many-to-many tables, one statement per relationship and direction for the whole batch; inverse
// relationships share their table and so their statements, which is why every use binds all parameters anew.
// The writes that `mirrored` marks are left to the other end.
bool writeJoins(Coordinator::Impl& impl, const detail::SaveBatch& batch, const std::vector<bool>& mirrored,
                std::string* error) {
    struct JoinStatement {
        const JoinInfo* info = nullptr;
        sql::Statement* st = nullptr;
    };
    std::unordered_map<const Relationship*, std::array<JoinStatement, 2>> joinStatements;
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
                                       error);
                if (!js.st)
                    return false;
            }
            auto* st = js.st;
            for (const auto& destination : members) {
                st->rewind();
                if (add) {
                    bindJoin(impl, *st, *js.info, *j.source, destination);
                } else {
                    st->bindInt(1, (js.info->sourceIsA ? *j.source : destination).primaryKey());
                    st->bindInt(2, (js.info->sourceIsA ? destination : *j.source).primaryKey());
                }
                if (st->step() != SQLITE_DONE) {
                    *error = impl.db.lastError();
                    return false;
                }
            }
        }
    }
    return true;
}

// The statements that delete a row of the entity and its rows in join tables.
bool deleteStatements(Coordinator::Impl& impl, const Entity* entity, std::vector<sql::Statement*>& out,
                      std::string* error) {
    const auto& es = impl.entities[entity->index()];
    auto* st = impl.db.cached("DELETE FROM " + sql::quote(es.table->name) + " WHERE Z_PK = ?", error);
    if (!st)
        return false;
    out.push_back(st);
    for (const auto& r : entity->relationships()) {
        if (!usesJoinTable(r))
            continue;
        const JoinInfo* info = impl.join(r);
        if (!info)
            continue;
        auto* js = impl.db.cached("DELETE FROM " + sql::quote(info->table) +
                                      (info->sourceIsA ? " WHERE A = ?" : " WHERE B = ?"),
                                  error);
        if (!js)
            return false;
        out.push_back(js);
    }
    return true;
}

// A row and its rows in join tables go by statements found once per entity: a save that replaces many
// objects deletes as many rows as it inserts.
bool writeDeletes(Coordinator::Impl& impl, const detail::SaveBatch& batch, std::string* error) {
    std::vector<std::vector<sql::Statement*>> deleters(impl.entities.size());
    for (const auto& id : batch.deletes) {
        auto& statements = deleters[id.entity()->index()];
        if (statements.empty() && !deleteStatements(impl, id.entity(), statements, error))
            return false;
        for (auto* st : statements) {
            st->rewind();
            st->bindInt(1, id.primaryKey());
            if (st->step() != SQLITE_DONE) {
                *error = impl.db.lastError();
                return false;
            }
        }
    }
    return true;
}

// Every write of the batch inside the transaction under way: the rows and their indexes, then the join rows,
// the deletions and the text indexes. An index that would take a large batch's entries one by one is dropped
// first and made again from the written rows.
bool writeBatch(Coordinator::Impl& impl, const detail::SaveBatch& batch, const InsertRuns& runs,
                const std::vector<bool>& mirrored, std::string* error) {
    const bool manyInserts = batch.inserts.size() >= kDeferredIndexRows;
    const bool manyChanges = batch.inserts.size() + batch.deletes.size() >= kDeferredIndexRows;
    std::unordered_set<TableSchema*> filledFromEmpty, rewritten;
    std::vector<std::string> remake, remakeJoins, remakeLast;
    return (!manyInserts || tablesFilledFromEmpty(impl, runs, filledFromEmpty, error)) &&
           (!manyChanges || tablesRewritten(impl, batch, runs, rewritten, error)) &&
           (!manyChanges || deferRewrittenIndexes(impl, batch, runs, remakeLast, error)) &&
           (!manyInserts || deferTableIndexes(impl, runs, remake, error)) &&
           writeInserts(impl, batch, error) && remakeIndexes(impl, remake, error) &&
           writeUpdates(impl, batch, error) && deferJoinIndexes(impl, batch, mirrored, remakeJoins, error) &&
           writeJoins(impl, batch, mirrored, error) && remakeIndexes(impl, remakeJoins, error) &&
           writeDeletes(impl, batch, error) && remakeIndexes(impl, remakeLast, error) &&
           keepTextIndexes(impl, batch, runs, filledFromEmpty, rewritten, error);
}

} // namespace

bool Coordinator::save(const detail::SaveBatch& batch, std::string* error) {
    SARVIK_ASSERT(wellFormed(batch), "a batch of live objects with their inserts in save order");
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    impl.writes = ++storeWrites;
    if (!impl.open) {
        if (error)
            *error = "the coordinator has no store";
        return false;
    }
    impl.checkpointer.beforeWrite();
    const InsertRuns runs(impl, batch);
    const SaveSettings settings(impl, batch,
                                !impl.durable.empty() && writesAnyOf(*model_, batch, runs, impl.durable));
    const auto mirrored = mirroredJoinWrites(impl, batch.joins);
    std::string message;
    if (!impl.db.exec("BEGIN IMMEDIATE", &message)) {
        impl.noteResult();
        if (error)
            *error = message;
        return false;
    }
    if (!writeBatch(impl, batch, runs, mirrored, &message) || !impl.db.exec("COMMIT", &message)) {
        impl.noteResult();
        impl.db.exec("ROLLBACK", nullptr);
        recheckTextIndexes(impl);
        if (error)
            *error = std::move(message);
        return false;
    }
    // New rows are read from the file when first asked for: the saving context holds them already.
    for (const auto& w : batch.updates)
        impl.rowCache.erase(w.id());
    for (const auto& id : batch.deletes)
        impl.rowCache.erase(id);
    return true;
}

} // namespace store
