/*
 * Shows one entity module as a table leading from categories down to entities, with a filter menu,
 * sorting, search and visit-plan controls. The constructor settles the filter, sorting mode and
 * visit, then loadFilter turns them into a fetch (record type, predicate, order, sections, cache
 * name) and reloads. Selecting a category pushes another screen of this class with that category
 * as parent, while a choice in the filter menu replaces the run of lists. Visit buttons and
 * checkboxes in the rows write to the visit plan. Links that need a shared owner wait for
 * viewDidLoad.
 */
#include "Modules/Entities/HVEntityFilterViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityCategory.h"
#include "Base/Model/HVEntityFilter.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEntitySortingMode.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExistsSortDescriptor.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldSortDescriptor.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitEntity.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/ImageExtensions.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Entities/HVEntityMenuStyle.h"
#include "Modules/Entities/HVEntityVisitPlanning.h"
#include "Modules/Entities/HVTableViewEntityCell.h"
#include "Modules/Entities/HVVisitColorsView.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// The text of a formatted part for an absent value.
std::string orNull(const std::optional<std::string>& text) {
    return text ? *text : "(null)";
}

// Compares byte by byte, so case is ignored for plain ASCII letters at least; what std::tolower
// does with other bytes depends on the locale.
bool caseInsensitiveLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// The module's entities whose "paths" (their categories' identifiers joined by commas) hold the identifier as
// a whole, case and diacritics ignored: "1" never matches "12" or "21". No identifier: every entity.
store::PredicatePtr entitiesNamingCategory(const std::shared_ptr<HVEntityModule>& module, const std::string& id) {
    if (id.empty())
        return store::Predicate::format("module == %@", store::Any(module));
    // The four tests are the four places an identifier can take in the list. For "1" they match
    // "1", "1,5", "5,1" and "5,1,7"; the commas added to the operand are what keep "12" and "21"
    // out.
    return store::Predicate::format("module == %@ AND (paths ==[cd] %@ OR paths BEGINSWITH[cd] %@ OR "
                                    "paths ENDSWITH[cd] %@ OR paths CONTAINS[cd] %@)",
                                    store::Any(module), fnd::Value(id), fnd::Value(id + ","), fnd::Value("," + id),
                                    fnd::Value("," + id + ","));
}

// Second key of the other orders and sole key of the default one, so rows that tie on date,
// highlight, visit or field still come out by name.
store::SortDescriptor nameOrder() {
    return store::SortDescriptor::caseInsensitive("name");
}

} // namespace

HVEntityFilterViewController::HVEntityFilterViewController(std::string entityModuleId,
                                                           std::shared_ptr<HVEntityFilter> filter,
                                                           std::shared_ptr<HVEntityCategory> parentCategory,
                                                           bool displayAllEntities)
    : displayAllEntities_(displayAllEntities), entityModuleId_(std::move(entityModuleId)),
      parentCategory_(std::move(parentCategory)) {
    // Must come first: it fills entityModule_, filters_ and sortingMode_, which the default filter
    // below and loadFilter at the end read.
    updateFilters();
    filter_ = std::move(filter);
    if (!filter_) {
        // The last filter shown by default wins; without one the first filter.
        for (const auto& candidate : filters_)
            if (candidate->displayValue())
                filter_ = candidate;
        if (!filter_ && !filters_.empty())
            filter_ = filters_.front();
    }
    // Without a running event or a visit module, visit_ stays null and the list still loads.
    if (auto running = event()) {
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(running->moduleWithName("visit"));
        visit_ = visitModule_ ? visitModule_->visit() : nullptr;
    }
    setAllowSearch(true);
    setCellClass("HVTableViewEntityCell");
    // Last, since the fetch is built from the filter, parent category and sorting mode settled
    // above.
    loadFilter();
}

HVEntityFilterViewController::~HVEntityFilterViewController() {
    // The menu may be held elsewhere and outlive the screen, so it is cut off from its delegate
    // here.
    if (menu_)
        menu_->setDelegate({});
}

