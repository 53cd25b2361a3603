// A text of the map drawn with a bitmap font: a row of glyph quads in one strip, in a buffer of its own or in
// one a caller shares between many texts, or glyph by glyph, clipped to a scrolling window.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HVFontGL;
class HVGlyphGL;

// 20 bytes: position (z 0 as written), colour bytes red, green, blue, alpha, atlas pixel coordinates.
struct HVTextVertex {
    float x, y, z;
    std::uint8_t r, g, b, a;
    std::int16_t s, t;
};
static_assert(sizeof(HVTextVertex) == 20);

class HVTextGL {
public:
    HVTextGL(std::string_view text, std::shared_ptr<HVFontGL> font);
    ~HVTextGL();
    HVTextGL(const HVTextGL&) = delete;
    HVTextGL& operator=(const HVTextGL&) = delete;

    // The room a caller reserves for the text in a shared buffer: four vertices a UTF-16 unit.
    static std::uint64_t verticesCountForText(std::string_view text);

    // Writes four vertices a glyph found from `offset`, in the ARGB colour; characters the font lacks are
    // logged and skipped. Sets glyphs and size; returns the vertices written.
    std::uint64_t fillVerticesBuffer(HVTextVertex* buffer, std::uint64_t offset, std::uint32_t colorARGB);
    // The own buffer, once; nothing for an empty text or without a font.
    void createBuffersWithColorARGB(std::uint32_t colorARGB);
    void deleteBuffers();

    static void beginDrawWithFont(const HVFontGL& font);
    // With another texture of the font's layout (its magnified atlas).
    static void beginDrawWithFont(const HVFontGL& font, std::uint32_t texture);
    static void endDraw();
    void beginDraw() const;
    void draw() const;
    // Glyph by glyph, in the text's colour.
    void beginDrawPartial() const;
    void drawRange(std::size_t location, std::size_t length) const;
    // A window of the rectangle's width onto the text repeated with a gap of 10, from the rectangle's x.
    void drawRect(const gfx::Rect& rect) const;
    void endDrawPartial() const;

    // A piece of the window: part of a glyph (from `x`, `width` wide, in glyph points), then a move along x.
    struct WindowPiece {
        std::size_t glyph;
        double x, width;
        double advance;
    };
    // What drawRect draws, and the gaps it moves over (glyph SIZE_MAX).
    std::vector<WindowPiece> windowPieces(double x, double width) const;

    const std::u16string& text() const { return text_; }
    const std::shared_ptr<HVFontGL>& font() const { return font_; }
    const std::vector<const HVGlyphGL*>& glyphs() const { return glyphs_; }
    gfx::Size size() const { return size_; }
    std::uint32_t colorARGB() const { return colorARGB_; }
    std::uint32_t VBO() const { return VBO_; }
    std::uint64_t VBOCount() const { return VBOCount_; }

private:
    std::u16string text_;
    std::shared_ptr<HVFontGL> font_;
    std::vector<const HVGlyphGL*> glyphs_;
    gfx::Size size_;
    std::uint32_t colorARGB_ = 0;
    std::uint32_t VBO_ = 0;
    std::uint64_t VBOCount_ = 0;
};
