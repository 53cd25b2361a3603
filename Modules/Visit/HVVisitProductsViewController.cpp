/*
 * Hands the shared planned-items list its product settings; an item whose price holds no text gets
 * an empty second line.
 */
#include "Modules/Visit/HVVisitProductsViewController.h"

#include "Platform/Foundation/Value.h"
#include "Platform/Store/Object.h"

HVVisitProductsViewController::HVVisitProductsViewController()
    : HVVisitItemsViewController({"product", "HVProduct", "goToProductFromViewController:", true, true, std::nullopt}) {
    analytics.xitiPage = "Produit";
}

std::string HVVisitProductsViewController::detailText(const store::Object& item) const {
    return item.attributeValue("price").textOr("");
}
