/*
 * Draws an alphabet once into a texture atlas and lets each glyph be drawn from it as a textured
 * quad. Creation measures every character, searches for the power-of-two size that wastes least,
 * then runs the same row layout again to draw the glyphs and fill their cells, so search and
 * drawing agree only while both use the same widths in the same order. Texture coordinates are
 * kept as whole atlas pixels, not as fractions from 0 to 1. Creating, drawing and magnifying all
 * make GL calls and need a current context.
 */
#include "Modules/Map/HVFontGL.h"

#include "Modules/Map/HVPixels.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Utf16.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The limit is also spelled out in the log text below, so change the two together.
constexpr std::uint32_t kMaximumSide = 1024;
constexpr const char* kTooManyGlyphs = "too many glyphs to fit in a 1024 x 1024 font";

// Lays the glyphs out in rows of W pixels, one pixel apart, rows m + 1 apart; calls place(x, y) for each.
// False when a row would end below H.
template <typename Place>
bool layOut(const std::vector<double>& widths, double m, double W, double H, double* emptyArea, Place place) {
    // x and y are the top-left of the next cell. With two widths of 20, m = 10 and W = H = 32, the
    // first goes to (0, 0); 21 + 20 passes 32, so the second goes to (0, 11). The empty area is
    // 110 + 110 beside the rows and 352 below, 572 in all.
    double x = 0, y = 0, empty = 0;
    for (double w : widths) {
        if (x + w > W) {
            empty += m * (W - x);
            y += m + 1;
            x = 0;
            // By now place has run for the earlier glyphs, and emptyArea is left unwritten on this
            // return.
            if (y + m > H)
                return false;
        }
        place(x, y);
        x += w + 1;
    }
    empty += m * (W - x);
    // The strip below the last row counts in full; the one-pixel gaps between cells and rows are
    // not counted as empty.
    empty += W * (H - (m + y));
    if (emptyArea)
        *emptyArea = empty;
    return true;
}

// A new texture of an atlas's premultiplied pixels, mipmapped, left bound.
std::uint32_t uploadAtlas(int width, int height, const std::uint8_t* pixels) {
    const gl::Functions& gl = gl::functions();
    std::uint32_t name = 0;
    // generateVBO leaves a glyph's buffer bound. While one is bound, GL reads vertex pointers as
    // offsets into it rather than as client memory.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    // This filter samples the smaller mip levels, so the upload has to supply the whole chain or
    // the texture is incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    HVTextureGL::uploadRGBA(width, height, pixels, true);
    return name;
}

} // namespace

HVGlyphGL::~HVGlyphGL() {
    // GL calls need a current context, so without one the delete is skipped.
    if (VBO_ && gl::Context::current())
        gl::functions().DeleteBuffers(1, &VBO_);
}

// Reads size, u0, v0, u1 and v1 as they are now, so set them first and call again after changing
// them. An existing buffer is deleted and replaced.
void HVGlyphGL::generateVBO() {
    const gl::Functions& gl = gl::functions();
    if (VBO_)
        gl.DeleteBuffers(1, &VBO_);
    // Two floats and two shorts make 12 bytes; the stride of 12 and the texture offset of 8 in
    // draw() depend on this layout.
    struct Vertex {
        float x, y;
        std::int16_t s, t;
    };
    const auto s0 = std::int16_t(u0), t0 = std::int16_t(v0);
    const float w = float(size.width), h = float(size.height);
    // Top-left, bottom-left, top-right, bottom-right: the order a four-vertex triangle strip needs
    // to cover the rectangle.
    const Vertex quad[4] = {{0, 0, s0, t0}, {0, h, s0, v1}, {w, 0, u1, t0}, {w, h, u1, v1}};
    static_assert(sizeof quad == 48);
    gl.GenBuffers(1, &VBO_);
    gl.BindBuffer(GL_ARRAY_BUFFER, VBO_);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
}

