// How many media items, and how many media categories holding items, the event has of a type: what decides
// which screen a menu opens for the type.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace store {
class Context;
}

// The items whose type is the type ("type == %@"); 0 when they cannot be counted.
std::size_t numberOfMediaWithType(const std::shared_ptr<store::Context>& context, const std::string& type);
// The categories holding at least one item of the type themselves ("ANY mediaItems.type == %@"); 0 when
// they cannot be counted.
std::size_t numberOfMediaCategoryWithType(const std::shared_ptr<store::Context>& context,
                                          const std::string& type);
