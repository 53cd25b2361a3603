// A filter in the application's format-string syntax ("id == %@", "ANY categories IN %@"), parsed once into a
// tree that evaluates in memory and compiles to SQL with bound values.
#pragma once

#include "Platform/Store/Any.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class Entity;
namespace detail {
struct PredicateNode;
}

class Predicate {
public:
    // Arguments fill %@ (values, objects, lists), %K (a key path the program names), %d/%i/%f/%s in order.
    // Nothing when the text does not parse; the reason goes to *error (and the log when error is null).
    static std::shared_ptr<Predicate> parse(std::string_view format, const std::vector<Any>& arguments = {},
                                            std::string* error = nullptr);
    template <typename... Args>
    static std::shared_ptr<Predicate> format(std::string_view text, Args&&... args) {
        return parse(text, std::vector<Any>{Any(std::forward<Args>(args))...});
    }
    static std::shared_ptr<Predicate> truePredicate();
    static std::shared_ptr<Predicate> andPredicate(const std::vector<std::shared_ptr<Predicate>>& parts);
    static std::shared_ptr<Predicate> orPredicate(const std::vector<std::shared_ptr<Predicate>>& parts);
    static std::shared_ptr<Predicate> notPredicate(const std::shared_ptr<Predicate>& part);

    // Evaluates against an object, a value (dictionaries by key) or a list.
    bool evaluate(const Any& subject) const;

    // A canonical text of the tree with the arguments in place; equal filters give equal texts.
    std::string description() const;

    const detail::PredicateNode& root() const { return *root_; }
    const std::shared_ptr<const detail::PredicateNode>& rootPtr() const { return root_; }
    explicit Predicate(std::shared_ptr<const detail::PredicateNode> root) : root_(std::move(root)) {}

private:
    std::shared_ptr<const detail::PredicateNode> root_;
};

using PredicatePtr = std::shared_ptr<const Predicate>;

// Ordering of two values the way fetches sort and predicates compare: null first, then numbers (booleans and
// dates as numbers), texts in code order, data. Objects order by identity.
int compareAny(const Any& a, const Any& b);
// Case-insensitive ordering (texts folded first).
int compareAnyCaseInsensitive(const Any& a, const Any& b);

// Folds a text for comparison: case (lower), diacritics (marks removed), or both.
std::string foldText(std::string_view text, bool caseInsensitive, bool diacriticInsensitive);

} // namespace store
