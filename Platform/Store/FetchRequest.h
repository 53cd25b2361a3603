// What a fetch asks for: entity, filter, order, window and the form of the results.
#pragma once

#include "Platform/Store/Forward.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace store {

class SortDescriptor {
public:
    enum class Comparison { Plain, CaseInsensitive, Custom };
    // A total order over two values of the key path: negative, zero, positive.
    using Comparator = std::function<int(const Any&, const Any&)>;

    SortDescriptor(std::string keyPath, bool ascending = true, Comparison comparison = Comparison::Plain)
        : keyPath_(std::move(keyPath)), ascending_(ascending), comparison_(comparison) {}
    SortDescriptor(std::string keyPath, bool ascending, Comparator comparator)
        : keyPath_(std::move(keyPath)), ascending_(ascending), comparison_(Comparison::Custom),
          comparator_(std::move(comparator)) {}
    static SortDescriptor caseInsensitive(std::string keyPath, bool ascending = true) {
        return SortDescriptor(std::move(keyPath), ascending, Comparison::CaseInsensitive);
    }

    const std::string& keyPath() const { return keyPath_; }
    bool ascending() const { return ascending_; }
    Comparison comparison() const { return comparison_; }
    const Comparator& comparator() const { return comparator_; }

    int compare(const Any& a, const Any& b) const;
    std::string description() const;

private:
    std::string keyPath_;
    bool ascending_ = true;
    Comparison comparison_ = Comparison::Plain;
    Comparator comparator_;
};

enum class ResultType { Objects, ObjectIDs, Count, Dictionaries };

// Orders objects by the descriptors, ties by identity: the same order the store's SQL gives.
void sortObjects(std::vector<ObjectPtr>& objects, const std::vector<SortDescriptor>& sorts);

// What several fetches of one search read in common and keep for one another: the keys their subqueries
// find (the items whose fields hold the searched text, which every module's fetch asks for). Kept while the
// store is not written; fetches on any thread may share one. Its contents are the store's own.
class FetchShare {
public:
    FetchShare();
    ~FetchShare();
    FetchShare(const FetchShare&) = delete;
    FetchShare& operator=(const FetchShare&) = delete;

    struct Kept;
    Kept& kept() { return *kept_; }

private:
    std::unique_ptr<Kept> kept_;
};

struct FetchRequest {
    FetchRequest() = default;
    explicit FetchRequest(std::string entity) : entityName(std::move(entity)) {}

    std::string entityName;
    PredicatePtr predicate;
    std::vector<SortDescriptor> sortDescriptors;
    std::size_t fetchLimit = 0; // 0: no limit
    std::size_t fetchOffset = 0;
    std::size_t fetchBatchSize = 0; // a hint; results are complete
    ResultType resultType = ResultType::Objects;
    bool includesSubentities = true;
    bool includesPendingChanges = true;
    // Dictionaries: the attributes to read (all when empty) and whether equal dictionaries fold into one.
    std::vector<std::string> propertiesToFetch;
    bool returnsDistinctResults = false;
    // Shared with the other fetches of the same search, which then read their common subqueries once.
    std::shared_ptr<FetchShare> share;
};

} // namespace store
