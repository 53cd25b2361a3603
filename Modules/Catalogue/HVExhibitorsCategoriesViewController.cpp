#include "Modules/Catalogue/HVExhibitorsCategoriesViewController.h"

#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVProductCategory.h"
#include "Base/Model/HVProductModule.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Modules/Catalogue/HVProductsViewController.h"
#include "Platform/Store/Predicate.h"

#include <fmt/format.h>

namespace {

// The level's categories that have items: "parentCategory == %@ AND <counter> > 0".
store::PredicatePtr levelPredicate(const store::ObjectPtr& parent, const char* counter) {
    if (!parent)
        return store::Predicate::parse(fmt::format("parentCategory == nil AND {} > 0", counter));
    return store::Predicate::parse(fmt::format("parentCategory == %@ AND {} > 0", counter), {store::Any(parent)});
}

// "cache" with the class name, then the parent's identifier below the top.
std::string levelCacheName(const HVTableViewController& screen, const store::ObjectPtr& parent) {
    std::string name = "cache" + screen.screenClassName();
    if (parent)
        name += "Category" + parent->attributeValue("id").stringValue();
    return name;
}

std::vector<store::ObjectPtr> planned(store::Object& category, const char* items, bool inPlan) {
    std::vector<store::ObjectPtr> found;
    for (const auto& item : category.toMany(items))
        if (static_cast<bool>(item->toOne("visit")) == inPlan)
            found.push_back(item);
    return found;
}

void storedCounts(store::Object& category, const char* counter, unsigned long& count, unsigned long& inPlan) {
    count = static_cast<unsigned long>(std::max<std::int64_t>(0, category.attributeValue(counter).asInt()));
    inPlan = static_cast<unsigned long>(std::max<std::int64_t>(0, category.attributeValue("visitCount").asInt()));
}

void setPage(HVViewController& screen, std::uint64_t subsite, const char* top, const char* below,
             bool atTop, std::vector<std::string> categories) {
    screen.analytics.xitiSubsite = subsite;
    screen.analytics.xitiPage = atTop ? top : below;
    screen.analytics.xitiPageCategories = std::move(categories);
}

} // namespace

// MARK: Exhibitors

HVExhibitorsCategoriesViewController::HVExhibitorsCategoriesViewController()
    : HVCategoriesViewController("exhibitor", "HVExhibitorCategory", "HVExhibitor") {}

std::shared_ptr<HVExhibitorCategory> HVExhibitorsCategoriesViewController::parentCategory() const {
    return std::dynamic_pointer_cast<HVExhibitorCategory>(parentObject());
}

void HVExhibitorsCategoriesViewController::setParentCategory(const std::shared_ptr<HVExhibitorCategory>& parent) {
    setParentObject(parent);
}

std::shared_ptr<HVExhibitorModule> HVExhibitorsCategoriesViewController::exhibitorModule() const {
    return std::dynamic_pointer_cast<HVExhibitorModule>(module());
}

void HVExhibitorsCategoriesViewController::countsOfCategory(store::Object& category, unsigned long& count,
                                                            unsigned long& inPlan) {
    storedCounts(category, "exhibitorsCount", count, inPlan);
}

std::vector<store::ObjectPtr> HVExhibitorsCategoriesViewController::itemsOfCategory(store::Object& category,
                                                                                    bool inPlan) {
    return planned(category, "exhibitors", inPlan);
}

void HVExhibitorsCategoriesViewController::configureFetch() {
    setPage(*this, 4, "Accueil_Exhibitors", "Liste_Exhibitors", !parentObject(), parentNames());
    setPredicate(levelPredicate(parentObject(), "exhibitorsCount"));
    setFetchedResultsControllerCacheName(levelCacheName(*this, parentObject()));
}

std::shared_ptr<HVViewController> HVExhibitorsCategoriesViewController::itemListOfCategory(
    const store::ObjectPtr& category) {
    auto list = std::make_shared<HVExhibitorsViewController>();
    list->setCategory(std::dynamic_pointer_cast<HVExhibitorCategory>(category));
    return list;
}

std::shared_ptr<HVViewController> HVExhibitorsCategoriesViewController::nextLevelOfCategory(
    const store::ObjectPtr& category) {
    auto next = std::make_shared<HVExhibitorsCategoriesViewController>();
    next->setParentCategory(std::dynamic_pointer_cast<HVExhibitorCategory>(category));
    return next;
}

// MARK: Products

HVProductsCategoriesViewController::HVProductsCategoriesViewController()
    : HVCategoriesViewController("product", "HVProductCategory", "HVProduct") {}

std::shared_ptr<HVProductCategory> HVProductsCategoriesViewController::parentCategory() const {
    return std::dynamic_pointer_cast<HVProductCategory>(parentObject());
}

void HVProductsCategoriesViewController::setParentCategory(const std::shared_ptr<HVProductCategory>& parent) {
    setParentObject(parent);
}

std::shared_ptr<HVProductModule> HVProductsCategoriesViewController::productModule() const {
    return std::dynamic_pointer_cast<HVProductModule>(module());
}

void HVProductsCategoriesViewController::countsOfCategory(store::Object& category, unsigned long& count,
                                                          unsigned long& inPlan) {
    storedCounts(category, "productsCount", count, inPlan);
}

std::vector<store::ObjectPtr> HVProductsCategoriesViewController::itemsOfCategory(store::Object& category,
                                                                                  bool inPlan) {
    return planned(category, "products", inPlan);
}

void HVProductsCategoriesViewController::configureFetch() {
    setPage(*this, 12, "Accueil_Products", "Liste_Products", !parentObject(), parentNames());
    setPredicate(levelPredicate(parentObject(), "productsCount"));
    setFetchedResultsControllerCacheName(levelCacheName(*this, parentObject()));
}

std::shared_ptr<HVViewController> HVProductsCategoriesViewController::itemListOfCategory(
    const store::ObjectPtr& category) {
    auto list = std::make_shared<HVProductsViewController>();
    list->setCategory(std::dynamic_pointer_cast<HVProductCategory>(category));
    return list;
}

std::shared_ptr<HVViewController> HVProductsCategoriesViewController::nextLevelOfCategory(
    const store::ObjectPtr& category) {
    auto next = std::make_shared<HVProductsCategoriesViewController>();
    next->setParentCategory(std::dynamic_pointer_cast<HVProductCategory>(category));
    return next;
}
