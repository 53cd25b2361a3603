#include "Base/Model/HVEntitySortingMode.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

bool HVEntitySortingMode::parseJSON(const fnd::Value& json, ImportOperation*,
                                    const HVDescriptionsDictionary& descriptions, unsigned version,
                                    std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"sortId", MapperOptions::renamed("id")}, {"default", MapperOptions::renamed("display")}};
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    if (const auto& fdid = json["fdid"]; fdid.isText()) {
        auto found = descriptions.find(std::string(fdid.asText()));
        if (found == descriptions.end())
            return failParsing(entityName(), json, error);
        setEntityFieldDescription(found->second);
    }
    return true;
}

void HVEntitySortingMode::willSave() {
    _HVEntitySortingMode::willSave();
    if (isDeleted() || !isChanged("entityFieldDescription"))
        return;
    auto module = this->module();
    // A module whose sorting modes changed recomputes its entities itself in this save.
    if (!module || module->isChanged("sortingModes"))
        return;
    // Every entity of the module reads the same slots.
    HVEntity::generateSortingValues(module->children(), HVEntity::slottedSortingModes(*module));
}
