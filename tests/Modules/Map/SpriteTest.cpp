// Sprites, images and pins on llvmpipe: nine-slice geometry and its buffers, sprites projected and hit where
// they were last drawn, pins' bubble widths, blinking and scrolling titles.
#include "GLTestSupport.h"

#include "Base/Model/HVMapBooth.h"
#include "Base/UI/HVMapPin.h"
#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVSprite3DGL.h"
#include "Modules/Map/HVTextGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/Graphics/Image.h"

namespace {

// Fixture for the sprite, image and pin tests. The scene and its GL context come from GLSceneTest,
// and this class adds solid red textures of a chosen size and one font for the pins' titles.
class Sprites : public GLSceneTest {
protected:
    // A 40 x 30 image in a 64 x 32 texture.
    std::shared_ptr<HVTextureGL> texture(int w = 40, int h = 30) {
        return HVTextureGL::withImage(*gfx::Image::filled(w, h, gfx::Color::rgb(1, 0, 0)));
    }
    // Made on the first call and then kept, so all pins of one test share one font. GoogleTest
    // builds a new fixture for each test, so the font does not outlive its test.
    std::shared_ptr<HVFontGL> font() {
        if (!font_)
            font_ = HVFontGL::create(HVMapBooth::defaultFont(), HVFontGL::mapAlphabet(), 1);
        return font_;
    }
    std::shared_ptr<HVFontGL> font_;
};

std::vector<std::uint16_t> indicesOf(const HVImageGL::Geometry& g) {
    return g.indices;
}

TEST_F(Sprites, NineSliceVerticesAndStripIndicesWithAndWithoutInsets) {
    // The part of the texture that the image covers: 40 of 64 texels across (0.625) and 30 of 32
    // down (0.9375). Texture coordinates end there, not at 1, or the padding would show.
    const float du = 40.0f / 64, dv = 30.0f / 32;
    struct Case {
        const char* name;
        HVEdgeInsets insets;
        double width;
        std::size_t vertices;
        std::vector<std::uint16_t> indices;
    };
    // Insets run top, left, bottom, right. Left and right cut the image into four columns, top and
    // bottom into four rows, so the grids are 2 x 2, 4 x 2 and 4 x 4 vertices. In the last strip
    // the second band runs right to left: the repeated 7 and the repeated 8 give triangles without
    // area, which join the three bands of eight indices into one strip of 24.
    const Case cases[] = {
        {"no insets", {}, 40, 4, {0, 2, 1, 3}},
        {"pin bubble", {0, 50, 0, 10}, 130, 8, {0, 4, 1, 5, 2, 6, 3, 7}},
        {"all four", {5, 6, 7, 8}, 40, 16, {0, 4, 1, 5, 2, 6,  3, 7,  7,  11, 6,  10,
                                            5, 9, 4, 8, 8, 12, 9, 13, 10, 14, 11, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HVImageGL image;
        // The size is set before there is a texture, so the zero height stays open until
        // setTexture supplies the image's 30.
        image.setSize({c.width, 0});
        image.setCapInsets(c.insets);
        image.setTexture(texture());
        EXPECT_EQ(image.size(), (gfx::Size{c.width, 30})) << "the height comes from the texture";
        const auto g = image.geometry();
        EXPECT_EQ(g.vertices.size(), c.vertices);
        EXPECT_EQ(indicesOf(g), c.indices);
        image.createGLBuffers();
        EXPECT_EQ(image.IBOcount(), std::int32_t(c.indices.size()));
    }
    HVImageGL plain;
    plain.setTexture(texture());
    const auto v = plain.geometry().vertices;
    ASSERT_EQ(v.size(), 4u);
    // Row by row from the top left, which is why the strip above reads 0, 2, 1, 3. No size was
    // set, so the image takes its texture's 40 x 30 points.
    const HVImageVertex expected[] = {{0, 0, 0, 0}, {40, 0, du, 0}, {0, 30, 0, dv}, {40, 30, du, dv}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(v[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(v[i].u, expected[i].u);
        EXPECT_FLOAT_EQ(v[i].v, expected[i].v);
    }
    // The bubble's columns: the insets keep their points and their part of the image.
    HVImageGL bubble;
    bubble.setSize({130, 0});
    bubble.setCapInsets({0, 50, 0, 10});
    // 70 x 66 pads to 128 x 128. The columns stand at x 0, 50, 120 (130 - 10) and 130, and the
    // right inset begins at image column 60 (70 - 10). The ten image columns from 50 to 60 are
    // thus stretched over 70 points, while both ends keep their scale.
    bubble.setTexture(texture(70, 66));
    const auto b = bubble.geometry().vertices;
    EXPECT_FLOAT_EQ(b[1].x, 50);
    EXPECT_FLOAT_EQ(b[1].u, 50.0f / 128);
    EXPECT_FLOAT_EQ(b[2].x, 120);
    EXPECT_FLOAT_EQ(b[2].u, 60.0f / 128);
}

TEST_F(Sprites, InsetsWidenTheImageAndTheSameSettingsKeepTheBuffers) {
    HVImageGL image;
    image.setSize({40, 0});
    image.setCapInsets({0, 50, 0, 10});
    image.setTexture(texture());
    image.createGLBuffers();
    EXPECT_EQ(image.size().width, 60) << "left 50 and right 10 need 60 points";
    const std::uint32_t vbo = image.VBO();
    // Without this, the comparison below would also pass for two zero names.
    ASSERT_NE(vbo, 0u);
    image.setTexture(image.texture());
    // This passes the resolved 60 x 30, not the 40 x 0 asked for at first. Equal values must leave
    // the buffers alone.
    image.setSize(image.size());
    image.setCapInsets({0, 50, 0, 10});
    EXPECT_EQ(image.VBO(), vbo);
    EXPECT_NE(image.IBOcount(), 0);
    image.setSize({80, 30});
    EXPECT_EQ(image.VBO(), 0u) << "a new size drops the buffers";
    EXPECT_EQ(image.IBOcount(), 0);
    HVImageGL bare;
    bare.createGLBuffers();
    EXPECT_EQ(bare.VBO(), 0u) << "nothing without a texture";
}

TEST_F(Sprites, SpriteIsHitWhereItWasLastDrawnAndNeverWhenHidden) {
    HVSprite3DGL sprite;
    auto image = std::make_shared<HVImageGL>();
    image->setSize({32, 32});
    image->setTexture(texture());
    sprite.setImage(image);
    sprite.setMatrix(HVMatrix4MakeTranslation(50, 100, 0));
    // The pass projects map units to points at twice their value.
    HVSprite3DGL::beginDrawWithMatrix3dTo2d(HVMatrix4Scale(HVMatrix4Identity(), 2, 2, 1));
    sprite.draw();
    HVSprite3DGL::classEndDraw();
    EXPECT_FLOAT_EQ(sprite.screenPos().x, 100);
    EXPECT_FLOAT_EQ(sprite.screenPos().y, 200);
    EXPECT_TRUE(matricesNear(modelView(), HVMatrix4Identity())) << "the transform is popped";
    // The 32 x 32 image is centred on (100, 200), so it spans 84 to 116 across and 184 to 216
    // down. Both points lie one unit inside opposite corners, and x = 120 lies past the right
    // edge.
    EXPECT_TRUE(sprite.containsPoint({85, 185}));
    EXPECT_TRUE(sprite.containsPoint({115, 215}));
    EXPECT_FALSE(sprite.containsPoint({120, 200}));

    // Moved and hidden: not drawn (its place stays the last drawn) and not hit.
    sprite.setMatrix(HVMatrix4MakeTranslation(10, 10, 0));
    sprite.setHidden(true);
    HVSprite3DGL::beginDrawWithMatrix3dTo2d(HVMatrix4Identity());
    sprite.draw();
    HVSprite3DGL::classEndDraw();
    EXPECT_FLOAT_EQ(sprite.screenPos().x, 100);
    // The point is the centre of the last drawn place, so only the hidden flag can make it miss.
    EXPECT_FALSE(sprite.containsPoint({100, 200}));
}

TEST_F(Sprites, PointOfInterestStandsAtItsPlaceAndSwitchesImageWhenSelected) {
    HVMapPOIGL poi(12);
    poi.setSize({32, 32});
    // The selected image is only 20 x 20, yet its sprite image must come out at the 32 x 32 set
    // before either texture was given.
    auto normal = texture(), selected = texture(20, 20);
    poi.setTexture(normal);
    poi.setTextureSelected(selected);
    EXPECT_EQ(poi.image(), poi.imageUnselected());
    EXPECT_EQ(poi.imageUnselected()->texture(), normal);
    EXPECT_EQ(poi.imageSelected()->size(), (gfx::Size{32, 32}));
    poi.setSelected(true);
    EXPECT_EQ(poi.image(), poi.imageSelected());
    poi.setSelected(false);
    EXPECT_EQ(poi.image(), poi.imageUnselected());
    // The constructor's 12 ends up as the z of the translation.
    EXPECT_FLOAT_EQ(poi.matrix().m32, 12);
}

TEST_F(Sprites, PinBubbleFitsItsTitlesAndLongTitlesScroll) {
    auto pin = std::make_shared<HVMapPin>();
    pin->setTitle1("Booth 12");
    pin->setTitle2("Nordic Robotics");
    pin->setPosition({300, 200});
    HVMapPinGL shortPin(pin, 5, font());
    const double widest = std::max(shortPin.title1()->size().width, shortPin.title2()->size().width);
    ASSERT_GT(widest, 0);
    ASSERT_LE(widest, 150);
    // The bubble is the wider title plus 10 points. The insets checked below need 60 points by
    // themselves, so this equality also relies on a title at least 50 wide.
    EXPECT_EQ(shortPin.image1()->size().width, widest + 10);
    EXPECT_EQ(shortPin.image2()->size().width, widest + 10);
    EXPECT_EQ(shortPin.rectTitle1(), gfx::Rect{}) << "a short title does not scroll";
    EXPECT_EQ(shortPin.image(), shortPin.image1());
    EXPECT_EQ(shortPin.image1()->capInsets(), (HVEdgeInsets{0, 50, 0, 10}));
    EXPECT_TRUE(matricesNear(shortPin.matrix(), HVMatrix4MakeTranslation(300, 200, 5)));

    // A copy, so the new title does not reach the pin that shortPin was built from.
    auto longPin = std::make_shared<HVMapPin>(*pin);
    longPin->setTitle2("The International Federation of Autonomous Underwater Vehicle Makers");
    HVMapPinGL scrolling(longPin, 0, font());
    const double width = scrolling.title2()->size().width;
    ASSERT_GT(width, 150);
    // The visible part of a title stops at 150 points, and the same 10 are added. The title itself
    // keeps its full width and is shown through a 150 point window that moves along it.
    EXPECT_EQ(scrolling.image1()->size().width, 160);
    EXPECT_EQ(scrolling.rectTitle2(), (gfx::Rect{0, 0, 150, scrolling.title2()->size().height}));
    // One point every second tick, wrapping once past the title's width.
    std::vector<double> xs;
    for (int tick = 1; tick <= 6; ++tick) {
        scrolling.update();
        xs.push_back(scrolling.rectTitle2().x());
    }
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 1, 2, 2, 3}));
    // The offset is 3 after six ticks, and each further point takes two. The tiny addition pushes
    // a whole width one point further: for 200, ceil(197 + 1e-9) is 198, so 396 ticks would reach
    // 201 if nothing wrapped.
    const int ticksToWrap = 2 * int(std::ceil(width - 3 + 1e-9));
    for (int tick = 0; tick < ticksToWrap; ++tick)
        scrolling.update();
    EXPECT_LT(scrolling.rectTitle2().x(), 3) << "wrapped after the title's width";
    EXPECT_EQ(scrolling.rectTitle1(), gfx::Rect{});
}

TEST_F(Sprites, PinBlinksEveryTwentyTicksAndSaysSoThenRests) {
    auto pin = std::make_shared<HVMapPin>();
    pin->setTitle1("Kiosk");
    HVMapPinGL blinking(pin, 0, font());
    std::vector<int> redraws;
    for (int tick = 1; tick <= 60; ++tick)
        if (blinking.update())
            redraws.push_back(tick);
    EXPECT_EQ(redraws, (std::vector<int>{20, 40, 60}));
    EXPECT_EQ(blinking.image(), blinking.image2()) << "switched three times";
    // Three changes more, and then a pin with a short title asks for no frame at all: a map at rest is idle.
    for (int tick = 61; tick <= 6000; ++tick)
        if (blinking.update())
            redraws.push_back(tick);
    // Six switches in all, an even number, so the pin ends on the image it began with. The
    // thousands of quiet ticks after 120 show that no later one asks for a redraw.
    EXPECT_EQ(redraws, (std::vector<int>{20, 40, 60, 80, 100, 120}));
    EXPECT_EQ(blinking.image(), blinking.image1()) << "rests on its first image";
}

TEST_F(Sprites, PinIsHitOnItsBubbleAboveItsPlace) {
    auto pin = std::make_shared<HVMapPin>();
    pin->setTitle1("Kiosk");
    pin->setPosition({100, 100});
    HVMapPinGL hit(pin, 0, font());
    const double w = hit.image()->size().width;
    // With the identity, points on the screen equal map units. The pin is never drawn here: its
    // hit test is asked while the pass is open, unlike the plain sprite's above, which answers
    // from its last drawing.
    HVSprite3DGL::beginDrawWithMatrix3dTo2d(HVMatrix4Identity());
    // For a place at (100, 100) the bubble starts 36 to the left and 65 above, at (64, 35). It is
    // w wide and about 44 high: 78.5 is still inside and 79.5 is below it.
    EXPECT_TRUE(hit.containsPoint({64, 35}));
    EXPECT_TRUE(hit.containsPoint({64 + w - 0.5, 35 + 43.5}));
    EXPECT_FALSE(hit.containsPoint({63.5, 50}));
    EXPECT_FALSE(hit.containsPoint({70, 79.5}));
    hit.setHidden(true);
    EXPECT_TRUE(hit.containsPoint({64, 35})) << "the pin's hit test does not read the hidden flag";
    HVSprite3DGL::classEndDraw();
}

} // namespace
