// One floor plan of the map module, with its booth layer, walls, points of interest and frames.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapPOIType.h"
#include "Base/Model/_HVMap.h"
#include "Platform/Graphics/Geometry.h"

#include <optional>

class ImportOperation;

class HVMap : public _HVMap {
public:
    // The map plane's extent and the kiosk position; nullopt when the map has none.
    std::optional<gfx::Size> sizeValue() const;
    std::optional<gfx::Point> bornePoint() const;

    // The booths find their exhibitors among every exhibitor of the store. A caller parsing several maps in a
    // row passes `exhibitors`: they are looked up once, by the first map with booths, for all of them.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, const HVMapPOIType::Dictionary& poiTypes,
                   unsigned version, std::optional<HVError>* error,
                   std::optional<HVExhibitorsDictionary>* exhibitors = nullptr);
    bool v3_parseJSON(const fnd::Value& json, ImportOperation* parser,
                      const HVMapPOIType::Dictionary& poiTypes,
                      std::optional<HVExhibitorsDictionary>* exhibitors, unsigned version,
                      std::optional<HVError>* error);
    // Version 4 carries maps in the form of version 3 and reads them the same way.
    bool v4_parseJSON(const fnd::Value& json, ImportOperation* parser,
                      const HVMapPOIType::Dictionary& poiTypes,
                      std::optional<HVExhibitorsDictionary>* exhibitors, unsigned version,
                      std::optional<HVError>* error);
};

