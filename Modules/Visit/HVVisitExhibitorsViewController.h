// The planned exhibitors, with the module's sorting modes (hall and country among them) and their places on
// the map.
#pragma once

#include "Modules/Visit/HVVisitItemsViewController.h"

class HVVisitExhibitorsViewController : public HVVisitItemsViewController {
public:
    HVVisitExhibitorsViewController();
    std::vector<store::SortDescriptor> mutableSortDescriptors(std::string& cacheKey, const std::string& key) override;

protected:
    // Hall and stand.
    std::string detailText(const store::Object& item) const override;
};