void HVEntityFilterViewController::updateFilters() {
    auto running = event();
    // With no module the method stops: filters_ stays empty, no menu is built, and the list falls
    // back to sorting by name.
    entityModule_ = running ? running->entityModuleWithId(entityModuleId_) : nullptr;
    if (!entityModule_)
        return;
    setTitle(entityModule_->title());
    filters_ = entityModule_->filters();
    // By priority, then by name. The order also decides which filter is the default and how the
    // menu lists them.
    std::stable_sort(filters_.begin(), filters_.end(), [](const auto& a, const auto& b) {
        if (a->prioValue() != b->prioValue())
            return a->prioValue() < b->prioValue();
        return caseInsensitiveLess(a->name(), b->name());
    });
    // A parent category's own sorting mode comes before the module's. Failing that, the first mode
    // marked for display is taken; if there is none, sortingMode_ stays null and sortingType gives
    // an empty type, which means by name.
    sortingMode_ = parentCategory_ ? parentCategory_->sortingMode() : nullptr;
    if (!sortingMode_)
        for (const auto& mode : entityModule_->sortingModes())
            if (mode->displayValue()) {
                sortingMode_ = mode;
                break;
            }
    // A single filter leaves nothing to choose. menu_ then stays null, and viewDidLoad and
    // viewDidAppear take that as the sign to add no button and open nothing.
    if (filters_.size() >= 2)
        buildMenu();
}

void HVEntityFilterViewController::buildMenu() {
    menu_ = std::make_shared<ui::DropDownMenu>();
    for (const auto& filter : filters_) {
        // Weak, so the menu does not keep a filter alive; a choice whose filter has gone is
        // ignored.
        std::weak_ptr<HVEntityFilter> weakFilter = filter;
        menu_->addItem(filter->name(), nullptr, [this, weakFilter] {
            auto chosen = weakFilter.lock();
            if (!chosen)
                return;
            // The choice replaces this screen: it and its menu stay alive until the choice is done.
            auto keep = shared_from_this();
            auto keepMenu = menu_;
            addStatCode("EPOINT", chosen->type());
            goToFilter(chosen);
        });
    }
    styleEntityMenu(*menu_, design());
}

std::string HVEntityFilterViewController::displayedMenuKey(const std::string& entityModuleId) {
    // One flag per module, so having seen the menu in one module does not keep it from opening in
    // another.
    return "displayedMenuForEntityModule_" + entityModuleId;
}

// Fits the menu into the part of the main view that the table's insets leave free. With a top
// inset of 64, a bottom inset of 49 and a height of 568, it starts 64 points down and is 455 high.
// Missing views count as zero insets or empty bounds.
void HVEntityFilterViewController::presentFilters() {
    auto main = mainView();
    auto table = tableView();
    ui::EdgeInsets insets = table ? table->contentInset() : ui::EdgeInsets{};
    ui::Rect bounds = main ? main->bounds() : ui::Rect{};
    toggleEntityMenu(menu_, main,
                     {bounds.x(), bounds.y() + insets.top, bounds.width(), bounds.height() - insets.top - insets.bottom});
}

void HVEntityFilterViewController::dropDownMenuWillOpen(ui::DropDownMenu& menu) {
    // Opening and closing share overlay_, so the closing call works on what the opening call left
    // there.
    openMenuOverlay(menu, mainView(), overlay_);
}

void HVEntityFilterViewController::dropDownMenuWillClose(ui::DropDownMenu& menu) {
    closeMenuOverlay(menu, overlay_);
}

// This order is shared: the options panel takes its titles from it, sort reads the chosen index
// against it, and fieldSortingPropertyName counts slots in it. All three must use the same order
// or a choice would pick another mode.
std::vector<std::shared_ptr<HVEntitySortingMode>> HVEntityFilterViewController::orderedSortingModes() const {
    return entityModule_ ? HVEntity::orderedSortingModes(*entityModule_)
                         : std::vector<std::shared_ptr<HVEntitySortingMode>>();
}

std::string HVEntityFilterViewController::sortingType() const {
    return sortingMode_ ? sortingMode_->type() : std::string();
}

// MARK: Fetch configuration

