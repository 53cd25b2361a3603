// Bitmap fonts and texts: the atlas search, the label font's atlas from the installed font's metrics, texts
// with missing glyphs, shared strips and the scrolling windows of long titles.
#include "MapViewSupport.h"

#include "Base/Model/HVMapBooth.h"
#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVTextGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <cairo.h>

#include <cstring>
#include <limits>
#include <random>

namespace {

const std::filesystem::path kFontGolden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";

TEST(FontAtlas, SearchKeepsTheLeastEmptySizeNoWiderThanTall) {
    // A 15-pixel line starts at width 16; one small glyph fits the smallest square.
    EXPECT_EQ(HVFontGL::atlasSize({5}, 15), (gfx::Size{16, 16}));
    // Two sizes with the same empty area (2 x 16 and 4 x 8): the narrower one.
    EXPECT_EQ(HVFontGL::atlasSize({3, 1, 1, 1}, 2), (gfx::Size{2, 16}));
    // Never wider than tall, whatever the glyphs.
    std::mt19937 random(7);
    for (int run = 0; run < 50; ++run) {
        std::vector<double> widths(std::uniform_int_distribution<int>(1, 300)(random));
        for (double& w : widths)
            w = std::uniform_int_distribution<int>(1, 20)(random);
        const double m = std::uniform_int_distribution<int>(8, 30)(random);
        const auto size = HVFontGL::atlasSize(widths, m);
        ASSERT_TRUE(size) << run;
        EXPECT_LE(size->width, size->height);
        EXPECT_GE(size->width, nextPowerOfTwo(std::uint32_t(m)));
    }
    // Nothing when 1024 x 1024 cannot hold them, the line alone is too high, or it is under a pixel.
    EXPECT_FALSE(HVFontGL::atlasSize(std::vector<double>(2000, 30), 30));
    EXPECT_FALSE(HVFontGL::atlasSize({5}, 1100));
    EXPECT_FALSE(HVFontGL::atlasSize({5}, 0.5));
}

class LabelFont : public ::testing::Test {
protected:
    void SetUp() override {
        context = gl::Context::create();
        ASSERT_TRUE(context && context->makeCurrent());
        font = HVFontGL::create(HVMapBooth::defaultFont(), HVFontGL::mapAlphabet(), 2);
        ASSERT_TRUE(font);
    }
    void TearDown() override {
        font.reset();
        gl::Context::clearCurrent();
    }
    double width(char16_t c) const { return font->glyphForCharacter(c)->size.width; }

    std::shared_ptr<gl::Context> context;
    std::shared_ptr<HVFontGL> font;
};

// The atlas as an image, for a person to look at.
gfx::ImagePtr atlasImage(const HVFontGL& font) {
    const int w = int(font.size().width), h = int(font.size().height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::vector<std::uint8_t>& rgba = font.atlasPixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = rgba.data() + (std::size_t(y) * w + x) * 4;
            // On black, so that the white glyphs show.
            const std::uint32_t word =
                0xff000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            std::memcpy(data + std::size_t(y) * stride + 4 * x, &word, 4);
        }
    cairo_surface_mark_dirty(surface);
    return std::make_shared<gfx::Image>(surface);
}

TEST_F(LabelFont, AtlasFollowsTheFontsMetricsAtBothScales) {
    const gfx::Font& uiFont = HVMapBooth::defaultFont();
    const double m = uiFont.ascender() - uiFont.descender();
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto f = HVFontGL::create(uiFont, HVFontGL::mapAlphabet(), scale);
        ASSERT_TRUE(f);
        EXPECT_EQ(HVFontGL::mapAlphabet().size(), 144u);
        EXPECT_EQ(f->glyphsCount(), 144u);
        EXPECT_NE(f->name(), 0u);
        std::vector<double> widths;
        for (char16_t c : HVFontGL::mapAlphabet()) {
            const HVGlyphGL* g = f->glyphForCharacter(c);
            ASSERT_TRUE(g);
            EXPECT_NEAR(g->size.height * scale, m, 1e-9) << "a line height, in points over the scale";
            EXPECT_NE(g->VBO(), 0u);
        }
        // The glyphs in the atlas's own order (by character), as the search laid them out.
        std::u16string sorted = HVFontGL::mapAlphabet();
        std::sort(sorted.begin(), sorted.end());
        for (char16_t c : sorted)
            widths.push_back(f->glyphForCharacter(c)->size.width * scale);
        EXPECT_EQ(f->size(), HVFontGL::atlasSize(widths, m));
        // Cells inside the atlas, one row of m pixels high, apart from one another.
        const HVGlyphGL* W = f->glyphForCharacter(u'W');
        const HVGlyphGL* i = f->glyphForCharacter(u'i');
        EXPECT_GT(W->size.width, i->size.width);
        EXPECT_LE(W->u1, f->size().width);
        EXPECT_EQ(W->v1, std::int16_t(m + W->v0));
        EXPECT_FALSE(f->glyphForCharacter(u'\u4e2d'));
    }
    EXPECT_TRUE(imageMatchesGolden(atlasImage(*font), kFontGolden, "ModulesMap", "FontAtlas"));
}

