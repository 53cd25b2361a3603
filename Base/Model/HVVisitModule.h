// The visit planner module: its report settings, the store's one visit, and the account of a visit service.
#pragma once

#include "Base/Model/_HVVisitModule.h"

#include <string>
#include <string_view>
#include <vector>

class HVVisitModule : public _HVVisitModule {
public:
    // Links the store's visit (the last one found), or a new one when the store has none.
    void awakeFromInsert() override;

    // Reads "driver" (keeps, replaces or drops the account) and maps the report settings.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;

    // Plans the objects of a content entity ("HVExhibitor", "HVConference", "HVProduct", "HVSpeaker" or one
    // derived from them) whose ids are among `identifiers` (texts or numbers, compared as numbers) and that
    // are not planned yet. Other entities, or a failing fetch, add nothing.
    void addElementsWithIds(const std::vector<fnd::Value>& identifiers, std::string_view contentEntity);
    // Deletes every plan item of that content entity's kind; the content objects and notes stay.
    void removeElementsWithClass(std::string_view contentEntity);
};
