/*
 * Cuts the plan into cells of 256 units and chooses, frame by frame, how fine a texture each cell
 * needs. build() makes the vertex buffer and the cells and enters them in the quad tree; draw()
 * takes the cells found on screen, measures their sides in projected pixels, draws them and asks
 * for the textures still missing. texturesLoading_ carries one frame's requests to the next, so
 * that those no longer wanted can be cancelled. reset() also takes the cells out of the tree,
 * which release() does not.
 */
#include "Modules/Map/HVMapTilePyramid.h"

#include "Base/Core/TilePaths.h"
#include "Base/Model/HVMap.h"
#include "Modules/Map/HVMapCamera.h"
#include "Modules/Map/HVMapTileGL.h"
#include "Modules/Map/HVQuadTreeNode.h"
#include "Modules/Map/HVTextureGL.h"
#include "Modules/Map/HVTextureManagerGL.h"
#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/Value.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The plan image's address without its query (the names the prefetch downloaded and the shipped copies
// carry), split into the part before the extension and the extension.
std::pair<std::string, std::string> tileBase(const std::string& img) {
    std::string address = img.substr(0, img.find_first_of("?#"));
    const std::size_t dot = address.rfind('.'), slash = address.rfind('/');
    // A dot before the last slash belongs to a folder or host name, so the address has no
    // extension. "a/plan.png?v=2" gives "a/plan" and "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {address, ""};
    return {address.substr(0, dot), address.substr(dot + 1)};
}

// Cells of level 0 along a side of the plan: trunc((side - 1) / 256 + 1), none for a side below 1.
std::uint64_t cellsAlong(double side) {
    // A side of 256 gives one cell and 257 gives two, the last only partly covered by the plan.
    // NaN and huge sides fail the range test and give none, which keeps the cast defined.
    const double cells = std::trunc((side - 1) / 256 + 1);
    return cells >= 1 && cells < 1e6 ? std::uint64_t(cells) : 0;
}

constexpr float kTileQuad[] = {0, 0, 1, 0, 0, 1, 1, 1};

} // namespace

HVMapTilePyramid::HVMapTilePyramid() = default;
HVMapTilePyramid::~HVMapTilePyramid() = default;

bool HVMapTilePyramid::hasPlan(const HVMap& map) {
    return !map.img().empty() && !map.lod().isNull();
}

// Needs the context current unless the map is null, which just leaves no cells. Cells of an
// earlier build are not taken out of a tree here; reset() does that.
void HVMapTilePyramid::build(const HVMap* map, HVTextureManagerGL* textures, HVQuadTreeNode* tree) {
    cells_.clear();
    if (!map)
        return;
    SARVIK_ASSERT(gl::Context::current(), "the tiles' buffer is made in the map view's context");
    const gl::Functions& gl = gl::functions();
    if (!vbo_)
        gl.GenBuffers(1, &vbo_);
    // Four vertices of float x, float y, short s, short t.
    std::uint8_t vertices[48] = {};
    for (int i = 0; i < 4; ++i) {
        // The 12-byte layout has to match the pointers set in HVMapTileGL::beginDrawWithVBO():
        // position at 0, texture coordinates at 8. The same corner values serve as both.
        std::memcpy(vertices + 12 * i, &kTileQuad[2 * i], 8);
        const std::int16_t st[2] = {std::int16_t(kTileQuad[2 * i]), std::int16_t(kTileQuad[2 * i + 1])};
        std::memcpy(vertices + 12 * i + 8, st, 4);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);

    const std::int32_t lods = map->lodValue();
    const gfx::Size size = map->sizeValue().value_or(gfx::Size{});
    texturesLoading_.clear();
    texturesToLoad_.clear();
    const std::uint64_t columns = cellsAlong(size.width), rows = cellsAlong(size.height);
    const auto [base, extension] = tileBase(map->img());
    // A level count of zero or less still gives cells, but with no textures, so they draw nothing.
    const std::uint64_t levels = lods > 0 ? std::uint64_t(std::min(lods, 16)) : 0;
    std::vector<std::shared_ptr<HVMapTileGL>> tiles;
    tiles.reserve(columns * rows);
    for (std::uint64_t i = 0; i < columns; ++i)
        for (std::uint64_t j = 0; j < rows; ++j) {
            auto tile = std::make_shared<HVMapTileGL>(i, j, levels);
            std::vector<std::shared_ptr<HVTextureGL>> levelTextures;
            for (std::uint64_t k = 0; k < levels; ++k) {
                // One image of level k covers u x u cells. For cell (5, 3) at level 2, u is 4, the
                // scale 0.25 and the image (1, 0), the same address for all cells of that 4 x 4
                // block.
                const std::uint64_t u = std::uint64_t(1) << k;
                const std::string url =
                    tilePathForfilePath(base, extension, double(1.0f / float(u)), i / u, j / u);
                std::shared_ptr<HVTextureGL> texture =
                    textures ? textures->textuteWithURL(url) : HVTextureGL::withURL(url);
                texture->setMipmapped(false);
                texture->setSize({256, 256});
                levelTextures.push_back(std::move(texture));
            }
            tile->setTextures(std::move(levelTextures));
            if (tree)
                tree->addObjectGL(tile);
            tiles.push_back(std::move(tile));
        }
    cells_ = std::move(tiles);
}

void HVMapTilePyramid::reset(HVQuadTreeNode* tree, bool contextCurrent) {
    texturesLoading_.clear();
    texturesToLoad_.clear();
    if (tree)
        for (const auto& tile : cells_)
            tree->removeObjectGL(tile.get());
    cells_.clear();
    // The name can only be deleted in its context; without one it is just forgotten. Zero makes
    // the next build() generate a new buffer.
    if (vbo_ && contextCurrent)
        gl::functions().DeleteBuffers(1, &vbo_);
    vbo_ = 0;
}

