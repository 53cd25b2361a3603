// A fetch's predicate compiled to SQL: comparisons of columns with bound values, subqueries over the tables
// of relationships, and the text indexes' candidates for text comparisons.
#include "Platform/Store/CoordinatorWhere.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/CoordinatorParts.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/PredicateTree.h"

#include <algorithm>
#include <charconv>

namespace store {

using namespace internal;
using detail::Expr;
using detail::Op;
using detail::PredicateNode;

namespace {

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
        case PredicateNode::Kind::And:
            return conjunction(n, out, exact);
        case PredicateNode::Kind::Or:
        case PredicateNode::Kind::Not:
            return disjunctionOrNegation(n, out);
        case PredicateNode::Kind::Comparison:
            return comparison(n, out);
        }
        return false;
    }

private:
    // The parts of an AND that SQL can say; exact is cleared when some are left to the evaluation in memory.
    bool conjunction(const PredicateNode& n, SqlWhere& out, bool& exact) {
        SARVIK_ASSERT(n.kind == PredicateNode::Kind::And, "a conjunction is an AND");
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
        if (std::any_of(parts.begin(), parts.end(), [](const SqlWhere& part) { return part.text == "0"; })) {
            out.text += "0";
            return true;
        }
        join(parts, " AND ", out);
        return true;
    }

    // An OR or a NOT, which SQL says whole or not at all: a part left to memory would change which rows it
    // keeps.
    bool disjunctionOrNegation(const PredicateNode& n, SqlWhere& out) {
        SARVIK_ASSERT(n.kind == PredicateNode::Kind::Or ||
                          (n.kind == PredicateNode::Kind::Not && n.children.size() == 1),
                      "a NOT has one part");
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

} // namespace

namespace internal {

bool compileWhere(Coordinator::Impl& impl, const Entity* entity, const PredicateNode& root,
                  std::size_t stopsAfter, FetchShare* share, SqlWhere& out, bool& exact) {
    Compiler compiler(impl, entity, stopsAfter, share);
    return compiler.node(root, out, exact);
}

} // namespace internal

} // namespace store
