/*
 * Shows one level of a category tree and keeps its visit buttons in step with the visit plan.
 * Derived classes supply the item list and the next level, while the kind passed in supplies the
 * entity names, keys and pages. Row figures come from counters stored on the category, whereas a
 * button press works on the items themselves. Plan changes reach the table through visitDidChange,
 * called by the observer when there is a plan and by toggleVisit when there is none.
 */
#include "Modules/Catalogue/HVCategoriesViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitPlanning.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

#include <fmt/format.h>

#include <algorithm>

// The argument is moved into kind_ first, so the body must read kind_ and not the emptied
// parameter.
HVCategoriesViewController::HVCategoriesViewController(HVCategoryScreenKind kind) : kind_(std::move(kind)) {
    auto running = event();
    setModule(running ? running->moduleWithName(kind_.moduleName) : nullptr);
    setEntityName(kind_.categoryEntity);
    setCellClass("HVTableViewVisitCountCell");
    setAllowSearch(false);
    visitModule_ = running ? running->moduleWithName("visit") : nullptr;
    visit_ = visitOfEvent(running.get());
    // The observer needs the plan's key for this item entity, which can be looked up only with a
    // context that knows the entity. If any of these is missing, nothing is observed.
    const store::Entity* items = managedObjectContext() ? managedObjectContext()->entity(kind_.itemEntity) : nullptr;
    auto planning = items ? visitPlanningForEntity(*items) : std::nullopt;
    if (visit_ && planning) {
        // The observation ends with the screen, so the screen outlives every call.
        visitObservation_ = visit_->observe(
            planning->visitKey,
            store::Object::ChangeObserver([this](store::Object&, const std::string&, store::KeyChange change) {
                // Other kinds of change add or remove no item of the plan and cause no reload.
                if (change == store::KeyChange::Insertion || change == store::KeyChange::Removal)
                    visitDidChange();
            }));
    }
}

void HVCategoriesViewController::viewDidLoad() {
    // The predicate, cache name and sort order must be in place before the base loads the view.
    configureFetch();
    setSortDescriptors({store::SortDescriptor("prio"), store::SortDescriptor::caseInsensitive("name")});
    HVBiColorTableViewController::viewDidLoad();
}

std::vector<std::string> HVCategoriesViewController::parentNames() const {
    std::vector<std::string> names;
    if (!parent_)
        return names;
    // The outer name comes first, and the list stops at two levels: higher ancestors are left out.
    if (auto grandparent = parent_->toOne("parentCategory"))
        names.emplace_back(grandparent->attributeValue("name").asText());
    names.emplace_back(parent_->attributeValue("name").asText());
    return names;
}

void HVCategoriesViewController::countsOfCategory(store::Object& category, unsigned long& count,
                                                  unsigned long& planned) {
    auto stored = [&](const std::string& key) {
        // A negative counter is raised to 0 before the cast; -1 would otherwise become a huge
        // unsigned number.
        return static_cast<unsigned long>(std::max<std::int64_t>(0, category.attributeValue(key).asInt()));
    };
    count = stored(kind_.countKey);
    planned = stored("visitCount");
}

std::vector<store::ObjectPtr> HVCategoriesViewController::itemsOfCategory(store::Object& category, bool planned) {
    std::vector<store::ObjectPtr> found;
    // The relationship is compared with the flag, so one loop serves both requests: true collects
    // the planned items, false the others.
    for (const auto& item : category.toMany(kind_.itemsKey))
        if (static_cast<bool>(item->toOne("visit")) == planned)
            found.push_back(item);
    return found;
}

