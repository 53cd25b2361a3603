// Reading: a fetch compiled to SQL where it can be, single rows and the members of relationships.
#include "Platform/Store/Coordinator.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/CoordinatorParts.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/PredicateTree.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

namespace store {

using namespace internal;
using detail::Expr;
using detail::Op;
using detail::PredicateNode;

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

    // The rows among the owners a subquery finds. Under a fetch share, when the subquery compares texts row
    // by row (the costly kind), its keys are read once for the fetches of the share (the global search asks
    // the same one in each module's fetch): when the statement first needs them, as SQLite reads a subquery,
    // and kept. A kept set that is empty leaves nothing to read.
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
        return attributeComparison(ai, op, n.options, c, out);
    }

    // A comparison of a stored attribute of the entity with a constant.
    bool attributeComparison(int ai, Op op, unsigned options, const Any& c, SqlWhere& out) {
        const Attribute& a = entity_->attributes()[ai];
        std::string col = sql::quote(attributeColumn(a.name));
        if (a.type != AttributeType::String)
            options = 0;
        switch (op) {
        case Op::Equal:
        case Op::NotEqual:
            return equality(col, a, op == Op::Equal, options, c, out);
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
        case Op::Matches:
            return textComparison(col, ai, op, options, c, out);
        }
        return false;
    }

    // "==" or "!=" (eq false) on the attribute's column, a text compared with options row by row.
    bool equality(const std::string& col, const Attribute& a, bool eq, unsigned options, const Any& c,
                  SqlWhere& out) {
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
            out.text += std::string(eq ? "" : "NOT ") + "sv_text(" + std::to_string(int(Op::Equal)) + ", " +
                        std::to_string(options) + ", " + col + ", ?)";
            out.binds.push_back(*v);
            return true;
        }
        out.text += eq ? col + " = ?" : "(" + col + " IS NULL OR " + col + " <> ?)";
        out.binds.push_back(*v);
        return true;
    }

    // CONTAINS, BEGINSWITH, ENDSWITH, LIKE and MATCHES on a text attribute: row by row, after the rows that a
    // text index finds when it can tell.
    bool textComparison(const std::string& col, int ai, Op op, unsigned options, const Any& c,
                        SqlWhere& out) {
        const Attribute& a = entity_->attributes()[ai];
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
            out.text +=
                "sv_text(" + std::to_string(int(op)) + ", " + std::to_string(options) + ", " + col + ", ?)";
        }
        out.binds.push_back(c.value());
        return true;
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
    if (plan.predicate) {
        Compiler compiler(impl, plan.entity, readsInIndexOrder(plan) ? plan.limit : 0, plan.share);
        if (!compiler.node(plan.predicate->root(), query.where, exact))
            exact = false;
    }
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

} // namespace store
