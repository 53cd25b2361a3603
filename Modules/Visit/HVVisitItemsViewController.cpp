/*
 * Runs a list of the catalogue items that have a plan record, configured by the Kind a subclass
 * passes in. The constructor reads the sorting and filtering settings from the catalogue module,
 * viewDidLoad adds the option entries, and mutablePredicates narrows the fetch to planned items.
 * Content changes lead to updateLocateOnMapOption, which keeps the map entry in step with the
 * fetched items. The to-do toggle of a row writes to the plan record, found again by its object ID
 * at the time of the tap.
 */
#include "Modules/Visit/HVVisitItemsViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionAction.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Modules/Visit/HVVisitPins.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

HVVisitItemsViewController::HVVisitItemsViewController(Kind kind) : kind_(std::move(kind)) {
    setEntityName(kind_.entityName);
    setCellClass("HVVisitToDoCell");
    setAllowSearch(true);
    setSearchKey("name");
    setDisplayAddCell(true);
    // The plan changes while the list lives.
    setCached(false);
    // Without a running event both modules stay null, and the modes below are built from empty
    // settings.
    auto running = event();
    visitModule_ = running ? running->moduleWithName("visit") : nullptr;
    catalogueModule_ = running ? running->moduleWithName(kind_.moduleName) : nullptr;
    setModule(visitModule_);
    std::optional<std::string> sort, extras;
    // The attribute is looked up in the module's entity before it is read, because not all module
    // entities need declare it; the same guard protects "extras" and "headh" below.
    if (catalogueModule_ && catalogueModule_->entity().attribute("sort"))
        sort = catalogueModule_->attributeValue("sort").asText();
    if (kind_.withExtras && catalogueModule_ && catalogueModule_->entity().attribute("extras"))
        extras = catalogueModule_->attributeValue("extras").asText();
    setSortingModes(sortingModesForModule(sort, extras));
    setFilteringModes(filteringModesForEvent(running.get(), kind_.withHighlighted, false));
    if (kind_.withHighlighted && catalogueModule_ && catalogueModule_->entity().attribute("headh")) {
        // A null "headh" leaves the highlighted-first setting as it was, instead of turning it
        // off.
        fnd::Value headh = catalogueModule_->attributeValue("headh");
        if (!headh.isNull())
            setHighlightedFirst(headh.asBool());
    }
    analytics.xitiSubsite = 2;
}

void HVVisitItemsViewController::viewDidLoad() {
    HVItemsTableViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    if (auto running = event()) {
        // The entry is made without an image; its icon is loaded afterwards from the URL the event
        // gives for the module.
        auto option = options.addNavigationOption(running->nameForModuleWithName(kind_.moduleName), nullptr,
                                                   HVOptionAction::bind(self, [](HVVisitItemsViewController& screen,
                                                                                 const HVOptionParameter&) {
                                                       screen.goToCatalogue();
                                                   }));
        if (option)
            option->loadURL(running->iconForModuleWithName(kind_.moduleName), nullptr);
    }
    if (auto add = addCell())
        add->onTouch = fnd::bindWeak(this, &HVVisitItemsViewController::goToCatalogue);
    // Kinds without a statistic code get no entry, and updateLocateOnMapOption then returns at
    // once.
    if (kind_.locateStatCode) {
        locateOnMapOption_ = options.addCustomOption(
            fnd::localizedString("global_locate_on_map"), imageNamed("location-target"),
            HVOptionAction::bind(self, [](HVVisitItemsViewController& screen, const HVOptionParameter&) {
                // Posted rather than called, so the map opens after the option's own handler has
                // returned. The weak binding drops the call if the screen has gone by then.
                fnd::RunLoop::main().post(fnd::bindWeak(&screen, &HVVisitItemsViewController::locateOnMap));
            }));
        updateLocateOnMapOption();
    }
}

void HVVisitItemsViewController::goToCatalogue() {
    performOperation(kind_.catalogueOperation, this);
}

// MARK: Fetch

std::vector<std::shared_ptr<store::Predicate>> HVVisitItemsViewController::mutablePredicates(std::string& cacheKey,
                                                                                            const std::string& key) {
    auto predicates = HVItemsTableViewController::mutablePredicates(cacheKey, key);
    // Only items linked to a plan record pass, so an item leaves the list as soon as its link is
    // cleared. The condition is put ahead of those from the base class.
    predicates.insert(predicates.begin(), store::Predicate::parse("visit != nil"));
    return predicates;
}

