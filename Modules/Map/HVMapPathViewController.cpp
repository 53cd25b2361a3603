/*
 * Searches the stored exhibitors on an operation queue and lets the user pick one of their booths
 * as an end of the route. Text goes from the search bar to searchText, whose operation yields
 * object ids; these cross to the main run loop, where applyResults replaces the id list and
 * reloads the table. The table callbacks resolve a section number through that list and a row
 * through sortedBooths, so the cell shown and the booth chosen agree. The mode is read for the
 * tint and text when the view loads, and again when a row is chosen.
 */
#include "Modules/Map/HVMapPathViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVSearchOperation.h"
#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>

namespace {

constexpr double kSearchBarHeight = 44;

// The colours of the start and destination flags.
gfx::Color modeTint(std::uint64_t mode) {
    // Any mode but 1 counts as the start, here as in the other mode tests of the screen.
    return mode == 1 ? gfx::Color::rgb(0.7, 0, 0) : gfx::Color::rgb(0, 0.7, 0);
}

// Both forms demand at least one booth, because a row without one cannot serve as an end of the
// route. The text is passed as an argument, so quotes in it are not parsed as predicate syntax.
store::PredicatePtr searchPredicate(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return store::Predicate::parse("booths.@count > 0");
    // LIKE compares the whole string, so the stars are needed to find a part: "hall" becomes
    // "*hall*". CONTAINS takes the bare text.
    const std::string pattern = "*" + *text + "*";
    return store::Predicate::format(
        "booths.@count > 0 AND (name CONTAINS[cd] %@ OR ANY booths.name LIKE[cd] %@ OR "
        "ANY booths.booths.map.title LIKE[cd] %@)",
        fnd::Value(*text), fnd::Value(pattern), fnd::Value(pattern));
}

} // namespace

// The unfiltered search starts here, before there is a view, so its results may arrive while the
// table does not yet exist.
HVMapPathViewController::HVMapPathViewController()
    : operationQueue_(std::make_unique<fnd::OperationQueue>(1)) {
    if (auto running = event())
        mapModule_ = std::dynamic_pointer_cast<HVMapModule>(running->moduleWithName("map"));
    setModule(mapModule_);
    searchText(std::nullopt);
}

HVMapPathViewController::~HVMapPathViewController() {
    // Cancelling first keeps the wait short. Result blocks already posted to the main loop may
    // still run after this object is gone; they find alive_ expired and do nothing.
    operationQueue_->cancelAllOperations();
    operationQueue_->waitUntilAllOperationsAreFinished();
}

void HVMapPathViewController::searchText(const std::optional<std::string>& text) {
    // A newer text makes the older search pointless. If there is no context below, the list keeps
    // the results it had.
    operationQueue_->cancelAllOperations();
    auto context = services()->managedObjectContext();
    if (!context)
        return;
    auto operation = std::make_shared<HVSearchOperation>();
    operation->setConcurrentOperation(false);
    operation->setFetchLimit(kFetchLimit);
    operation->setEntityName("HVExhibitor");
    operation->setSortDescriptors({store::SortDescriptor("name")});
    operation->setPredicate(searchPredicate(text));
    // The operation gets the coordinator, not the main context, and hands back ids instead of
    // objects; exhibitorOfSection turns them into objects of the main context.
    operation->setPersistentStoreCoordinator(context->coordinator());
    // The results reach the screen on the main queue, and only while it lives (it goes on the main thread).
    std::weak_ptr<void> alive = alive_;
    // The operation holds its completion, so a strong capture of the operation would form a cycle
    // and neither would be freed.
    std::weak_ptr<HVSearchOperation> weakOperation = operation;
    operation->setCompletion([this, alive, weakOperation] {
        auto finished = weakOperation.lock();
        if (!finished)
            return;
        fnd::RunLoop::main().post([this, alive, ids = finished->resultsIds()]() mutable {
            if (alive.lock())
                applyResults(std::move(ids));
        });
    });
    // Queued last, since the operation may start at once and its settings must be complete by
    // then.
    operationQueue_->addOperation(std::move(operation));
}

