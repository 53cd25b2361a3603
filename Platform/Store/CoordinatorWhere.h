// A fetch's predicate compiled to an SQL condition on its entity's table, as far as SQL can say it. Private
// to the coordinator's sources.
#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/Store/Coordinator.h"

#include <cstddef>
#include <string>
#include <vector>

namespace store {

namespace detail {
struct PredicateNode;
}

namespace internal {

struct SqlWhere {
    std::string text;
    std::vector<fnd::Value> binds;
};

// Appends the condition to out; false when no part of it can be expressed, and exact cleared when only a part
// of it was. stopsAfter: the matches after which the fetch stops reading rows in the order of an index (its
// limit), or 0 when it reads every row. share: where the keys of subqueries are kept for the other fetches of
// a search, or null.
[[nodiscard]] bool compileWhere(Coordinator::Impl& impl, const Entity* entity,
                                const detail::PredicateNode& root, std::size_t stopsAfter, FetchShare* share,
                                SqlWhere& out, bool& exact);

} // namespace internal

} // namespace store
