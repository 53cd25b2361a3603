/*
 * Turns a booth into coloured outline, top, wall, icon and label geometry, and keeps its colour in
 * step with its state. setWaypoint comes first: it reads the outline and fixes the counts. The
 * fill methods then write into the caller's buffers at given offsets and remember where. When the
 * selection or an exhibitor's visit changes, updateColor rewrites just this booth's part of the
 * vertex buffer and asks the view to redraw.
 */
#include "Modules/Map/HVMapBoothGL.h"

#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVTextGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

#include <algorithm>
#include <cmath>

namespace {

// Reorders a packed ARGB value into red, green, blue, alpha bytes: 0xFF336699 becomes 33 66 99 FF.
void colorBytes(std::uint8_t out[4], std::uint32_t argb) {
    out[0] = std::uint8_t(argb >> 16);
    out[1] = std::uint8_t(argb >> 8);
    out[2] = std::uint8_t(argb);
    out[3] = std::uint8_t(argb >> 24);
}

} // namespace

HVMapBoothGL::HVMapBoothGL() : matrixIcon_(HVMatrix4Identity()), matrixIconRotated_(HVMatrix4Identity()) {
    setSceneKind(HVSceneKind::Booth);
}

HVMapBoothGL::~HVMapBoothGL() {
    // The callbacks hold a bare this, so the observations go before anything they would use.
    observations_.clear();
}

void HVMapBoothGL::setWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    if (waypoint == waypoint_)
        return;
    waypoint_ = std::move(waypoint);
    // Runs for every new waypoint, so after one that is not a booth the old shape remains but no
    // longer follows its exhibitors' visits.
    observations_.clear();
    auto booth = std::dynamic_pointer_cast<HVMapBooth>(waypoint_);
    if (!booth)
        return; // another kind of waypoint, or none: what is drawn stays as it was
    booth_ = booth;
    exhibitors_ = booth_->exhibitors();
    observations_.reserve(exhibitors_.size());
    for (const auto& exhibitor : exhibitors_)
        observations_.push_back(
            exhibitor->observe("visit", [this](store::Object&, const std::string&) { updateColor(); }));
    const fnd::Value pts = booth_->pts();
    points_ = pts.isData() ? unpackPoints(pts.asData()) : std::vector<gfx::Point>();
    box_ = booth_->boundingBox().value_or(gfx::Rect{});
    double twiceArea = 0;
    // Sums the cross products around the closed outline; the sign tells which way it turns. The
    // square (0,0), (2,0), (2,2), (0,2) gives 8, so it is not reversed.
    for (std::size_t i = 0, n = points_.size(); i < n; ++i) {
        const gfx::Point& a = points_[i];
        const gfx::Point& b = points_[(i + 1) % n];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    outlineReversed_ = twiceArea < 0;
    indices_.clear();
    const fnd::Value indices = booth_->indices();
    bool inside = true;
    if (indices.isData()) {
        const fnd::Bytes& bytes = indices.asData();
        // Indices are 16-bit with the low byte first: bytes 05 01 make 261. A single byte left at
        // the end is ignored.
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            const auto index = std::uint16_t(bytes[at] | bytes[at + 1] << 8);
            inside = inside && index < points_.size();
            indices_.push_back(index);
        }
    }
    // A triangulation that names a point past the outline draws no top; outline and walls stay.
    if (!inside)
        indices_.clear();
    const std::uint64_t n = points_.size();
    // The fill methods write this many entries, so buffers must be sized from these counts. An
    // outline of 4 points has 8 vertices, 10 wall indices and 8 border indices.
    verticesCount_ = 2 * n;
    indicesTopCount_ = indices_.size();
    indicesWallsCount_ = n ? 2 * n + 2 : 0;
    indicesBorderCount_ = 2 * n;
    textVerticesCount_ = HVTextGL::verticesCountForText(booth_->name());
}

void HVMapBoothGL::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    updateColor();
}

std::string HVMapBoothGL::iconPath() const {
    for (const auto& exhibitor : exhibitors_) {
        std::string icon = exhibitor->icon();
        if (!icon.empty())
            return icon;
    }
    return "";
}

// Reads the exhibitors from the booth afresh, not from the list saved in setWaypoint.
std::uint32_t HVMapBoothGL::stateColor() const {
    if (selected_)
        return colorSelected_;
    return booth_ ? stateColorOf(booth_->exhibitors()) : colorFill_;
}

