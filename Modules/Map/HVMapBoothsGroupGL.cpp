#include "Modules/Map/HVMapBoothsGroupGL.h"

#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVTextGL.h"
#include "Platform/Foundation/Log.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

namespace {

// Uploads the first `count` elements of the array into a new buffer bound to `target`; 0 when none was
// made.
template <typename T>
std::uint32_t upload(GLenum target, const std::vector<T>& data, std::uint64_t count) {
    const gl::Functions& gl = gl::functions();
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    if (!name)
        return 0;
    gl.BindBuffer(target, name);
    gl.BufferData(target, GLsizeiptr(count * sizeof(T)), data.data(), GL_STATIC_DRAW);
    return name;
}

} // namespace

HVMapBoothsGroupGL::HVMapBoothsGroupGL() {
    setSceneKind(HVSceneKind::BoothsGroup);
}

HVMapBoothsGroupGL::~HVMapBoothsGroupGL() {
    if (gl::Context::current())
        deleteBuffers();
}

void HVMapBoothsGroupGL::deleteBuffers() {
    const gl::Functions& gl = gl::functions();
    for (std::uint32_t* buffer : {&VBO_, &IBO_, &IBOWalls_, &IBOBorder_, &VBOTexts_, &VBOTextsRotated_, &IBOTexts_}) {
        if (*buffer)
            gl.DeleteBuffers(1, buffer);
        *buffer = 0;
    }
    for (std::uint32_t* array : {&VAO_, &VAOWalls_, &VAOBorder_, &VAOTexts_, &VAOTextsRotated_}) {
        if (*array)
            gl.DeleteVertexArraysOES(1, array);
        *array = 0;
    }
    IBOTextsCount_ = 0;
}

void HVMapBoothsGroupGL::recordVertexArray(std::uint32_t* vao, std::uint32_t vbo, std::uint32_t ibo,
                                           std::uintptr_t colorOffset, bool texture) {
    const gl::Functions& gl = gl::functions();
    gl.GenVertexArraysOES(1, vao);
    gl.BindVertexArrayOES(*vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 20, reinterpret_cast<const void*>(0));
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 20, reinterpret_cast<const void*>(colorOffset));
    if (texture) {
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.TexCoordPointer(2, GL_SHORT, 20, reinterpret_cast<const void*>(16));
    }
    gl.BindVertexArrayOES(0);
}

