// A stand on a map: a triangulated outline with a label box, palette colours and the exhibitors on it.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapWaypointProtocol.h"
#include "Base/Model/_HVMapBooth.h"
#include "Platform/Graphics/Font.h"

#include <optional>
#include <vector>

class ImportOperation;

class HVMapBooth : public _HVMapBooth, public HVMapWaypointProtocol {
public:
    // The font of booth labels on the map: "HelveticaNeue" at 13 points, 14 on a screen of scale 2; made
    // once.
    static const gfx::Font& defaultFont();
    // Its ascender minus its descender.
    static double defaultFontHeight();

    // Computes bbox, brings pts into positive orientation and computes indices (cleared when that fails).
    void triangulate();
    // Inside the bounding box (its maximum edges excluded) and inside the outline (even-odd).
    bool containsPoint(gfx::Point point) const;

    std::optional<gfx::Rect> boundingBox() const;
    std::optional<gfx::Rect> innerBox() const;
    std::vector<std::int64_t> exhibitorIds() const;
    std::vector<std::int64_t> mapIds() const;

    // Palette indices packed in iColors.
    std::uint32_t iColorBorder() const { return (static_cast<std::uint32_t>(iColorsValue()) >> 24) & 0xFF; }
    std::uint32_t iColorText() const { return (static_cast<std::uint32_t>(iColorsValue()) >> 16) & 0xFF; }
    std::uint32_t iColorFill() const { return (static_cast<std::uint32_t>(iColorsValue()) >> 8) & 0xFF; }
    std::uint32_t iColorSelected() const { return static_cast<std::uint32_t>(iColorsValue()) & 0xFF; }

    std::shared_ptr<HVMap> waypointMap() override;
    std::string waypointName() override;
    std::string waypointLocationName() override;
    // The centre of innerbox, (0, 0) without one.
    gfx::Point waypointPosition() override;

    // The logo of the first of the booth's exhibitors that has one; "" when none has.
    std::string iconPath() const;

    // Also links the booth to the exhibitors of "exhibs" that the dictionary holds.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, const HVExhibitorsDictionary& exhibitors,
                   unsigned version, std::optional<HVError>* error);
};