void HVMapTilePyramid::release() {
    cells_.clear();
    texturesToLoad_.clear();
    texturesLoading_.clear();
}

void HVMapTilePyramid::deleteBuffer() {
    SARVIK_ASSERT(!vbo_ || gl::Context::current(), "the tiles' buffer goes in the context that made it");
    if (vbo_)
        gl::functions().DeleteBuffers(1, &vbo_);
}

std::uint64_t HVMapTilePyramid::levelForEdge(float edge, double screenScale, std::uint64_t lodsCount) {
    if (lodsCount == 0)
        return 0;
    // 128 over the side in pixels, not a logarithm: a side above 128/(k+1) and at most 128/k pixels is
    // level k.
    const float level = std::floor(128.0f / (float(screenScale) * edge));
    // Written as a negation so that NaN, as well as the infinity from a side of zero, ends at the
    // coarsest level instead of reaching the cast.
    if (!(level < float(lodsCount - 1)))
        return lodsCount - 1;
    return level > 0 ? std::uint64_t(level) : 0;
}

void HVMapTilePyramid::draw(const std::vector<HVObjectGL*>& onScreen, HVMapCamera& camera, gfx::Size size,
                            double screenScale, HVTextureManagerGL* textures) {
    const auto gridSide = [](double side) -> std::uint32_t {
        // One more than the cells along the side: 257 units make 2 cells and 3 vertices. The size
        // has to be that of the built plan for cells and vertices to match.
        const double vertices = std::trunc((side - 1) / 256 + 2);
        return vertices >= 1 && vertices < 1e6 ? std::uint32_t(vertices) : 0;
    };
    const std::uint32_t columns = gridSide(size.width), rows = gridSide(size.height);
    if (columns == 0 || rows == 0)
        return;

    // Each vertex of the level-0 grid on the screen, and the lengths of the sides to its right and below.
    std::vector<_HVVector3> projected(std::size_t(columns) * rows);
    std::vector<float> right(projected.size()), down(projected.size());
    for (std::uint32_t j = 0; j < rows; ++j)
        for (std::uint32_t i = 0; i < columns; ++i)
            projected[j * columns + i] =
                camera.screenVectorfromWorldVector(HVVector3Make(256.0f * i, 256.0f * j, 0));
    auto length = [](const _HVVector3& a, const _HVVector3& b) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    for (std::uint32_t j = 0; j < rows; ++j)
        for (std::uint32_t i = 0; i < columns; ++i) {
            const std::size_t at = j * columns + i;
            right[at] = i + 1 < columns ? length(projected[at], projected[at + 1]) : 0;
            down[at] = j + 1 < rows ? length(projected[at], projected[at + columns]) : 0;
        }

    texturesToLoad_.clear();
    std::unordered_set<HVTextureGL*> wanted;
    HVMapTileGL::beginDrawWithVBO(vbo_);
    for (HVObjectGL* object : onScreen) {
        auto* tile = static_cast<HVMapTileGL*>(object);
        const std::uint64_t i = tile->col(), j = tile->row();
        // Skips a cell without a vertex to its right and below; the reads at + 1 and at + columns
        // rely on this.
        if (i + 1 >= columns || j + 1 >= rows)
            continue;
        const std::size_t at = j * columns + i;
        // The shortest of the cell's four sides decides, so a tilted cell whose far side shrinks
        // to 60 pixels gets level 2 (128 / 60 = 2.13) even if its near side is 200.
        const float edge =
            std::min(std::min(right[at], down[at]), std::min(down[at + 1], right[at + columns]));
        const std::uint64_t lod = levelForEdge(edge, screenScale, tile->textures().size());
        if (lod < tile->textures().size()) {
            const std::shared_ptr<HVTextureGL>& texture = tile->textures()[lod];
            // Only the chosen level is asked for, once even if several cells share the texture.
            // Until it has a name, drawLOD() falls back to a coarser level that is loaded.
            if (!texture->name() && wanted.insert(texture.get()).second)
                texturesToLoad_.push_back(texture);
        }
        tile->drawLOD(lod);
    }
    HVMapTileGL::classEndDraw();

    if (textures)
        for (const auto& texture : texturesToLoad_)
            textures->loadTexture(texture);
    // What was asked for before and is no longer wanted stops loading.
    for (const auto& texture : texturesToLoad_)
        texturesLoading_.erase(texture);
    if (textures)
        for (const auto& texture : texturesLoading_)
            textures->cancelLoadingOfTexure(texture);
    texturesLoading_ = {texturesToLoad_.begin(), texturesToLoad_.end()};
}

std::uint64_t HVMapTilePyramid::levelForScale(double scale, std::int64_t lods) {
    const double v = scale > 0 ? std::trunc(1 / scale) : 0;
    std::uint64_t level = 0;
    // Counts halvings, the whole part of the base-2 logarithm: scale 0.15 gives 6, then 3, then 1,
    // so level 2. A scale of 1 or more, or not above zero, gives level 0.
    for (double w = v; w > 1 && w < 1e18; w = std::trunc(w / 2))
        ++level;
    return lods > 0 ? std::min<std::uint64_t>(level, std::uint64_t(lods - 1)) : level;
}

void HVMapTilePyramid::flushOffscreen(const std::vector<HVObjectGL*>& onScreen) {
    // The pointers are only compared, not followed. An off-screen cell has the textures of all its
    // levels flushed but stays in cells_.
    std::unordered_set<HVObjectGL*> shown(onScreen.begin(), onScreen.end());
    for (const auto& tile : cells_)
        if (!shown.count(tile.get()))
            for (const auto& texture : tile->textures())
                texture->flush();
}
