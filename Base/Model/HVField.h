// One typed value of a generic entity (text, number, date, array, files), linked to the description that
// says what it is.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/EntityDictionaries.h"
#include "Base/Model/_HVField.h"

#include <optional>
#include <string>
#include <vector>

class ImportOperation;

class HVField : public _HVField {
public:
    // Element separator of arrayVal.
    static constexpr char kArraySeparator = 30;

    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   const HVDescriptionsDictionary& descriptions, unsigned version,
                   std::optional<HVError>* error);
    // One more field of the same description on the same entity per identifier.
    void duplicateWithIds(const std::vector<std::string>& identifiers);
    bool addFileWithJSON(const fnd::Value& json, std::int32_t priority, ImportOperation* parser,
                         unsigned version, std::optional<HVError>* error);

    // A changed text changes the entity's sorting values in the same save.
    void willSave() override;
};
