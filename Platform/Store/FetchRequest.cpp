/*
 * Orders objects in memory by a list of sort descriptors. sortObjects reads the key values of each
 * object once, before sorting, then has SortDescriptor::compare weigh them pair by pair. compare
 * ignores the direction, which sortObjects applies to its result.
 */
#include "Platform/Store/FetchRequest.h"

#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"

#include <algorithm>

namespace store {

int SortDescriptor::compare(const Any& a, const Any& b) const {
    switch (comparison_) {
    case Comparison::Plain:
        return compareAny(a, b);
    case Comparison::CaseInsensitive:
        return compareAnyCaseInsensitive(a, b);
    case Comparison::Custom:
        // An empty comparator makes all values equal, leaving the order to the next descriptor or
        // to identity.
        return comparator_ ? comparator_(a, b) : 0;
    }
    return 0;
}

std::string SortDescriptor::description() const {
    std::string s = keyPath_ + (ascending_ ? " ASC" : " DESC");
    if (comparison_ == Comparison::CaseInsensitive)
        s += " ci";
    else if (comparison_ == Comparison::Custom)
        s += " custom";
    return s;
}

void sortObjects(std::vector<ObjectPtr>& objects, const std::vector<SortDescriptor>& sorts) {
    if (sorts.empty()) {
        // Objects inserted one after the other come in order already.
        const auto byID = [](const auto& a, const auto& b) { return a->objectID() < b->objectID(); };
        if (!std::is_sorted(objects.begin(), objects.end(), byID))
            std::sort(objects.begin(), objects.end(), byID);
        return;
    }
    std::vector<std::pair<std::vector<Any>, ObjectPtr>> keyed;
    keyed.reserve(objects.size());
    for (auto& o : objects) {
        std::vector<Any> keys;
        keys.reserve(sorts.size());
        for (const auto& s : sorts)
            keys.push_back(o->valueForKeyPath(s.keyPath()));
        // The move leaves the slot in objects null until the last loop refills it in sorted order.
        keyed.emplace_back(std::move(keys), std::move(o));
    }
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        for (size_t i = 0; i < sorts.size(); ++i) {
            // The first nonzero result decides: for keys (1, 5) and (1, 3) the second descriptor
            // does, and descending puts (1, 5) first.
            int c = sorts[i].compare(a.first[i], b.first[i]);
            if (c)
                return sorts[i].ascending() ? c < 0 : c > 0;
        }
        return a.second->objectID() < b.second->objectID();
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        objects[i] = std::move(keyed[i].second);
}

} // namespace store
