// Orders generic entities by the text of one of their fields (the list's "field" sorting modes): texts
// ascending without regard to case and accents, entities without the text last, ties by name.
#pragma once

#include "Platform/Store/FetchRequest.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class HVFieldDescription;

// Names compared without regard to case and accents: negative, zero or positive. Objects that are not
// entities compare after entities and the same as each other.
int compareEntityNames(const store::ObjectPtr& a, const store::ObjectPtr& b);
// Sorts stably by a comparison that returns negative, zero or positive.
template <class Descriptor>
void sortObjectsWith(std::vector<store::ObjectPtr>& objects, const Descriptor& d) {
    std::stable_sort(
        objects.begin(), objects.end(),
        [&](const store::ObjectPtr& a, const store::ObjectPtr& b) { return d.compareObject(a, b) < 0; });
}

class HVFieldSortDescriptor {
public:
    HVFieldSortDescriptor(std::string key, bool ascending,
                          std::shared_ptr<HVFieldDescription> fieldDescription);
    HVFieldSortDescriptor(std::string key, bool ascending, std::string selector,
                          std::shared_ptr<HVFieldDescription> fieldDescription);
    static HVFieldSortDescriptor sortDescriptorWithKey(std::string key, bool ascending,
                                                       std::shared_ptr<HVFieldDescription> fieldDescription);

    const std::string& key() const { return key_; }
    bool ascending() const { return ascending_; }
    const std::string& selector() const { return selector_; }
    const std::shared_ptr<HVFieldDescription>& fieldDescription() const { return fieldDescription_; }
    void setFieldDescription(std::shared_ptr<HVFieldDescription> fieldDescription);

    // Both keep the key, flag, selector and description: the order is always ascending.
    HVFieldSortDescriptor copy() const { return *this; }
    HVFieldSortDescriptor reversedSortDescriptor() const { return *this; }

    // A total order: negative when a sorts first, zero when the two are the same.
    int compareObject(const store::ObjectPtr& a, const store::ObjectPtr& b) const;
    void sort(std::vector<store::ObjectPtr>& objects) const { sortObjectsWith(objects, *this); }
    // The store's descriptor on the key (a sorting slot), for fetches.
    store::SortDescriptor storeSortDescriptor() const;

private:
    std::string key_;
    bool ascending_;
    std::string selector_;
    std::shared_ptr<HVFieldDescription> fieldDescription_;
};