void HVCategoriesViewController::configureFetch() {
    analytics.xitiSubsite = kind_.subsite;
    analytics.xitiPage = parent_ ? kind_.levelPage : kind_.topPage;
    analytics.xitiPageCategories = parentNames();
    std::string level = parent_ ? "parentCategory == %@" : "parentCategory == nil";
    std::vector<store::Any> arguments;
    // The argument is added only when the level text holds a placeholder, so the two stay matched.
    if (parent_)
        arguments.emplace_back(parent_);
    // The counter's name is written into the text while the parent travels as an argument. With a
    // counter named "total", the top level reads "parentCategory == nil AND total > 0".
    setPredicate(store::Predicate::parse(fmt::format("{} AND {} > 0", level, kind_.countKey), arguments));
    // The parent's id is part of the name, so levels shown by the same class do not share a cache:
    // id 12 ends it in "Category12".
    std::string cache = "cache" + screenClassName();
    if (parent_)
        cache += "Category" + parent_->attributeValue("id").stringValue();
    setFetchedResultsControllerCacheName(cache);
}

void HVCategoriesViewController::visitDidChange() {
    if (reloadPending_)
        return;
    // Set before posting, so that further changes in this pass return early; planning 40 items
    // costs one reload, not 40.
    reloadPending_ = true;
    // Many plan items change at once in a bulk toggle: one reload for all of them.
    fnd::RunLoop::main().post(weak_from_this(), [this] {
        // Cleared before the reload, so a change that arrives during it can post another.
        reloadPending_ = false;
        if (auto table = tableView())
            table->reloadData();
    });
}

void HVCategoriesViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    auto category = objectAtIndexPath(table, path);
    if (!category)
        return;
    cell.textLabel().setText(std::string(category->attributeValue("name").asText()));
    auto* row = dynamic_cast<HVTableViewVisitCountCell*>(&cell);
    if (!row)
        return;
    unsigned long count = 0, planned = 0;
    countsOfCategory(*category, count, planned);
    row->setCount(count);
    if (auto tint = contentTextColor())
        row->setIconColor(*tint);
    auto button = row->visitButton();
    if (!button)
        return;
    // A category of priority 0 offers no bulk planning. Its target is cleared too, so a reused row
    // does not keep the category it showed before.
    if (category->attributeValue("prio").asInt() == 0) {
        button->setHidden(true);
        setVisitTarget(*button, nullptr);
        return;
    }
    setVisitTarget(*button, category);
    // Zero is tested first, so 0 of 0 shows an empty button, not a full one. 5 of 5 fills it, and
    // 2 of 5 gives the half state.
    if (planned == 0)
        row->emptyVisitButton();
    else if (planned == count)
        row->fillVisitButton();
    else
        row->halfVisitButton();
}

void HVCategoriesViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto category = objectAtIndexPath(table, path);
    std::shared_ptr<HVViewController> next;
    if (category)
        next = category->toManyCount("subCategories") < 2 ? itemListOfCategory(category) : nextLevelOfCategory(category);
    // No screen follows, so the row is deselected at once; otherwise that waits until the pushed
    // screen is destroyed.
    if (!next) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    next->onDeallocDeselectRowAtIndexPath(path, tableView());
    pushScreen(next, this);
}

void HVCategoriesViewController::toggleVisit(ui::Button* button, const store::ObjectPtr& category) {
    auto context = managedObjectContext();
    if (!context)
        return;
    unsigned long count = 0, planned = 0;
    countsOfCategory(*category, count, planned);
    long changed = 0;
    // The stored counters choose the direction and the relationships choose the items. At 2 of 5
    // planned, the 3 missing items are added and the badge starts with 3; at 5 of 5, all are
    // removed and it starts with -5.
    if (planned != count) {
        auto missing = itemsOfCategory(*category, false);
        // The badge takes its number from the collected items and starts before the plan changes.
        // Calls without a button skip it.
        if (button)
            visitBadge.startFromView(*button, static_cast<long>(missing.size()));
        changed = addItemsToVisit(*context, missing, visit_);
    } else {
        auto present = itemsOfCategory(*category, true);
        if (button)
            visitBadge.startFromView(*button, -static_cast<long>(present.size()));
        changed = removeItemsFromVisit(*context, present, visit_);
    }
    // Without a visit plan nothing is observed: the rows are brought up to date here.
    if (changed && !visit_)
        visitDidChange();
}
