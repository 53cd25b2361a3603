// The route ribbon of one map: a band of constant screen width at wall height along the found route, coloured
// from green at the start to red at the destination, with a texture that scrolls towards the destination.
#pragma once

#include "Modules/Map/HVObjectGL.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class HVMap;
class HVTextureGL;

// 20 bytes a vertex: position in grid cells, colour bytes, texture coordinates.
struct HVPathVertex {
    float x, y;
    std::uint8_t red, green, blue, alpha;
    float s, t;
};
static_assert(sizeof(HVPathVertex) == 20);

class HVMapPathGL : public HVObjectGL {
public:
    using Path = std::shared_ptr<const std::vector<gfx::Point>>;

    // Without a path; the map's path-finding frame and wall height place the ribbon, and the texture is made
    // from the image "path" in the current context.
    explicit HVMapPathGL(const HVMap& map);
    ~HVMapPathGL() override;

    const Path& path() const { return path_; }
    // Points in grid cells from start to destination. The same array again changes nothing; any other one
    // (even an equal one) rebuilds the colours, texture columns and indices.
    void setPath(Path path);

    // One display tick of scrolling: true every fifth tick while there is a path.
    bool update();
    // Sets the blending, texture and array state for drawing ribbons, and resets it.
    static void classBeginDraw();
    static void classEndDraw();
    // Recomputes the outline for the current scale and draws it.
    void draw() override;
    // Half the ribbon's width in grid cells: 4 points, at most the limit.
    double halfWidth() const { return std::min(4 / scale_ * pfScale_, maxHalfWidth_); }
    // No limit by default. With the aisle limit the ribbon covers at most the cell the route runs along and
    // a part of the next on either side, so that zoomed out it stays in aisles a few cells wide rather
    // than spreading over the booths beside them.
    double maxHalfWidth() const { return maxHalfWidth_; }
    void setMaxHalfWidth(double cells) { maxHalfWidth_ = cells; }
    static constexpr double kAisleHalfWidth = 1.2;

    // Screen points per map unit; the view sets it from the camera before each draw.
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    gfx::Point pfOrigin() const { return pfOrigin_; }
    double pfScale() const { return pfScale_; }
    double wallHeight() const { return wallHeight_; }
    double pathLength() const { return pathLength_; }
    const std::shared_ptr<HVTextureGL>& texturePath() const { return texturePath_; }
    // Four vertices and six indices per segment; empty without geometry.
    const std::vector<HVPathVertex>& pointColorUVs() const { return pointColorUVs_; }
    const std::vector<std::uint16_t>& indices() const { return indices_; }
    double textureAnimOffset() const { return textureAnimOffset_; }
    std::uint64_t textureAnimFrameCount() const { return textureAnimFrameCount_; }

    // The outline of the current path at the given half width in cells, written into the vertices.
    void computeOutline(double halfWidth);

private:
    Path path_;
    gfx::Point pfOrigin_;
    double pfScale_ = 0;
    double wallHeight_ = 0;
    double scale_ = 1;
    double maxHalfWidth_ = std::numeric_limits<double>::infinity();
    double pathLength_ = 0;
    std::shared_ptr<HVTextureGL> texturePath_;
    std::vector<HVPathVertex> pointColorUVs_;
    std::vector<std::uint16_t> indices_;
    std::uint64_t textureAnimFrameCount_ = 0;
    double textureAnimOffset_ = 0;
};