void HVMapPathViewController::waitForSearches() {
    operationQueue_->waitUntilAllOperationsAreFinished();
}

void HVMapPathViewController::applyResults(std::vector<store::ObjectID> ids) {
    // The ids go in before the reload, because the table's callbacks read them. Without a table
    // they simply wait for one to ask.
    exhibitorsIds_ = std::move(ids);
    if (auto table = tableView())
        table->reloadData();
}

// The text of a booth is fetched once and sorted along with it, not fetched again for each
// comparison. Booths with equal texts keep the exhibitor's order. The comparison is by character,
// so "A10" comes before "A2".
std::vector<std::shared_ptr<HVMapBooth>> HVMapPathViewController::sortedBooths(const HVExhibitor& exhibitor) {
    auto booths = exhibitor.booths();
    std::vector<std::pair<std::string, std::shared_ptr<HVMapBooth>>> named;
    named.reserve(booths.size());
    for (auto& booth : booths)
        named.emplace_back(booth->waypointLocationName(), booth);
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<HVMapBooth>> sorted;
    sorted.reserve(named.size());
    for (auto& [name, booth] : named)
        sorted.push_back(std::move(booth));
    return sorted;
}

void HVMapPathViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto content = mainView()->contentView();
    const gfx::Rect bounds = content->bounds();
    // The delegate pointers below share ownership with this pointer but point at the matching base
    // class, as the aliasing constructor of shared_ptr allows.
    auto me = fnd::sharedSelf(this);

    auto bar = std::make_shared<ui::SearchBar>(gfx::Rect{0, 0, bounds.width(), kSearchBarHeight});
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleRightMargin |
                             ui::Autoresizing::FlexibleBottomMargin);
    bar->setShowsCancelButton(true);
    bar->setTintColor(modeTint(mode_));
    HVMapModule::Waypoint end;
    if (mapModule_)
        end = mode_ == 1 ? mapModule_->destPF() : mapModule_->startPF();
    bar->setText(end ? end->waypointLocationName()
                     : fnd::localizedString(mode_ == 1 ? "map_end" : "map_start"));
    // Told of the user's changes only: the end shown is no search.
    bar->setDelegate(std::shared_ptr<ui::SearchBarDelegate>(me, this));
    content->addSubview(bar);
    // The member is weak and the view hierarchy keeps the bar, so searchBar() gives null once the
    // bar is gone. The same holds for the table.
    searchBar_ = bar;

    auto table = std::make_shared<ui::TableView>(
        gfx::Rect{0, kSearchBarHeight, bounds.width(), bounds.height() - kSearchBarHeight},
        ui::TableViewStyle::Plain);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, this));
    table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, this));
    table->setBackgroundView(nullptr);
    table->setRowHeight(kRowHeight);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    content->addSubview(table);
    tableView_ = table;
}

void HVMapPathViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    auto bar = searchBar();
    auto table = tableView();
    if (!bar || !table)
        return;
    // Below the bars that the content runs under.
    const ui::EdgeInsets guides = optimalContentInsets(*this);
    const gfx::Rect bounds = mainView()->contentView()->bounds();
    bar->setFrame({0, guides.top, bounds.width(), kSearchBarHeight});
    // With a top guide of 64 and a height of 568 the bar lies at 64, the table starts at 108 and
    // is 460 high. The maximum keeps the height from going negative in a very short view.
    const double top = guides.top + kSearchBarHeight;
    table->setFrame({0, top, bounds.width(), std::max(0.0, bounds.height() - top)});
    // The table runs on under the bottom bar; the inset lets its last row scroll clear of it.
    table->setContentInset({0, 0, guides.bottom, 0});
}