std::vector<store::SortDescriptor> HVEntityFilterViewController::defaultSortDescriptors() const {
    const std::string type = sortingType();
    if (type == "date")
        return {store::SortDescriptor("startDate", false), nameOrder()};
    if (type == "highlight")
        return {store::SortDescriptor("highlighted", false), nameOrder()};
    if (type == "visit")
        return {HVExistsSortDescriptor("visit", false).storeSortDescriptor(), nameOrder()};
    // sortingMode_ can be used without a test here: the type is "field" only if a mode is set.
    if (type == "field")
        return {HVFieldSortDescriptor::sortDescriptorWithKey(fieldSortingPropertyName(), true,
                                                             sortingMode_->entityFieldDescription())
                    .storeSortDescriptor(),
                nameOrder()};
    return {nameOrder()};
}

// Numbers the field modes from 1 and names the slot of the current one. With the modes field,
// date, field, the third gives "sortingValue2", because the date mode is not counted. Numbers past
// the last slot are held at kSortingSlots. Meaningful just for a mode of type "field".
std::string HVEntityFilterViewController::fieldSortingPropertyName() const {
    int counter = 1;
    for (const auto& mode : orderedSortingModes()) {
        if (mode == sortingMode_)
            break;
        if (mode->type() == "field")
            ++counter;
    }
    return "sortingValue" + std::to_string(std::min(counter, HVEntity::kSortingSlots));
}

// Picks the property that cuts the list into sections, in step with the sort order: days for
// dates, the slot value for a field, sectionName for names. Highlight and visit orders give an
// empty path, so those lists have no sections.
std::string HVEntityFilterViewController::defaultSectionNameKeyPath() const {
    const std::string type = sortingType();
    if (type == "date")
        return "sectionDay";
    if (type == "field")
        return fieldSortingPropertyName();
    if (type == "highlight" || type == "visit")
        return {};
    return "sectionName";
}

// Builds the whole fetch afresh from the current filter, parent and sorting mode; the constructor
// and sort both end here. The suffix gathers what sets this fetch apart, so that two different
// lists do not share a cache name.
void HVEntityFilterViewController::loadFilter() {
    std::string suffix;
    suffix.reserve(64);
    // Put back first, because a later call may take another branch and would otherwise keep the
    // extra cells or the sections of the previous one.
    setDisplayAddCell(false);
    setDisplayAllCell(false);
    setSectionNameKeyPath("");
    if (filter_)
        suffix += fmt::format("Filter({}, {}, {}, {})", filter_->prioValue(), filter_->name(), filter_->type(),
                              filter_->id());
    if (filter_ && filter_->entityFieldDescription())
        fieldDescription_ = filter_->entityFieldDescription();
    auto context = managedObjectContext();
    // A filter of type "category" points to its category by sharing its identifier. Once found,
    // the category acts as the parent, just as if its row had been selected. A failed or empty
    // fetch leaves the parent null, and the top-level categories are listed instead.
    if (filter_ && filter_->type() == "category" && !parentCategory_ && context) {
        store::FetchRequest request("HVEntityCategory");
        request.predicate = store::Predicate::format("id == %@", fnd::Value(filter_->id()));
        std::string error;
        auto found = context->fetch(request, &error);
        if (error.empty() && !found.empty())
            parentCategory_ = std::dynamic_pointer_cast<HVEntityCategory>(found.front());
    }
    const std::string type = filter_ ? filter_->type() : std::string();
    bool categoryKind = fieldDescription_ || type == "categories" || type == "category";
    // Decides whether there is another level of categories to show. No parent means the top level;
    // a parent with subcategories opens them; a parent without any, or one of priority 0, leads
    // straight to entities.
    bool expandable = !parentCategory_ ||
                      (parentCategory_->prioValue() != 0 && !parentCategory_->subCategories().empty());
    if (categoryKind && expandable)
        loadFilterForCategoriesOrEntities(suffix);
    else
        loadFilterForEntities(suffix);
    // The module and the sorting mode belong in the name too: the same filter sorted by date and
    // by name gives different sections, which one cache cannot serve.
    suffix += fmt::format("WithEntityModule({})", entityModule_ ? entityModule_->id() : std::string("(null)"));
    if (sortingMode_)
        suffix += fmt::format("WithSortingMode({})", sortingMode_->idValue());
    // The visit list turns cached_ off on its way through loadFilterForEntities, so this test must
    // come after the branch above.
    setFetchedResultsControllerCacheName(cached_ ? "CacheHVEntityFilterViewController" + suffix : std::string());
    // Reads the record type that the branch has just set, hence its place after it.
    setRowHeight(entityName() == "HVEntity" ? entityRowHeight : categoryRowHeight);
    reload();
    // Both the main and the search table return to the top, since the old offset belongs to the
    // previous content.
    for (const auto& table : {tableView(), searchTableView()})
        if (table)
            table->setContentOffset({0, 0});
}

