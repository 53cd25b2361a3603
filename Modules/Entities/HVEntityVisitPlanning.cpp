/*
 * Puts entities on a visit and takes them off again, with one HVVisitEntity record per planned
 * entity. An entity whose visit() is set counts as planned: adding skips it, and removing skips
 * those without a record. Both return how many records they made or deleted, and the toggle
 * chooses between them by visit(), giving 1 for an addition, -1 for a removal and 0 for a null
 * entity.
 */
#include "Modules/Entities/HVEntityVisitPlanning.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitEntity.h"
#include "Platform/Store/Context.h"

long toggleEntityInVisit(store::Context& context, const std::shared_ptr<HVEntity>& entity,
                         const std::shared_ptr<HVVisit>& visit) {
    if (!entity)
        return 0;
    if (entity->visit())
        return -removeEntitiesFromVisit(context, {entity}, visit);
    return addEntitiesToVisit(context, {entity}, visit);
}

long addEntitiesToVisit(store::Context& context, const std::vector<std::shared_ptr<HVEntity>>& entities,
                        const std::shared_ptr<HVVisit>& visit) {
    std::vector<std::shared_ptr<HVVisitEntity>> records;
    for (const auto& entity : entities) {
        if (!entity || entity->visit())
            continue;
        auto record = HVVisitEntity::insertInManagedObjectContext(context);
        record->setModule(entity->module());
        // Linked from the entry's side; the entity's categories count it all the same.
        record->setEntityObject(entity);
        records.push_back(record);
    }
    // Without a visit the records are still created and counted, but join no list.
    if (visit && !records.empty())
        visit->addListEntities(records);
    return static_cast<long>(records.size());
}

long removeEntitiesFromVisit(store::Context& context, const std::vector<std::shared_ptr<HVEntity>>& entities,
                             const std::shared_ptr<HVVisit>& visit) {
    std::vector<std::shared_ptr<HVVisitEntity>> records;
    for (const auto& entity : entities) {
        auto record = entity ? entity->visit() : nullptr;
        if (!record)
            continue;
        entity->setVisit(nullptr);
        records.push_back(record);
    }
    if (visit && !records.empty())
        visit->removeListEntities(records);
    // Records go only after the entity and the given visit have let go of them, each through its
    // own context if it has one.
    for (const auto& record : records)
        (record->context() ? *record->context() : context).deleteObject(record);
    return static_cast<long>(records.size());
}
