/*
 * Imports the map module and computes the route between its two chosen ends. The import runs in
 * dependency order: point types first, then the maps whose points refer to them, then the links
 * between those points; a failure returns at once and undoes nothing already applied. On the route
 * side, a changed end posts a calculation to the main run loop, which turns the stored points and
 * links into a plain index-based graph, searches it and publishes the stops as waypoints.
 */
#include "Base/Model/HVMapModule.h"

#include "Base/Model/DeltaList.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapPOILink.h"
#include "Base/Model/HVMapPOIType.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/MapGeometry/RouteSearch.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/Context.h"

#include <mutex>
#include <unordered_map>

namespace {

// Guards the one presenter shared by all modules, both when it is installed and when
// calculateWaypoints copies it.
std::mutex presenterMutex;
HVMapModule::AlertPresenter& presenter() {
    static HVMapModule::AlertPresenter instance;
    return instance;
}

} // namespace

void HVMapModule::setRouteAlertPresenter(AlertPresenter alertPresenter) {
    std::lock_guard lock(presenterMutex);
    presenter() = std::move(alertPresenter);
}

bool HVMapModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                            std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options =
        *new MapperOptionTable{{"colors", MapperOptions::transformer(transformers::colors())}};
    if (!mapJSON(json, *this, &options, version, error))
        return false;

    // Starts with the stored types and is kept in step with the deletions and additions below, so
    // the maps resolve type identifiers even when the JSON has no "tpois".
    HVMapPOIType::Dictionary poiTypes;
    for (auto& type : this->poiTypes())
        poiTypes[type->idValue()] = type;

    if (const fnd::Value& tpois = json["tpois"]; tpois.isDictionary()) {
        // Deletions come before the list, so an identifier that appears in both ends up as a newly
        // created type. Entries that are no number or name no stored type are skipped.
        for (const fnd::Value& id : tpois["delete"].asArray()) {
            if (!id.isNumber())
                continue;
            auto found = poiTypes.find(id.asInt());
            if (found == poiTypes.end())
                continue;
            // This copy keeps the type alive after the erase, which destroys the dictionary's own
            // pointer and makes the iterator invalid.
            auto type = found->second;
            poiTypes.erase(found);
            removePoiTypesObject(type);
            context()->deleteObject(type);
        }
        for (const fnd::Value& element : tpois["list"].asArray()) {
            if (!element.isDictionary())
                continue;
            std::shared_ptr<HVMapPOIType> type;
            if (const fnd::Value& id = element["id"]; id.isNumber()) {
                if (auto found = poiTypes.find(id.asInt()); found != poiTypes.end())
                    type = found->second;
            }
            if (!type) {
                type = HVMapPOIType::insertInManagedObjectContext(*context());
                // Entered under its identifier, so that a second element with that identifier updates it.
                poiTypes[element["id"].asInt()] = type;
                addPoiTypesObject(type);
            }
            if (!type->parseJSON(element, parser, version, error))
                return false;
        }
    }

    if (const fnd::Value& maps = json["maps"]; maps.isDictionary()) {
        DeltaList<HVMap, IntegerIdentifier> delta;
        delta.storedIdentifier = [](const HVMap& map) { return map.id(); };
        delta.create = [this] {
            auto map = HVMap::insertInManagedObjectContext(*context());
            addMapsObject(map);
            return map;
        };
        delta.remove = [this](const std::shared_ptr<HVMap>& map) {
            removeMapsObject(map);
            context()->deleteObject(map);
        };
        // Parsing maps neither adds nor removes exhibitors: their booths share one lookup of them.
        std::optional<HVExhibitorsDictionary> exhibitors;
        delta.parse = [&](const std::shared_ptr<HVMap>& map, const fnd::Value& element,
                          std::optional<HVError>* failure) {
            return map->parseJSON(element, parser, poiTypes, version, failure, &exhibitors);
        };
        auto lookup = delta.lookupOf(this->maps());
        if (!delta.apply(maps, lookup, error))
            return false;
    }

    // An array replaces the outgoing links of all points on this module's maps, so an empty one
    // just deletes them. Without an array the existing links stay.
    if (const fnd::Value& mm = json["mm"]; mm.isArray()) {
        for (auto& map : this->maps()) {
            for (auto& poi : map->pois()) {
                for (auto& link : poi->links())
                    context()->deleteObject(link);
            }
        }
        // Fetched once for the whole array; without it each link's parseJSON would fetch all the
        // points again.
        const auto points = HVMapPOILink::pointsById(*context());
        for (const fnd::Value& element : mm.asArray()) {
            auto link = HVMapPOILink::insertInManagedObjectContext(*context());
            if (!link->parseJSON(element, parser, version, error, &points))
                return false;
        }
    }
    return true;
}