void HVEntityFilterViewController::loadFilterForCategoriesOrEntities(std::string& suffix) {
    if (displayAllEntities_)
        loadFilterForEntitiesInCategory(suffix);
    else
        loadFilterForCategories(suffix);
}

void HVEntityFilterViewController::loadFilterForCategories(std::string& suffix) {
    setEntityName("HVEntityCategory");
    // Lists one level: the children of the parent, or those without a parent when it is null.
    // Categories whose childrenCount is 0 are left out.
    setPredicate(store::Predicate::format(
        "entityModule == %@ AND entityFieldDescription == %@ AND parent == %@ AND childrenCount > 0",
        store::Any(entityModule_), store::Any(fieldDescription_), store::Any(parentCategory_)));
    setSortDescriptors({store::SortDescriptor("prio"), nameOrder()});
    if (parentCategory_)
        suffix += fmt::format("CategoriesInCategory({})", parentCategory_->id());
    else if (fieldDescription_)
        suffix += fmt::format("CategoriesWithFieldDescription({})", fieldDescription_->id());
    else
        suffix += "Categories";
    // The extra cell leads to goToAllEntities, which shows the entities of this level without
    // going through its categories.
    setDisplayAllCell(true);
    // A search from a category list looks for entities, not categories, so it has its own record
    // type, predicate and order. Until searchOp narrows it, the predicate covers the whole module.
    setSearchEntityName("HVEntity");
    setSearchPredicate(store::Predicate::format("module == %@", store::Any(entityModule_)));
    setSearchSortDescriptors({nameOrder()});
}

void HVEntityFilterViewController::loadFilterForEntitiesInCategory(std::string& suffix) {
    setEntityName("HVEntity");
    // Matches on the text of "paths" and not on the categories relation. Without a parent the
    // identifier is empty, which selects the whole module.
    setPredicate(entitiesNamingCategory(entityModule_, parentCategory_ ? parentCategory_->id() : std::string()));
    setSortDescriptors(defaultSortDescriptors());
    setSectionNameKeyPath(defaultSectionNameKeyPath());
    suffix += fmt::format("AllEntitiesInCategory({})",
                          orNull(parentCategory_ ? std::optional<std::string>(parentCategory_->id()) : std::nullopt));
}

void HVEntityFilterViewController::loadFilterForEntities(std::string& suffix) {
    setEntityName("HVEntity");
    auto module = store::Any(entityModule_);
    auto parentId = parentCategory_ ? std::optional<std::string>(parentCategory_->id()) : std::nullopt;
    const std::string type = filter_ ? filter_->type() : std::string();
    // Highlight and visit filters are tested before the parent, so a parent category does not
    // narrow them; it just appears in the cache name.
    if (type == "highlight") {
        setPredicate(store::Predicate::format("module == %@ AND highlighted == YES", module));
        suffix += fmt::format("EntitiesInSelection({})", orNull(parentId));
    } else if (type == "visit") {
        setPredicate(store::Predicate::format("module == %@ AND visit != NIL", module));
        suffix += fmt::format("EntitiesInVisit({})", orNull(parentId));
        // Membership changes as entities are toggled in the plan, so this list goes without a
        // cache.
        cached_ = false;
        setDisplayAddCell(true);
    } else if (parentCategory_ && parentCategory_->prioValue() != 0) {
        // An ordinary category selects through the relation itself, so an entity must be linked to
        // this very category.
        setPredicate(store::Predicate::format("module == %@ AND %@ IN categories", module, store::Any(parentCategory_)));
        suffix += fmt::format("EntitiesInCategory({})", parentCategory_->id());
    } else if (parentCategory_) {
        // A category of prio 0 stands for every entity under its parent.
        auto parent = parentCategory_->parent();
        // The search runs on the parent's identifier, not on the category's own. If the parent is
        // "4", entities naming "4" are listed; with no parent the whole module is.
        setPredicate(entitiesNamingCategory(entityModule_, parent ? parent->id() : std::string()));
        suffix += fmt::format("AllEntitiesInCategory({})",
                              orNull(parent ? std::optional<std::string>(parent->id()) : std::nullopt));
    } else {
        setPredicate(store::Predicate::format("module == %@", module));
        suffix += "All";
    }
    setSortDescriptors(defaultSortDescriptors());
    setSectionNameKeyPath(defaultSectionNameKeyPath());
}

