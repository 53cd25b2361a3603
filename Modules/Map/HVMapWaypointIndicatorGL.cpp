/*
 * Places a waypoint's flag in the scene: the constructor sets its height and setWaypoint its
 * position.
 */
#include "Modules/Map/HVMapWaypointIndicatorGL.h"

#include "Base/Model/HVMapWaypointProtocol.h"

HVMapWaypointIndicatorGL::HVMapWaypointIndicatorGL(double z) {
    setMatrix(HVMatrix4MakeTranslation(0, 0, float(z)));
}

HVMapWaypointIndicatorGL::~HVMapWaypointIndicatorGL() = default;

void HVMapWaypointIndicatorGL::setWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    if (waypoint == waypoint_)
        return;
    waypoint_ = std::move(waypoint);
    if (!waypoint_)
        return;
    const gfx::Point p = waypoint_->waypointPosition();
    // Multiplying onto the current matrix keeps the height that the constructor put there.
    setMatrix(matrix() * HVMatrix4MakeTranslation(float(p.x), float(p.y), 0));
}