void HVVisitItemsViewController::controllerDidChangeContent(store::FetchedResultsController& controller) {
    HVItemsTableViewController::controllerDidChangeContent(controller);
    // A change can add the first item with a place or remove the last one, so the map entry is
    // worked out again.
    updateLocateOnMapOption();
}

// MARK: Map

namespace {

bool hasPlace(const store::ObjectPtr& item) {
    return item && !item->toMany("locations").empty();
}

} // namespace

void HVVisitItemsViewController::updateLocateOnMapOption() {
    if (!locateOnMapOption_)
        return;
    // The check runs on a later turn of the main loop and reads the results as they are then. The
    // entry is tested again inside because the state seen outside may no longer hold.
    fnd::RunLoop::main().post(fnd::bindWeak(this, [](HVVisitItemsViewController& screen) {
        auto results = screen.fetchedResultsController();
        if (!screen.locateOnMapOption_)
            return;
        // One item with a place is enough, so the search stops at the first. With no results or an
        // empty list the entry is disabled.
        bool located = false;
        if (results)
            for (const auto& item : results->fetchedObjects())
                if ((located = hasPlace(item)))
                    break;
        screen.locateOnMapOption_->setEnabled(located);
    }));
}

void HVVisitItemsViewController::locateOnMap() {
    auto results = fetchedResultsController();
    if (!results || !kind_.locateStatCode)
        return;
    HVMapScreenContents contents;
    for (const auto& item : results->fetchedObjects()) {
        // Counted before the pins are made, so an item without a place is still counted though it
        // adds no pin.
        addStatCode(*kind_.locateStatCode, item->attributeValue("id").stringValue());
        addPinsOfItem(contents, item, pinSubtitle(*item), *services());
    }
    // When the registry makes no map screen, nothing is pushed.
    if (auto screen = HVScreenRegistry::shared()->make<HVMapScreenSlot>(contents))
        pushScreen(screen, this);
}

// MARK: Rows

void HVVisitItemsViewController::configureToDoButton(ui::Button& button, const store::ObjectPtr& record) {
    // Cells are reused, so the earlier touch action is removed first. Otherwise one tap would also
    // switch the records of rows this cell showed before.
    button.removeTarget(nullptr, ui::ControlEventTouchUpInside);
    // The action keeps the ID and not the record, so a record deleted before the tap is not held
    // or written to.
    store::ObjectID id = record ? record->objectID() : store::ObjectID();
    button.addTarget(this,
                     fnd::bindWeak(this,
                                   [id](HVVisitItemsViewController& screen, ui::Control& sender) {
                                       screen.toDoClicked(static_cast<ui::Button&>(sender), id);
                                   }),
                     ui::ControlEventTouchUpInside);
    // A missing plan record shows as not done.
    HVVisitToDoCell::showToDoButton(button, record && record->attributeValue("done").asBool());
}

void HVVisitItemsViewController::toDoClicked(ui::Button& button, const store::ObjectID& record) {
    // The new state is the opposite of what the button shows: a selected button becomes not done.
    // The button changes at once, before the record is looked up.
    const bool done = !button.isSelected();
    HVVisitToDoCell::showToDoButton(button, done);
    auto context = managedObjectContext();
    auto object = context && record ? context->existingObjectWithID(record) : nullptr;
    // The record may have been deleted since the row was filled, and then nothing is written.
    if (object && !object->isDeleted())
        object->setAttributeValue("done", fnd::Value(done));
}

void HVVisitItemsViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    auto item = objectAtIndexPath(table, path);
    if (!item)
        return;
    // The text lines are filled for any cell class; the star, visit button and toggle need an
    // HVVisitToDoCell.
    fillItemLines(cell, *item, std::string(item->attributeValue("name").asText()));
    auto* row = dynamic_cast<HVVisitToDoCell*>(&cell);
    if (!row)
        return;
    row->setFavorite(item->attributeValue("highlighted").asBool());
    if (auto tint = contentTextColor())
        row->setIconColor(tint);
    showVisitButton(*row, item, true);
    // The item's "visit" record carries the "done" flag, so the toggle is wired to that record and
    // not to the item.
    configureToDoButton(*row->toDoButton(), item->toOne("visit"));
    row->setNeedsLayout();
}

void HVVisitItemsViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    pushCardOfRow(*this, table, path);
}