void HVEntityFilterViewController::sort(std::size_t index) {
    auto modes = orderedSortingModes();
    // The index comes from titles made when the view loaded, while the modes are read anew, so one
    // past the end is ignored.
    if (index >= modes.size())
        return;
    sortingMode_ = modes[index];
    loadFilter();
}

void HVEntityFilterViewController::searchOp() {
    // Names and searchable fields, in this module only.
    setSearchPredicate(store::Predicate::format(
        "module == %@ AND (%K CONTAINS[cd] %@ OR SUBQUERY(entityFields, $field, "
        "$field.entityFieldDescription.searchable == YES AND $field.stringVal CONTAINS[cd] %@).@count != 0)",
        store::Any(entityModule_), fnd::Value(searchKey()), fnd::Value(searchText()), fnd::Value(searchText())));
    // Just the search predicate has changed, so a reload is enough and loadFilter is not run
    // again. In the predicate, %K stands for a property name and %@ for a value.
    reload();
}

std::vector<std::string> HVEntityFilterViewController::sectionIndexTitlesForTableView(ui::TableView& table) {
    const std::string type = sortingType();
    // The letter index goes with sections made from names; the other orders have none that letters
    // could lead to.
    if (type == "date" || type == "highlight" || type == "visit" || type == "field")
        return {};
    return HVBiColorTableViewController::sectionIndexTitlesForTableView(table);
}

std::string HVEntityFilterViewController::titleForHeaderInSection(ui::TableView& table, int section) {
    const std::string type = sortingType();
    std::string name = HVBiColorTableViewController::titleForHeaderInSection(table, section);
    // Names and field values are already fit to show. For the other types the section name is read
    // as a day in the event's fixed format and written in its display format; text that is not
    // such a day gives an empty header.
    if (type != "date" && type != "highlight" && type != "visit")
        return name;
    auto running = event();
    auto date = running ? running->dateFormatterDayUS().date(name) : std::nullopt;
    return date ? running->dateFormatterDay().string(*date) : std::string();
}

// MARK: Views

void HVEntityFilterViewController::viewDidLoad() {
    HVBiColorTableViewController::viewDidLoad();
    // The delegate and the option binding need a shared owner, which exists by now but not yet in
    // the constructor. That is why the menu built there gets its delegate here.
    auto self = fnd::sharedSelf(this);
    auto modes = orderedSortingModes();
    // One mode or none leaves nothing to choose. The titles follow orderedSortingModes, so the
    // index handed to sort points at the same mode.
    if (modes.size() >= 2) {
        std::vector<std::string> titles;
        for (const auto& mode : modes)
            titles.push_back(mode->name());
        options.addSortingOptions(titles, {}, HVOptionAction::bind(self, [](HVEntityFilterViewController& screen,
                                                                              const HVOptionParameter& parameter) {
                                        if (auto index = parameter.index())
                                            screen.sort(*index);
                                    }));
    }
    if (auto add = addCell())
        add->onTouch = fnd::bindWeak(this, [](HVEntityFilterViewController& screen) {
            // Starts a new list of the same module with neither filter nor parent, so its
            // constructor falls back to the default filter and the user can browse for entities to
            // add.
            screen.pushScreen(
                std::make_shared<HVEntityFilterViewController>(screen.entityModuleId_, nullptr, nullptr),
                &screen);
        });
    if (auto all = allCell())
        all->onTouch = fnd::bindWeak(this, &HVEntityFilterViewController::goToAllEntities);
    if (menu_) {
        auto dropdown = barButtonItemWithImageName(
            "dropdown", fnd::bindWeak(this, &HVEntityFilterViewController::presentFilters));
        navigationItem().addRightBarButtonItem(dropdown);
        menu_->setDelegate(std::weak_ptr<ui::DropDownMenuDelegate>(self));
    }
    // The filter's name replaces the module's title when there are several filters to tell apart;
    // with one, or with an unnamed filter, the module's title stays.
    if (filters_.size() >= 2 && filter_ && !filter_->name().empty())
        setTitle(filter_->name());
}

