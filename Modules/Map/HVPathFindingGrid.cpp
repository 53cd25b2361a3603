/*
 * Turns a map's path-finding frame into a cell grid and fills it by letting GL rasterise the
 * obstacles. The frame sizes an offscreen texture, the projection maps map points to pixels by the
 * same formula as cellOf, booths and walls are drawn in white, and the pixels read back become
 * blocked cells. The pixels must be read before the framebuffer is released. The matrices,
 * viewport, clear colour and the depth and blend switches stay as set here when the grid is
 * returned.
 */
#include "Modules/Map/HVPathFindingGrid.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/HVMapWall.h"
#include "Base/Model/HVMapWaypointProtocol.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Platform/Foundation/Log.h"
#include "Platform/GL/Functions.h"

#include <cmath>
#include <limits>
#include <new>

std::optional<HVPathFindingFrame> HVPathFindingFrame::of(const HVMap& map) {
    auto pf = map.pf();
    if (!pf)
        return std::nullopt;
    HVPathFindingFrame frame;
    // A missing origin counts as zero; a missing size gives zero cells, for which no grid is
    // generated.
    const gfx::Point origin = mapPointFromValue(pf->origin()).value_or(gfx::Point{});
    const gfx::Size size = mapSizeFromValue(pf->size()).value_or(gfx::Size{});
    frame.originX = origin.x;
    frame.originY = origin.y;
    frame.scale = double(pf->scaleValue());
    auto cells = [&](double extent) -> std::uint64_t {
        const double n = extent * frame.scale;
        // An extent of 120.7 at scale 2 gives 241.4, so 241 cells; 0.4 gives 0.8, so none. NaN
        // fails both comparisons and also gives none.
        return n >= 1 && n < 1e9 ? std::uint64_t(n) : 0; // nothing, negative or absurd: no cells
    };
    frame.width = cells(size.width);
    frame.height = cells(size.height);
    frame.directions = std::int64_t(std::uint32_t(pf->dirValue()));
    return frame;
}

HVPathFindingCell HVPathFindingFrame::cellOf(gfx::Point p) const {
    auto cell = [](double v) {
        // Converting a double outside the 64-bit range is undefined, so such values become the
        // minimum, a negative cell that HVFindPath answers with NotFound. With origin 10 and scale
        // 2, x = 13.7 gives 7.4 and lands in column 7.
        return std::isfinite(v) && std::fabs(v) < 9e18 ? std::int64_t(v)
                                                       : std::numeric_limits<std::int64_t>::min();
    };
    return {cell(scale * (p.x - originX)), cell(scale * (p.y - originY))};
}

namespace {

// Draws filled triangles from packed double points and 16-bit indices; triangles naming a point past the
// list are skipped, so nothing beyond the points is read.
void drawTriangles(const gl::Functions& gl, const fnd::Value& points, const fnd::Value& indices) {
    if (!points.isData() || !indices.isData())
        return;
    const std::vector<gfx::Point> unpacked = unpackPoints(points.asData());
    std::vector<GLfloat> vertices;
    vertices.reserve(unpacked.size() * 2);
    for (const gfx::Point& p : unpacked) {
        vertices.push_back(GLfloat(p.x));
        vertices.push_back(GLfloat(p.y));
    }
    const fnd::Bytes& bytes = indices.asData();
    std::vector<GLushort> triangles;
    // Six bytes make a triangle of three indices; an incomplete tail is ignored, so 14 bytes give
    // two triangles.
    for (std::size_t at = 0; at + 6 <= bytes.size(); at += 6) {
        GLushort t[3];
        // The low byte comes first: bytes 2 and 1 give index 258.
        for (int k = 0; k < 3; ++k)
            t[k] = GLushort(bytes[at + 2 * k] | bytes[at + 2 * k + 1] << 8);
        if (t[0] >= unpacked.size() || t[1] >= unpacked.size() || t[2] >= unpacked.size())
            continue;
        triangles.insert(triangles.end(), t, t + 3);
    }
    if (triangles.empty())
        return;
    // Both pointers are client memory, so no array or element buffer may be bound, or GL would
    // take them as buffer offsets. The vectors must live until DrawElements returns.
    gl.VertexPointer(2, GL_FLOAT, 0, vertices.data());
    gl.DrawElements(GL_TRIANGLES, GLsizei(triangles.size()), GL_UNSIGNED_SHORT, triangles.data());
}

} // namespace

