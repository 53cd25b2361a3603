// Reading: a fetch as SQL as far as it goes, single rows and the members of relationships.
#include "Platform/Store/Coordinator.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/CoordinatorParts.h"
#include "Platform/Store/CoordinatorWhere.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/PredicateTree.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

namespace store {

using namespace internal;

namespace {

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

// Notes a damaged file whatever way the statements of a reading operation end.
struct DamageCheck {
    Coordinator::Impl& impl;
    ~DamageCheck() { impl.noteResult(); }
};

} // namespace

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

// The condition that keeps the rows of the plan's entity (and of those below it, when asked for) in its
// table; empty when every row of the table is one.
std::string entityFilter(const EntitySchema& es, const detail::FetchPlan& plan) {
    const Entity* e = plan.entity;
    if (plan.subentities && e->root() == e)
        return {};
    if (plan.subentities && es.subtree.size() > 1) {
        std::string filter = "Z_ENT IN (";
        for (size_t i = 0; i < es.subtree.size(); ++i)
            filter += (i ? ", " : "") + std::to_string(es.subtree[i]);
        return filter + ")";
    }
    return "Z_ENT = " + std::to_string(es.ent);
}

// A fetch as SQL, and how its rows are read.
struct FetchQuery {
    std::string sql;
    SqlWhere where;
    std::string whereClause; // " WHERE ..." or empty
    std::string table;       // quoted
    bool oneEntity = false;  // every row the query reads is of the plan's entity
    std::optional<std::string> order;
    // The sort descriptors' columns, when the rows are sorted here rather than by SQLite's sorter: except
    // under a window, where SQL keeps only the rows it needs.
    std::vector<std::pair<int, detail::RowOrder::Column>> sortColumns;
    bool sortHere = false;
    detail::RowOrder* rowOrder = nullptr; // set when the rows are sorted here
};

// The condition of the plan in SQL: the entity's rows, and what of the predicate SQL can express (exact says
// whether that is all of it).
void compileConditions(Coordinator::Impl& impl, const detail::FetchPlan& plan, FetchQuery& query,
                       bool& exact) {
    const auto& es = impl.entities[plan.entity->index()];
    const std::string filter = entityFilter(es, plan);
    query.oneEntity = filter == "Z_ENT = " + std::to_string(es.ent) ||
                      (filter.empty() && plan.entity->root() == plan.entity && es.subtree.size() == 1);
    exact = true;
    if (plan.predicate &&
        !compileWhere(impl, plan.entity, plan.predicate->root(), readsInIndexOrder(plan) ? plan.limit : 0,
                      plan.share, query.where, exact))
        exact = false;
    std::string conditions = filter;
    if (!query.where.text.empty())
        conditions += (conditions.empty() ? "" : " AND ") + query.where.text;
    query.whereClause = conditions.empty() ? "" : " WHERE " + conditions;
}

std::string dictionariesSql(const detail::FetchPlan& plan, const FetchQuery& query) {
    const Entity* e = plan.entity;
    std::string sqlText = plan.distinct ? "SELECT DISTINCT " : "SELECT ";
    for (size_t i = 0; i < plan.attributes.size(); ++i)
        sqlText += (i ? ", " : "") + sql::quote(attributeColumn(e->attributes()[plan.attributes[i]].name));
    sqlText += " FROM " + query.table + " AS Z_OUTER" + query.whereClause;
    if (query.order && !query.order->empty())
        sqlText += " ORDER BY " + *query.order;
    return sqlText;
}

// The rows' keys, the entity of each unless all are of one, the key attribute's value and the columns they
// are sorted by here.
std::string identitiesSql(Coordinator::Impl& impl, const detail::FetchPlan& plan, FetchQuery& query) {
    const Entity* e = plan.entity;
    // Rows of one entity need not say which: without Z_ENT, an index over the other columns read covers
    // the query, and SQLite reads its narrow entries in place of the table's wide rows.
    std::string sqlText = query.oneEntity ? "SELECT Z_PK, NULL" : "SELECT Z_PK, Z_ENT";
    if (plan.keyAttribute >= 0)
        sqlText += ", " + sql::quote(attributeColumn(e->attributes()[plan.keyAttribute].name));
    if (query.sortHere) {
        std::vector<detail::RowOrder::Column> columns;
        int next = plan.keyAttribute >= 0 ? 3 : 2;
        for (auto& [attribute, column] : query.sortColumns) {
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
        query.rowOrder = &impl.rowOrder;
    }
    sqlText += " FROM " + query.table + " AS Z_OUTER" + query.whereClause;
    if (query.order && !query.order->empty() && !query.sortHere)
        sqlText += " ORDER BY " + *query.order;
    return sqlText;
}

std::string rowsSql(Coordinator::Impl& impl, const detail::FetchPlan& plan, FetchQuery& query) {
    const auto& es = impl.entities[plan.entity->index()];
    std::string sqlText = es.table->select + query.whereClause;
    if (query.sortHere) {
        std::vector<detail::RowOrder::Column> columns;
        for (auto& [attribute, column] : query.sortColumns) {
            column.column = 2 + es.attributeColumn[attribute];
            columns.push_back(column);
        }
        impl.rowOrder.restart(std::move(columns));
        query.rowOrder = &impl.rowOrder;
    } else if (query.order && !query.order->empty()) {
        sqlText += " ORDER BY " + *query.order;
    }
    return sqlText;
}

// The fetch as SQL. out receives how much of the plan the SQL applies.
FetchQuery planQuery(Coordinator::Impl& impl, const detail::FetchPlan& plan, detail::FetchOutput& out) {
    const Entity* e = plan.entity;
    const auto& es = impl.entities[e->index()];
    FetchQuery query;
    compileConditions(impl, plan, query, out.filterExact);
    query.table = sql::quote(es.table->name);
    query.order =
        orderBy(impl, e, plan.sorts, plan.mode == detail::FetchPlan::Mode::Rows, &query.sortColumns);
    out.orderExact = query.order.has_value();
    const bool window = out.filterExact && out.orderExact && (plan.limit || plan.offset);
    query.sortHere =
        plan.mode == detail::FetchPlan::Mode::Rows && query.order && !window && !query.sortColumns.empty();
    if (plan.mode == detail::FetchPlan::Mode::Count) {
        query.sql = "SELECT COUNT(*) FROM " + query.table + " AS Z_OUTER" + query.whereClause;
    } else if (plan.mode == detail::FetchPlan::Mode::Dictionaries) {
        query.sql = dictionariesSql(plan, query);
    } else if (plan.identitiesOnly && out.filterExact && out.orderExact &&
               (plan.keyAttribute < 0 || es.attributeColumn[plan.keyAttribute] >= 0)) {
        out.identitiesOnly = true;
        query.sql = identitiesSql(impl, plan, query);
    } else {
        query.sql = rowsSql(impl, plan, query);
    }
    if (window && plan.mode != detail::FetchPlan::Mode::Count)
        query.sql += " LIMIT " + std::to_string(plan.limit ? static_cast<std::int64_t>(plan.limit) : -1) +
                     " OFFSET " + std::to_string(plan.offset);
    out.windowApplied = window && plan.mode != detail::FetchPlan::Mode::Count;
    return query;
}

// Each reads the statement's rows into out and returns the step's last result (SQLITE_DONE when all went).
int readCount(sql::Statement& st, detail::FetchOutput& out) {
    int rc = st.step();
    out.count = rc == SQLITE_ROW ? st.columnInt(0) : 0;
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

int readDictionaries(sql::Statement& st, const detail::FetchPlan& plan, detail::FetchOutput& out) {
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        fnd::Dictionary d;
        for (size_t i = 0; i < plan.attributes.size(); ++i) {
            const auto& a = plan.entity->attributes()[plan.attributes[i]];
            d.set(a.name, columnToValue(st, static_cast<int>(i), a));
        }
        out.dictionaries.emplace_back(std::move(d));
    }
    return rc;
}

int readIdentities(const Coordinator::Impl& impl, sql::Statement& st, const detail::FetchPlan& plan,
                   const FetchQuery& query, std::uint64_t storeId, KeyColumn& keys,
                   detail::FetchOutput& out) {
    const Entity* e = plan.entity;
    out.ids.reserve(1024);
    std::int64_t lastEnt = 0;
    const Entity* lastEntity = query.oneEntity ? e : nullptr;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        if (!query.oneEntity) {
            std::int64_t ent = st.columnInt(1);
            if (ent != lastEnt || !lastEntity) {
                auto found = impl.byEnt.find(ent);
                if (found == impl.byEnt.end())
                    continue;
                lastEnt = ent;
                lastEntity = found->second;
            }
        }
        out.ids.emplace_back(lastEntity, st.columnInt(0), storeId);
        if (plan.keyAttribute >= 0)
            keys.read(st, 2, e->attributes()[plan.keyAttribute]);
        if (query.rowOrder)
            query.rowOrder->add(st.handle(), out.ids.back().primaryKey());
    }
    return rc;
}

int readRows(const Coordinator::Impl& impl, sql::Statement& st, const detail::FetchPlan& plan,
             const FetchQuery& query, std::uint64_t storeId, detail::FetchOutput& out) {
    out.rows.reserve(256);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        if (plan.known) {
            auto ent = impl.byEnt.find(st.columnInt(1));
            if (ent != impl.byEnt.end() && plan.known(ObjectID(ent->second, st.columnInt(0), storeId))) {
                out.rows.emplace_back();
                out.rows.back().entity = ent->second;
                out.rows.back().primaryKey = st.columnInt(0);
                if (query.rowOrder)
                    query.rowOrder->add(st.handle(), out.rows.back().primaryKey);
                continue;
            }
        }
        out.rows.emplace_back();
        if (!readRow(impl, st, storeId, out.rows.back()))
            out.rows.pop_back();
        else if (query.rowOrder)
            query.rowOrder->add(st.handle(), out.rows.back().primaryKey);
    }
    return rc;
}

