/*
 * Turns a string into a row of glyph quads and draws it in one of two ways. fillVerticesBuffer
 * looks up the glyphs and writes their vertices, either into a caller's buffer or, through
 * createBuffersWithColorARGB, into a buffer of the text's own that draw uses. The partial calls
 * instead draw from the glyph list that the fill left behind, so they show nothing before a fill.
 * Both ways run between a begin, which sets blending, texture and texture matrix, and the matching
 * end.
 */
#include "Modules/Map/HVTextGL.h"

#include "Modules/Map/HVFontGL.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Utf16.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

#include <limits>

namespace {

constexpr double kWindowGap = 10;

void setColor(HVTextVertex& v, std::uint32_t argb) {
    v.r = std::uint8_t(argb >> 16);
    v.g = std::uint8_t(argb >> 8);
    v.b = std::uint8_t(argb);
    v.a = std::uint8_t(argb >> 24);
}

} // namespace

HVTextGL::HVTextGL(std::string_view text, std::shared_ptr<HVFontGL> font)
    : text_(fnd::toUtf16(text)), font_(std::move(font)) {}

HVTextGL::~HVTextGL() {
    // Asking for the current context is a call into EGL (a system call on some builds): a label that only
    // filled a shared buffer has nothing to delete and skips it.
    if (VBO_ && gl::Context::current())
        deleteBuffers();
}

std::uint64_t HVTextGL::verticesCountForText(std::string_view text) {
    // An upper bound: units without a glyph write no vertices, so the fill may return less than
    // this.
    return 4 * fnd::utf16Length(text);
}

std::uint64_t HVTextGL::fillVerticesBuffer(HVTextVertex* buffer, std::uint64_t offset,
                                           std::uint32_t colorARGB) {
    std::vector<const HVGlyphGL*> glyphs;
    gfx::Size size;
    // Lookup goes by UTF-16 unit, so a character outside the basic plane is looked up as two
    // surrogates.
    for (char16_t c : text_) {
        const HVGlyphGL* glyph = font_ ? font_->glyphForCharacter(c) : nullptr;
        if (!glyph) {
            fnd::log("missing glyph '{}'", unsigned(c));
            continue;
        }
        glyphs.push_back(glyph);
        size.width += glyph->size.width;
        size.height = std::max(size.height, glyph->size.height);
    }
    // The list is replaced, not extended, so filling again does not double the text.
    glyphs_ = std::move(glyphs);
    size_ = size;
    float x = 0;
    HVTextVertex* out = buffer + offset;
    for (const HVGlyphGL* glyph : glyphs_) {
        const float w = float(glyph->size.width), h = float(glyph->size.height);
        const auto s0 = std::int16_t(glyph->u0), t0 = std::int16_t(glyph->v0);
        // Left edge first, then right, as a triangle strip wants. Where two glyphs meet, the last
        // two vertices of one and the first two of the next share the same x, so the joining
        // triangles have no area and the whole row can be one strip.
        const HVTextVertex quad[4] = {{x, 0, 0, 0, 0, 0, 0, s0, t0},
                                      {x, h, 0, 0, 0, 0, 0, s0, glyph->v1},
                                      {x + w, 0, 0, 0, 0, 0, 0, glyph->u1, t0},
                                      {x + w, h, 0, 0, 0, 0, 0, glyph->u1, glyph->v1}};
        for (const HVTextVertex& v : quad) {
            *out = v;
            setColor(*out++, colorARGB);
        }
        x += w;
    }
    return 4 * glyphs_.size();
}

