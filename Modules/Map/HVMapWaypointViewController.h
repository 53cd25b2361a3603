// The card of a booth or point of interest as a screen of its own: its name as title, a bar that makes it
// the route's start or destination or clears the route (on maps with path finding), and its exhibitors
// (highlighted first, then by name, each with its visit-plan button and opening its card) or the maps its
// point of interest leads to (each opening that map).
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVVisitButtonTarget.h"
#include "Platform/Store/Object.h"

#include <functional>
#include <memory>

class HVMapModule;
class HVMapWaypointProtocol;
class HVVisit;
class HVVisitModule;

class HVMapWaypointViewController : public HVBiColorTableViewController, public HVVisitButtonTarget {
public:
    HVMapWaypointViewController();
    ~HVMapWaypointViewController() override;

    // Set before the view loads.
    const std::shared_ptr<HVMapWaypointProtocol>& waypoint() const { return waypoint_; }
    void setWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) { waypoint_ = std::move(waypoint); }
    // Runs after the screen has gone back from a bar action.
    std::function<void()> onExit;

    const std::shared_ptr<HVMapModule>& mapModule() const { return mapModule_; }
    const std::shared_ptr<HVVisit>& visit() const { return visit_; }
    std::shared_ptr<ui::BarButtonItem> clearPathButton() const { return clearPathButton_.lock(); }

    void defineStart();
    void defineDest();
    void clearPath();
    // Enabled exactly while the route has a start or a destination.
    void updateClearPathButton();
    void goBack() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

protected:
    HVViewController& visitScreen() override { return *this; }
    std::shared_ptr<store::Context> visitContext() override { return managedObjectContext(); }
    void toggleVisit(ui::Button* button, const store::ObjectPtr& exhibitor) override;

private:
    void fitPopoverToRows();

    std::shared_ptr<HVMapWaypointProtocol> waypoint_;
    std::shared_ptr<HVMapModule> mapModule_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    std::weak_ptr<ui::BarButtonItem> clearPathButton_;
    std::vector<store::Observation> observations_;
};