TEST_F(LabelFont, TextsSkipMissingGlyphsAndShareOneStrip) {
    LogCapture log;
    HVTextGL text("a\u4e2d"
                  "b",
                  font);
    EXPECT_EQ(HVTextGL::verticesCountForText("a\u4e2d"
                                             "b"),
              12u)
        << "room for every character";
    std::vector<HVTextVertex> buffer(12 + 8);
    EXPECT_EQ(text.fillVerticesBuffer(buffer.data(), 0, 0xff102030), 8u);
    EXPECT_TRUE(log.contains("missing glyph '20013'"));
    EXPECT_EQ(text.glyphs().size(), 2u);
    EXPECT_DOUBLE_EQ(text.size().width, width(u'a') + width(u'b'));
    EXPECT_DOUBLE_EQ(text.size().height, font->glyphForCharacter(u'a')->size.height);
    // Quads side by side from 0, in the colour (red, green, blue, alpha bytes), atlas pixels as s and t.
    EXPECT_FLOAT_EQ(buffer[0].x, 0);
    EXPECT_FLOAT_EQ(buffer[2].x, float(width(u'a')));
    EXPECT_FLOAT_EQ(buffer[4].x, float(width(u'a')));
    EXPECT_FLOAT_EQ(buffer[1].y, float(text.size().height));
    EXPECT_EQ(buffer[0].r, 0x10);
    EXPECT_EQ(buffer[0].b, 0x30);
    EXPECT_EQ(buffer[0].a, 0xff);
    EXPECT_EQ(buffer[0].s, std::int16_t(font->glyphForCharacter(u'a')->u0));
    EXPECT_EQ(buffer[3].t, font->glyphForCharacter(u'a')->v1);

    // A second text follows in the same buffer from its offset, starting again at x 0.
    HVTextGL second("ok", font);
    EXPECT_EQ(second.fillVerticesBuffer(buffer.data(), 8, 0xffffffff), 8u);
    EXPECT_FLOAT_EQ(buffer[8].x, 0);
    EXPECT_FLOAT_EQ(buffer[12].x, float(width(u'o')));
    EXPECT_FLOAT_EQ(buffer[7].x, float(text.size().width)) << "the first text is untouched";

    // The empty text.
    HVTextGL empty("", font);
    EXPECT_EQ(empty.fillVerticesBuffer(buffer.data(), 0, 0), 0u);
    EXPECT_EQ(empty.size(), (gfx::Size{0, 0}));
    EXPECT_EQ(sizeWithGLFont("", *font), (gfx::Size{0, 0}));
    EXPECT_EQ(sizeWithGLFont("a\u4e2d"
                             "b",
                             *font),
              text.size());
    empty.createBuffersWithColorARGB(0xffffffff);
    EXPECT_EQ(empty.VBO(), 0u);

    // Its own buffer is made once: another colour later changes nothing.
    second.createBuffersWithColorARGB(0xff0000ff);
    const std::uint32_t vbo = second.VBO();
    EXPECT_NE(vbo, 0u);
    EXPECT_EQ(second.VBOCount(), 8u);
    second.createBuffersWithColorARGB(0xff00ff00);
    EXPECT_EQ(second.VBO(), vbo);
    EXPECT_EQ(second.colorARGB(), 0xff0000ffu);
    second.deleteBuffers();
    EXPECT_EQ(second.VBO(), 0u);
}

TEST_F(LabelFont, ScrollingWindowsRepeatTheTextWithAGapOfTen) {
    HVTextGL title("ab", font);
    std::vector<HVTextVertex> buffer(8);
    title.fillVerticesBuffer(buffer.data(), 0, 0xffffffff);
    const double a = width(u'a'), b = width(u'b'), tw = a + b;
    constexpr std::size_t gap = std::numeric_limits<std::size_t>::max();
    using Piece = HVTextGL::WindowPiece;
    auto text = [](const std::vector<Piece>& pieces) {
        std::string out;
        for (const Piece& p : pieces)
            out += (p.glyph == gap ? std::string("gap") : std::to_string(p.glyph)) + "[" +
                   std::to_string(p.x) + "+" + std::to_string(p.width) + "] ";
        return out;
    };
    auto expect = [&](double x, double v, const std::vector<Piece>& expected) {
        const std::vector<Piece> pieces = title.windowPieces(x, v);
        EXPECT_EQ(text(pieces), text(expected)) << "window from " << x << ", " << v << " wide";
        double drawn = 0;
        for (const Piece& p : pieces)
            drawn += p.advance;
        return drawn;
    };
    // From 0, wider than the text: the text, the gap, the text again, its last glyph cut at the width.
    const double v = tw + 10 + a + b / 2;
    // (The pass that cuts the last glyph ends the text, so its gap is moved over after the window.)
    EXPECT_NEAR(expect(0, v,
                       {{0, 0, a, a},
                        {1, 0, b, b},
                        {gap, 0, 0, 10},
                        {0, 0, a, a},
                        {1, 0, b / 2, b / 2},
                        {gap, 0, 0, 10}}),
                v + 10, 1e-9);
    // From inside the first glyph: its right part first.
    expect(a / 2, tw, {{0, a / 2, a / 2, a / 2}, {1, 0, b, b}, {gap, 0, 0, 10}});
    // From beyond the text: the gap counts in full before the text starts again.
    expect(tw + 5, 10 + a, {{gap, 0, 0, 10}, {0, 0, a, a}});
    // Nothing without glyphs or width.
    EXPECT_TRUE(title.windowPieces(0, 0).empty());
    HVTextGL none("", font);
    EXPECT_TRUE(none.windowPieces(0, 50).empty());
}

} // namespace
