// The global search of the options panel: the search bar, the operations of each text, their merging and
// the results table.
#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVSearchOperation.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVOptionSearchCell.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVOptionsViewControllerDelegate.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

#include <algorithm>
#include <cassert>

namespace {

// The service text that resets the beacon monitor; it is searched as well.
constexpr const char* kBeaconResetText = "zq_flush";
// The results appear this long after the last operation reported.
constexpr double kReloadDelay = 0.2;
constexpr std::size_t kResultsPerKind = 100;

// A predicate whose every %@ is the text, then the extra arguments.
store::PredicatePtr predicateWithText(std::string_view format, const std::string& text,
                                      std::vector<store::Any> extra = {}) {
    std::vector<store::Any> arguments;
    for (std::size_t at = format.find("%@"); at != std::string_view::npos; at = format.find("%@", at + 2))
        arguments.emplace_back(fnd::Value(text));
    arguments.resize(arguments.size() - extra.size());
    for (auto& argument : extra)
        arguments.push_back(std::move(argument));
    return store::Predicate::parse(format, arguments);
}

// What a result row shows: the object's name, a map's title.
std::string titleOf(const store::Object& object) {
    const char* key = object.entity().attribute("name") ? "name" : object.entity().attribute("title") ? "title" : "";
    if (!*key)
        return {};
    fnd::Value value = object.attributeValue(key);
    return value.isText() ? std::string(value.asText()) : std::string();
}

// The icon address of a result's kind; a map shows its own large thumbnail.
std::string iconOf(const store::Object& object, const HVEvent& event) {
    const std::string& entity = object.entity().name();
    if (auto* item = dynamic_cast<const HVEntity*>(&object)) {
        auto module = item->module();
        return module ? event.iconForModuleWithId(module->id()) : std::string();
    }
    if (auto* map = dynamic_cast<const HVMap*>(&object)) {
        std::string thumb = map->thumb();
        if (auto at = thumb.find("_140"); at != std::string::npos)
            thumb.replace(at, 4, "_280");
        return thumb;
    }
    static const std::pair<const char*, const char*> modules[] = {{"HVExhibitor", "exhibitor"},
                                                                  {"HVConference", "scheduler"},
                                                                  {"HVProduct", "product"},
                                                                  {"HVSpeaker", "speaker"},
                                                                  {"HVPartner", "info"}};
    for (const auto& [name, module] : modules)
        if (entity == name)
            return event.iconForModuleWithName(module);
    return {};
}

} // namespace

// MARK: Search bar

bool HVOptionsViewController::searchBarShouldBeginEditing(ui::SearchBar&) {
    if (!searchedItemsIds().empty() && contentView_)
        contentView_->bringSubviewToFront(searchTableView_.get());
    return true;
}

void HVOptionsViewController::searchBarTextDidBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
}

void HVOptionsViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    // On the next turn, once the bar has ended editing: its cancel button stays usable.
    fnd::RunLoop::main().post(std::weak_ptr<ui::ViewController>(shared_from_this()), [this] { enableCancelButton(); });
}

void HVOptionsViewController::enableCancelButton() {
    if (searchBar_)
        searchBar_->cancelButton().setEnabled(true);
}

void HVOptionsViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    operationQueue().cancelAllOperations();
    if (contentView_)
        contentView_->bringSubviewToFront(tableView_.get());
    bar.setShowsCancelButton(false, true);
    bar.resignFirstResponder();
}

void HVOptionsViewController::textDidChange(ui::SearchBar&, const std::string& text) {
    {
        std::lock_guard lock(searchMutex_);
        searchText_ = text;
        operationQueue().cancelAllOperations();
        fetchShare_ = std::make_shared<store::FetchShare>();
        fnd::RunLoop::main().cancelPreviousPerformRequests(this);
        searchedItemsIdsTmp_.clear();
        if (text.empty()) {
            reloadSearchTable();
            return;
        }
    }
    if (text == kBeaconResetText) {
        HVScreenServices::shared()->resetBeaconMonitoring();
        auto alert = std::make_shared<HVAlertView>(fnd::localizedString("global_beacons"),
                                                   fnd::localizedString("beacons_reset_alert"),
                                                   fnd::localizedString("global_ok"), std::vector<std::string>{});
        alert->show();
    }
    queueSearchOperationForEntityModulesWithText(text);
    queueSearchOperationForExhibitorsWithText(text);
    queueSearchOperationForConferencesWithText(text);
    queueSearchOperationForProductsWithText(text);
    queueSearchOperationForSpeakersWithText(text);
    queueSearchOperationForPartnersWithText(text);
    queueSearchOperationForMapsWithText(text);
}

// MARK: Operations

fnd::OperationQueue& HVOptionsViewController::operationQueue() {
    // One operation at a time: the store reads one fetch at a time, and threads that wait for it only wake one
    // another (the keystroke's CPU time went half to that). A text's operations still waiting when the next
    // text comes are cancelled before they start.
    if (!operationQueue_)
        operationQueue_ = std::make_unique<fnd::OperationQueue>(1);
    return *operationQueue_;
}

