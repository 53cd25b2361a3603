/*
 * Holds a booth's outline and its links to exhibitors, and answers the questions the map asks
 * about it: hit tests, icon, font and waypoint data. parseJSON maps the attributes, derives the
 * bounding box and triangles from the outline, then links the exhibitors found in the lookup it is
 * given. The waypoint methods work out their values on first use and keep them in held_.
 */
#include "Base/Model/HVMapBooth.h"

#include "Base/Core/ScreenDescription.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Base/Model/ObjectMapping.h"
#include "Base/Model/TriangulatedAttribute.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/Log.h"

namespace {

std::vector<std::int64_t> idsFromValue(const fnd::Value& value) {
    std::vector<std::int64_t> ids;
    for (const fnd::Value& id : value.asArray())
        ids.push_back(id.asInt());
    return ids;
}

} // namespace

// Needs pts to be set. The bounding box is stored before the triangles are made, so hit tests have
// their box even if the triangulation fails.
void HVMapBooth::triangulate() {
    std::vector<gfx::Point> points = unpackPoints(pts().asData());
    setBbox(mapValueFromRect(outlineBoundingBox(points)));
    OutlineTriangulation result = triangulateAttribute(*this, "pts");
    // These two results are only logged and do not fail the import. A booth without a layer or map
    // is logged with an empty title.
    if (result == OutlineTriangulation::Failed || result == OutlineTriangulation::TooManyPoints) {
        auto layer = booths();
        auto map = layer ? layer->map() : nullptr;
        fnd::log("triangulate error : {} / {}", map ? map->title() : std::string(), name());
    }
}

bool HVMapBooth::containsPoint(gfx::Point point) const {
    auto box = boundingBox();
    // Without the box that triangulate stores, no point is inside, whatever the outline.
    if (!box)
        return false;
    std::vector<gfx::Point> points = unpackPoints(pts().asData());
    return outlineContainsPoint(points, *box, point);
}

std::optional<gfx::Rect> HVMapBooth::boundingBox() const {
    return mapRectFromValue(bbox());
}

std::optional<gfx::Rect> HVMapBooth::innerBox() const {
    return mapRectFromValue(innerbox());
}

std::vector<std::int64_t> HVMapBooth::exhibitorIds() const {
    return idsFromValue(exhibs());
}

std::vector<std::int64_t> HVMapBooth::mapIds() const {
    return idsFromValue(maps());
}

std::shared_ptr<HVMap> HVMapBooth::waypointMap() {
    // The map is held weakly, so the booth does not keep it alive. Once it is gone, or if none was
    // found before, the lookup through the layer runs again.
    if (auto held = held_.map.lock())
        return held;
    auto layer = booths();
    auto map = layer ? layer->map() : nullptr;
    held_.map = map;
    return map;
}

std::string HVMapBooth::waypointName() {
    if (!held_.name)
        held_.name = name();
    return *held_.name;
}

std::string HVMapBooth::waypointLocationName() {
    if (!held_.locationName)
        held_.locationName = defaultLocationName();
    return *held_.locationName;
}

gfx::Point HVMapBooth::waypointPosition() {
    // The default point doubles as the mark for "not worked out yet". Without an inner box it is
    // also the result, and the next call tries again.
    if (held_.position == gfx::Point{}) {
        if (auto box = innerBox())
            held_.position = box->center();
    }
    return held_.position;
}

// The first exhibitor with an icon decides; the others are not asked.
std::string HVMapBooth::iconPath() const {
    for (const auto& exhibitor : exhibitors()) {
        std::string icon = exhibitor->icon();
        if (!icon.empty())
            return icon;
    }
    return "";
}

bool HVMapBooth::parseJSON(const fnd::Value& json, ImportOperation*, const HVExhibitorsDictionary& exhibitors,
                           unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"innerbox", MapperOptions::transformer(transformers::rect())},
        {"pts", MapperOptions::transformer(transformers::points())},
        {"exhibs", MapperOptions::transformer(transformers::stringIds())},
        {"maps", MapperOptions::transformer(transformers::stringIds())},
        {"colors", MapperOptions::transformer(transformers::colorIndices(), "iColors")},
    };
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // Must follow mapJSON, which has just written the pts it reads.
    triangulate();
    // Links are rebuilt from the ids just mapped. An id missing from the lookup is skipped without
    // an error: with ids 7 and 9 and only 7 known, one exhibitor is linked, while exhibitorIds
    // still returns both.
    removeExhibitors(this->exhibitors());
    // Linked straight from the lookup: a copy of each exhibitor's pointer would touch every exhibitor's
    // count of owners once more, far apart in memory.
    for (std::int64_t id : exhibitorIds()) {
        if (auto found = exhibitors.find(id); found != exhibitors.end())
            addExhibitorsObject(found->second);
    }
    return true;
}

const gfx::Font& HVMapBooth::defaultFont() {
    // The font is made once, so the screen scale at the first call fixes the size: 14 at scale 2,
    // 13 at any other scale. The system font of the same size steps in if the named one is not
    // found.
    static const gfx::Font font = [] {
        double size = mainScreen().scale == 2 ? 14 : 13;
        return gfx::Font::named("HelveticaNeue", size).value_or(gfx::Font::system(size));
    }();
    return font;
}

double HVMapBooth::defaultFontHeight() {
    // The subtraction expects a descender below the baseline to be negative: 12 and -3 give a
    // height of 15.
    return defaultFont().ascender() - defaultFont().descender();
}
