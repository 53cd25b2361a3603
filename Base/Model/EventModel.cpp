/*
 * Builds the event model on the first call, gives it the version identifier "6" and returns that
 * same pointer afterwards.
 */
#include "Base/Model/EventModel.h"

#include "Platform/Store/Model.h"

std::shared_ptr<const store::Model> eventModel() {
    static const std::shared_ptr<const store::Model> model = [] {
        auto built = buildEventModel();
        if (built)
            built->setVersionIdentifiers({"6"});
        return std::shared_ptr<const store::Model>(std::move(built));
    }();
    return model;
}