// Gives null for a section out of range, a missing context or an object of another type; the
// callers have to expect it.
std::shared_ptr<HVExhibitor> HVMapPathViewController::exhibitorOfSection(int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= exhibitorsIds_.size())
        return nullptr;
    auto context = services()->managedObjectContext();
    return context ? std::dynamic_pointer_cast<HVExhibitor>(context->objectWithID(exhibitorsIds_[section]))
                   : nullptr;
}

int HVMapPathViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(exhibitorsIds_.size());
}

int HVMapPathViewController::numberOfRowsInSection(ui::TableView&, int section) {
    auto exhibitor = exhibitorOfSection(section);
    const std::size_t booths = exhibitor ? exhibitor->booths().size() : 0;
    // A section has at least one row: an exhibitor that has lost its booths still shows its name,
    // and one that cannot be resolved shows a blank row.
    return booths ? static_cast<int>(booths) : 1;
}

std::shared_ptr<ui::TableViewCell> HVMapPathViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                  ui::IndexPath path) {
    const std::string identifier = "HVMapPathViewController";
    auto cell = table.dequeueReusableCell<HVTableViewCell>(identifier);
    if (!cell) {
        cell = std::make_shared<HVTableViewCell>(ui::TableViewCellStyle::Default, identifier);
        if (auto text = designColor(design(), &HVDesign::contentTxtColor))
            cell->textLabel().setTextColor(*text);
        cell->setBackgroundView(plainView(designColor(design(), &HVDesign::contentOddColor)));
        cell->setSelectedBackgroundView(plainView(designColor(design(), &HVDesign::contentSelectionColor)));
    }
    auto exhibitor = exhibitorOfSection(path.section);
    if (!exhibitor) {
        // A reused cell still carries the text of its former row, so it has to be blanked.
        cell->textLabel().setText("");
        return cell;
    }
    std::string text = exhibitor->name();
    auto booths = sortedBooths(*exhibitor);
    // The single row of an exhibitor without booths fails this test and shows the name alone.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < booths.size())
        text += " / " + booths[path.row]->waypointLocationName();
    cell->textLabel().setText(text);
    return cell;
}

std::optional<gfx::Color> HVMapPathViewController::backgroundColorForCell(ui::TableViewCell& cell,
                                                                          ui::IndexPath path) {
    // By exhibitor: every row of one section shares the colour of the section's number.
    return designRowColor(design(), cell, ui::IndexPath(0, path.section));
}

void HVMapPathViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath path) {
    // Set at each display because cells are reused under other sections, whose colour may differ
    // from the one given at creation.
    cell.setBackgroundView(plainView(backgroundColorForCell(cell, path)));
}

void HVMapPathViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto exhibitor = exhibitorOfSection(path.section);
    // Sorted just as for the cells, so that the row number means the booth whose text was tapped.
    auto booths = exhibitor ? sortedBooths(*exhibitor) : std::vector<std::shared_ptr<HVMapBooth>>{};
    // A row without a booth (the store changed after the search) has no place to give the route.
    if (!mapModule_ || path.row < 0 || static_cast<std::size_t>(path.row) >= booths.size()) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    std::shared_ptr<HVMapWaypointProtocol> booth = booths[path.row];
    if (mode_ == 1)
        mapModule_->setDestPF(booth);
    else
        mapModule_->setStartPF(booth);
    if (auto nav = navController())
        nav->popViewController(true);
}

void HVMapPathViewController::textDidChange(ui::SearchBar&, const std::string& text) {
    searchText(text);
}

// The bar does not report changes made in code, so clearing its text must be followed by an
// explicit search for the full list.
bool HVMapPathViewController::searchBarShouldBeginEditing(ui::SearchBar& bar) {
    bar.setText("");
    searchText(std::nullopt);
    return true;
}

void HVMapPathViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    searchText(std::nullopt);
    bar.resignFirstResponder();
}

// The list already follows the typing, so this has no search to start and just ends the editing.
void HVMapPathViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
}
