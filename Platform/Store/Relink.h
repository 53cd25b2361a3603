// Ties the rows carried over from a damaged store (see CarryOver) to the objects their links named, once
// objects with those keys are in the store again (after the event was imported anew).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace store {

class Context;

// Sets each pending link whose target the context finds (by the key attribute) and answers the links it tied;
// once the context is saved, Coordinator::forgetPendingLinks(tied) drops them.
std::vector<std::int64_t> relinkCarriedObjects(Context& context, const std::string& keyAttribute = "id");

} // namespace store
