#include "Modules/Catalogue/HVCategoriesViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Base/UI/HVVisitPlanning.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Model.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

HVCategoriesViewController::HVCategoriesViewController(const std::string& moduleName,
                                                       const std::string& categoryEntity,
                                                       const std::string& itemEntity) {
    auto running = event();
    setModule(running ? running->moduleWithName(moduleName) : nullptr);
    setEntityName(categoryEntity);
    setCellClass("HVTableViewVisitCountCell");
    setAllowSearch(false);
    visitModule_ = running ? running->moduleWithName("visit") : nullptr;
    visit_ = visitOfEvent(running.get());
    const store::Entity* items = managedObjectContext() ? managedObjectContext()->entity(itemEntity) : nullptr;
    auto planning = items ? visitPlanningForEntity(*items) : std::nullopt;
    if (visit_ && planning) {
        // The observation ends with the screen, so the screen outlives every call.
        visitObservation_ = visit_->observe(
            planning->visitKey,
            store::Object::ChangeObserver([this](store::Object&, const std::string&, store::KeyChange change) {
                if (change == store::KeyChange::Insertion || change == store::KeyChange::Removal)
                    visitDidChange();
            }));
    }
}

void HVCategoriesViewController::viewDidLoad() {
    configureFetch();
    setSortDescriptors({store::SortDescriptor("prio"), store::SortDescriptor::caseInsensitive("name")});
    HVBiColorTableViewController::viewDidLoad();
}

std::vector<std::string> HVCategoriesViewController::parentNames() const {
    std::vector<std::string> names;
    if (!parent_)
        return names;
    if (auto grandparent = parent_->toOne("parentCategory"))
        names.push_back(grandparent->attributeValue("name").asText());
    names.push_back(parent_->attributeValue("name").asText());
    return names;
}

void HVCategoriesViewController::visitDidChange() {
    if (reloadPending_)
        return;
    reloadPending_ = true;
    // Many plan items change at once in a bulk toggle: one reload for all of them.
    fnd::RunLoop::main().post(weak_from_this(), [this] {
        reloadPending_ = false;
        if (auto table = tableView())
            table->reloadData();
    });
}

void HVCategoriesViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    auto category = objectAtIndexPath(table, path);
    if (!category)
        return;
    cell.textLabel().setText(category->attributeValue("name").asText());
    auto* row = dynamic_cast<HVTableViewVisitCountCell*>(&cell);
    if (!row)
        return;
    unsigned long count = 0, planned = 0;
    countsOfCategory(*category, count, planned);
    row->setCount(count);
    if (auto d = design(); d && !d->contentTxtColor().empty())
        row->setIconColor(color(d->contentTxtColor()));
    auto button = row->visitButton();
    if (!button)
        return;
    if (category->attributeValue("prio").asInt() == 0) {
        button->setHidden(true);
        setVisitTarget(*button, nullptr);
        return;
    }
    setVisitTarget(*button, category);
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
    if (planned != count) {
        auto missing = itemsOfCategory(*category, false);
        if (button)
            startVisitAnimFromView(*button, static_cast<long>(missing.size()));
        changed = addItemsToVisit(*context, missing, visit_);
    } else {
        auto present = itemsOfCategory(*category, true);
        if (button)
            startVisitAnimFromView(*button, -static_cast<long>(present.size()));
        changed = removeItemsFromVisit(*context, present, visit_);
    }
    // Without a visit plan nothing is observed: the rows are brought up to date here.
    if (changed && !visit_)
        visitDidChange();
}
