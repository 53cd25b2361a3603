// A fetch run as an operation: the object identifiers of an entity's objects that match a predicate, in order,
// read in an object context of the operation's own on a store coordinator, so that it can run on any thread.
// The global search queues one per kind of the event and turns the identifiers into objects on the main
// thread; the map's route search runs one in place.
#pragma once

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ObjectID.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace store {
class Coordinator;
}

class HVSearchOperation : public fnd::Operation, public std::enable_shared_from_this<HVSearchOperation> {
public:
    enum class State { Ready = 0, Executing = 1, Finished = 2 };
    static constexpr std::size_t DefaultFetchLimit = 500;

    HVSearchOperation() = default;

    const std::string& entityName() const { return entityName_; }
    void setEntityName(std::string name) { entityName_ = std::move(name); }
    const store::PredicatePtr& predicate() const { return predicate_; }
    void setPredicate(store::PredicatePtr predicate) { predicate_ = std::move(predicate); }
    const std::vector<store::SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::vector<store::SortDescriptor> sorts) { sortDescriptors_ = std::move(sorts); }
    std::size_t fetchLimit() const { return fetchLimit_; }
    void setFetchLimit(std::size_t limit) { fetchLimit_ = limit; }
    const std::shared_ptr<store::Coordinator>& persistentStoreCoordinator() const { return coordinator_; }
    void setPersistentStoreCoordinator(std::shared_ptr<store::Coordinator> coordinator) {
        coordinator_ = std::move(coordinator);
    }
    // Shared with the other operations of the same search, which then read their common subqueries once.
    const std::shared_ptr<store::FetchShare>& fetchShare() const { return share_; }
    void setFetchShare(std::shared_ptr<store::FetchShare> share) { share_ = std::move(share); }
    // The text searched for: not read by the fetch, reported with the search's analytics hit.
    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text) { searchText_ = std::move(text); }
    // Whether start() hands the work to the global queue and returns at once.
    bool isConcurrentOperation() const { return concurrent_; }
    void setConcurrentOperation(bool concurrent) { concurrent_ = concurrent; }

    // Ready, executing, finished; a cancelled operation goes from ready to finished directly.
    State state() const { return state_.load(std::memory_order_acquire); }
    // The identifiers found, in fetch order; set before the operation is finished, unless it was cancelled.
    // Read them once state() is Finished.
    const std::vector<store::ObjectID>& resultsIds() const { return resultsIds_; }

    // Runs the operation outside an operation queue: in place, or on the global queue when concurrent. (An
    // operation queue runs main() on a thread of its own.)
    void start();
    void main() override;

private:
    void setState(State state) { state_.store(state, std::memory_order_release); }

    std::string entityName_;
    store::PredicatePtr predicate_;
    std::vector<store::SortDescriptor> sortDescriptors_;
    std::size_t fetchLimit_ = DefaultFetchLimit;
    std::shared_ptr<store::Coordinator> coordinator_;
    std::shared_ptr<store::FetchShare> share_;
    std::string searchText_;
    bool concurrent_ = false;
    std::atomic<State> state_{State::Ready};
    std::vector<store::ObjectID> resultsIds_;
};
