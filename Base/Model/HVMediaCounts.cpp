/*
 * Counts stored objects of a type without loading them into the caller, by running a count request
 * on the context. Both public functions differ only in entity and predicate format and share
 * countWithType.
 */
#include "Base/Model/HVMediaCounts.h"

#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

namespace {

std::size_t countWithType(const std::shared_ptr<store::Context>& context, const char* entity,
                          const char* format, const std::string& type) {
    if (!context)
        return 0;
    store::FetchRequest request(entity);
    std::string error;
    // The type is passed as the argument for "%@", not pasted into the format, so quotes in it
    // cannot change the predicate.
    request.predicate = store::Predicate::parse(format, {type}, &error);
    if (!request.predicate)
        return 0;
    std::size_t count = context->count(request, &error);
    return error.empty() ? count : 0;
}

} // namespace

std::size_t numberOfMediaWithType(const std::shared_ptr<store::Context>& context, const std::string& type) {
    return countWithType(context, "HVMedium", "type == %@", type);
}

std::size_t numberOfMediaCategoryWithType(const std::shared_ptr<store::Context>& context,
                                          const std::string& type) {
    return countWithType(context, "HVMediaCategory", "ANY mediaItems.type == %@", type);
}