void HVTextGL::createBuffersWithColorARGB(std::uint32_t colorARGB) {
    // With a buffer in place, a call with another colour changes nothing; deleteBuffers has to
    // come first.
    if (VBO_ || text_.empty() || !font_)
        return;
    // Kept for beginDrawPartial, which has no vertex colours to read; fillVerticesBuffer alone
    // does not set it.
    colorARGB_ = colorARGB;
    // Room for every unit of the text, though only the vertices really written are uploaded below.
    std::vector<HVTextVertex> vertices(4 * text_.size());
    VBOCount_ = fillVerticesBuffer(vertices.data(), 0, colorARGB);
    const gl::Functions& gl = gl::functions();
    gl.GenBuffers(1, &VBO_);
    if (VBO_) {
        gl.BindBuffer(GL_ARRAY_BUFFER, VBO_);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(VBOCount_ * sizeof(HVTextVertex)), vertices.data(),
                      GL_STATIC_DRAW);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void HVTextGL::deleteBuffers() {
    const gl::Functions& gl = gl::functions();
    if (VBO_)
        gl.DeleteBuffers(1, &VBO_);
    VBO_ = 0;
    VBOCount_ = 0;
}

void HVTextGL::beginDrawWithFont(const HVFontGL& font) {
    beginDrawWithFont(font, font.name());
}

void HVTextGL::beginDrawWithFont(const HVFontGL& font, std::uint32_t texture) {
    const gl::Functions& gl = gl::functions();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_BLEND);
    gl.Enable(GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // Atlas pixels become texture coordinates.
    gl.MatrixMode(GL_TEXTURE);
    gl.PushMatrix();
    gl.LoadIdentity();
    // With an atlas 256 wide, a stored s of 64 becomes 0.25, which lets the vertices hold whole
    // atlas pixels in 16 bits.
    gl.Scalef(float(1 / font.size().width), float(1 / font.size().height), 1);
    // Back to the model view, because drawRange and drawRect push and translate the current
    // matrix.
    gl.MatrixMode(GL_MODELVIEW);
}

void HVTextGL::endDraw() {
    const gl::Functions& gl = gl::functions();
    gl.MatrixMode(GL_TEXTURE);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
}

void HVTextGL::beginDraw() const {
    if (font_)
        beginDrawWithFont(*font_);
}

void HVTextGL::draw() const {
    if (!VBO_)
        return;
    const gl::Functions& gl = gl::functions();
    gl.BindBuffer(GL_ARRAY_BUFFER, VBO_);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    // With a buffer bound, the pointers are byte offsets into HVTextVertex: position at 0, colour
    // at 12, atlas coordinates at 16, with a stride of 20.
    gl.VertexPointer(3, GL_FLOAT, 20, reinterpret_cast<const void*>(0));
    gl.TexCoordPointer(2, GL_SHORT, 20, reinterpret_cast<const void*>(16));
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 20, reinterpret_cast<const void*>(12));
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(VBOCount_));
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void HVTextGL::beginDrawPartial() const {
    if (!font_)
        return;
    beginDrawWithFont(*font_);
    const gl::Functions& gl = gl::functions();
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    // With the colour array off, the single colour set next applies to every glyph.
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.Color4ub(GLubyte(colorARGB_ >> 16), GLubyte(colorARGB_ >> 8), GLubyte(colorARGB_),
                GLubyte(colorARGB_ >> 24));
}

void HVTextGL::endDrawPartial() const {
    const gl::Functions& gl = gl::functions();
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    endDraw();
}

void HVTextGL::drawRange(std::size_t location, std::size_t length) const {
    const gl::Functions& gl = gl::functions();
    gl.PushMatrix();
    // A range running past the end is cut there. The first glyph drawn lands at the current
    // origin, whatever its index, since skipped glyphs do not move the pen.
    for (std::size_t i = location; i < location + length && i < glyphs_.size(); ++i) {
        glyphs_[i]->draw();
        gl.Translatef(float(glyphs_[i]->size.width), 0, 0);
    }
    gl.PopMatrix();
}

std::vector<HVTextGL::WindowPiece> HVTextGL::windowPieces(double X, double V) const {
    std::vector<WindowPiece> pieces;
    // The loop below reads a glyph before testing anything, so an empty list must leave here.
    if (glyphs_.empty() || V <= 0)
        return pieces;
    constexpr std::size_t gap = std::numeric_limits<std::size_t>::max();
    double pos = 0, drawn = 0;
    std::size_t i = 0;
    // `pos` runs along the repeated text, `drawn` along the window. With two glyphs 10 wide, X 5
    // and V 30, the pieces are the last 5 of the first glyph, the whole second, a gap of 10, then
    // the first 5 of the first glyph: 30 in all.
    do {
        const double gw = glyphs_[i]->size.width;
        double end = pos + gw;
        if (drawn + gw > V) {
            const double width = V - drawn;
            pieces.push_back({i, 0, width, width});
            drawn += width;
        } else if (pos >= X) {
            pieces.push_back({i, 0, gw, gw});
            drawn += gw;
        } else if (end > X) {
            pieces.push_back({i, X - pos, end - X, end - X});
            drawn += end - X;
        }
        // Each lap adds the gap to `drawn`, so the loop ends even when every glyph has zero width.
        if (++i == glyphs_.size()) {
            i = 0;
            end += kWindowGap;
            drawn += kWindowGap;
            pieces.push_back({gap, 0, 0, kWindowGap});
        }
        pos = end;
    } while (drawn < V);
    return pieces;
}

void HVTextGL::drawRect(const gfx::Rect& rect) const {
    const std::vector<WindowPiece> pieces = windowPieces(rect.x(), rect.width());
    if (pieces.empty())
        return;
    const gl::Functions& gl = gl::functions();
    gl.PushMatrix();
    for (const WindowPiece& piece : pieces) {
        // The gap marker is the largest index and fails this test, so a gap only moves the origin.
        if (piece.glyph < glyphs_.size()) {
            const HVGlyphGL& glyph = *glyphs_[piece.glyph];
            glyph.drawRect({piece.x, 0, piece.width, glyph.size.height});
        }
        gl.Translatef(float(piece.advance), 0, 0);
    }
    gl.PopMatrix();
}
