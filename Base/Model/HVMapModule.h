// The indoor map module: the event's maps, the kinds of points of interest, the shared colour palette, and
// the route the user asks for between two waypoints (held in memory only).
#pragma once

#include "Base/Model/HVModule.h"
#include "Base/Model/_HVMapModule.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HVMapWaypointProtocol;

class HVMapModule : public _HVMapModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;

    // Route state. Every set tells the observers of "startPF" or "destPF"; only another end than the one
    // held schedules calculateWaypoints() on the main queue.
    using Waypoint = std::shared_ptr<HVMapWaypointProtocol>;
    const Waypoint& startPF() const { return startPF_; }
    const Waypoint& destPF() const { return destPF_; }
    void setStartPF(const Waypoint& waypoint);
    void setDestPF(const Waypoint& waypoint);
    // In travel order; observers of "waypointsPF" are told when it is set.
    const std::vector<Waypoint>& waypointsPF() const { return waypointsPF_; }
    void setWaypointsPF(std::vector<Waypoint> waypoints);
    void calculateWaypoints();

    // Shows "no route" to the user (an alert without title and one "global_ok" button); the UI layer installs
    // it. Until then the message is logged.
    using AlertPresenter = std::function<void(const std::string& message)>;
    static void setRouteAlertPresenter(AlertPresenter presenter);

private:
    void scheduleCalculation();

    Waypoint startPF_, destPF_;
    std::vector<Waypoint> waypointsPF_;
};