void HVMapBoothsGroupGL::setBoothsGL(const std::vector<std::shared_ptr<HVMapBoothGL>>& booths) {
    deleteBuffers();
    IBOTopCount_ = IBOWallsCount_ = IBOBorderCount_ = 0;
    IBOTextsCount_ = 0;

    // First pass: the room everything takes.
    std::uint64_t V = 0, Vt = 0, textIndices = 0;
    for (const auto& booth : booths) {
        V += booth->verticesCount();
        IBOTopCount_ += booth->indicesTopCount();
        if (booth->indicesWallsCount())
            IBOWallsCount_ += booth->indicesWallsCount() + (IBOWallsCount_ ? 2 : 0);
        IBOBorderCount_ += booth->indicesBorderCount();
        if (const std::uint64_t t = booth->textVerticesCount()) {
            Vt += t;
            textIndices = textIndices ? textIndices + t + 2 : t;
        }
    }
    if (V == 0)
        return;
    if (V > kMaximumVertices) {
        fnd::log("total booths points > 65536 ({})\nshould use more than one vertex buffer object", V);
        IBOTopCount_ = IBOWallsCount_ = IBOBorderCount_ = 0;
        return;
    }

    const gl::Functions& gl = gl::functions();
    {
        std::vector<HVBoothVertex> vertices(V);
        std::vector<std::uint16_t> tops(IBOTopCount_), walls(IBOWallsCount_), borders(IBOBorderCount_);
        IBOTopCount_ = IBOWallsCount_ = IBOBorderCount_ = 0;
        std::uint64_t p = 0;
        for (const auto& booth : booths) {
            const std::uint64_t nv = booth->fillVerticesBuffer(vertices.data(), p);
            const std::uint64_t top = booth->fillIndicesTopBuffer(tops.data(), IBOTopCount_, p);
            const std::uint64_t border = booth->fillIndicesBorderBuffer(borders.data(), IBOBorderCount_, p);
            const std::uint64_t k = IBOWallsCount_;
            if (booth->indicesWallsCount() == 0) {
                // A booth without an outline has no walls to join.
            } else if (k == 0) {
                IBOWallsCount_ = booth->fillIndicesWallsBuffer(walls.data(), 0, p);
            } else {
                // Two repeated indices join the strips with triangles of no area.
                walls[k] = walls[k - 1];
                const std::uint64_t count = booth->fillIndicesWallsBuffer(walls.data(), k + 2, p);
                walls[k + 1] = walls[k + 2];
                IBOWallsCount_ = k + 2 + count;
            }
            IBOTopCount_ += top;
            IBOBorderCount_ += border;
            p += nv;
        }
        VBO_ = upload(GL_ARRAY_BUFFER, vertices, p);
        IBO_ = upload(GL_ELEMENT_ARRAY_BUFFER, tops, IBOTopCount_);
        IBOWalls_ = upload(GL_ELEMENT_ARRAY_BUFFER, walls, IBOWallsCount_);
        IBOBorder_ = upload(GL_ELEMENT_ARRAY_BUFFER, borders, IBOBorderCount_);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        recordVertexArray(&VAO_, VBO_, IBO_, 12, false);
        recordVertexArray(&VAOWalls_, VBO_, IBOWalls_, 12, false);
        recordVertexArray(&VAOBorder_, VBO_, IBOBorder_, 16, false);
    }

    if (Vt && textIndices && fontGL_) {
        std::vector<HVTextVertex> labels(Vt), turned(Vt);
        std::vector<std::uint16_t> indices(textIndices);
        std::uint64_t q = 0;
        for (const auto& booth : booths) {
            if (booth->textVerticesCount() == 0)
                continue;
            const std::uint64_t c = booth->fillTextVerticesBuffer(labels.data(), turned.data(), q, fontGL_);
            if (c == 0)
                continue;
            if (IBOTextsCount_) {
                indices[IBOTextsCount_] = indices[IBOTextsCount_ - 1];
                indices[IBOTextsCount_ + 1] = std::uint16_t(q);
                IBOTextsCount_ += 2;
            }
            for (std::uint64_t i = 0; i < c; ++i)
                indices[IBOTextsCount_++] = std::uint16_t(q + i);
            q += c;
        }
        if (IBOTextsCount_) {
            VBOTexts_ = upload(GL_ARRAY_BUFFER, labels, q);
            VBOTextsRotated_ = upload(GL_ARRAY_BUFFER, turned, q);
            IBOTexts_ = upload(GL_ELEMENT_ARRAY_BUFFER, indices, IBOTextsCount_);
            gl.BindBuffer(GL_ARRAY_BUFFER, 0);
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            recordVertexArray(&VAOTexts_, VBOTexts_, IBOTexts_, 12, true);
            recordVertexArray(&VAOTextsRotated_, VBOTextsRotated_, IBOTexts_, 12, true);
        }
    }

    HVMapBoothGL::Buffers names{VBO_, IBO_, IBOWalls_, IBOBorder_, VBOTexts_, VBOTextsRotated_, IBOTexts_};
    for (const auto& booth : booths)
        booth->setBuffers(names);
}

void HVMapBoothsGroupGL::beginDraw() {
    const gl::Functions& gl = gl::functions();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_BLEND);
}

void HVMapBoothsGroupGL::endDraw() {
    const gl::Functions& gl = gl::functions();
    gl.Disable(GL_BLEND);
    gl.BindVertexArrayOES(0);
}

void HVMapBoothsGroupGL::draw3D(bool mode3D, bool rotated) {
    if (hidden() || !VBO_)
        return;
    const gl::Functions& gl = gl::functions();
    beginDraw();
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(1.0f, 1.0f);
    gl.BindVertexArrayOES(VAO_);
    gl.DrawElements(GL_TRIANGLES, GLsizei(IBOTopCount_), GL_UNSIGNED_SHORT, nullptr);
    if (mode3D) {
        gl.BindVertexArrayOES(VAOWalls_);
        gl.DrawElements(GL_TRIANGLE_STRIP, GLsizei(IBOWallsCount_), GL_UNSIGNED_SHORT, nullptr);
    }
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.LineWidth(2.0f);
    gl.BindVertexArrayOES(VAOBorder_);
    gl.DrawElements(GL_LINES, GLsizei(IBOBorderCount_), GL_UNSIGNED_SHORT, nullptr);
    endDraw();
    if (IBOTextsCount_ && fontGL_) {
        HVTextGL::beginDrawWithFont(*fontGL_);
        gl.BindVertexArrayOES(rotated ? VAOTextsRotated_ : VAOTexts_);
        gl.DrawElements(GL_TRIANGLE_STRIP, GLsizei(IBOTextsCount_), GL_UNSIGNED_SHORT, nullptr);
        HVTextGL::endDraw();
    }
}
