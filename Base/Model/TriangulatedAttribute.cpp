/*
 * Triangulates the outline held in one attribute of a stored object and stores the resulting
 * indices beside it.
 */
#include "Base/Model/TriangulatedAttribute.h"

#include "Platform/Foundation/Value.h"
#include "Platform/Store/Object.h"

OutlineTriangulation triangulateAttribute(store::Object& object, std::string_view pointsKey) {
    fnd::Bytes points = object.attributeValue(pointsKey).asData();
    // Kept to compare with afterwards: the points attribute is set again only when the
    // triangulation changed the bytes.
    const fnd::Bytes before = points;
    std::optional<fnd::Bytes> indices;
    OutlineTriangulation result = triangulateOutline(points, indices);
    if (points != before)
        object.setAttributeValue(pointsKey, fnd::Value(std::move(points)));
    object.setAttributeValue("indices", indices ? fnd::Value(std::move(*indices)) : fnd::Value());
    return result;
}
