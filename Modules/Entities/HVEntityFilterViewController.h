// The list screen of a generic entity module: its entities or its category tree, narrowed by one of the
// module's filters and ordered by one of its sorting modes; category levels with counts and colour stripes,
// an all row and an add row, search over names and searchable fields, single entities and whole categories
// toggled in the visit plan behind the visit-account log-in, and to-do marks in the list of the visit filter.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVVisitButtonTarget.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/UI/DropDownMenu.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVEntity;
class HVEntityCategory;
class HVEntityFilter;
class HVEntityModule;
class HVEntitySortingMode;
class HVFieldDescription;
class HVVisit;
class HVVisitModule;

class HVEntityFilterViewController : public HVBiColorTableViewController,
                                     public HVVisitButtonTarget,
                                     public ui::DropDownMenuDelegate {
public:
    static constexpr double entityRowHeight = 68;
    static constexpr double categoryRowHeight = 50;
    // The cross-dissolve from the lists of the run to the list of the filter chosen.
    static constexpr double filterTransitionDuration = 0.25;

    // The module's list for the filter (none: the default filter) inside the category (none: the top).
    HVEntityFilterViewController(std::string entityModuleId, std::shared_ptr<HVEntityFilter> filter,
                                 std::shared_ptr<HVEntityCategory> parentCategory, bool displayAllEntities = false);
    ~HVEntityFilterViewController() override;

    const std::string& entityModuleId() const { return entityModuleId_; }
    const std::shared_ptr<HVEntityModule>& entityModule() const { return entityModule_; }
    // The module's filters in menu order (prio, then name).
    const std::vector<std::shared_ptr<HVEntityFilter>>& filters() const { return filters_; }
    const std::shared_ptr<HVEntityFilter>& filter() const { return filter_; }
    const std::shared_ptr<HVFieldDescription>& fieldDescription() const { return fieldDescription_; }
    const std::shared_ptr<HVEntityCategory>& parentCategory() const { return parentCategory_; }
    const std::shared_ptr<HVEntitySortingMode>& sortingMode() const { return sortingMode_; }
    bool displayAllEntities() const { return displayAllEntities_; }
    bool cached() const { return cached_; }
    const std::shared_ptr<HVVisit>& visit() const { return visit_; }

    // The module's sorting modes in the order of the options and of the entity's sorting values.
    std::vector<std::shared_ptr<HVEntitySortingMode>> orderedSortingModes() const;
    // Configures the fetch from the filter, category and sorting mode, and reloads.
    void loadFilter();
    std::vector<store::SortDescriptor> defaultSortDescriptors() const;
    std::string fieldSortingPropertyName() const;
    std::string defaultSectionNameKeyPath() const;
    // The sorting option at that index.
    void sort(std::size_t index);

    // Opening what a row shows.
    void goToEntity(const std::shared_ptr<HVEntity>& entity, ui::TableView& table, ui::IndexPath path);
    void goToCategory(const std::shared_ptr<HVEntityCategory>& category, ui::TableView& table, ui::IndexPath path);
    void goToAllEntities();
    // A new list of the same module with that filter, replacing every entity list of the run.
    void goToFilter(const std::shared_ptr<HVEntityFilter>& filter);
    void checkboxClicked(ui::Button& button, const store::ObjectID& entity);

    // The filter menu: only with two or more filters; it opens by itself on the first appearance of the
    // module's list, once for the installation.
    const std::shared_ptr<ui::DropDownMenu>& menu() const { return menu_; }
    void presentFilters();
    static std::string displayedMenuKey(const std::string& entityModuleId);
    void dropDownMenuWillOpen(ui::DropDownMenu& menu) override;
    void dropDownMenuWillClose(ui::DropDownMenu& menu) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void searchOp() override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& table) override;
    std::string titleForHeaderInSection(ui::TableView& table, int section) override;

    // An entity goes into the plan or out of it; a category adds its entities not planned yet, or takes
    // all of them out when all are planned; the badge counts them from the button.
    void toggleVisit(ui::Button* button, const store::ObjectPtr& object) override;

protected:
    HVViewController& visitScreen() override { return *this; }
    std::shared_ptr<store::Context> visitContext() override;

private:
    void updateFilters();
    void buildMenu();
    // Each appends its part of the cache name and sets the fetch of one list kind.
    void loadFilterForCategoriesOrEntities(std::string& suffix);
    void loadFilterForCategories(std::string& suffix);
    void loadFilterForEntitiesInCategory(std::string& suffix);
    void loadFilterForEntities(std::string& suffix);
    std::string sortingType() const;

    bool displayAllEntities_ = false;
    bool cached_ = true;
    std::string entityModuleId_;
    std::shared_ptr<HVEntityModule> entityModule_;
    std::vector<std::shared_ptr<HVEntityFilter>> filters_;
    std::shared_ptr<HVEntityFilter> filter_;
    std::shared_ptr<HVFieldDescription> fieldDescription_;
    std::shared_ptr<HVEntityCategory> parentCategory_;
    std::shared_ptr<HVEntitySortingMode> sortingMode_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    std::shared_ptr<ui::DropDownMenu> menu_;
    std::shared_ptr<ui::View> overlay_;
};
