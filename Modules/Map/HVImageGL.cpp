/*
 * Builds a nine-slice rectangle from a texture, a size and cap insets, keeps it in a vertex and an
 * index buffer, and draws it as one triangle strip. Setters drop the buffers only when a value
 * really changes, and the next draw rebuilds them. Draws belong between classBeginDraw and
 * classEndDraw, since draw() itself enables neither blending nor the vertex arrays.
 */
#include "Modules/Map/HVImageGL.h"

#include "Modules/Map/HVTextureGL.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

#include <algorithm>

HVImageGL::~HVImageGL() {
    if (gl::Context::current())
        deleteGLBuffers();
}

void HVImageGL::setTexture(std::shared_ptr<HVTextureGL> texture) {
    if (texture == texture_)
        return;
    texture_ = std::move(texture);
    if (texture_) {
        const gfx::Size image = texture_->imageSize();
        // Only a zero side is filled in, and it then stays: a later texture of another size does
        // not resize the rectangle.
        if (size_.width == 0)
            size_.width = image.width;
        if (size_.height == 0)
            size_.height = image.height;
    }
    // Texture coordinates depend on the texture's image and padded sizes, so the old vertices no
    // longer apply.
    deleteGLBuffers();
}

void HVImageGL::setSize(gfx::Size size) {
    if (size == size_)
        return;
    size_ = size;
    deleteGLBuffers();
}

void HVImageGL::setCapInsets(const HVEdgeInsets& insets) {
    if (insets == capInsets_)
        return;
    capInsets_ = insets;
    deleteGLBuffers();
}

HVImageGL::Geometry HVImageGL::geometry() {
    Geometry g;
    if (!texture_)
        return g;
    const HVEdgeInsets& in = capInsets_;
    // Grows the stored size itself, so that the near and far insets cannot overlap.
    size_.width = std::max(size_.width, in.left + in.right);
    size_.height = std::max(size_.height, in.top + in.bottom);
    const gfx::Size image = texture_->imageSize(), padded = texture_->size();
    struct Stop {
        double at, coordinate;
    };
    // Stops along one side: the edge, the near inset, the far inset, the other edge.
    auto stops = [](double extent, double imageExtent, double paddedExtent, double nearInset,
                    double farInset) {
        // The image may fill only part of a padded texture, and d is the fraction it fills. For an
        // extent of 200, an image of 100 padded to 128 and insets of 10 and 20, the stops are 0,
        // 10, 180 and 200 with coordinates 0, 0.078125, 0.625 and 0.78125.
        const double d = paddedExtent > 0 ? imageExtent / paddedExtent : 0;
        std::vector<Stop> s{{0, 0}};
        // A zero inset adds no stop, so an image without insets has 4 vertices and one with all
        // four has 16.
        if (nearInset != 0)
            s.push_back({nearInset, imageExtent > 0 ? d * nearInset / imageExtent : 0});
        if (farInset != 0)
            s.push_back({extent - farInset, imageExtent > 0 ? d * (1 - farInset / imageExtent) : d});
        s.push_back({extent, d});
        return s;
    };
    const std::vector<Stop> columns = stops(size_.width, image.width, padded.width, in.left, in.right);
    const std::vector<Stop> rows = stops(size_.height, image.height, padded.height, in.top, in.bottom);
    for (const Stop& row : rows)
        for (const Stop& column : columns)
            g.vertices.push_back(
                {float(column.at), float(row.at), float(column.coordinate), float(row.coordinate)});
    // One strip over every band, each band running the other way from the one before.
    const std::size_t c = columns.size();
    // With four columns, the first band ends on 3, 7 and the second starts on 7, 11. The repeated
    // 7 gives triangles of no area, so the strip turns without a visible join.
    for (std::size_t band = 0; band + 1 < rows.size(); ++band)
        for (std::size_t k = 0; k < c; ++k) {
            const std::size_t column = band % 2 == 0 ? k : c - 1 - k;
            g.indices.push_back(std::uint16_t(band * c + column));
            g.indices.push_back(std::uint16_t((band + 1) * c + column));
        }
    return g;
}

void HVImageGL::createGLBuffers() {
    deleteGLBuffers();
    const Geometry g = geometry();
    // Without a texture no buffers are made and the count stays 0, which draw() takes as nothing
    // to draw.
    if (g.indices.empty())
        return;
    const gl::Functions& gl = gl::functions();
    gl.GenBuffers(1, &IBO_);
    gl.GenBuffers(1, &VBO_);
    gl.BindBuffer(GL_ARRAY_BUFFER, VBO_);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.vertices.size() * sizeof(HVImageVertex)), g.vertices.data(),
                  GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, IBO_);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(g.indices.size() * sizeof(std::uint16_t)),
                  g.indices.data(), GL_STATIC_DRAW);
    IBOcount_ = std::int32_t(g.indices.size());
}

void HVImageGL::deleteGLBuffers() {
    // GL is touched only when a buffer exists, so the setters can run without a context before the
    // first draw.
    if (IBO_ || VBO_) {
        const gl::Functions& gl = gl::functions();
        if (IBO_)
            gl.DeleteBuffers(1, &IBO_);
        if (VBO_)
            gl.DeleteBuffers(1, &VBO_);
    }
    IBO_ = VBO_ = 0;
    IBOcount_ = 0;
}

void HVImageGL::classBeginDraw() {
    const gl::Functions& gl = gl::functions();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_BLEND);
    // Together with the alpha test, this discards fully transparent pixels.
    gl.AlphaFuncx(GL_GREATER, 0);
    gl.Enable(GL_ALPHA_TEST);
    gl.Enable(GL_TEXTURE_2D);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.Color4ub(255, 255, 255, 255);
}

void HVImageGL::classEndDraw() {
    const gl::Functions& gl = gl::functions();
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_ALPHA_TEST);
    gl.Disable(GL_BLEND);
}

void HVImageGL::draw() {
    // A zero count or name means the buffers were dropped or never made.
    if (IBOcount_ == 0 || VBO_ == 0 || IBO_ == 0)
        createGLBuffers();
    if (!texture_ || !texture_->name() || IBOcount_ == 0)
        return;
    const gl::Functions& gl = gl::functions();
    texture_->bind();
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, IBO_);
    gl.BindBuffer(GL_ARRAY_BUFFER, VBO_);
    // The stride of 16 and the offset of 8 match HVImageVertex: position first, then texture
    // coordinates.
    gl.VertexPointer(2, GL_FLOAT, 16, reinterpret_cast<const void*>(0));
    gl.TexCoordPointer(2, GL_FLOAT, 16, reinterpret_cast<const void*>(8));
    gl.DrawElements(GL_TRIANGLE_STRIP, IBOcount_, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(0));
    HVTextureGL::unbind();
}
