// An exhibitor of the directory: contact data, hall and stand, places on the maps, categories, links to
// conferences, products, speakers and entities, and the section keys the lists use.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVExhibitor.h"

class ImportOperation;
class HVExhibitorCategory;

class HVExhibitor : public catalogue::VisitCounting<_HVExhibitor> {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVExhibitorCategory>& categories, unsigned version,
                   std::optional<HVError>* error);

    // Hall and stand joined by ", ", either alone, or "".
    std::string location() const;

    void willSave() override;
};