std::uint32_t HVMapBoothGL::stateColorOf(const std::vector<std::shared_ptr<HVExhibitor>>& exhibitors) const {
    if (selected_)
        return colorSelected_;
    // The view is held weakly, so each colour below has a fallback for when it is gone.
    auto view = mapGLView_.lock();
    if (booth_) {
        // Selection comes first, then a visit, then a highlight. Separate loops let one visited
        // exhibitor outrank a highlighted one earlier in the list.
        for (const auto& exhibitor : exhibitors)
            if (exhibitor->visit())
                return view ? view->scene().colorVisit() : 0xFF00FFFF;
        for (const auto& exhibitor : exhibitors)
            if (exhibitor->highlightedValue())
                return view ? view->scene().colorHighlighted() : 0xFF00FF00;
    }
    return colorFill_;
}

bool HVMapBoothGL::opaqueInEveryState() const {
    auto view = mapGLView_.lock();
    // Tests every fill the booth could take, not just the present one, so the answer holds across
    // state changes. Border and text colours are not considered.
    const std::uint32_t fills[] = {colorFill_, colorSelected_, view ? view->scene().colorVisit() : 0xFF00FFFF,
                                   view ? view->scene().colorHighlighted() : 0xFF00FF00};
    return std::all_of(std::begin(fills), std::end(fills),
                       [](std::uint32_t argb) { return argb >> 24 == 0xFF; });
}

double HVMapBoothGL::wallHeight() const {
    auto view = mapGLView_.lock();
    // Without a view the walls have no height, and tops and bottoms coincide at z = 0.
    return view ? view->wallHeight() : 0;
}

std::uint64_t HVMapBoothGL::writeVertices(HVBoothVertex* buffer, std::uint64_t offset,
                                          std::uint32_t fill) const {
    if (!booth_)
        return 0;
    const auto top = float(wallHeight());
    const std::size_t n = points_.size();
    // The n top corners come first and the n floor corners after them, so corner i stands above
    // vertex n + i. The index methods rely on this order.
    for (std::size_t i = 0; i < n; ++i) {
        HVBoothVertex& up = buffer[offset + i];
        HVBoothVertex& down = buffer[offset + n + i];
        up.x = down.x = float(points_[i].x);
        up.y = down.y = float(points_[i].y);
        up.z = top;
        down.z = 0;
        colorBytes(up.fill, fill);
        colorBytes(up.border, colorBorder_);
        std::memcpy(down.fill, up.fill, 4);
        std::memcpy(down.border, up.border, 4);
    }
    return verticesCount_;
}

std::uint64_t HVMapBoothGL::fillVerticesBuffer(HVBoothVertex* buffer, std::uint64_t offset) {
    // Kept in bytes for updateColor, while the offset passed in counts vertices.
    VBOOffset_ = offset * sizeof(HVBoothVertex);
    // Written while the scene is built, right after binding: the exhibitors read then are still the booth's.
    return writeVertices(buffer, offset, stateColorOf(exhibitors_));
}

std::uint64_t HVMapBoothGL::fillIndicesTopBuffer(std::uint16_t* buffer, std::uint64_t offset,
                                                 std::uint64_t offsetPts) {
    // Two bytes per index, as the draw call wants a byte offset.
    indicesTopOffset_ = offset * 2;
    // offsetPts is the booth's first vertex in the buffer and shifts its own indices there. The
    // sums must stay below 65536 to fit 16 bits.
    for (std::size_t j = 0; j < indicesTopCount_; ++j)
        buffer[offset + j] = std::uint16_t(offsetPts + indices_[j]);
    return indicesTopCount_;
}

std::uint64_t HVMapBoothGL::fillIndicesBorderBuffer(std::uint16_t* buffer, std::uint64_t offset,
                                                    std::uint64_t offsetPts) {
    indicesBorderOffset_ = offset * 2;
    const std::uint64_t n = points_.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        buffer[offset + 2 * i] = std::uint16_t(offsetPts + i);
        buffer[offset + 2 * i + 1] = std::uint16_t(offsetPts + (i + n - 1) % n);
    }
    return indicesBorderCount_;
}

