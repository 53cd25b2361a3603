/*
 * Moves catalogue items in and out of the visit plan, one at a time or in batches. The item's
 * entity decides which record to create and which set of the visit holds it, and the item's own
 * "visit" link tells whether it is planned. The visit may be null: records are then still created
 * or deleted, and just the visit's set is left alone. The returned counts are the change in the
 * number of planned items.
 */
#include "Base/Model/HVVisitPlanning.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Platform/Store/Any.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"

#include <array>

std::optional<HVVisitPlanning> visitPlanningForEntity(const store::Entity& entity) {
    static const std::array<std::pair<const char*, HVVisitPlanning>, 4> kinds = {{
        {"HVExhibitor", {"HVVisitExhibitor", "exhibitor", "exhibitors"}},
        {"HVProduct", {"HVVisitProduct", "product", "products"}},
        {"HVSpeaker", {"HVVisitSpeaker", "speaker", "speakers"}},
        {"HVConference", {"HVVisitConference", "conference", "conferences"}},
    }};
    // The nearest ancestor found in the table wins, so a derived entity is planned like its base.
    for (const store::Entity* e = &entity; e; e = e->parent())
        for (const auto& [name, planning] : kinds)
            if (e->name() == name)
                return planning;
    return std::nullopt;
}

std::shared_ptr<HVVisit> visitOfEvent(const HVEvent* event) {
    auto module = event ? std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit")) : nullptr;
    return module ? module->visit() : nullptr;
}

long toggleItemInVisit(store::Context& context, const store::ObjectPtr& item, const std::shared_ptr<HVVisit>& visit) {
    auto planning = item ? visitPlanningForEntity(item->entity()) : std::nullopt;
    if (!planning)
        return 0;
    // An existing plan item means the item is planned, so this call removes it.
    if (auto record = item->toOne("visit")) {
        if (visit)
            visit->removeToMany(planning->visitKey, record);
        context.deleteObject(record);
        return -1;
    }
    auto record = context.insertObject(planning->recordEntity);
    if (!record)
        return 0;
    record->setToOne(planning->itemKey, item);
    if (visit)
        visit->addToMany(planning->visitKey, record);
    return 1;
}

long addItemsToVisit(store::Context& context, const std::vector<store::ObjectPtr>& items,
                     const std::shared_ptr<HVVisit>& visit) {
    std::vector<store::ObjectPtr> records;
    std::optional<HVVisitPlanning> planning;
    for (const auto& item : items) {
        // An item listed twice is planned once: the first pass sets its "visit", and the second
        // skips it here.
        if (!item || item->toOne("visit"))
            continue;
        planning = visitPlanningForEntity(item->entity());
        if (!planning)
            continue;
        auto record = context.insertObject(planning->recordEntity);
        if (!record)
            continue;
        // Through the item's setter, which keeps its categories' counts.
        item->setValue("visit", store::Any(record));
        records.push_back(record);
    }
    // One set name serves the whole batch, so callers must pass items of a single kind.
    if (visit && planning && !records.empty())
        visit->addToMany(planning->visitKey, records);
    return static_cast<long>(records.size());
}

long removeItemsFromVisit(store::Context& context, const std::vector<store::ObjectPtr>& items,
                          const std::shared_ptr<HVVisit>& visit) {
    std::vector<store::ObjectPtr> records;
    std::optional<HVVisitPlanning> planning;
    for (const auto& item : items) {
        auto record = item ? item->toOne("visit") : nullptr;
        // Unplanned items are not counted, nor is a repeated one, whose link the first pass has
        // already cleared.
        if (!record)
            continue;
        planning = visitPlanningForEntity(item->entity());
        item->setValue("visit", store::Any());
        records.push_back(record);
    }
    // A record is deleted through the context it belongs to; the one passed in serves for a record
    // that has none.
    for (const auto& record : records)
        (record->context() ? *record->context() : context).deleteObject(record);
    if (visit && planning && !records.empty())
        visit->removeToMany(planning->visitKey, records);
    return static_cast<long>(records.size());
}
