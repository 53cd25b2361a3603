// A marked place on a map, of a kind, with the directed links that lead from it to other maps.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/HVMapPOIType.h"
#include "Base/Model/HVMapWaypointProtocol.h"
#include "Base/Model/_HVMapPOI.h"

#include <optional>

class ImportOperation;

class HVMapPOI : public _HVMapPOI, public HVMapWaypointProtocol {
public:
    std::optional<gfx::Point> positionPoint() const;

    std::shared_ptr<HVMap> waypointMap() override;
    // The type's name, or "".
    std::string waypointName() override;
    std::string waypointLocationName() override;
    gfx::Point waypointPosition() override;

    bool parseJSON(const fnd::Value& json, ImportOperation* parser, const HVMapPOIType::Dictionary& poiTypes,
                   unsigned version, std::optional<HVError>* error);
};
