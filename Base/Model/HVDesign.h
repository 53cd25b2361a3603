// A colour scheme of a group of screens (header, content and row colours, content background image).
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVDesign.h"
#include "Platform/Graphics/Color.h"

#include <optional>

class ImportOperation;

class HVDesign : public _HVDesign {
public:
    // The colour of controls: the header background's mean colour under a light header text, else the header
    // text colour; clear without both colours.
    gfx::Color accentColor() const;

    // Same for all design entities and versions. Replaces the content background colour and image every time.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
