// One button of the event menu: opens a module by name (and identifier, for names that several modules
// share).
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMenuButton.h"

#include <optional>

class ImportOperation;

class HVMenuButton : public _HVMenuButton {
public:
    // The icon shown when the server gives none ("" for modules that have no default).
    std::string defaultImageName() const;

    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
