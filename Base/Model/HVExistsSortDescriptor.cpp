/*
 * Puts objects with a value at the key path before those without, once for objects in memory and
 * once as a descriptor for the store.
 */
#include "Base/Model/HVExistsSortDescriptor.h"

#include "Platform/Store/Any.h"
#include "Platform/Store/Object.h"

// A null object counts as one without a value.
int HVExistsSortDescriptor::compareObject(const store::ObjectPtr& a, const store::ObjectPtr& b) const {
    auto present = [&](const store::ObjectPtr& object) {
        return object && !object->valueForKeyPath(key_).isNull();
    };
    bool first = present(a), second = present(b);
    if (first != second)
        return first ? -1 : 1;
    return compareEntityNames(a, b);
}

store::SortDescriptor HVExistsSortDescriptor::storeSortDescriptor() const {
    // Always ascending, whatever ascending_ says, because the comparison itself puts values first.
    return store::SortDescriptor(key_, true, [](const store::Any& a, const store::Any& b) {
        bool first = !a.isNull(), second = !b.isNull();
        return first == second ? 0 : first ? -1 : 1;
    });
}
