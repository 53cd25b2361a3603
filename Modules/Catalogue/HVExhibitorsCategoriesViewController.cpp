/*
 * Adapts the common category browser to exhibitors and to products. Each class hands the base its
 * module, entity and relation names with its statistics values, then answers two questions for a
 * chosen category: which screen lists its items, and which screen shows its subcategories. The
 * next level is a new screen of the same class with the chosen category as parent, so going deeper
 * stacks one screen per level. The parent is kept by the base as a plain object and cast back to
 * its type here.
 */
#include "Modules/Catalogue/HVExhibitorsCategoriesViewController.h"

#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVProductCategory.h"
#include "Base/Model/HVProductModule.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Modules/Catalogue/HVProductsViewController.h"

// MARK: Exhibitors

HVExhibitorsCategoriesViewController::HVExhibitorsCategoriesViewController()
    : HVCategoriesViewController({"exhibitor", "HVExhibitorCategory", "HVExhibitor", "exhibitors", "exhibitorsCount", 4,
                                  "Accueil_Exhibitors", "Liste_Exhibitors"}) {}

// Null at the top level, where no parent is set, and also for a parent of another type.
std::shared_ptr<HVExhibitorCategory> HVExhibitorsCategoriesViewController::parentCategory() const {
    return std::dynamic_pointer_cast<HVExhibitorCategory>(parentObject());
}

void HVExhibitorsCategoriesViewController::setParentCategory(const std::shared_ptr<HVExhibitorCategory>& parent) {
    setParentObject(parent);
}

// Casts the base's module at each call; null if there is none or it has another type.
std::shared_ptr<HVExhibitorModule> HVExhibitorsCategoriesViewController::exhibitorModule() const {
    return std::dynamic_pointer_cast<HVExhibitorModule>(module());
}

std::shared_ptr<HVViewController> HVExhibitorsCategoriesViewController::itemListOfCategory(
    const store::ObjectPtr& category) {
    auto list = std::make_shared<HVExhibitorsViewController>();
    // An object of another type becomes null here, which the list takes as no category and so
    // shows the whole module.
    list->setCategory(std::dynamic_pointer_cast<HVExhibitorCategory>(category));
    return list;
}

std::shared_ptr<HVViewController> HVExhibitorsCategoriesViewController::nextLevelOfCategory(
    const store::ObjectPtr& category) {
    auto next = std::make_shared<HVExhibitorsCategoriesViewController>();
    // The parent is set before the screen is returned, hence before it can be shown; null would
    // make it a top level.
    next->setParentCategory(std::dynamic_pointer_cast<HVExhibitorCategory>(category));
    return next;
}

// MARK: Products

HVProductsCategoriesViewController::HVProductsCategoriesViewController()
    : HVCategoriesViewController({"product", "HVProductCategory", "HVProduct", "products", "productsCount", 12,
                                  "Accueil_Products", "Liste_Products"}) {}

// Null at the top level, as for exhibitors.
std::shared_ptr<HVProductCategory> HVProductsCategoriesViewController::parentCategory() const {
    return std::dynamic_pointer_cast<HVProductCategory>(parentObject());
}

void HVProductsCategoriesViewController::setParentCategory(const std::shared_ptr<HVProductCategory>& parent) {
    setParentObject(parent);
}

// Null unless the base's module is a product module.
std::shared_ptr<HVProductModule> HVProductsCategoriesViewController::productModule() const {
    return std::dynamic_pointer_cast<HVProductModule>(module());
}

std::shared_ptr<HVViewController> HVProductsCategoriesViewController::itemListOfCategory(
    const store::ObjectPtr& category) {
    auto list = std::make_shared<HVProductsViewController>();
    // The category is set before the list is handed over to be shown.
    list->setCategory(std::dynamic_pointer_cast<HVProductCategory>(category));
    return list;
}

std::shared_ptr<HVViewController> HVProductsCategoriesViewController::nextLevelOfCategory(
    const store::ObjectPtr& category) {
    // Stays in the product class, so that deeper levels keep opening product lists.
    auto next = std::make_shared<HVProductsCategoriesViewController>();
    next->setParentCategory(std::dynamic_pointer_cast<HVProductCategory>(category));
    return next;
}
