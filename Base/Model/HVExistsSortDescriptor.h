// Orders objects by whether they have a value at a key path (the list's "visit" sorting mode): objects with
// one first, ties by name.
#pragma once

#include "Base/Model/HVFieldSortDescriptor.h"

class HVExistsSortDescriptor {
public:
    HVExistsSortDescriptor(std::string key, bool ascending, std::string selector = {})
        : key_(std::move(key)), ascending_(ascending), selector_(std::move(selector)) {}

    const std::string& key() const { return key_; }
    bool ascending() const { return ascending_; }
    const std::string& selector() const { return selector_; }

    // Both keep the key, flag and selector: objects with a value always come first.
    HVExistsSortDescriptor copy() const { return *this; }
    HVExistsSortDescriptor reversedSortDescriptor() const { return *this; }

    int compareObject(const store::ObjectPtr& a, const store::ObjectPtr& b) const;
    // The same order for a fetch on the key: values first, the rest after (ties left to the next
    // descriptor).
    store::SortDescriptor storeSortDescriptor() const;
    void sort(std::vector<store::ObjectPtr>& objects) const { sortObjectsWith(objects, *this); }

private:
    std::string key_;
    bool ascending_;
    std::string selector_;
};
