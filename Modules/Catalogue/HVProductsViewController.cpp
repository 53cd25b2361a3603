/*
 * Adapts the general catalogue list to products: the constructor tells the base which module and
 * item type to list, and the typed accessors only cast what the base holds, so no state is kept
 * here.
 */
#include "Modules/Catalogue/HVProductsViewController.h"

#include "Base/Model/HVProduct.h"
#include "Base/Model/HVProductCategory.h"
#include "Base/Model/HVProductModule.h"

HVProductsViewController::HVProductsViewController() : HVCatalogueItemsViewController("product", "HVProduct") {
    analytics.xitiSubsite = 12;
    analytics.xitiPage = "Liste_Products";
}

std::shared_ptr<HVProductCategory> HVProductsViewController::category() const {
    // Null when no category is set, and also when the base holds a category of another type.
    return std::dynamic_pointer_cast<HVProductCategory>(listCategory());
}

void HVProductsViewController::setCategory(const std::shared_ptr<HVProductCategory>& category) {
    setListCategory(category);
}

std::shared_ptr<HVProductModule> HVProductsViewController::productModule() const {
    return std::dynamic_pointer_cast<HVProductModule>(module());
}

std::string HVProductsViewController::detailText(const store::Object& item) const {
    // An item that is not a product gets an empty detail text.
    auto* product = dynamic_cast<const HVProduct*>(&item);
    return product ? product->price() : std::string();
}
