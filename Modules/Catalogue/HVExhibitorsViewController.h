// The exhibitors of the event's exhibitor module, of one category or all, sorted as the module allows (by
// name, hall, country or the extra fields), with the highlighted and my-visit toggles.
#pragma once

#include "Modules/Catalogue/HVCatalogueItemsViewController.h"

class HVExhibitorCategory;
class HVExhibitorModule;

class HVExhibitorsViewController : public HVCatalogueItemsViewController {
public:
    HVExhibitorsViewController();

    std::shared_ptr<HVExhibitorCategory> category() const;
    // Set before the screen is shown; none lists the whole module.
    void setCategory(const std::shared_ptr<HVExhibitorCategory>& category);
    std::shared_ptr<HVExhibitorModule> exhibitorModule() const;

    // The hall and country modes.
    std::vector<store::SortDescriptor> mutableSortDescriptors(std::string& cacheKey, const std::string& key) override;

protected:
    // Hall and stand.
    std::string detailText(const store::Object& item) const override;
};
