// The photo booth: overlay pictures, terms of use, intro text and when a picture goes to the server.
#pragma once

#include "Base/Model/_HVPhotoBoothModule.h"

#include <optional>
#include <string>
#include <vector>

class HVPhotoBoothModule : public _HVPhotoBoothModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;

    // The overlay addresses in order; nothing when there are none.
    std::optional<std::vector<std::string>> overlayStrings() const;
    bool sendPhotoOnShare() const;
    bool sendPhotoOnShareAndSave() const;
};
