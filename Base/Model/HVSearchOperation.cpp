#include "Base/Model/HVSearchOperation.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

void HVSearchOperation::start() {
    if (isCancelled()) {
        setState(State::Finished);
        return;
    }
    if (!concurrent_) {
        main();
        return;
    }
    fnd::DispatchQueue::global().async([self = shared_from_this()] { self->main(); });
}

void HVSearchOperation::main() {
    if (isCancelled()) {
        setState(State::Finished);
        return;
    }
    setState(State::Executing);
    if (coordinator_) {
        // The context lives and dies on this thread; only identifiers leave it.
        auto context = store::Context::create(coordinator_, store::Context::Type::Private);
        store::FetchRequest request(entityName_);
        request.predicate = predicate_;
        request.sortDescriptors = sortDescriptors_;
        request.fetchLimit = fetchLimit_;
        request.share = share_;
        // Only identifiers leave: the store reads no more than the keys of the rows it finds.
        request.fetchBatchSize = fetchLimit_ ? fetchLimit_ : DefaultFetchLimit;
        std::string error; // a failed fetch finds nothing (and is logged by the context)
        auto objects = context->fetch(request, &error);
        if (!isCancelled()) {
            std::vector<store::ObjectID> ids;
            ids.reserve(objects.size());
            for (const auto& object : objects)
                ids.push_back(object->objectID());
            resultsIds_ = std::move(ids);
        }
    }
    setState(State::Finished);
}