void HVEntityFilterViewController::viewDidAppear(bool animated) {
    HVBiColorTableViewController::viewDidAppear(animated);
    if (filters_.size() >= 2)
        if (auto table = tableView(); table && table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*table->indexPathForSelectedRow(), true);
    if (!menu_)
        return;
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    const std::string key = displayedMenuKey(entityModuleId_);
    // The type is checked before the value, so a stored entry that is not a number counts as not
    // shown yet.
    if (defaults.objectForKey(key).isNumber() && defaults.boolForKey(key))
        return;
    // Opens the menu by itself the first time a module with several filters appears, then records
    // it so that later visits start with the menu closed.
    presentFilters();
    defaults.setBool(true, key);
    defaults.synchronize();
}

// MARK: Rows

void HVEntityFilterViewController::configureCell(ui::TableView& table, ui::TableViewCell& tableCell,
                                                 ui::IndexPath path) {
    // Cells are reused, so both branches below set or clear what the other may have left: count,
    // checkbox, favourite mark, visit target, icon and stripes.
    auto* cell = dynamic_cast<HVTableViewEntityCell*>(&tableCell);
    if (!cell)
        return;
    auto object = objectAtIndexPath(table, path);
    if (auto tint = contentTextColor())
        cell->setIconColor(*tint);
    std::string imageURL;
    std::vector<std::string> colors;
    auto button = cell->visitButton();
    if (auto entity = std::dynamic_pointer_cast<HVEntity>(object)) {
        cell->textLabel().setText(entity->name());
        cell->textLabel().setNumberOfLines(3);
        // A single date is enough to show the dates; the description takes their place when both
        // are missing.
        std::string detail = entity->startDate() || entity->endDate()
                                 ? HVEntityBaseViewController::datesTextForEntity(event().get(), *entity)
                                 : entity->desc();
        if (auto label = cell->detailTextLabel())
            label->setText(detail);
        cell->setFavorite(entity->highlightedValue());
        imageURL = entity->img();
        if (isNotEmpty(entity->colors()))
            colors = componentsSeparatedBy(entity->colors(), ',');
        cell->countLabel()->setText("");
        cell->visitColorsView()->setHidden(false);
        setVisitTarget(*button, entity);
        if (entity->visit())
            cell->fillVisitButton();
        else
            cell->emptyVisitButton();
        // Ticking an entity as done makes sense for planned ones, so the checkbox is shown in the
        // visit list and hidden elsewhere.
        bool visitList = filter_ && filter_->type() == "visit";
        cell->setCheckboxDisplayed(visitList);
        if (visitList) {
            auto record = entity->visit();
            if (record && record->doneValue())
                cell->check();
            else
                cell->uncheck();
            auto checkbox = cell->checkboxButton();
            // A reused cell still carries the target of its former row. Without this, one tap
            // would also tick the entity shown there before.
            checkbox->removeTarget(nullptr);
            // The target holds a weak screen and an identifier, so a cell keeps neither the screen
            // nor the entity alive. checkboxClicked finds the entity again.
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            store::ObjectID id = entity->objectID();
            checkbox->addTarget(
                this,
                [weak, id](ui::Control& sender) {
                    if (auto screen = std::dynamic_pointer_cast<HVEntityFilterViewController>(weak.lock()))
                        screen->checkboxClicked(static_cast<ui::Button&>(sender), id);
                },
                ui::ControlEventTouchUpInside);
        }
    } else if (auto category = std::dynamic_pointer_cast<HVEntityCategory>(object)) {
        cell->setCheckboxDisplayed(false);
        cell->textLabel().setText(category->name());
        cell->textLabel().setNumberOfLines(3);
        if (auto label = cell->detailTextLabel())
            label->setText("");
        cell->setFavorite(false);
        // A module that does not say anything about counters shows them; just an explicit false
        // hides them.
        bool counters = !entityModule_ || entityModule_->displayCounters().isNull() ||
                        entityModule_->displayCountersValue();
        if (counters)
            cell->setCount(static_cast<unsigned long>(category->childrenCountValue()));
        else
            cell->countLabel()->setText("");
        imageURL = category->img();
        if (!category->color().empty())
            colors = {category->color()};
        button->setHidden(true);
        // Clears the target first, because a category of priority 0 has no place in the plan and
        // must not keep the one of a former row. The others get theirs below.
        setVisitTarget(*button, nullptr);
        bool planned = category->prioValue() != 0;
        cell->visitColorsView()->setHidden(!planned);
        cell->countImageView()->setHidden(!planned);
        if (planned) {
            setVisitTarget(*button, category);
            // Of 5 children, 0 planned shows an empty button, 5 a full one and 2 a half one. Zero
            // is tested first, so a category with 0 of 0 shows as empty and not as full.
            if (category->visitCountValue() == 0)
                cell->emptyVisitButton();
            else if (category->visitCountValue() == category->childrenCountValue())
                cell->fillVisitButton();
            else
                cell->halfVisitButton();
        }
    }
    auto icon = cell->iconView();
    if (!imageURL.empty()) {
        icon->setHidden(false);
        hv_setImageWithURL(icon, imageURL, placeholder());
    } else {
        icon->setHidden(true);
        // Hiding alone would leave the former row's picture in the view, ready to show up when the
        // cell is used again.
        icon->setImage(nullptr);
    }
    auto stripes = cell->visitColorsView();
    // An entity may bring several colours, split at the commas, and a category brings one. Without
    // colours the old stripes are removed and both views hidden.
    if (!colors.empty()) {
        loadVerticalStripesWithColors(stripes->colorsImage(), colors);
        stripes->colorsImage()->setHidden(false);
        stripes->stripesView()->setHidden(false);
    } else {
        stripes->colorsImage()->setImage(nullptr);
        stripes->colorsImage()->setHidden(true);
        stripes->stripesView()->setHidden(true);
    }
}

void HVEntityFilterViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto object = objectAtIndexPath(table, path);
    if (auto entity = std::dynamic_pointer_cast<HVEntity>(object))
        goToEntity(entity, table, path);
    else if (auto category = std::dynamic_pointer_cast<HVEntityCategory>(object))
        goToCategory(category, table, path);
    else
        table.deselectRowAtIndexPath(path, true);
}

void HVEntityFilterViewController::goToEntity(const std::shared_ptr<HVEntity>& entity, ui::TableView& table,
                                              ui::IndexPath path) {
    auto screen = HVEntityBaseViewController::entityViewControllerWithEntity(entity);
    // No screen for this entity means nothing is pushed, and the row must not stay selected.
    if (!screen) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    // The row stays selected while the entity is open and is released when that screen goes away.
    // shared_from_this gives a base type, hence the cast back to the table.
    screen->onDeallocDeselectRowAtIndexPath(path, std::static_pointer_cast<ui::TableView>(table.shared_from_this()));
    pushScreen(screen, this);
}

void HVEntityFilterViewController::goToCategory(const std::shared_ptr<HVEntityCategory>& category,
                                                ui::TableView& table, ui::IndexPath path) {
    // Passes the same filter on with the category as the new parent. loadFilter in the new screen
    // then decides between another level of categories and the entities, so one class serves the
    // whole descent.
    auto screen = std::make_shared<HVEntityFilterViewController>(entityModuleId_, filter_, category);
    screen->onDeallocDeselectRowAtIndexPath(path, std::static_pointer_cast<ui::TableView>(table.shared_from_this()));
    pushScreen(screen, this);
}

