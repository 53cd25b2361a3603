// The plan's tile pyramid: one cell of level 0 for every 256 map units, each with the texture of every level
// that covers it; at each frame the level every visible cell is drawn at, the textures that asks for and the
// downloads it no longer wants. GL work happens with the map view's context current.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class HVMap;
class HVMapCamera;
class HVMapTileGL;
class HVObjectGL;
class HVQuadTreeNode;
class HVTextureGL;
class HVTextureManagerGL;

class HVMapTilePyramid {
public:
    HVMapTilePyramid();
    ~HVMapTilePyramid();
    HVMapTilePyramid(const HVMapTilePyramid&) = delete;
    HVMapTilePyramid& operator=(const HVMapTilePyramid&) = delete;

    // Whether the map has a plan to cut into cells: an image and its number of levels.
    static bool hasPlan(const HVMap& map);
    // The cells of the map's plan (none without a map), their textures from the manager when there is one,
    // each cell put in the tree when there is one. With a map, the context is current.
    void build(const HVMap* map, HVTextureManagerGL* textures, HVQuadTreeNode* tree);
    // The cells out of the tree and forgotten with what they asked for; the quad's buffer is deleted when
    // the context is current, and forgotten in any case.
    void reset(HVQuadTreeNode* tree, bool contextCurrent);
    // Forgets the cells and what they asked for, the tree gone with the scene; the buffer stays.
    void release();
    // Deletes the quad's buffer; the context is current.
    void deleteBuffer();

    // Draws the cells on screen at the level their shortest side on the screen calls for, asks the manager
    // for the textures that are missing and cancels those no longer wanted.
    void draw(const std::vector<HVObjectGL*>& onScreen, HVMapCamera& camera, gfx::Size plan, double screenScale,
              HVTextureManagerGL* textures);
    // Releases the textures of the cells that are not on screen (they reload when needed).
    void flushOffscreen(const std::vector<HVObjectGL*>& onScreen);

    const std::vector<std::shared_ptr<HVMapTileGL>>& cells() const { return cells_; }
    // Textures wanted by the last frame without pixels, and those whose download is asked for.
    const std::vector<std::shared_ptr<HVTextureGL>>& texturesToLoad() const { return texturesToLoad_; }
    const std::unordered_set<std::shared_ptr<HVTextureGL>>& texturesLoading() const { return texturesLoading_; }
    std::uint32_t vbo() const { return vbo_; }

    // The level a cell is drawn at for its shortest side on the screen, in points.
    static std::uint64_t levelForEdge(float edge, double screenScale, std::uint64_t lodsCount);
    // The level that a camera's scale (pixels a map unit) alone calls for, capped at the last level.
    static std::uint64_t levelForScale(double pixelsPerUnit, std::int64_t lodsCount);

private:
    std::vector<std::shared_ptr<HVMapTileGL>> cells_;
    std::vector<std::shared_ptr<HVTextureGL>> texturesToLoad_;
    std::unordered_set<std::shared_ptr<HVTextureGL>> texturesLoading_;
    std::uint32_t vbo_ = 0;
};
