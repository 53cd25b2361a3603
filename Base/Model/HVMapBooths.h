// The booth layer of one map: its booths and the two highlight colours they share.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMapBooths.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

class ImportOperation;
class HVExhibitor;

// Exhibitor identifier to exhibitor, for linking booths to the exhibitors on them.
using HVExhibitorsDictionary = std::unordered_map<std::int64_t, std::shared_ptr<HVExhibitor>>;

class HVMapBooths : public _HVMapBooths {
public:
    // Palette indices: fill of a booth with a highlighted exhibitor (high byte), of one in the visit plan
    // (low).
    std::uint16_t iColorH() const { return static_cast<std::uint16_t>(iColorsValue() >> 8); }
    std::uint16_t iColorV() const { return static_cast<std::uint16_t>(iColorsValue() & 0xFF); }

    bool parseJSON(const fnd::Value& json, ImportOperation* parser, const HVExhibitorsDictionary& exhibitors,
                   unsigned version, std::optional<HVError>* error);
};
