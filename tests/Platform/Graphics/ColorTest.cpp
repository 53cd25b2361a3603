/*
 * Checks Color's two spaces, RGB and grey, and the values derived from them: RGBA, luminance,
 * lightness and blends. Most comparisons are exact, so the inputs are mainly fractions that binary
 * floating point holds exactly.
 */
#include "Platform/Graphics/Color.h"

#include <gtest/gtest.h>

using gfx::Color;

TEST(Color, ComponentsAndRGBAOfBothSpaces) {
    Color red = Color::rgb(1, 0, 0, 0.5);
    // Alpha counts as a component, so RGB has four and grey has two, with alpha last.
    EXPECT_EQ(red.componentCount(), 4u);
    EXPECT_EQ(red.alpha(), 0.5);
    EXPECT_EQ(red.rgba(), (Color::RGBA{1, 0, 0, 0.5}));

    Color grey = Color::grey(0.25, 0.75);
    EXPECT_EQ(grey.space(), Color::Space::Grey);
    EXPECT_EQ(grey.componentCount(), 2u);
    EXPECT_EQ(grey.component(0), 0.25);
    EXPECT_EQ(grey.component(1), 0.75);
    EXPECT_EQ(grey.alpha(), 0.75);
    // The grey level is repeated in all three channels, while alpha passes through.
    EXPECT_EQ(grey.rgba(), (Color::RGBA{0.25, 0.25, 0.25, 0.75}));
    EXPECT_EQ(grey.withAlpha(1).alpha(), 1);
    EXPECT_EQ(Color(), Color::clear());
}

TEST(Color, LuminanceAndLightness) {
    struct Case {
        Color color;
        double luminance;
        bool light;
    } cases[] = {
        {Color::rgb(0, 1, 0), 0.7152, true},
        {Color::rgb(1, 0, 0), 0.2126, false},
        {Color::rgb(0, 0, 1), 0.0722, false},
        {Color::rgb(0.5, 0.5, 0.5), 0.5, false}, // exactly 0.5 is not light
        {Color::grey(1, 0), 1.0, true},          // alpha does not count
    };
    // The components are weighted as they stand, with no gamma step: grey 0.5 gives (0.2126 +
    // 0.7152 + 0.0722) · 0.5 = 0.5.
    for (const auto& c : cases) {
        EXPECT_NEAR(c.color.luminance(), c.luminance, 1e-12);
        EXPECT_EQ(c.color.isLight(), c.light);
    }
}

TEST(Color, InterpolationBlendsInTheReceiversSpace) {
    Color mixed = Color::black().interpolateWithColor(Color::white(), 0.25);
    EXPECT_EQ(mixed.rgba(), (Color::RGBA{0.25, 0.25, 0.25, 1}));
    // The ends must come back exactly, with no rounding left over from the blend.
    EXPECT_EQ(Color::black().interpolateWithColor(Color::white(), 0), Color::black());
    EXPECT_EQ(Color::black().interpolateWithColor(Color::white(), 1), Color::white());
    // Not clamped: beyond 1 extrapolates.
    EXPECT_DOUBLE_EQ(Color::rgb(0.5, 0.5, 0.5).interpolateWithColor(Color::rgb(1, 1, 1), 2).rgba().red, 1.5);
    // Alpha blends like the rest.
    EXPECT_DOUBLE_EQ(Color::clear().interpolateWithColor(Color::black(), 0.5).alpha(), 0.5);
    // Grey and RGB do not blend: the receiver comes back.
    Color grey = Color::grey(0.3, 1);
    EXPECT_EQ(grey.interpolateWithColor(Color::rgb(1, 0, 0), 0.5), grey);
    // Two greys blend in both components: the level goes from 0 to 0.5 and alpha from 1 to 0.5.
    EXPECT_EQ(Color::grey(0, 1).interpolateWithColor(Color::grey(1, 0), 0.5), Color::grey(0.5, 0.5));
}