std::optional<std::vector<std::uint8_t>>
HVGeneratePathFindingMap(const HVMap& map, HVMapWaypointProtocol* start, HVMapWaypointProtocol* dest,
                         const std::vector<std::shared_ptr<HVMapBoothGL>>& boothsGL) {
    const std::optional<HVPathFindingFrame> frame = HVPathFindingFrame::of(map);
    if (!frame || frame->width == 0 || frame->height == 0)
        return std::nullopt;
    const std::uint64_t w = frame->width, h = frame->height;
    // The division tests w * h * 4 for overflow without computing it; w is not zero here.
    if (h > std::numeric_limits<std::size_t>::max() / 4 / w)
        return std::nullopt;
    // Allocated before any GL object exists, so a failure has nothing to release.
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[w * h * 4]);
    if (!pixels)
        return std::nullopt;

    const gl::Functions& gl = gl::functions();
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    GLuint texture = 0, framebuffer = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The default minifying filter expects mipmaps, and this texture has only its base level.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.GenFramebuffersOES(1, &framebuffer);
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gl.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
    // Both exits below, the incomplete framebuffer and the normal end, go through this, so neither
    // leaks the texture or framebuffer.
    auto release = [&] {
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        gl.DeleteFramebuffersOES(1, &framebuffer);
        gl.DeleteTextures(1, &texture);
    };
    const GLenum status = gl.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        fnd::log("failed to make complete framebuffer object {:x}", status);
        release();
        return std::nullopt;
    }

    // A pixel a cell, row 0 of the grid at the top.
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // Passing h as the bottom and 0 as the top flips y, so the smallest map y lands in the top
    // pixel row. The depth range shows z from 0 to 3000.
    gl.Orthof(0, GLfloat(w), GLfloat(h), 0, -3000, 0);
    // GL applies the last call first: a point is moved by the origin, then scaled, then projected.
    gl.Scalef(GLfloat(frame->scale), GLfloat(frame->scale), 1);
    gl.Translatef(GLfloat(-frame->originX), GLfloat(-frame->originY), 0);
    gl.Viewport(0, 0, GLsizei(w), GLsizei(h));
    gl.ClearColor(0, 0, 0, 0);
    // Pixels that nothing covers stay zero, which is what makes their cells free.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // Lifts flat shapes off z = 0, which is the very edge of the visible depth range.
    gl.Translatef(0, 0, 0.8f);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.Color4f(1, 1, 1, 1);

    // The booths' tops, but those of the route ends and those under either end stay free.
    const gfx::Point startAt = start ? start->waypointPosition() : gfx::Point{};
    const gfx::Point destAt = dest ? dest->waypointPosition() : gfx::Point{};
    auto isFree = [&](HVMapBooth& booth) {
        // Converted to the protocol type so that the addresses compare as the same kind of pointer
        // as the route ends.
        HVMapWaypointProtocol* end = &booth;
        // The null tests matter: without them a missing end, whose position defaults to zero,
        // would free a booth lying over the map's zero point.
        return end == start || end == dest || (start && booth.containsPoint(startAt)) ||
               (dest && booth.containsPoint(destAt));
    };
    if (!boothsGL.empty()) {
        HVMapBoothGL::beginDrawForPathFinding();
        for (const auto& boothGL : boothsGL)
            if (const auto& booth = boothGL->booth(); booth && !isFree(*booth))
                boothGL->drawForPathFinding();
        HVMapBoothGL::endDrawForPathFinding();
        // The walls below are drawn from client memory, so this sets again the state drawTriangles
        // relies on, whatever the booth drawing left.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl.EnableClientState(GL_VERTEX_ARRAY);
    } else if (auto layer = map.booths()) {
        for (const auto& booth : layer->booths())
            if (!isFree(*booth))
                drawTriangles(gl, booth->pts(), booth->indices());
    }
    // Walls have no exemption: one that crosses a freed booth still blocks its cells.
    for (const auto& wall : map.walls())
        drawTriangles(gl, wall->points(), wall->indices());
    gl.DisableClientState(GL_VERTEX_ARRAY);

    // Rows of 4-byte pixels are multiples of four already, so no padding is added and the w * h *
    // 4 buffer fits exactly.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    release();

    std::vector<std::uint8_t> grid;
    try {
        grid.assign(w * h, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (std::uint64_t row = 0; row < h; ++row) { // the pixels arrive bottom-up
        // With h = 3, grid row 0 comes from pixel row 2 and grid row 2 from pixel row 0.
        const std::uint8_t* src = pixels.get() + (h - 1 - row) * w * 4;
        std::uint8_t* dst = grid.data() + row * w;
        for (std::uint64_t x = 0; x < w; ++x)
            dst[x] = src[x * 4] ? 255 : 0;
    }
    return grid;
}
