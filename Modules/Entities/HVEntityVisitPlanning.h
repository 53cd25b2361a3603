// How the entity screens put generic entities into the visitor's plan and take them out: one HVVisitEntity
// per planned entity, set through the entity (which keeps its categories' counts) and listed by the visit,
// in the event's main context (which the screens save when they go).
#pragma once

#include <memory>
#include <vector>

class HVEntity;
class HVVisit;
namespace store {
class Context;
}

// Takes the entity out of the plan when it is in it (-1), else puts it in (+1).
long toggleEntityInVisit(store::Context& context, const std::shared_ptr<HVEntity>& entity,
                         const std::shared_ptr<HVVisit>& visit);
// Plans each entity not planned yet, the new entries listed by the visit at once; how many.
long addEntitiesToVisit(store::Context& context, const std::vector<std::shared_ptr<HVEntity>>& entities,
                        const std::shared_ptr<HVVisit>& visit);
// Takes each planned entity out of the plan, its entry deleted; how many.
long removeEntitiesFromVisit(store::Context& context, const std::vector<std::shared_ptr<HVEntity>>& entities,
                             const std::shared_ptr<HVVisit>& visit);
