/*
 * Lists exhibitors on top of the common catalogue list, which is told the module and entity to
 * use. This class adds typed access to the category and module, the place as a second line of
 * text, and sorting by hall or country.
 */
#include "Modules/Catalogue/HVExhibitorsViewController.h"

#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Platform/Store/FetchRequest.h"

HVExhibitorsViewController::HVExhibitorsViewController()
    : HVCatalogueItemsViewController("exhibitor", "HVExhibitor") {
    analytics.xitiSubsite = 4;
    analytics.xitiPage = "Liste_Exhibitors";
}

std::shared_ptr<HVExhibitorCategory> HVExhibitorsViewController::category() const {
    return std::dynamic_pointer_cast<HVExhibitorCategory>(listCategory());
}

void HVExhibitorsViewController::setCategory(const std::shared_ptr<HVExhibitorCategory>& category) {
    setListCategory(category);
}

std::shared_ptr<HVExhibitorModule> HVExhibitorsViewController::exhibitorModule() const {
    return std::dynamic_pointer_cast<HVExhibitorModule>(module());
}

// An item of another type gets an empty text instead of failing.
std::string HVExhibitorsViewController::detailText(const store::Object& item) const {
    auto* exhibitor = dynamic_cast<const HVExhibitor*>(&item);
    return exhibitor ? exhibitor->location() : std::string();
}

std::vector<store::SortDescriptor> HVExhibitorsViewController::mutableSortDescriptors(std::string& cacheKey,
                                                                                     const std::string& key) {
    // The base runs first even if its descriptors are then dropped, since both calls receive
    // cacheKey by reference. The place descriptors win when the key asks for them; otherwise the
    // base's are returned.
    auto descriptors = HVCatalogueItemsViewController::mutableSortDescriptors(cacheKey, key);
    if (auto byPlace = hallOrCountrySortDescriptors(cacheKey, key))
        return *byPlace;
    return descriptors;
}