void HVEntityFilterViewController::goToAllEntities() {
    // Keeps the filter and the parent and sets just the flag, which makes
    // loadFilterForCategoriesOrEntities list entities where it would have listed categories.
    pushScreen(std::make_shared<HVEntityFilterViewController>(entityModuleId_, filter_, parentCategory_, true), this);
}

void HVEntityFilterViewController::goToFilter(const std::shared_ptr<HVEntityFilter>& filter) {
    auto screen = std::make_shared<HVEntityFilterViewController>(entityModuleId_, filter, nullptr);
    auto navigation = navController();
    // A plain pointer into the controller; navigation holds it alive for the rest of the method.
    auto* contract = dynamic_cast<HVNavigationController*>(navigation.get());
    if (!contract) {
        pushScreen(screen, this);
        return;
    }
    // Every entity list of the run goes and the new one takes their place, the old look fading into the new
    // over the whole navigation (bars included).
    auto menu = menuViewController();
    // Captures local variables by reference, so it may be given only to a call that runs it before
    // goToFilter returns.
    auto replace = [&] {
        // Goes back to just below the first entity list on the stack. Neither the pop nor the push
        // is animated, since the transition below does the fading.
        contract->popToParentOfFirstViewControllerWithClass(
            [](const ui::ViewController& shown) { return dynamic_cast<const HVEntityFilterViewController*>(&shown); },
            false);
        contract->pushViewController(screen, false, menu ? menu.get() : nullptr);
    };
    auto view = navigation->isViewLoaded() ? navigation->view() : nullptr;
    // With no loaded view there is nothing to fade, so the stack is changed directly.
    if (!view) {
        replace();
        return;
    }
    // Animations still running on the layer would mix with the cross-fade.
    view->layer().removeAllAnimations();
    ui::View::transition(view, filterTransitionDuration,
                         ui::View::AnimationOptions::CurveEaseIn | ui::View::AnimationOptions::TransitionCrossDissolve,
                         replace);
}

// MARK: Visit plan

std::shared_ptr<store::Context> HVEntityFilterViewController::visitContext() {
    return services()->managedObjectContext();
}

// Handles one entity or a whole category. The count for the badge is worked out and the badge
// started before the plan is written, because the write changes the very state the count is read
// from.
void HVEntityFilterViewController::toggleVisit(ui::Button* button, const store::ObjectPtr& object) {
    auto context = visitContext();
    if (!context)
        return;
    long count = 0;
    if (auto entity = std::dynamic_pointer_cast<HVEntity>(object)) {
        count = entity->visit() ? -1 : 1;
        if (button)
            visitBadge.startFromView(*button, count);
        toggleEntityInVisit(*context, entity, visit_);
    } else if (auto category = std::dynamic_pointer_cast<HVEntityCategory>(object)) {
        auto entities = HVEntityCategory::entitiesInCategory(*category);
        // A partly planned category is filled up first and emptied only when complete. With 2 of 5
        // planned, a tap adds the other 3 and the badge shows 3; with 5 of 5, it removes 5 and
        // shows -5.
        bool adding = category->visitCountValue() != category->childrenCountValue();
        std::vector<std::shared_ptr<HVEntity>> concerned;
        for (const auto& entity : entities)
            if ((entity->visit() == nullptr) == adding)
                concerned.push_back(entity);
        count = adding ? static_cast<long>(concerned.size()) : -static_cast<long>(concerned.size());
        if (button)
            visitBadge.startFromView(*button, count);
        if (adding)
            addEntitiesToVisit(*context, concerned, visit_);
        else
            removeEntitiesFromVisit(*context, concerned, visit_);
    }
}

void HVEntityFilterViewController::checkboxClicked(ui::Button& button, const store::ObjectID& id) {
    auto context = visitContext();
    auto entity = context ? std::dynamic_pointer_cast<HVEntity>(context->existingObjectWithID(id)) : nullptr;
    // The button flips before the entity is checked, so it changes even if nothing is written.
    button.setSelected(!button.isSelected());
    // An entity deleted meanwhile, or one without a visit entry, writes nothing.
    if (!entity || entity->isDeleted() || !entity->visit())
        return;
    // Stores the button's new state, so the record follows what the user sees rather than being
    // flipped on its own.
    entity->visit()->setDoneValue(button.isSelected());
}
