/*
 * Turns a point list text into a wall's outline and triangulates it at once, because the indices
 * must belong to the points just set.
 */
#include "Base/Model/HVMapWall.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/TriangulatedAttribute.h"
#include "Base/Model/ValueTransformers.h"

void HVMapWall::triangulate() {
    triangulateAttribute(*this, "points");
}

bool HVMapWall::parseJSON(const fnd::Value& json, ImportOperation*, unsigned, std::optional<HVError>* error) {
    if (!json.isText())
        return failParsing(entityName(), json, error);
    setPoints(transformers::points()->transformedValue(json));
    triangulate();
    return true;
}
