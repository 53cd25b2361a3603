// A bitmap font of the map: every character of an alphabet drawn once, white on transparent, into one
// power-of-two texture atlas, with each glyph's advance and cell.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One character of the atlas: its cell in atlas pixels and its size in points (advance, line height).
class HVGlyphGL {
public:
    HVGlyphGL() = default;
    ~HVGlyphGL();
    HVGlyphGL(const HVGlyphGL&) = delete;
    HVGlyphGL& operator=(const HVGlyphGL&) = delete;

    float u0 = 0, v0 = 0;
    std::int16_t u1 = 0, v1 = 0;
    gfx::Size size;

    std::uint32_t VBO() const { return VBO_; }
    // The glyph's own quad, (0, 0) at its top-left, in a new buffer left bound.
    void generateVBO();
    void draw() const;
    // Only the part of the glyph within the rectangle (glyph points), at the local origin, from client
    // memory.
    void drawRect(const gfx::Rect& rect) const;

private:
    std::uint32_t VBO_ = 0;
};

class HVFontGL {
public:
    // The atlas of the alphabet drawn with the font at the screen scale; none when no atlas of 1024 x 1024
    // holds it (logged), when its line is less than a pixel high, or when its pixels cannot be had.
    static std::shared_ptr<HVFontGL> create(const gfx::Font& font, std::u16string_view alphabet,
                                            double scale);
    // Deletes the atlas texture; needs a context of the share group current.
    ~HVFontGL();
    HVFontGL(const HVFontGL&) = delete;
    HVFontGL& operator=(const HVFontGL&) = delete;

    // The characters of the map's labels and pin titles.
    static const std::u16string& mapAlphabet();

    std::uint32_t name() const { return name_; }
    // The same atlas drawn with the font a few times larger, made on first use (a context of the share group
    // current): the same texture coordinates find the same glyphs in it, so labels blown up by a zoom stay
    // sharp. The plain atlas's name when no larger one fits.
    std::uint32_t magnifiedName();
    // How many times larger the magnified atlas is drawn (1 until it is made, or when none fits).
    int magnification() const { return magnification_; }
    const gfx::Font& uiFont() const { return uiFont_; }
    double scale() const { return scale_; }
    // The atlas in pixels.
    gfx::Size size() const { return size_; }
    const HVGlyphGL* glyphForCharacter(char16_t character) const;
    std::size_t glyphsCount() const { return glyphs_.size(); }
    // The atlas's pixels as they were uploaded (premultiplied RGBA), kept for tests and golden images.
    const std::vector<std::uint8_t>& atlasPixels() const { return pixels_; }

    // The atlas search: of the power-of-two sizes no wider than tall, from the line height's width up to
    // 1024, the one that holds every glyph (pixel widths, in order) with the least empty area, the narrower
    // and then the shorter on a tie; none when no size holds them.
    static std::optional<gfx::Size> atlasSize(const std::vector<double>& pixelWidths, double lineHeight);

private:
    HVFontGL(const gfx::Font& font) : uiFont_(font) {}

    std::uint32_t name_ = 0, magnifiedName_ = 0;
    bool magnifiedMade_ = false;
    int magnification_ = 1;
    gfx::Font uiFont_;
    double scale_ = 1;
    gfx::Size size_;
    std::map<char16_t, std::unique_ptr<HVGlyphGL>> glyphs_;
    std::vector<std::uint8_t> pixels_;
};

// The size of the text in the font: the sum of its glyphs' widths by the tallest; characters the font lacks
// take no room.
gfx::Size sizeWithGLFont(std::string_view text, const HVFontGL& font);
