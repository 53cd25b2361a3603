// The triangulation of an outline kept packed in one attribute of a stored object (booths and walls).
#pragma once

#include "Base/Model/MapGeometry/Triangulation.h"
#include "Platform/Store/Forward.h"

#include <string_view>

// Triangulates a packed outline attribute in place; the indices attribute is cleared when no triangles
// result.
OutlineTriangulation triangulateAttribute(store::Object& object, std::string_view pointsKey);
