// What an import of generic entity modules replaced and left behind: the imports detach replaced sections,
// fields, sorting modes and comments rather than delete them (an entity not listed again, or a visitor's note
// on a field, may still point at them); what nothing points at any more is deleted before the import saves,
// so that each update does not grow the store.
#pragma once

#include <cstddef>

namespace store {
class Context;
}

// Deletes, in the context, the replaced structure nothing refers to; answers how many objects it deleted.
std::size_t deleteReplacedStructure(store::Context& context);
