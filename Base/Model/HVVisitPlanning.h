// How the lists put catalogue items into the visitor's plan and take them out: one plan item per planned
// item, linked to it and held by the event's visit, inserted into and deleted from the main context (which
// the screens save when they go).
#pragma once

#include "Platform/Store/Forward.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVEvent;
class HVVisit;

// The plan item entity of an item kind, the plan item's relationship to the item and the visit's
// relationship that holds the plan items ("HVVisitExhibitor", "exhibitor", "exhibitors").
struct HVVisitPlanning {
    std::string recordEntity;
    std::string itemKey;
    std::string visitKey;
};
// For exhibitors, products, speakers and conferences (and entities derived from them); none for others.
std::optional<HVVisitPlanning> visitPlanningForEntity(const store::Entity& entity);

// The visit of the event's "visit" module; none without that module.
std::shared_ptr<HVVisit> visitOfEvent(const HVEvent* event);

// Takes the item out of the plan when it is in it (its plan item leaves the visit and is deleted): -1; else
// puts it in (a new plan item for it, added to the visit when there is one): +1. 0 for an item that cannot
// be planned.
long toggleItemInVisit(store::Context& context, const store::ObjectPtr& item, const std::shared_ptr<HVVisit>& visit);
// Plans each of the items that is not planned yet, the new plan items added to the visit at once; how many.
long addItemsToVisit(store::Context& context, const std::vector<store::ObjectPtr>& items,
                     const std::shared_ptr<HVVisit>& visit);
// Takes each planned one of the items out of the plan, its plan item deleted and all of them removed from
// the visit at once; how many.
long removeItemsFromVisit(store::Context& context, const std::vector<store::ObjectPtr>& items,
                          const std::shared_ptr<HVVisit>& visit);
