/*
 * Places one cell of the plan in the map and draws it with the finest loaded texture from a wanted
 * level on. The constructor works out the model matrix and one texture matrix a level, so drawing
 * only has to load them. beginDrawWithVBO() sets the GL state that the cells share; drawLOD()
 * belongs between it and classEndDraw(), since it draws whatever quad is bound there.
 */
#include "Modules/Map/HVMapTileGL.h"

#include "Modules/Map/HVTextureGL.h"
#include "Platform/GL/Functions.h"

HVMapTileGL::HVMapTileGL(std::uint64_t col, std::uint64_t row, std::uint64_t lodsCount)
    : col_(col), row_(row), texturesMatrices_(lodsCount) {
    setSceneKind(HVSceneKind::Tile);
    _HVMatrix4 m = HVMatrix4MakeTranslation(0, 0, 1.1f);
    m = HVMatrix4Scale(m, 256, 256, 1);
    setMatrix(HVMatrix4Translate(m, float(col), float(row), 0));
    for (std::uint64_t lod = 0; lod < lodsCount; ++lod) {
        if (lod == 0) {
            texturesMatrices_[0] = HVMatrix4Identity();
            continue;
        }
        // The cell's sub-square of the level's image: scaled by 1/2^k, moved to the cell's place in it.
        const std::uint64_t cells = std::uint64_t(1) << lod;
        const float fraction = 1.0f / float(cells);
        // Column 5 at level 2 has 4 cells to a side: 5 % 4 = 1, so s runs from 0.25 to 0.5.
        _HVMatrix4 t =
            HVMatrix4MakeTranslation(float(col % cells) * fraction, float(row % cells) * fraction, 0);
        texturesMatrices_[lod] = HVMatrix4Scale(t, fraction, fraction, 1);
    }
}

void HVMapTileGL::beginDrawWithVBO(std::uint32_t vbo) {
    const gl::Functions& gl = gl::functions();
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.VertexPointer(2, GL_FLOAT, 12, reinterpret_cast<const void*>(0));
    gl.TexCoordPointer(2, GL_SHORT, 12, reinterpret_cast<const void*>(8));
    gl.Enable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.Color4f(1, 1, 1, 1);
}

void HVMapTileGL::classEndDraw() {
    const gl::Functions& gl = gl::functions();
    gl.Disable(GL_TEXTURE_2D);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void HVMapTileGL::drawLOD(std::uint64_t lod) {
    const gl::Functions& gl = gl::functions();
    gl.PushMatrix();
    gl.MultMatrixf(matrix().m);
    for (std::uint64_t k = lod; k < textures_.size() && k < texturesMatrices_.size(); ++k) {
        const std::shared_ptr<HVTextureGL>& texture = textures_[k];
        if (!texture || !texture->name())
            continue;
        texture->bind();
        // The mode must be back at the model view before the last PopMatrix, which would otherwise
        // pop the texture stack and leave the cell's matrix in place.
        gl.MatrixMode(GL_TEXTURE);
        gl.PushMatrix();
        gl.LoadMatrixf(texturesMatrices_[k].m);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.PopMatrix();
        gl.MatrixMode(GL_MODELVIEW);
        HVTextureGL::unbind();
        break;
    }
    gl.PopMatrix();
}

std::uint32_t HVMapTileGL::keyForLOD(std::uint64_t lod, std::uint64_t column, std::uint64_t row) {
    // Level 1, column 2, row 3 gives 0x01002003; a column or row from 4096 up wraps, so keys then
    // repeat.
    return std::uint32_t((lod & 0xFF) << 24 | (column & 0xFFF) << 12 | (row & 0xFFF));
}
