// A category of conferences (a track, a theme), in a tree. Its counters are not stored: the category list
// sets them for the period it shows.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVConferenceCategory.h"

class ImportOperation;

class HVConferenceCategory : public _HVConferenceCategory {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVConferenceCategory>& categories, unsigned version,
                   std::optional<HVError>* error);

    unsigned conferencesCount() const { return conferencesCount_; }
    void setConferencesCount(unsigned count) { conferencesCount_ = count; }
    unsigned visitCount() const { return visitCount_; }
    void setVisitCount(unsigned count) { visitCount_ = count; }

private:
    unsigned conferencesCount_ = 0;
    unsigned visitCount_ = 0;
};
