// The flag at one end of the route on the shown map: start, destination, or a tappable previous-map or
// next-map flag where the route continues on another map.
#pragma once

#include "Modules/Map/HVSprite3DGL.h"

#include <functional>
#include <memory>

class HVMapWaypointProtocol;

class HVMapWaypointIndicatorGL : public HVSprite3DGL {
public:
    // Standing at height z.
    explicit HVMapWaypointIndicatorGL(double z = 0);
    ~HVMapWaypointIndicatorGL() override;

    const std::shared_ptr<HVMapWaypointProtocol>& waypoint() const { return waypoint_; }
    // A new waypoint moves the flag by its position.
    void setWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint);

    // What a tap on the flag does; none on start and destination flags.
    std::function<void()> onTouchBlock;
    bool selected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }

private:
    std::shared_ptr<HVMapWaypointProtocol> waypoint_;
    bool selected_ = false;
};
