// A sorting mode of a generic entity module's lists (by date, highlight, visit, a field or the name).
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/EntityDictionaries.h"
#include "Base/Model/_HVEntitySortingMode.h"

#include <optional>

class ImportOperation;

class HVEntitySortingMode : public _HVEntitySortingMode {
public:
    // A "fdid" that names no description fails the import.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   const HVDescriptionsDictionary& descriptions, unsigned version,
                   std::optional<HVError>* error);
    // Another field changes the sorting values of the module's entities in the same save.
    void willSave() override;
};
