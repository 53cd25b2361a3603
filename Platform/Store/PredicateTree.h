// The parsed form of a predicate, shared by the in-memory evaluator and the SQL compiler.
#pragma once

#include "Platform/Store/Any.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store::detail {

struct PredicateNode;

struct Expr {
    enum class Base { Self, Constant, Variable, Aggregate, Subquery };
    Base base = Base::Self;
    Any constant;         // Constant
    std::string variable; // Variable (without "$"); the bound variable of a Subquery
    std::vector<std::shared_ptr<const Expr>> items; // Aggregate; Subquery: [collection]
    std::shared_ptr<const PredicateNode> subquery;  // Subquery
    // Keys applied to the base: names, "@count", "@sum", "@avg", "@min", "@max", "#first", "#last", "#<n>".
    std::vector<std::string> path;

    bool isKeyPathOnSelf() const { return base == Base::Self && !path.empty(); }
    bool isSelf() const { return base == Base::Self && path.empty(); }
    bool isConstant() const { return base == Base::Constant && path.empty(); }
};

enum class Op {
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    In,
    Contains,
    BeginsWith,
    EndsWith,
    Like,
    Matches,
    Between
};
enum class Modifier { Direct, Any, All, None };

enum TextOptions : unsigned { CaseInsensitive = 1, DiacriticInsensitive = 2 };

struct PredicateNode {
    enum class Kind { True, False, And, Or, Not, Comparison };
    Kind kind = Kind::True;
    std::vector<std::shared_ptr<const PredicateNode>> children;
    Modifier modifier = Modifier::Direct;
    Op op = Op::Equal;
    unsigned options = 0;
    Expr lhs, rhs;
};

// Text operations shared by the evaluator and the SQL functions, so both agree.
bool textOperation(Op op, unsigned options, std::string_view subject, std::string_view pattern);
// The same on texts folded already.
bool foldedTextOperation(Op op, const std::string& subject, const std::string& pattern);

// A pattern folded once for matching many subjects, as the store's SQL function does row after row.
struct FoldedPattern {
    FoldedPattern(unsigned options, std::string_view pattern);
    bool matches(Op op, std::string_view subject) const;

    std::string text;
    unsigned options;
    // The word of a LIKE pattern "*word*" without other wildcards, which matches as CONTAINS.
    std::optional<std::string> likeWord;
};

} // namespace store::detail
