/*
 * Reads a floor plan and everything drawn on it. Both versions end in v3_parseJSON, which maps the
 * plain attributes, checks the size, and then handles the frame, walls, booths, points of interest
 * and geographic box in turn. Each of these parts is touched only if its key holds the expected
 * kind of value, so a partial update leaves the others alone. The first failure ends the import of
 * the map, with the parts handled before it already changed in the context. The exhibitor lookup
 * can be shared across maps through the caller's optional.
 */
#include "Base/Model/HVMap.h"

#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapLatLonBox.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapWall.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/MapValues.h"
#include "Base/Model/ObjectMapping.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/JSONErrorLocation.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"

#include <cmath>
#include <fmt/format.h>

std::optional<gfx::Size> HVMap::sizeValue() const {
    return mapSizeFromValue(size());
}

std::optional<gfx::Point> HVMap::bornePoint() const {
    return mapPointFromValue(borne());
}

bool HVMap::parseJSON(const fnd::Value& json, ImportOperation* parser,
                      const HVMapPOIType::Dictionary& poiTypes, unsigned version,
                      std::optional<HVError>* error, std::optional<HVExhibitorsDictionary>* exhibitors) {
    using Method = bool (HVMap::*)(const fnd::Value&, ImportOperation*, const HVMapPOIType::Dictionary&,
                                   std::optional<HVExhibitorsDictionary>*, unsigned, std::optional<HVError>*);
    // The versioned methods take exhibitors ahead of version and error, because the dispatcher
    // puts those two last.
    return invokeParsingMethod(*this, entityName(),
                               {VersionedMethod<Method>{3, &HVMap::v3_parseJSON}, {4, &HVMap::v4_parseJSON}},
                               version, error, json, parser, poiTypes, exhibitors);
}

// The modules of API 4 carry their maps in the same form as those of API 3: the plan, its booths, walls,
// points of interest and frames read the same way.
bool HVMap::v4_parseJSON(const fnd::Value& json, ImportOperation* parser,
                         const HVMapPOIType::Dictionary& poiTypes,
                         std::optional<HVExhibitorsDictionary>* exhibitors, unsigned version,
                         std::optional<HVError>* error) {
    // version is passed on as it came, so mapJSON and the parsers of the parts still see 4.
    return v3_parseJSON(json, parser, poiTypes, exhibitors, version, error);
}

bool HVMap::v3_parseJSON(const fnd::Value& json, ImportOperation* parser,
                         const HVMapPOIType::Dictionary& poiTypes,
                         std::optional<HVExhibitorsDictionary>* exhibitors, unsigned version,
                         std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // "latLonBox" is kept out of the mapping because it becomes an object of its own at the end of
    // this method.
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"borne", MapperOptions::transformer(transformers::point())},
        {"size", MapperOptions::transformer(transformers::size())},
        {"3d", MapperOptions::renamed("wallHeight")},
        {"latLonBox", MapperOptions::ignored()},
    };
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // A size the map cannot have (negative or not finite) would reach the drawing of the map.
    if (auto mapSize = sizeValue();
        mapSize && !(mapSize->width >= 0 && mapSize->height >= 0 && std::isfinite(mapSize->width) &&
                     std::isfinite(mapSize->height))) {
        // Reached for a negative, infinite or NaN side; NaN fails the >= tests, so the negated
        // condition catches it too. A map without a size passes, as does one of 0 by 0. The
        // attributes are already mapped at this point, but no part has been replaced.
        if (error)
            *error = HVError::errorWithCode(110, fmt::format("HVMap {} has an impossible size {}", idValue(),
                                                             fnd::excerptOfValue(json["size"])));
        return false;
    }
    store::Context& context = *this->context();

    if (const fnd::Value& frame = json["PF"]; frame.isDictionary()) {
        if (auto old = pf()) {
            context.deleteObject(old);
            setPf(nullptr);
        }
        auto pf = HVMapPF::insertInManagedObjectContext(context);
        // The new frame is linked only once it has parsed. If it fails it is deleted, and the map
        // is left without a frame since the old one is already gone.
        if (!pf->parseJSON(frame, parser, version, error)) {
            context.deleteObject(pf);
            return false;
        }
        setPf(pf);
    }

    if (const fnd::Value& walls = json["walls"]; walls.isArray()) {
        // The old walls go before the new ones are read, so an empty array clears them.
        for (auto& wall : this->walls())
            context.deleteObject(wall);
        for (const fnd::Value& element : walls.asArray()) {
            auto wall = HVMapWall::insertInManagedObjectContext(context);
            addWallsObject(wall);
            if (!wall->parseJSON(element, parser, version, error))
                return false;
        }
    }

    if (const fnd::Value& booths = json["booths"]; booths.isDictionary()) {
        // An existing layer is kept and parsed again, unlike the walls and points of interest,
        // which are deleted and made anew.
        auto layer = this->booths();
        if (!layer) {
            layer = HVMapBooths::insertInManagedObjectContext(context);
            setBooths(layer);
        }
        // Every exhibitor of the store, of any module: those of this import are already in the context.
        std::optional<HVExhibitorsDictionary> own;
        // Without a caller's optional, the local one takes its place for this call, so the code
        // below has a single path.
        if (!exhibitors)
            exhibitors = &own;
        if (!*exhibitors) {
            // emplace marks the lookup as done even when the store has no exhibitors, so the next
            // map given the same optional does not fetch again.
            auto& dictionary = exhibitors->emplace();
            auto fetched = context.fetch(store::FetchRequest(std::string(HVExhibitor::entityName())));
            dictionary.reserve(fetched.size());
            // Moved from the fetch's list: tens of thousands of exhibitors, each owner count touched once.
            for (auto& object : fetched) {
                // The id must be read before the next line moves the pointer out of object. The
                // unchecked cast relies on the fetch being for the exhibitor entity.
                const std::int64_t id = static_cast<const HVExhibitor&>(*object).idValue();
                // If two exhibitors share an id, the one fetched later is kept.
                dictionary[id] = std::static_pointer_cast<HVExhibitor>(std::move(object));
            }
        }
        if (!layer->parseJSON(booths, parser, **exhibitors, version, error))
            return false;
    }

    if (const fnd::Value& pois = json["poi"]; pois.isArray()) {
        // Same replacement as for the walls, with poiTypes handed down to each new point.
        for (auto& poi : this->pois())
            context.deleteObject(poi);
        for (const fnd::Value& element : pois.asArray()) {
            auto poi = HVMapPOI::insertInManagedObjectContext(context);
            addPoisObject(poi);
            if (!poi->parseJSON(element, parser, poiTypes, version, error))
                return false;
        }
    }

    // Asking whether the key exists tells a missing box from a null one. Missing keeps the old
    // box, null deletes it, and text deletes it and makes a new one. A value of another kind, such
    // as a number, also keeps the old box.
    if (json.contains("latLonBox")) {
        const fnd::Value& box = json["latLonBox"];
        if (box.isNull() || box.isText()) {
            if (auto old = latLonBox()) {
                context.deleteObject(old);
                setLatLonBox(nullptr);
            }
        }
        if (box.isText()) {
            auto frame = HVMapLatLonBox::insertInManagedObjectContext(context);
            setLatLonBox(frame);
            // The box comes last, so its result is the result of the whole map.
            return frame->parseJSON(box, parser, version, error);
        }
    }
    return true;
}
