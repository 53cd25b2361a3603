// The route end interface of booths and points of interest, and the values it holds once computed.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string>

class HVMap;

class HVMapWaypointProtocol {
public:
    virtual ~HVMapWaypointProtocol() = default;

    // Each getter answers the held value, or computes the default, holds it and answers it.
    virtual std::shared_ptr<HVMap> waypointMap() = 0;
    virtual std::string waypointName() = 0;
    virtual std::string waypointLocationName() = 0;
    virtual gfx::Point waypointPosition() = 0;

    void setWaypointMap(const std::shared_ptr<HVMap>& map) { held_.map = map; }
    void setWaypointName(std::string name) { held_.name = std::move(name); }
    void setWaypointLocationName(std::string name) { held_.locationName = std::move(name); }
    void setWaypointPosition(gfx::Point position) { held_.position = position; }

protected:
    struct Held {
        std::weak_ptr<HVMap> map;
        std::optional<std::string> name;
        std::optional<std::string> locationName;
        gfx::Point position; // (0, 0) counts as none
    };
    Held held_;

    // The map's title and the waypoint name joined by " / " (the one that is non-empty, or "").
    std::string defaultLocationName();
};