// Once every row is read: the rows sorted here put in their order, and the section keys taken in it.
void finishRows(const detail::FetchPlan& plan, detail::RowOrder* rowOrder, bool complete, KeyColumn& keys,
                detail::FetchOutput& out) {
    std::vector<std::uint32_t> positions;
    if (rowOrder && complete) {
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
    if (out.identitiesOnly && plan.keyAttribute >= 0 && complete)
        out.keys = keys.take(rowOrder ? &positions : nullptr);
}

} // namespace

bool Coordinator::fetch(const detail::FetchPlan& plan, detail::FetchOutput& out, std::string* error) {
    SARVIK_ASSERT(plan.entity && plan.entity->model() == model_.get(),
                  "a fetch asks for an entity of this model");
    SARVIK_ASSERT(plan.keyAttribute < static_cast<int>(plan.entity->attributes().size()),
                  "the key attribute is one of the entity's");
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    DamageCheck check{impl};
    if (!impl.open) {
        if (error)
            *error = "the coordinator has no store";
        return false;
    }
    impl.foundKeys.clear();
    const FetchQuery query = planQuery(impl, plan, out);
    std::string message;
    sql::Statement* st = impl.db.cached(query.sql, &message);
    if (!st) {
        if (error)
            *error = message;
        return false;
    }
    for (size_t i = 0; i < query.where.binds.size(); ++i)
        st->bind(static_cast<int>(i + 1), query.where.binds[i]);
    KeyColumn keys;
    const int rc = plan.mode == detail::FetchPlan::Mode::Count          ? readCount(*st, out)
                   : plan.mode == detail::FetchPlan::Mode::Dictionaries ? readDictionaries(*st, plan, out)
                   : out.identitiesOnly ? readIdentities(impl, *st, plan, query, storeId_, keys, out)
                                        : readRows(impl, *st, plan, query, storeId_, out);
    finishRows(plan, query.rowOrder, rc == SQLITE_DONE, keys, out);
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
    SARVIK_ASSERT(id && id.entity()->model() == model_.get(), "a row is read for an object of this model");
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

namespace {

// Where a to-many's members are read from: the members' key and entity columns, the column that holds the
// source's key, and the column that orders one source's members as an index on the source's key gives them.
// Nothing when nothing is stored of it.
struct MembersQuery {
    std::string table, members, source, order;
};

std::optional<MembersQuery> membersQuery(const Coordinator::Impl& impl, const Relationship& r) {
    if (usesJoinTable(r)) {
        const JoinInfo* info = impl.join(r);
        if (!info)
            return std::nullopt;
        // The pair (A, B) is the table's key; B has an index of its own.
        return info->sourceIsA ? MembersQuery{sql::quote(info->table), "B, B_E", "A", "B"}
                               : MembersQuery{sql::quote(info->table), "A, A_E", "B", "rowid"};
    }
    const auto& ds = impl.entities[r.destination->index()];
    return MembersQuery{sql::quote(ds.table->name), "Z_PK, Z_ENT", sql::quote(keyColumn(r.inverse->name)),
                        "Z_PK"};
}

// The keys one statement of a batched read takes: always as many, so that one cached statement serves every
// batch (a short batch repeats its last key).
constexpr std::size_t kBatchKeys = 500;

std::string batchPlaceholders() {
    std::string text = "?";
    for (std::size_t i = 1; i < kBatchKeys; ++i)
        text += ",?";
    return text;
}

// Calls read(first, end) for each batch of the positions (ordered by key) with at most kBatchKeys distinct
// keys, after binding them to st.
template <typename Read>
bool forEachBatch(sql::Statement& st, const std::vector<std::int64_t>& keys,
                  const std::vector<std::size_t>& order, Read read) {
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first, bound = 0;
        for (; end < order.size() && bound < kBatchKeys; ++end)
            if (end == first || keys[order[end]] != keys[order[end - 1]])
                st.bindInt(int(++bound), keys[order[end]]);
        // A key that would start a batch of its own belongs to it.
        while (end < order.size() && keys[order[end]] == keys[order[end - 1]])
            ++end;
        for (std::size_t i = bound; i < kBatchKeys; ++i)
            st.bindInt(int(i + 1), keys[order[end - 1]]);
        if (!read(first, end))
            return false;
        first = end;
    }
    return true;
}

// The positions of keys ordered by key.
std::vector<std::size_t> orderByKey(const std::vector<std::int64_t>& keys) {
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

} // namespace

bool Coordinator::relatedIDs(const ObjectID& source, const Relationship& r, std::vector<ObjectID>& out,
                             std::string* error) {
    SARVIK_ASSERT(source && source.entity()->isKindOf(r.owner), "the relationship is one of the source's");
    // A to-one's target is in the source's own row.
    SARVIK_ASSERT(r.toMany, "only a to-many's members are read on their own");
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    DamageCheck check{impl};
    if (!impl.open)
        return true; // nothing stored: only what the context holds
    const auto query = membersQuery(impl, r);
    if (!query)
        return true;
    std::string message;
    auto* st = impl.db.cached(
        "SELECT " + query->members + " FROM " + query->table + " WHERE " + query->source + " = ?", &message);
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

bool Coordinator::relatedIDs(std::span<const ObjectID> sources, const Relationship& r,
                             std::vector<std::pair<std::size_t, ObjectID>>& out, std::string* error) {
    SARVIK_ASSERT(r.toMany, "only a to-many's members are read on their own");
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    DamageCheck check{impl};
    if (!impl.open || sources.empty())
        return true;
    const auto query = membersQuery(impl, r);
    if (!query)
        return true;
    std::string message;
    auto* st = impl.db.cached("SELECT " + query->members + ", " + query->source + " FROM " + query->table +
                                  " WHERE " + query->source + " IN (" + batchPlaceholders() + ") ORDER BY " +
                                  query->source + ", " + query->order,
                              &message);
    if (!st) {
        if (error)
            *error = message;
        return false;
    }
    std::vector<std::int64_t> keys(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SARVIK_ASSERT(sources[i] && sources[i].entity()->isKindOf(r.owner),
                      "the relationship is one of the sources'");
        keys[i] = sources[i].primaryKey();
    }
    const std::vector<std::size_t> order = orderByKey(keys);
    const bool read = forEachBatch(*st, keys, order, [&](std::size_t first, std::size_t end) {
        int rc;
        std::size_t at = first;
        while ((rc = st->step()) == SQLITE_ROW) {
            const std::int64_t key = st->columnInt(2);
            while (at < end && keys[order[at]] < key)
                ++at;
            auto it = impl.byEnt.find(st->columnInt(1));
            if (it == impl.byEnt.end())
                continue;
            const ObjectID member(it->second, st->columnInt(0), storeId_);
            for (std::size_t i = at; i < end && keys[order[i]] == key; ++i)
                out.emplace_back(order[i], member);
        }
        st->reset();
        if (rc != SQLITE_DONE) {
            if (error)
                *error = impl.db.lastError();
            return false;
        }
        return true;
    });
    // Source after source, each one's members in the order read.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return read;
}

bool Coordinator::rows(std::span<const ObjectID> ids, std::vector<detail::Row>& out, std::string* error) {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    DamageCheck check{impl};
    out.assign(ids.size(), detail::Row{});
    if (!impl.open) {
        if (error)
            *error = "the coordinator has no store";
        return false;
    }
    // Table by table, each read in batches of keys.
    std::vector<std::size_t> byTable(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SARVIK_ASSERT(ids[i] && ids[i].entity()->model() == model_.get(),
                      "a row is read for an object of this model");
        byTable[i] = i;
    }
    auto tableOf = [&](std::size_t i) { return impl.entities[ids[i].entity()->index()].table; };
    std::stable_sort(byTable.begin(), byTable.end(),
                     [&](std::size_t a, std::size_t b) { return tableOf(a) < tableOf(b); });
    for (std::size_t first = 0; first < byTable.size();) {
        const TableSchema* table = tableOf(byTable[first]);
        std::size_t end = first;
        while (end < byTable.size() && tableOf(byTable[end]) == table)
            ++end;
        std::vector<std::size_t> positions(byTable.begin() + std::ptrdiff_t(first),
                                           byTable.begin() + std::ptrdiff_t(end));
        std::vector<std::int64_t> keys(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            keys[i] = ids[positions[i]].primaryKey();
        std::string message;
        auto* st = impl.db.cached(table->select + " WHERE Z_PK IN (" + batchPlaceholders() + ")", &message);
        if (!st) {
            if (error)
                *error = message;
            return false;
        }
        const std::vector<std::size_t> order = orderByKey(keys);
        const bool read = forEachBatch(*st, keys, order, [&](std::size_t from, std::size_t to) {
            int rc;
            while ((rc = st->step()) == SQLITE_ROW) {
                detail::Row row;
                if (!readRow(impl, *st, storeId_, row))
                    continue;
                const auto last = order.begin() + std::ptrdiff_t(to);
                auto at = std::lower_bound(order.begin() + std::ptrdiff_t(from), last, row.primaryKey,
                                           [&](std::size_t i, std::int64_t key) { return keys[i] < key; });
                // The same object asked for twice gets a copy; the last one takes the row.
                for (; at != last && keys[*at] == row.primaryKey; ++at)
                    out[positions[*at]] = std::next(at) != last && keys[*std::next(at)] == row.primaryKey
                                              ? row
                                              : std::move(row);
            }
            st->reset();
            if (rc != SQLITE_DONE) {
                if (error)
                    *error = impl.db.lastError();
                return false;
            }
            return true;
        });
        if (!read)
            return false;
        first = end;
    }
    return true;
}

} // namespace store
