/*
 * Turns a route into a ribbon of separate quads, one per segment. Setting a path fixes what does
 * not depend on zoom, namely colours, texture columns and indices, while each draw recomputes
 * positions and texture rows because the width in cells follows the scale. The display tick moves
 * only a scroll offset, which drawing applies through the texture matrix. Drawing relies on the
 * class-wide begin call for blending and client arrays, and the matching end call has to follow.
 */
#include "Modules/Map/HVMapPathGL.h"

#include "Base/Model/HVMap.h"
#include "Modules/Map/HVPathFindingGrid.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/GL/Functions.h"

#include <cmath>
#include <limits>

namespace {

// The ribbon's colour at a fraction of the route's length: green at the start, red at the end.
void colourAt(HVPathVertex& v, double t) {
    // The fraction must lie between 0 and 1 to fit a byte; halfway gives red 127 and green 90.
    v.red = std::uint8_t(255 * t);
    v.green = std::uint8_t(180 * (1 - t));
    v.blue = 0;
    v.alpha = 255;
}

float segmentLength(gfx::Point a, gfx::Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(float(dx * dx + dy * dy));
}

} // namespace

HVMapPathGL::HVMapPathGL(const HVMap& map) {
    if (const std::optional<HVPathFindingFrame> frame = HVPathFindingFrame::of(map)) {
        pfOrigin_ = {frame->originX, frame->originY};
        pfScale_ = frame->scale;
    }
    wallHeight_ = map.wallHeightValue();
    texturePath_ = HVTextureGL::withPath("path");
    gl::functions().Flush();
}

HVMapPathGL::~HVMapPathGL() = default;

void HVMapPathGL::setPath(Path path) {
    // Compared by pointer, so a route edited in place would not be noticed.
    if (path == path_)
        return;
    path_ = std::move(path);
    pointColorUVs_.clear();
    indices_.clear();
    pathLength_ = 0;
    // Four vertices per segment and 65536 index values allow 16384 segments, that is 16385 points.
    // A longer route is still kept as the path but draws nothing.
    const std::size_t n = path_ ? path_->size() : 0;
    // Indices are 16 bits wide: a route of more segments than they can number gets no geometry.
    if (n < 2 || 4 * (n - 1) > std::size_t(std::numeric_limits<std::uint16_t>::max()) + 1)
        return;
    const std::vector<gfx::Point>& points = *path_;
    for (std::size_t k = 0; k + 1 < n; ++k)
        pathLength_ += segmentLength(points[k], points[k + 1]);
    pointColorUVs_.resize(4 * (n - 1));
    indices_.resize(6 * (n - 1));
    // The running length adds the same values in the same order as the total above, so the last
    // segment ends at exactly 1, full red.
    double before = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double after = before + segmentLength(points[k], points[k + 1]);
        HVPathVertex* v = &pointColorUVs_[4 * k];
        for (int i = 0; i < 4; ++i) {
            colourAt(v[i], (i < 2 ? before : after) / pathLength_);
            v[i].s = i % 2 == 0 ? 0 : 1; // left edge, right edge
            v[i].t = 0;
        }
        before = after;
        const auto first = std::uint16_t(4 * k);
        // Two triangles share the edge between vertices 1 and 2 and wind the same way. Segment 2
        // starts at vertex 8 and gets 8, 9, 10 and 11, 10, 9.
        const std::uint16_t quad[6] = {first,
                                       std::uint16_t(first + 1),
                                       std::uint16_t(first + 2),
                                       std::uint16_t(first + 3),
                                       std::uint16_t(first + 2),
                                       std::uint16_t(first + 1)};
        std::copy(std::begin(quad), std::end(quad), indices_.begin() + std::ptrdiff_t(6 * k));
    }
}

bool HVMapPathGL::update() {
    if (!path_)
        return false;
    if (++textureAnimFrameCount_ < 5)
        return false;
    textureAnimFrameCount_ = 0;
    double offset = textureAnimOffset_ + double(0.2f);
    // Keeping only the fraction is invisible because the texture repeats. At 0.2 a step, five
    // steps or 25 ticks bring the pattern round about once.
    textureAnimOffset_ = offset - std::floor(offset);
    return true;
}

