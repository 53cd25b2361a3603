// What the exhibitor, product and conference category screens share: one level of a category tree (the top
// when there is no parent) by priority and name, each row with its count and a visit button that plans or
// unplans every item of the category at once; a tap opens the next level, or the item list of a category
// with fewer than two subcategories. The table follows the visit plan while the screen lives.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVVisitButtonTarget.h"
#include "Platform/Store/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HVModule;
class HVVisit;

// What a category screen lists and how it counts: the module, the category and item entities, the
// category's relationship to its items and the stored counter of them, and its analytics.
struct HVCategoryScreenKind {
    std::string moduleName, categoryEntity, itemEntity;
    std::string itemsKey, countKey;
    std::uint64_t subsite = 0;
    // The page at the top level, and below it.
    std::string topPage, levelPage;
};

class HVCategoriesViewController : public HVBiColorTableViewController, public HVVisitButtonTarget {
public:
    explicit HVCategoriesViewController(HVCategoryScreenKind kind);

    const store::ObjectPtr& parentObject() const { return parent_; }
    std::shared_ptr<HVModule> visitModule() const { return visitModule_; }
    std::shared_ptr<HVVisit> visit() const { return visit_; }

    void viewDidLoad() override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

protected:
    void setParentObject(store::ObjectPtr parent) { parent_ = std::move(parent); }

    const HVCategoryScreenKind& kind() const { return kind_; }
    // The row's count and how many of those items are in the plan: the category's stored counters.
    virtual void countsOfCategory(store::Object& category, unsigned long& count, unsigned long& planned);
    // The items the category's button plans (those not planned) or unplans (those planned).
    virtual std::vector<store::ObjectPtr> itemsOfCategory(store::Object& category, bool planned);
    // The predicate of the level (categories that have items), the page and its categories, and the cache
    // name: set when the view loads.
    virtual void configureFetch();
    // The screens a tap opens.
    virtual std::shared_ptr<HVViewController> itemListOfCategory(const store::ObjectPtr& category) = 0;
    virtual std::shared_ptr<HVViewController> nextLevelOfCategory(const store::ObjectPtr& category) = 0;
    // The names of the parent's parent (when there is one) and of the parent, for the page's categories.
    std::vector<std::string> parentNames() const;
    // A change of the visit plan's items (an insertion or a removal) reloads the table on the next pass.
    virtual void visitDidChange();

    HVViewController& visitScreen() override { return *this; }
    std::shared_ptr<store::Context> visitContext() override { return managedObjectContext(); }
    // Plans what is missing when not everything is planned, else unplans everything.
    void toggleVisit(ui::Button* button, const store::ObjectPtr& category) override;

private:
    HVCategoryScreenKind kind_;
    store::ObjectPtr parent_;
    std::shared_ptr<HVModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    store::Observation visitObservation_;
    bool reloadPending_ = false;
};