std::uint64_t HVMapBoothGL::fillIndicesWallsBuffer(std::uint16_t* buffer, std::uint64_t offset,
                                                   std::uint64_t offsetPts) {
    indicesWallsOffset_ = offset * 2;
    const std::uint64_t n = points_.size();
    if (n == 0)
        return 0;
    // Top corner then bottom corner for an outline of positive area: each wall's triangles then turn
    // counter-clockwise seen from outside the booth. The other way round for an outline that turns the
    // other way.
    const std::uint64_t first = outlineReversed_ ? n : 0, second = outlineReversed_ ? 0 : n;
    for (std::uint64_t i = 0; i < n; ++i) {
        buffer[offset + 2 * i] = std::uint16_t(offsetPts + first + i);
        buffer[offset + 2 * i + 1] = std::uint16_t(offsetPts + second + i);
    }
    // Repeats the first pair to close the ring. Four points in positive order give 0 4 1 5 2 6 3 7
    // 0 4.
    buffer[offset + 2 * n] = std::uint16_t(offsetPts + first);
    buffer[offset + 2 * n + 1] = std::uint16_t(offsetPts + second);
    return indicesWallsCount_;
}

// Sets the icon matrices and returns the space left for the label. Without an icon texture, the
// label gets the whole box, which is the inner box less a tenth on each side.
HVMapBoothGL::LabelBox HVMapBoothGL::placeIcon() {
    const float W = float(wallHeight());
    const gfx::Rect inner = booth_ ? booth_->innerBox().value_or(gfx::Rect{}) : gfx::Rect{};
    double x = inner.x() + inner.width() * 0.1, y = inner.y() + inner.height() * 0.1;
    double w = inner.width() * 0.8, h = inner.height() * 0.8;
    matrixIcon_ = HVMatrix4MakeTranslation(float(x), float(y), W);
    _HVVector3 o = HVVector3Make(float(x), float(y), W);
    if (iconTexture_) {
        double v = 0;
        if (w > h) { // wide: the icon at the left, centred vertically
            // The icon is square and takes at most half the longer side. An inner box of 10 x 4
            // leaves 8 x 3.2, so the icon is 3.2 wide and the label gets 4.8 x 3.2.
            v = std::min(h, w / 2);
            matrixIcon_ = HVMatrix4MakeTranslation(float(x), float(y + (h - v) / 2), W);
            o = HVVector3Make(float(x + v), float(y), W);
            w -= v;
        } else { // tall or square: the icon at the top, centred horizontally
            v = std::min(w, h / 2);
            matrixIcon_ = HVMatrix4MakeTranslation(float(x + (w - v) / 2), float(y), W);
            o = HVVector3Make(float(x), float(y + v), W);
            h -= v;
        }
        const auto fv = float(v);
        // Turns the icon half a circle about its centre, so it stays in the same square. This
        // starts from matrixIcon_ before its scale is applied, so the order of these steps
        // matters.
        _HVMatrix4 turned = HVMatrix4Translate(matrixIcon_, fv / 2, fv / 2, 0);
        turned = HVMatrix4RotateZ(turned, float(M_PI));
        turned = HVMatrix4Translate(turned, -fv / 2, -fv / 2, 0);
        matrixIconRotated_ = HVMatrix4Scale(turned, fv, fv, 1);
        matrixIcon_ = HVMatrix4Scale(matrixIcon_, fv, fv, 1);
    }
    return {o, w, h};
}

std::uint64_t HVMapBoothGL::fillTextVerticesBuffer(HVTextVertex* buffer, HVTextVertex* rotatedBuffer,
                                                   std::uint64_t offset,
                                                   const std::shared_ptr<HVFontGL>& font) {
    IBOTextOffset_ = offset;
    // Cleared first, so each early return leaves the booth with no label to draw.
    IBOTextCount_ = 0;
    if (!booth_)
        return 0;
    HVTextGL text(booth_->name(), font);
    const std::uint64_t count = text.fillVerticesBuffer(buffer, offset, colorText_);
    const double tw = text.size().width, th = text.size().height;
    // Called before the empty text check, so a booth without a name still gets its icon placed.
    const LabelBox box = placeIcon();
    const _HVVector3 o = box.origin;
    const double w = box.width, h = box.height;
    if (count == 0 || tw <= 0 || th <= 0)
        return 0;

    // Fitted into what is left, proportions kept, centred; the turned copy mirrored through its centre.
    const double s = std::min(w / tw, h / th);
    // The margins are in text units because they are applied inside the scale. Text of 20 x 10 in
    // a 40 x 30 box gives s = 2, mx = 0 and my = 2.5.
    const double mx = (w / s - tw) / 2, my = (h / s - th) / 2;
    _HVMatrix4 N = HVMatrix4MakeTranslation(o.x, o.y, o.z);
    N = HVMatrix4Scale(N, float(s), float(s), 1);
    N = HVMatrix4Translate(N, float(mx), float(my), 0);
    const _HVVector3 c = HVMatrix4TransformPoint(N, HVVector3Make(float(tw / 2), float(th / 2), 0));
    _HVMatrix4 T = N;
    // T keeps N's scale but moves its origin to the label's centre. Turning there and stepping
    // back half the text size puts the rotated copy in the same rectangle.
    T.m30 = c.x;
    T.m31 = c.y;
    T.m32 = c.z;
    T = HVMatrix4RotateZ(T, float(M_PI));
    T = HVMatrix4Translate(T, float(-tw / 2), float(-th / 2), 0);
    for (std::uint64_t k = offset; k < offset + count; ++k) {
        HVTextVertex& vertex = buffer[k];
        const _HVVector3 p = HVVector3Make(vertex.x, vertex.y, vertex.z);
        const _HVVector3 normal = HVMatrix4TransformPoint(N, p);
        const _HVVector3 turned = HVMatrix4TransformPoint(T, p);
        // Copied before the position is overwritten, so both copies share the remaining fields; p
        // still holds the untransformed position.
        rotatedBuffer[k] = vertex;
        vertex.x = normal.x;
        vertex.y = normal.y;
        vertex.z = normal.z;
        rotatedBuffer[k].x = turned.x;
        rotatedBuffer[k].y = turned.y;
        rotatedBuffer[k].z = turned.z;
    }
    IBOTextCount_ = count;
    return count;
}

