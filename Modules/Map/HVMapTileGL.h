// A cell of level 0 of the plan's tile pyramid: 256 map units square, with the texture of every level that
// covers it and the texture matrix that picks the cell's part of that level's image.
#pragma once

#include "Modules/Map/HVObjectGL.h"

#include <cstdint>
#include <memory>
#include <vector>

class HVTextureGL;

class HVMapTileGL : public HVObjectGL {
public:
    HVMapTileGL(std::uint64_t col, std::uint64_t row, std::uint64_t lodsCount);

    std::uint64_t col() const { return col_; }
    std::uint64_t row() const { return row_; }
    // One a level, index = level.
    const std::vector<std::shared_ptr<HVTextureGL>>& textures() const { return textures_; }
    void setTextures(std::vector<std::shared_ptr<HVTextureGL>> textures) { textures_ = std::move(textures); }
    const _HVMatrix4& textureMatrix(std::uint64_t lod) const { return texturesMatrices_[lod]; }
    gfx::Rect bbox() const override { return {0, 0, 1, 1}; }

    // The GL state around all tiles of a frame: the shared unit quad `vbo`, textures on, blending off.
    static void beginDrawWithVBO(std::uint32_t vbo);
    static void classEndDraw();
    // Draws with the first loaded texture from `lod` to the coarsest level; nothing when none is loaded.
    void drawLOD(std::uint64_t lod);
    void draw() override { drawLOD(0); }

    static std::uint32_t keyForLOD(std::uint64_t lod, std::uint64_t column, std::uint64_t row);

private:
    std::uint64_t col_, row_;
    std::vector<std::shared_ptr<HVTextureGL>> textures_;
    std::vector<_HVMatrix4> texturesMatrices_;
};
