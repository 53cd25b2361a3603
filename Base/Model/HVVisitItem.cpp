/*
 * Finds the content object behind a plan item through the store's model, so one function serves
 * each kind of item.
 */
#include "Base/Model/HVVisitItem.h"

#include "Base/Model/HVEntity.h"
#include "Platform/Store/Any.h"
#include "Platform/Store/Model.h"

void clearContentVisit(store::Object& item) {
    for (const auto& link : item.entity().relationships()) {
        // Content hangs on a to-one link whose inverse is "visit"; the item's own "visit" link is
        // skipped.
        if (link.toMany || !link.inverse || link.inverse->name != "visit" || link.name == "visit")
            continue;
        auto content = item.toOne(link.name);
        if (!content || content->isDeleted())
            continue;
        // Through the content's own setters, which keep the category visit counters.
        if (auto entity = std::dynamic_pointer_cast<HVEntity>(content))
            entity->setVisit(nullptr);
        else
            content->setValue("visit", store::Any());
    }
}