void HVOptionsViewController::queueSearchOperation(std::shared_ptr<HVSearchOperation> operation) {
    operation->setConcurrentOperation(true);
    operation->setFetchLimit(kResultsPerKind);
    // The module searches of one text ask the same subquery of the items' fields: it is read once.
    if (!fetchShare_)
        fetchShare_ = std::make_shared<store::FetchShare>();
    operation->setFetchShare(fetchShare_);
    if (context_)
        operation->setPersistentStoreCoordinator(context_->coordinator());
    // The completion holds the panel weakly: a panel closed meanwhile hears nothing. When it does hold the
    // panel, the main thread lets go of it last, so that no view is released off the main thread.
    auto weakPanel = fnd::weakSelf(this);
    std::weak_ptr<HVSearchOperation> weakOperation = operation;
    operation->setCompletion([weakPanel, weakOperation] {
        auto panel = weakPanel.lock();
        auto finished = weakOperation.lock();
        if (!panel || !finished)
            return;
        completeSearchOperation(*finished, std::move(panel));
    });
    operationQueue().addOperation(std::move(operation));
}

void HVOptionsViewController::queueSearchOperationForEntityModulesWithText(const std::string& text) {
    auto event = HVScreenServices::shared()->event();
    if (!event)
        return;
    for (const auto& module : event->entityModules())
        queueSearchOperationForEntityModule(module, text);
}

void HVOptionsViewController::queueSearchOperationForEntityModule(const std::shared_ptr<HVEntityModule>& module,
                                                                  const std::string& text) {
    if (!module)
        return;
    auto operation = std::make_shared<HVSearchOperation>();
    operation->setEntityName("HVEntity");
    operation->setPredicate(predicateWithText(
        "(name CONTAINS[cd] %@ OR SUBQUERY(entityFields, $f, $f.entityFieldDescription.searchable == YES AND "
        "($f.stringVal CONTAINS[cd] %@)).@count > 0) AND (module == %@)",
        text, {store::Any(std::static_pointer_cast<store::Object>(module))}));
    operation->setSortDescriptors({store::SortDescriptor("name")});
    operation->setSearchText(text);
    queueSearchOperation(std::move(operation));
}

namespace {

std::shared_ptr<HVSearchOperation> kindOperation(const char* entity, std::string_view format, const char* sortKey,
                                                 const std::string& text) {
    auto operation = std::make_shared<HVSearchOperation>();
    operation->setEntityName(entity);
    operation->setPredicate(predicateWithText(format, text));
    operation->setSortDescriptors({store::SortDescriptor(sortKey)});
    operation->setSearchText(text);
    return operation;
}

} // namespace

void HVOptionsViewController::queueSearchOperationForExhibitorsWithText(const std::string& text) {
    queueSearchOperation(kindOperation(
        "HVExhibitor", "(name CONTAINS[cd] %@) OR (stand CONTAINS[cd] %@) OR (hall CONTAINS[cd] %@)", "name", text));
}

void HVOptionsViewController::queueSearchOperationForConferencesWithText(const std::string& text) {
    queueSearchOperation(
        kindOperation("HVConference", "(name CONTAINS[cd] %@) OR (location CONTAINS[cd] %@)", "name", text));
}

void HVOptionsViewController::queueSearchOperationForProductsWithText(const std::string& text) {
    queueSearchOperation(
        kindOperation("HVProduct", "(name CONTAINS[cd] %@) OR (price CONTAINS[cd] %@)", "name", text));
}

void HVOptionsViewController::queueSearchOperationForSpeakersWithText(const std::string& text) {
    queueSearchOperation(kindOperation(
        "HVSpeaker", "(name CONTAINS[cd] %@) OR (#function CONTAINS[cd] %@) OR (company CONTAINS[cd] %@)", "name",
        text));
}

void HVOptionsViewController::queueSearchOperationForPartnersWithText(const std::string& text) {
    queueSearchOperation(kindOperation("HVPartner", "name CONTAINS[cd] %@", "name", text));
}

void HVOptionsViewController::queueSearchOperationForMapsWithText(const std::string& text) {
    queueSearchOperation(kindOperation("HVMap", "title CONTAINS[cd] %@", "title", text));
}

void HVOptionsViewController::searchOpCompletion(HVSearchOperation& operation) {
    completeSearchOperation(operation, fnd::sharedSelf(this));
}

void HVOptionsViewController::completeSearchOperation(HVSearchOperation& operation,
                                                      std::shared_ptr<HVOptionsViewController> panel) {
    bool counts;
    {
        std::lock_guard lock(panel->searchMutex_);
        // Cancelled by a later text; or finished for an older text just before it changed (nothing could
        // cancel it then): its results would mix into the new text's.
        counts = !operation.isCancelled() && operation.searchText() == panel->searchText_;
        if (counts && !operation.resultsIds().empty())
            panel->searchedItemsIdsTmp_.push_back(operation.resultsIds());
    }
    // One hand-over for each operation, which wakes the main thread: the analytics hit (the analytics manager
    // lives there), then the reload put off again. Nothing of the panel is read after it: the main thread may
    // let go of the panel at once.
    fnd::RunLoop::main().post([panel = std::move(panel), counts, text = operation.searchText(),
                               count = static_cast<std::int64_t>(operation.resultsIds().size())] {
        if (!counts)
            return;
        if (!text.empty())
            HVScreenServices::shared()->sendSearch(text, count);
        auto& loop = fnd::RunLoop::main();
        loop.cancelPreviousPerformRequests(panel.get());
        std::weak_ptr<HVOptionsViewController> again = panel;
        loop.performAfterDelay(kReloadDelay, panel.get(), [again] {
            if (auto shown = again.lock())
                shown->reloadSearchTable();
        });
    });
}

