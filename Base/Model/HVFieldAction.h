// A button or options-panel entry of the entity screens of a generic entity module, with the fields it
// concerns.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/EntityDictionaries.h"
#include "Base/Model/_HVFieldAction.h"

#include <optional>

class ImportOperation;

class HVFieldAction : public _HVFieldAction {
public:
    // The descriptions have to be imported before the actions, because the fields are found in
    // that dictionary by identifier.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   const HVDescriptionsDictionary& descriptions, unsigned version,
                   std::optional<HVError>* error);

private:
    bool v3_parseJSON(const fnd::Value& json, ImportOperation* parser,
                      const HVDescriptionsDictionary& descriptions, unsigned version,
                      std::optional<HVError>* error);
    bool v4_parseJSON(const fnd::Value& json, ImportOperation* parser,
                      const HVDescriptionsDictionary& descriptions, unsigned version,
                      std::optional<HVError>* error);
    // Common to both versions; `objectParams` says whether parameters sent as an object are stored
    // as JSON text.
    bool parse(const fnd::Value& json, const HVDescriptionsDictionary& descriptions, bool objectParams,
               unsigned version, std::optional<HVError>* error);
    // Replaces the linked fields by those listed under "f"; returns false, changing nothing, when
    // that is not an array.
    bool linkFields(const fnd::Value& json, const HVDescriptionsDictionary& descriptions);
};