// Sets only the pointers. The caller must have bound the atlas texture and enabled the vertex and
// texture coordinate arrays, and generateVBO must have run.
void HVGlyphGL::draw() const {
    const gl::Functions& gl = gl::functions();
    gl.BindBuffer(GL_ARRAY_BUFFER, VBO_);
    gl.VertexPointer(2, GL_FLOAT, 12, reinterpret_cast<const void*>(0));
    gl.TexCoordPointer(2, GL_SHORT, 12, reinterpret_cast<const void*>(8));
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void HVGlyphGL::drawRect(const gfx::Rect& r) const {
    // The size divides the coordinates below, so an empty glyph has to leave here.
    if (size.width <= 0 || size.height <= 0)
        return;
    const gl::Functions& gl = gl::functions();
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    const double du = double(u1) - u0, dv = double(v1) - v0;
    // Glyph points are mapped linearly onto the cell. With u0 = 100, u1 = 120, a width of 10 and a
    // rectangle from x = 2 to 7, s0 is 104 and s1 is 114.
    const auto s0 = std::int16_t(u0 + du * r.x() / size.width);
    const auto s1 = std::int16_t(u0 + du * (r.x() + r.width()) / size.width);
    const auto t0 = std::int16_t(v0 + dv * r.y() / size.height);
    const auto t1 = std::int16_t(v0 + dv * (r.y() + r.height()) / size.height);
    const float w = float(r.width()), h = float(r.height());
    const float positions[8] = {0, 0, 0, h, w, 0, w, h};
    const std::int16_t coordinates[8] = {s0, t0, s0, t1, s1, t0, s1, t1};
    gl.VertexPointer(2, GL_FLOAT, 0, positions);
    gl.TexCoordPointer(2, GL_SHORT, 0, coordinates);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

const std::u16string& HVFontGL::mapAlphabet() {
    // Built on the first call and shared afterwards, so the returned reference stays valid. Each
    // added character takes room in the atlas.
    static const std::u16string alphabet = std::u16string(u" ") + u"qwertyuiopasdfghjklzxcvbnm" +
                                           u"QWERTYUIOPASDFGHJKLZXCVBNM" + u"1234567890" +
                                           u"`~!@#$%^&*()-_=+][{}\\|;:'\"/?,.<>\u2026" + u"àâéèêëçôÀÂÉÈÊËÇÔ" +
                                           u"¿¡áíóúñÁÍÓÚÑ" + u"äöÄÖß" + u"ćńśźąężłŃŚŹĄĘŻŁ";
    return alphabet;
}

std::optional<gfx::Size> HVFontGL::atlasSize(const std::vector<double>& widths, double m) {
    // A line of less than a pixel has no width to start from.
    const std::uint32_t start = m >= 1 && m < 2 * kMaximumSide ? nextPowerOfTwo(std::uint32_t(m)) : 0;
    // Heights below 1 or from 2048 up became 0 before any cast to an integer; a height such as
    // 1500 rounds up to 2048 and is refused here.
    if (start == 0 || start > kMaximumSide)
        return std::nullopt;
    std::optional<gfx::Size> best;
    double bestEmpty = 0;
    // A line height of 20 starts at 32 and tries 32 x 32, 32 x 64 and so on to 32 x 1024, then 64
    // x 64 onwards.
    for (std::uint32_t W = start; W <= kMaximumSide; W *= 2)
        for (std::uint32_t H = W; H <= kMaximumSide; H *= 2) {
            double empty = 0;
            if (!layOut(widths, m, W, H, &empty, [](double, double) {}))
                continue;
            // The strict comparison keeps the earlier candidate on a tie, which is what makes the
            // narrower and shorter size win.
            if (!best || empty < bestEmpty) {
                best = gfx::Size(W, H);
                bestEmpty = empty;
            }
        }
    return best;
}

std::shared_ptr<HVFontGL> HVFontGL::create(const gfx::Font& font, std::u16string_view alphabet,
                                           double scale) {
    std::shared_ptr<HVFontGL> result(new HVFontGL(font));
    // The scale is a divisor below, so zero and negative values fall back to 1.
    result->scale_ = scale > 0 ? scale : 1;
    const double m = font.ascender() - font.descender();

    // This one-pixel bitmap serves only to measure; nothing drawn into it is kept.
    gfx::BitmapContext measure({1, 1});
    // Works on single UTF-16 units, so the alphabet should hold only characters that fit in one.
    for (char16_t c : alphabet) {
        auto glyph = std::make_unique<HVGlyphGL>();
        const gfx::Size measured = measure.drawText(fnd::fromUtf16(std::u16string_view(&c, 1)), {0, 0}, font);
        // Measured in pixels and stored in points: at scale 2, a 14 pixel advance becomes 7.
        glyph->size = {measured.width / result->scale_, m / result->scale_};
        result->glyphs_[c] = std::move(glyph); // a repeated character replaces the earlier glyph
    }
    std::vector<double> widths;
    widths.reserve(result->glyphs_.size());
    // Widths follow the map's order, by character code, not the alphabet's. The drawing pass walks
    // the same map, so the nth width belongs to the nth glyph.
    for (const auto& [c, glyph] : result->glyphs_)
        widths.push_back(glyph->size.width * result->scale_);
    const std::optional<gfx::Size> atlas = atlasSize(widths, m);
    if (!atlas) {
        fnd::log("{}", kTooManyGlyphs);
        return nullptr;
    }
    const int W = int(atlas->width), H = int(atlas->height);
    gfx::BitmapContext bitmap({double(W), double(H)});
    if (!bitmap.isValid())
        return nullptr;
    bitmap.setFillColor(gfx::Color::white());

    // Each glyph at its cell, in the order the search laid them out.
    auto glyph = result->glyphs_.begin();
    const bool laidOut = layOut(widths, m, W, H, nullptr, [&](double x, double y) {
        HVGlyphGL& g = *glyph->second;
        const double w = g.size.width * result->scale_;
        g.u0 = float(x);
        g.v0 = float(y);
        g.u1 = std::int16_t(x + w);
        g.v1 = std::int16_t(m + y);
        // The cell and size must be set before this call, which copies them into the buffer.
        g.generateVBO();
        bitmap.drawText(fnd::fromUtf16(std::u16string_view(&glyph->first, 1)), {x, y}, font);
        ++glyph;
    });
    if (!laidOut)
        fnd::log("error generating font");
    gfx::ImagePtr image = bitmap.makeImage();
    result->pixels_ = image ? premultipliedRGBA(*image) : std::vector<std::uint8_t>();
    // A missing image gives an empty vector and fails this test too. No texture exists yet, and
    // the glyphs' destructors release their buffers.
    if (result->pixels_.size() != std::size_t(W) * std::size_t(H) * 4)
        return nullptr;

    result->name_ = uploadAtlas(W, H, result->pixels_.data());
    result->size_ = *atlas;
    return result;
}

// The glyphs are destroyed after this body and delete their own buffers.
HVFontGL::~HVFontGL() {
    if (gl::Context::current())
        for (std::uint32_t* name : {&name_, &magnifiedName_})
            if (*name)
                gl::functions().DeleteTextures(1, name);
    name_ = magnifiedName_ = 0;
}

std::uint32_t HVFontGL::magnifiedName() {
    if (magnifiedMade_)
        return magnifiedName_ ? magnifiedName_ : name_;
    // Set before the attempt, so a failure is not retried on each call and later calls return the
    // plain atlas.
    magnifiedMade_ = true;
    // Four times, or the largest power of two below that keeps the texture within 4096 pixels a side and
    // 16 MB.
    const double side = std::max(size_.width, size_.height), area = size_.width * size_.height;
    int factor = 4;
    // A 256 x 512 atlas keeps factor 4, giving 1024 x 2048. A 1024 x 1024 atlas would exceed the
    // area limit at 4 and drops to 2.
    while (factor > 1 && (side * factor > 4096 || area * factor * factor > 2048.0 * 2048.0))
        factor /= 2;
    if (factor < 2 || !name_)
        return name_;
    const int W = int(size_.width) * factor, H = int(size_.height) * factor;
    gfx::BitmapContext bitmap({double(W), double(H)});
    if (!bitmap.isValid())
        return name_;
    bitmap.setFillColor(gfx::Color::white());
    const gfx::Font large = uiFont_.withSize(uiFont_.size() * factor);
    // Positions are the plain atlas's times the factor, so each glyph covers the same fraction of
    // both textures and the stored coordinates need no change.
    for (const auto& [character, glyph] : glyphs_)
        bitmap.drawText(fnd::fromUtf16(std::u16string_view(&character, 1)),
                        {double(glyph->u0) * factor, double(glyph->v0) * factor}, large);
    gfx::ImagePtr image = bitmap.makeImage();
    const std::vector<std::uint8_t> pixels = image ? premultipliedRGBA(*image) : std::vector<std::uint8_t>();
    if (pixels.size() != std::size_t(W) * std::size_t(H) * 4)
        return name_;
    magnifiedName_ = uploadAtlas(W, H, pixels.data());
    magnification_ = factor;
    return magnifiedName_;
}

// Returns null for a character the atlas lacks. The font keeps ownership of the glyph.
const HVGlyphGL* HVFontGL::glyphForCharacter(char16_t character) const {
    auto found = glyphs_.find(character);
    return found == glyphs_.end() ? nullptr : found->second.get();
}

// Adds plain advances in points with no kerning: widths 7 and 5 give 12. Empty text gives a zero
// size.
gfx::Size sizeWithGLFont(std::string_view text, const HVFontGL& font) {
    gfx::Size size;
    for (char16_t c : fnd::toUtf16(text))
        if (const HVGlyphGL* glyph = font.glyphForCharacter(c)) {
            size.width += glyph->size.width;
            size.height = std::max(size.height, glyph->size.height);
        }
    return size;
}