void HVMapBoothGL::updateColor() {
    // Before the buffers exist there is nothing to update; fillVerticesBuffer picks up the visit
    // and selection state when it runs.
    if (!buffers_.VBO || !booth_ || verticesCount_ == 0)
        return;
    // Colours sit between positions in each vertex, so whole vertices are rewritten, at the view's
    // present wall height.
    std::vector<HVBoothVertex> vertices(verticesCount_);
    writeVertices(vertices.data(), 0, stateColor());
    // The buffer is the view's; a booth without one writes into the context current.
    auto view = mapGLView_.lock();
    if (view ? !view->makeCurrent() : !gl::Context::current())
        return;
    const gl::Functions& gl = gl::functions();
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers_.VBO);
    // Replaces only this booth's range and needs the offset saved by fillVerticesBuffer.
    gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(VBOOffset_),
                     GLsizeiptr(vertices.size() * sizeof(HVBoothVertex)), vertices.data());
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    if (view)
        view->redraw();
}

void HVMapBoothGL::setIconVBO(std::uint32_t vbo) {
    // Stores only the name; the destructor here does not delete the buffer.
    iconVBO_ = vbo;
}

void HVMapBoothGL::beginDrawIcons() {
    const gl::Functions& gl = gl::functions();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_BLEND);
    gl.Enable(GL_TEXTURE_2D);
    gl.Color4ub(255, 255, 255, 255);
}

void HVMapBoothGL::endDrawIcons() {
    const gl::Functions& gl = gl::functions();
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    // beginDrawIcons does not enable these arrays; they are switched off here so that they do not
    // leak into later drawing.
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void HVMapBoothGL::beginDrawForPathFinding() {
    const gl::Functions& gl = gl::functions();
    gl.Disable(GL_BLEND);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    // With the colour array off, the white set below applies to every vertex, whatever the booth's
    // state colour.
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.Color4f(1, 1, 1, 1);
}

void HVMapBoothGL::endDrawForPathFinding() {
    gl::functions().DisableClientState(GL_VERTEX_ARRAY);
}

void HVMapBoothGL::drawForPathFinding() {
    if (!buffers_.VBO || !buffers_.indicesTopBO || indicesTopCount_ == 0)
        return;
    HVObjectGL::beginDraw();
    const gl::Functions& gl = gl::functions();
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers_.VBO);
    // Only the position is read; the stride of 20 steps over the two colours. The indices cover
    // just the top, so the walls are not drawn.
    gl.VertexPointer(3, GL_FLOAT, 20, reinterpret_cast<const void*>(0));
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_.indicesTopBO);
    gl.DrawElements(GL_TRIANGLES, GLsizei(indicesTopCount_), GL_UNSIGNED_SHORT,
                    reinterpret_cast<const void*>(indicesTopOffset_));
    HVObjectGL::endDraw();
}

gfx::Rect HVMapBoothGL::bbox() const {
    // Returns the box saved by setWaypoint, while containsPoint below asks the booth each time.
    return booth_ ? box_ : gfx::Rect{};
}

bool HVMapBoothGL::containsPoint(gfx::Point point) const {
    return booth_ && booth_->containsPoint(point);
}