void HVOptionsViewController::reloadSearchTable() {
    {
        std::lock_guard lock(searchMutex_);
        searchedItemsIds_ = searchedItemsIdsTmp_;
    }
    if (!searchTableView_)
        return;
    if (context_ && !contextObserver_) {
        // Results whose objects an applied update deletes leave the table.
        auto weak = fnd::weakSelf(this);
        contextObserver_ = context_->addObjectsDidChangeObserver([weak](const store::ObjectChanges& changes) {
            if (auto panel = weak.lock(); panel && !changes.deleted.empty())
                panel->forgetDeletedResults(changes.deleted);
        });
    }
    searchTableView_->reloadData();
    contentView_->bringSubviewToFront(searchTableView_.get());
}

void HVOptionsViewController::forgetDeletedResults(const std::vector<std::shared_ptr<store::Object>>& deleted) {
    bool changed = false;
    for (auto& section : searchedItemsIds_)
        for (const auto& object : deleted)
            if (auto at = std::find(section.begin(), section.end(), object->objectID()); at != section.end()) {
                section.erase(at);
                changed = true;
            }
    if (!changed)
        return;
    std::erase_if(searchedItemsIds_, [](const auto& section) { return section.empty(); });
    if (searchTableView_)
        searchTableView_->reloadData();
}

HVSearchSections HVOptionsViewController::searchedItemsIds() const {
    return searchedItemsIds_;
}

std::shared_ptr<store::Object> HVOptionsViewController::searchedObjectAtIndexPath(ui::IndexPath path) const {
    if (!context_ || path.section < 0 || static_cast<std::size_t>(path.section) >= searchedItemsIds_.size())
        return nullptr;
    const auto& section = searchedItemsIds_[static_cast<std::size_t>(path.section)];
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= section.size())
        return nullptr;
    // An existence check: an object the store no longer has is never faulted in.
    auto object = context_->existingObjectWithID(section[static_cast<std::size_t>(path.row)]);
    return object && !object->isDeleted() ? object : nullptr;
}

// MARK: Results table

std::shared_ptr<ui::TableViewCell> HVOptionsViewController::searchCellForRowAtIndexPath(ui::TableView& table,
                                                                                        ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<HVOptionSearchCell>(
        table.dequeueReusableCellWithIdentifier(HVOptionSearchCell::Identifier));
    if (!cell)
        cell = std::make_shared<HVOptionSearchCell>();
    auto event = HVScreenServices::shared()->event();
    if (auto design = event ? event->designModule() : nullptr; design && !design->contentOddColor().empty())
        cell->imageView().setBackgroundColor(color(design->contentOddColor()));
    auto object = searchedObjectAtIndexPath(path);
    cell->textLabel().setText(object ? titleOf(*object) : std::string());
    const int last = numberOfSectionsInTableView(table) - 1;
    cell->setFirstInTable(false);
    cell->setLastInTable(false);
    cell->setFirstInTable(path.section == 0 && path.row == 0);
    cell->setLastInTable(path.section == last && path.row == numberOfRowsInSection(table, last) - 1);
    auto icon = std::static_pointer_cast<ui::ImageView>(cell->imageView().shared_from_this());
    std::string url = object && event ? iconOf(*object, *event) : std::string();
    if (url.empty())
        icon->setImage(nullptr);
    hv_setImageWithURL(icon, url, placeholder_);
    return cell;
}

void HVOptionsViewController::willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    if (&table != searchTableView_.get())
        return;
    cell.setBackgroundColor(gfx::Color::white());
    if (auto* search = dynamic_cast<HVOptionSearchCell*>(&cell))
        updateSectionIcon(table, *search, path);
}

void HVOptionsViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != searchTableView_.get())
        return;
    auto& table = *searchTableView_;
    for (const auto& path : table.indexPathsForVisibleRows())
        if (auto cell = std::dynamic_pointer_cast<HVOptionSearchCell>(table.cellForRowAtIndexPath(path)))
            updateSectionIcon(table, *cell, path);
}

void HVOptionsViewController::updateSectionIcon(ui::TableView& table, HVOptionSearchCell& cell, ui::IndexPath path) {
    const double header = table.rectForHeaderInSection(path.section).y();
    const double footer = table.rectForFooterInSection(path.section).y();
    const double pin = std::min(footer - table.rowHeight(), std::max(header, table.contentOffset().y));
    cell.setVerticalOffset(table.rectForRowAtIndexPath(path).y() - pin);
}
