/*
 * Shows one waypoint as a table screen: a booth lists its exhibitors, a point of interest its
 * links to other maps. The constructor takes the map and visit modules from the event and observes
 * the two route ends. viewDidLoad then turns the waypoint into an entity, a predicate and a sort
 * order for the base class, so the waypoint has to be set by then. The bar actions write the route
 * ends to the map module and leave through goBack, which runs onExit last.
 */
#include "Modules/Map/HVMapWaypointViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapPOILink.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Model/HVVisitPlanning.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Modules/Map/HVMapViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableViewCell.h"

#include <algorithm>

HVMapWaypointViewController::HVMapWaypointViewController() {
    if (auto running = event()) {
        mapModule_ = std::dynamic_pointer_cast<HVMapModule>(running->moduleWithName("map"));
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(running->moduleWithName("visit"));
    }
    setModule(mapModule_);
    setAllowSearch(false);
    setDoNotShowAds(true);
    visit_ = visitModule_ ? visitModule_->visit() : nullptr;
    // Both keys lead to the same update, since either route end alone is enough to enable the
    // button. A change that comes before viewDidLoad has made the button finds none and does
    // nothing.
    if (mapModule_) {
        // The observations go with the screen.
        for (const char* key : {"startPF", "destPF"})
            observations_.push_back(mapModule_->observe(
                key, [this](store::Object&, const std::string&) { updateClearPathButton(); }));
    }
}

HVMapWaypointViewController::~HVMapWaypointViewController() = default;

void HVMapWaypointViewController::viewDidLoad() {
    auto map = waypoint_ ? waypoint_->waypointMap() : nullptr;
    setTitle(waypoint_ ? waypoint_->waypointName() : std::string());
    if (auto booth = std::dynamic_pointer_cast<HVMapBooth>(waypoint_)) {
        setCellClass("HVTableViewVisitIconCell");
        setEntityName("HVExhibitor");
        // The predicate differs from booth to booth, so the cache name carries the booth's id and
        // two booths do not share one name.
        setFetchedResultsControllerCacheName("cacheHVMapWaypointViewControllerBooth" +
                                             std::to_string(booth->idValue()));
        std::vector<store::Any> exhibitors;
        for (const auto& exhibitor : booth->exhibitors())
            exhibitors.emplace_back(exhibitor);
        setPredicate(store::Predicate::format("self IN %@", store::Any(std::move(exhibitors))));
        // The false asks for descending order, which puts highlighted exhibitors (1) before the
        // others (0).
        setSortDescriptors(
            {store::SortDescriptor("highlighted", false), store::SortDescriptor::caseInsensitive("name")});
    } else if (auto poi = std::dynamic_pointer_cast<HVMapPOI>(waypoint_)) {
        setCellClass("HVTableViewCell");
        setEntityName("HVMapPOILink");
        setPredicate(store::Predicate::format("poiSrc == %@", store::Any(poi)));
        setSortDescriptors({store::SortDescriptor("id")});
    }
    // The query has to be complete before this call, as fitPopoverToRows reads the fetched rows
    // directly after it.
    HVBiColorTableViewController::viewDidLoad();
    if (std::dynamic_pointer_cast<HVMapBooth>(waypoint_) || std::dynamic_pointer_cast<HVMapPOI>(waypoint_))
        fitPopoverToRows();
    if (map && map->pf()) {
        auto start =
            ui::BarButtonItem::make(fnd::localizedString("map_start"), ui::BarButtonItemStyle::Bordered,
                                    [this](ui::BarButtonItem&) { defineStart(); });
        start->setTintColor(gfx::Color::rgb(0, 0.78, 0));
        auto clear =
            ui::BarButtonItem::make(fnd::localizedString("map_reset_route"), ui::BarButtonItemStyle::Bordered,
                                    [this](ui::BarButtonItem&) { clearPath(); });
        auto dest = ui::BarButtonItem::make(fnd::localizedString("map_end"), ui::BarButtonItemStyle::Bordered,
                                            [this](ui::BarButtonItem&) { defineDest(); });
        dest->setTintColor(gfx::Color::rgb(1, 0, 0));
        // The flexible spaces push start and dest to the two ends and keep clear between them.
        setToolbarItems({start, flexibleBarButtomItem(), clear, flexibleBarButtomItem(), dest});
        // Only a weak reference is kept; the toolbar items hold the button. The update that
        // follows sets its first state, as the route may already have an end from an earlier
        // screen.
        clearPathButton_ = clear;
        updateClearPathButton();
    }
}

// In a popover the card is no taller than its rows and header: a short list leaves no empty space below it.
void HVMapWaypointViewController::fitPopoverToRows() {
    auto table = tableView();
    auto results = fetchedResultsController();
    if (!table || !results)
        return;
    const auto header = table->tableHeaderView();
    // With 3 rows of 44 and a header of 20 this gives 152; without a header, 132.
    const double rows = double(results->fetchedObjects().size()) * table->rowHeight() +
                        (header ? header->bounds().height() : 0);
    const gfx::Size size = preferredContentSize();
    // The height can only shrink: 152 replaces a preferred 480, while 20 such rows (900) leave it
    // at 480.
    setPreferredContentSize({size.width, std::min(size.height, rows)});
}

