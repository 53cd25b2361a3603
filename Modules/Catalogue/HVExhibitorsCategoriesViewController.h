// The exhibitor categories of one level, with their exhibitor counts; a category opens its exhibitors or
// its subcategories.
#pragma once

#include "Modules/Catalogue/HVCategoriesViewController.h"

class HVExhibitorCategory;
class HVExhibitorModule;

class HVExhibitorsCategoriesViewController : public HVCategoriesViewController {
public:
    HVExhibitorsCategoriesViewController();
    std::shared_ptr<HVExhibitorCategory> parentCategory() const;
    // Set before the screen is shown; none for the top level.
    void setParentCategory(const std::shared_ptr<HVExhibitorCategory>& parent);
    std::shared_ptr<HVExhibitorModule> exhibitorModule() const;

protected:
    std::shared_ptr<HVViewController> itemListOfCategory(const store::ObjectPtr& category) override;
    std::shared_ptr<HVViewController> nextLevelOfCategory(const store::ObjectPtr& category) override;
};

// The product categories, the same way.
class HVProductCategory;
class HVProductModule;

class HVProductsCategoriesViewController : public HVCategoriesViewController {
public:
    HVProductsCategoriesViewController();
    std::shared_ptr<HVProductCategory> parentCategory() const;
    void setParentCategory(const std::shared_ptr<HVProductCategory>& parent);
    std::shared_ptr<HVProductModule> productModule() const;

protected:
    std::shared_ptr<HVViewController> itemListOfCategory(const store::ObjectPtr& category) override;
    std::shared_ptr<HVViewController> nextLevelOfCategory(const store::ObjectPtr& category) override;
};