void HVMapPathGL::classBeginDraw() {
    const gl::Functions& gl = gl::functions();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_BLEND);
    gl.Enable(GL_TEXTURE_2D);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Color4f(1, 1, 1, 1);
    // Fully transparent texels are discarded, so they leave nothing in the depth buffer either.
    gl.AlphaFunc(GL_GREATER, 0);
    gl.Enable(GL_ALPHA_TEST);
    // The ribbon lies at the booths' height and must win over their tops.
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(-1, -1);
}

void HVMapPathGL::classEndDraw() {
    const gl::Functions& gl = gl::functions();
    // Only the switches are undone; the blend function, alpha function and offset values stay as
    // set.
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.Disable(GL_ALPHA_TEST);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
}

// Needs a path. The loop runs over the vertices, so a route without geometry is left alone.
void HVMapPathGL::computeOutline(double halfWidth) {
    const std::vector<gfx::Point>& points = *path_;
    float tPrev = 0;
    for (std::size_t k = 0; 4 * k < pointColorUVs_.size(); ++k) {
        const gfx::Point a = points[k], b = points[k + 1];
        const float length = segmentLength(a, b);
        // Scales the segment's direction to the half width; a segment of no length gets 0 instead
        // of a division by zero. From (0, 0) to (10, 0) at half width 2, f is 0.2 and the corners
        // are (0, 2), (0, -2), (10, 2) and (10, -2).
        const double f = length > 0 ? halfWidth / length : 0;
        const double w = (b.y - a.y) * f, across = (b.x - a.x) * f;
        HVPathVertex* v = &pointColorUVs_[4 * k];
        v[0].x = float(a.x - w), v[0].y = float(a.y + across);
        v[1].x = float(a.x + w), v[1].y = float(a.y - across);
        v[2].x = float(b.x - w), v[2].y = float(b.y + across);
        v[3].x = float(b.x + w), v[3].y = float(b.y - across);
        // The texture repeats once per ribbon width of length.
        const float tNext = tPrev + float(length / (2 * halfWidth));
        // Rows carry on from the previous segment, so the pattern does not restart at a bend; the
        // example above runs from 0 to 2.5.
        v[0].t = v[1].t = tPrev;
        v[2].t = v[3].t = tNext;
        tPrev = tNext;
    }
}

void HVMapPathGL::draw() {
    // A scale of zero or less is refused because the half width divides by it.
    if (!path_ || hidden() || pointColorUVs_.empty() || scale_ <= 0)
        return;
    computeOutline(halfWidth());
    if (!texturePath_ || !texturePath_->name())
        return;
    const gl::Functions& gl = gl::functions();
    gl.PushMatrix();
    // These transforms reach a vertex in reverse order: with scale 0.5 and origin (10, 20), cell
    // (3, 4) becomes (3.5, 4.5), then (7, 9), then (17, 29).
    gl.Translatef(float(pfOrigin_.x), float(pfOrigin_.y), float(wallHeight_));
    gl.Scalef(float(1 / pfScale_), float(1 / pfScale_), 1);
    gl.Translatef(0.5f, 0.5f, 0); // points sit at the centres of their cells
    gl.MatrixMode(GL_TEXTURE);
    gl.PushMatrix();
    // Rows grow towards the destination, so subtracting the offset moves the pattern that way.
    gl.Translatef(0, float(-textureAnimOffset_), 0);
    texturePath_->bind();
    // Rows run past 1 and the offset can take them below 0, so the texture has to repeat; the
    // setting applies to the texture just bound.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // With a buffer bound, the pointers below would be read as offsets into it instead of
    // addresses in memory.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const HVPathVertex* v = pointColorUVs_.data();
    gl.VertexPointer(2, GL_FLOAT, sizeof(HVPathVertex), &v->x);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(HVPathVertex), &v->red);
    gl.TexCoordPointer(2, GL_FLOAT, sizeof(HVPathVertex), &v->s);
    gl.DrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_SHORT, indices_.data());
    HVTextureGL::unbind();
    // Popped while the texture matrix is still selected; the model view matrix pushed first is
    // popped last.
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
}