void HVMapModule::setStartPF(const Waypoint& waypoint) {
    // Compared before the assignment, since afterwards the two would always be equal. Waypoints
    // are compared by pointer, not by content.
    const bool changed = waypoint != startPF_;
    startPF_ = waypoint;
    // The panels and cards that show the end follow every set; only a new end needs a new route.
    didChangeValue("startPF");
    if (changed)
        scheduleCalculation();
}

void HVMapModule::setDestPF(const Waypoint& waypoint) {
    const bool changed = waypoint != destPF_;
    destPF_ = waypoint;
    // The panels and cards that show the end follow every set; only a new end needs a new route.
    didChangeValue("destPF");
    if (changed)
        scheduleCalculation();
}

void HVMapModule::scheduleCalculation() {
    // The closure holds the module weakly, so a pending calculation does not keep it alive and
    // does nothing once it is gone. The ends are read when the call runs, not when it is posted.
    fnd::RunLoop::main().post(std::weak_ptr<HVMapModule>(self<HVMapModule>()),
                              [weak = std::weak_ptr<HVMapModule>(self<HVMapModule>())] {
                                  if (auto module = weak.lock())
                                      module->calculateWaypoints();
                              });
}

void HVMapModule::setWaypointsPF(std::vector<Waypoint> waypoints) {
    waypointsPF_ = std::move(waypoints);
    didChangeValue("waypointsPF");
}

void HVMapModule::calculateWaypoints() {
    // The network: every point of interest of every map, with its outgoing links by index.
    std::vector<std::shared_ptr<HVMapPOI>> pois;
    std::unordered_map<const HVMap*, int> mapKeys;
    // Gives each map a small number in order of first appearance: 0, 1, 2 and so on. For a map
    // already entered, emplace inserts nothing and its earlier number is returned.
    auto mapKey = [&](const std::shared_ptr<HVMap>& map) {
        return mapKeys.emplace(map.get(), static_cast<int>(mapKeys.size())).first->second;
    };
    for (auto& map : maps()) {
        for (auto& poi : map->pois())
            pois.push_back(poi);
    }
    // An index means the same in pois, points and the stops of the route: points[3] describes
    // pois[3], and a stop with point 3 leads back to it. The order of pois must therefore stay
    // fixed until the waypoints are built.
    std::unordered_map<const store::Object*, std::size_t> indexOf;
    for (std::size_t i = 0; i < pois.size(); ++i)
        indexOf[pois[i].get()] = i;
    std::vector<RoutePoint> points(pois.size());
    for (std::size_t i = 0; i < pois.size(); ++i) {
        points[i].id = pois[i]->idValue();
        points[i].map = mapKey(pois[i]->waypointMap());
        points[i].position = pois[i]->waypointPosition();
        for (auto& link : pois[i]->links()) {
            auto destination = link->poiDst();
            // A link without a destination, or with one outside this module's maps, is still
            // entered, with kNone as its target.
            auto found = destination ? indexOf.find(destination.get()) : indexOf.end();
            points[i].links.push_back(
                {found == indexOf.end() ? RouteLink::kNone : found->second, link->distanceValue()});
        }
    }
    auto end = [&](const Waypoint& waypoint) -> std::optional<RouteEnd> {
        if (!waypoint)
            return std::nullopt;
        RouteEnd routeEnd{waypoint.get(), mapKey(waypoint->waypointMap()), waypoint->waypointPosition(),
                          std::nullopt};
        // An end that is itself a point of the network also gets its index there. Any other
        // waypoint, such as a booth, is described by its map and position alone.
        if (auto* poi = dynamic_cast<HVMapPOI*>(waypoint.get())) {
            if (auto found = indexOf.find(poi); found != indexOf.end())
                routeEnd.point = found->second;
        }
        return routeEnd;
    };

    auto route = searchRoute(points, end(startPF_), end(destPF_));
    // Without a route both ends and the waypoints are cleared and the observers told. Clearing an
    // end that was set also posts another calculation through the setter.
    if (!route) {
        setStartPF(nullptr);
        setDestPF(nullptr);
        waypointsPF_.clear();
        didChangeValue("waypointsPF");
        std::string message = fnd::localizedString("map_pf_notfound");
        AlertPresenter show;
        {
            // The presenter is copied under the lock and called after its release. Were the mutex
            // still held, a presenter that installs another one would try to lock it twice on the
            // same thread.
            std::lock_guard lock(presenterMutex);
            show = presenter();
        }
        if (show)
            show(message);
        else
            fnd::log("{}", message);
        return;
    }
    std::vector<Waypoint> waypoints;
    // The search answers only kinds and indices; here they become the waypoint objects again, in
    // the order of the route.
    for (const RouteStop& stop : *route) {
        switch (stop.kind) {
        case RouteStop::Kind::Start:
            waypoints.push_back(startPF_);
            break;
        case RouteStop::Kind::Destination:
            waypoints.push_back(destPF_);
            break;
        case RouteStop::Kind::Point:
            waypoints.push_back(pois[stop.point]);
            break;
        }
    }
    setWaypointsPF(std::move(waypoints));
}
