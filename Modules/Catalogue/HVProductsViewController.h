// The products of the event's product module, of one category or all, by name or the extra fields, with
// the highlighted and my-visit toggles.
#pragma once

#include "Modules/Catalogue/HVCatalogueItemsViewController.h"

class HVProductCategory;
class HVProductModule;

class HVProductsViewController : public HVCatalogueItemsViewController {
public:
    HVProductsViewController();

    std::shared_ptr<HVProductCategory> category() const;
    // Set before the screen is shown; none lists the whole module.
    void setCategory(const std::shared_ptr<HVProductCategory>& category);
    std::shared_ptr<HVProductModule> productModule() const;

protected:
    // The price.
    std::string detailText(const store::Object& item) const override;
};
