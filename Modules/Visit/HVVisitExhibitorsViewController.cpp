/*
 * Sets up the shared visit list for exhibitors, with extra sorting modes, the highlighted filter
 * and the map entry all turned on, and adds ordering by hall or country.
 */
#include "Modules/Visit/HVVisitExhibitorsViewController.h"

#include "Base/Model/HVExhibitor.h"

HVVisitExhibitorsViewController::HVVisitExhibitorsViewController()
    : HVVisitItemsViewController({"exhibitor", "HVExhibitor", "goToExhibitorFromViewController:", true, true,
                                  std::string("LEXHIB")}) {
    analytics.xitiPage = "Exposants";
}

std::vector<store::SortDescriptor> HVVisitExhibitorsViewController::mutableSortDescriptors(std::string& cacheKey,
                                                                                          const std::string& key) {
    // The base class runs first even when its result is replaced, so whatever it does to the cache
    // key happens in every mode.
    auto descriptors = HVVisitItemsViewController::mutableSortDescriptors(cacheKey, key);
    if (auto byPlace = hallOrCountrySortDescriptors(cacheKey, key))
        return *byPlace;
    return descriptors;
}

std::string HVVisitExhibitorsViewController::detailText(const store::Object& item) const {
    // An item of any other type gives an empty line.
    auto* exhibitor = dynamic_cast<const HVExhibitor*>(&item);
    return exhibitor ? exhibitor->location() : std::string();
}
