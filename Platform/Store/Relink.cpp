/*
 * Walks the coordinator's pending links, fetches the target of each by its key and sets it as the
 * source's to-one relationship. A link that does not resolve is skipped and left out of the
 * answer, so it can stay pending for a later try.
 */
#include "Platform/Store/Relink.h"

#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"

namespace store {

std::vector<std::int64_t> relinkCarriedObjects(Context& context, const std::string& keyAttribute) {
    std::vector<std::int64_t> tied;
    for (const PendingLink& link : context.coordinator()->pendingLinks()) {
        const Entity* target = context.entity(link.targetEntity);
        if (!target || !target->attribute(keyAttribute) ||
            !link.source.entity()->relationship(link.relationship))
            continue;
        FetchRequest request{link.targetEntity};
        request.predicate = Predicate::format("%K == %@", keyAttribute, link.key);
        request.fetchLimit = 1;
        // Fresh for each link, so an earlier link's failure does not make this one look failed.
        std::string error;
        auto found = context.fetch(request, &error);
        if (!error.empty() || found.empty())
            continue;
        auto source = context.existingObjectWithID(link.source, &error);
        if (!source)
            continue;
        source->setToOne(link.relationship, found.front());
        tied.push_back(link.rowid);
    }
    return tied;
}

} // namespace store