void HVMapWaypointViewController::viewWillAppear(bool animated) {
    HVBiColorTableViewController::viewWillAppear(animated);
    // Toolbar items exist only on a map with path finding; on others the bar stays hidden instead
    // of showing empty.
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(toolbarItems().empty(), animated);
}

// The toolbar belongs to the navigation controller, not to this screen, so it is hidden again on
// leaving and does not stay on for the next screen.
void HVMapWaypointViewController::viewWillDisappear(bool animated) {
    HVBiColorTableViewController::viewWillDisappear(animated);
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

void HVMapWaypointViewController::updateClearPathButton() {
    if (auto button = clearPathButton())
        button->setEnabled(mapModule_ && (mapModule_->startPF() || mapModule_->destPF()));
}

// Goes back even without a map module; then no route end is set.
void HVMapWaypointViewController::defineStart() {
    if (mapModule_)
        mapModule_->setStartPF(waypoint_);
    goBack();
}

void HVMapWaypointViewController::defineDest() {
    if (mapModule_)
        mapModule_->setDestPF(waypoint_);
    goBack();
}

// Both ends are cleared before going back, so onExit finds the route already empty.
void HVMapWaypointViewController::clearPath() {
    if (mapModule_) {
        mapModule_->setStartPF(nullptr);
        mapModule_->setDestPF(nullptr);
    }
    goBack();
}

void HVMapWaypointViewController::goBack() {
    // The block may let go of this screen.
    auto exit = onExit;
    // From here on only the local copy of the block is used and no member is touched, because the
    // screen may be gone by the time the block ends.
    HVBiColorTableViewController::goBack();
    if (exit)
        exit();
}

void HVMapWaypointViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell,
                                                ui::IndexPath path) {
    auto object = objectAtIndexPath(table, path);
    // The row's object, not the waypoint, decides how the cell is filled. A link without a
    // destination or map gets an empty text, so a reused cell does not keep an old title.
    if (auto link = std::dynamic_pointer_cast<HVMapPOILink>(object)) {
        auto dst = link->poiDst();
        auto map = dst ? dst->map() : nullptr;
        cell.textLabel().setText(map ? map->title() : std::string());
        return;
    }
    auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(object);
    if (!exhibitor)
        return;
    cell.textLabel().setText(exhibitor->name());
    if (auto* detail = cell.detailTextLabel())
        detail->setText(exhibitor->location());
    // Name and location are set on whatever cell arrives; favourite mark, icon and visit button
    // need the icon cell.
    auto* row = dynamic_cast<HVTableViewVisitIconCell*>(&cell);
    if (!row)
        return;
    row->setFavorite(exhibitor->highlightedValue());
    if (auto tint = contentTextColor())
        row->setIconColor(*tint);
    const std::string icon = exhibitor->icon();
    // The image may arrive after the cell has gone, so the callback holds the row weakly and asks
    // for a new layout only if it still exists.
    std::weak_ptr<ui::View> weakRow = row->shared_from_this();
    // An exhibitor with no icon URL also gets no placeholder, since no image would ever replace
    // it.
    hv_setImageWithURL(row->iconView(), icon, icon.empty() ? nullptr : placeholder(),
                       [weakRow](gfx::ImagePtr) {
                           if (auto shown = weakRow.lock())
                               shown->setNeedsLayout();
                       });
    row->setNeedsLayout();
    showVisitButton(*row, exhibitor, exhibitor->visit() != nullptr);
}

void HVMapWaypointViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto object = objectAtIndexPath(table, path);
    std::shared_ptr<ui::ViewController> next;
    if (auto link = std::dynamic_pointer_cast<HVMapPOILink>(object)) {
        auto dst = link->poiDst();
        // If the link leads nowhere, next stays null and the tap ends in the deselection below.
        if (auto map = dst ? dst->map() : nullptr) {
            auto screen = std::make_shared<HVMapViewController>();
            screen->addMap(map);
            next = screen;
        }
    } else if (object) {
        next = cardViewControllerWithItem(object);
    }
    // Covers a missing screen as well as one that is no HVViewController: in both cases the row is
    // deselected and nothing is pushed.
    auto screen = std::dynamic_pointer_cast<HVViewController>(next);
    if (!screen) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    screen->onDeallocDeselectRowAtIndexPath(path, tableView());
    pushScreen(screen, this);
}

void HVMapWaypointViewController::toggleVisit(ui::Button* button, const store::ObjectPtr& exhibitor) {
    auto context = managedObjectContext();
    if (!context || !exhibitor)
        return;
    // A change of 0 starts no badge animation, but the table is still reloaded, so that
    // configureCell sets up each visible visit button from the exhibitor's current visit.
    const long change = toggleItemInVisit(*context, exhibitor, visit_);
    if (button && change)
        visitBadge.startFromView(*button, change);
    if (auto table = tableView())
        table->reloadData();
}
