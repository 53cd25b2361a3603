#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Window.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// A 200 x 200 stage with the perspective of a cover flow, and a 100 x 100 card on it at (100, 100).
struct Stage {
    Driver driver;
    std::shared_ptr<View> stage = View::make(Rect(0, 0, 200, 200));
    std::shared_ptr<View> card = View::make(Rect(50, 50, 100, 100));

    Stage() {
        stage->setBackgroundColor(Color::white());
        card->setBackgroundColor(Color::rgb(1, 0, 0));
        gfx::Transform3D perspective;
        perspective.m34 = -0.01;
        stage->layer().setSublayerTransform(perspective);
        stage->addSubview(card);
        driver.mainWindow().addSubview(stage);
    }

    // The colour on screen at the point (points), read from the frame the driver paints.
    Color shownAt(Point point) {
        driver.settle();
        auto frame = driver.compositor().snapshot();
        double scale = frame->scale();
        return frame->pixel(int(point.x * scale), int(point.y * scale));
    }
};

bool isRed(const Color& c) {
    return c.rgba().red > 0.9 && c.rgba().green < 0.1;
}

} // namespace

TEST(LayerTransform3D, BuildersComposeAsThePlatformDoes) {
    // A quarter turn about the vertical axis sends x to -z; about z it turns x into y.
    auto turn = gfx::Transform3D::rotation(M_PI / 2, 0, 0, 1);
    auto p = turn.project({1, 0});
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 0, 1e-9);
    EXPECT_NEAR(p->y, 1, 1e-9);
    EXPECT_EQ(gfx::Transform3D::rotation(1, 0, 0, 0), gfx::Transform3D::identity());
    // translated then rotated: the rotation acts first.
    auto side = gfx::Transform3D::identity().translated(0, 0, -40).rotated(0.79, 0, 1, 0);
    EXPECT_EQ(side, gfx::Transform3D::rotation(0.79, 0, 1, 0).concat(gfx::Transform3D::translation(0, 0, -40)));
    EXPECT_NEAR(side.m43, -40, 1e-9);
    // The homography inverts back to the point.
    gfx::Transform3D perspective;
    perspective.m34 = -0.01;
    auto h = gfx::Homography::of(side.concat(perspective));
    auto there = h.apply({30, -20});
    ASSERT_TRUE(there);
    auto back = h.inverted()->apply(*there);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 30, 1e-6);
    EXPECT_NEAR(back->y, -20, 1e-6);
}

// A card turned away about the vertical axis under a perspective shows narrower, its near edge taller than
// its far one; points of its untransformed frame that it no longer covers show the stage, and hit testing
// follows what is shown.
TEST(LayerTransform3D, ATurnedCardIsDrawnAndHitWhereItShows) {
    Stage s;
    ASSERT_TRUE(s.card->layer().isProjected());
    EXPECT_TRUE(isRed(s.shownAt({100, 100})));
    EXPECT_TRUE(isRed(s.shownAt({55, 100})));

    s.card->layer().setTransform3D(gfx::Transform3D::rotation(1.0, 0, 1, 0));
    auto h = s.card->layer().homographyToSuperlayer();
    auto left = h.apply({0, 50}), right = h.apply({100, 50});
    auto leftTop = h.apply({0, 0}), rightTop = h.apply({100, 0});
    ASSERT_TRUE(left && right && leftTop && rightTop);
    const double width = right->x - left->x;
    EXPECT_GT(width, 20);
    EXPECT_LT(width, 70);
    // One edge came nearer (taller), the other went away (shorter).
    EXPECT_NE(std::round(left->y - leftTop->y), std::round(right->y - rightTop->y));

    EXPECT_TRUE(isRed(s.shownAt({(left->x + right->x) / 2, 100})));
    EXPECT_FALSE(isRed(s.shownAt({std::min(left->x, right->x) - 4, 100})));
    EXPECT_FALSE(isRed(s.shownAt({std::max(left->x, right->x) + 4, 100})));

    EXPECT_EQ(s.stage->hitTest({(left->x + right->x) / 2, 100}, nullptr), s.card);
    EXPECT_EQ(s.stage->hitTest({std::max(left->x, right->x) + 4, 100}, nullptr), s.stage);
    EXPECT_EQ(s.card->layer().hitTest({(left->x + right->x) / 2, 100}), s.card.get());
    EXPECT_EQ(s.card->layer().hitTest({std::max(left->x, right->x) + 4, 100}), nullptr);
}

// Depth orders siblings, whatever their order among the subviews, for drawing and hit testing alike; the
// layer's hit test ignores the views' interaction, the view's does not.
TEST(LayerTransform3D, DepthOrdersSiblings) {
    Stage s;
    auto front = View::make(Rect(50, 50, 100, 100));
    front->setBackgroundColor(Color::rgb(0, 0, 1));
    s.stage->insertSubview(front, 0);
    EXPECT_TRUE(isRed(s.shownAt({100, 100})));
    front->layer().setZPosition(1);
    EXPECT_EQ(s.stage->subviewsInDrawingOrder().back(), front);
    EXPECT_GT(s.shownAt({100, 100}).rgba().blue, 0.9);
    EXPECT_EQ(s.stage->hitTest({100, 100}, nullptr), front);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(s.stage->hitTest({100, 100}, nullptr), s.card);
    EXPECT_EQ(front->layer().hitTest({100, 100}), front.get());
}

// In an animation block the 3-D transform moves on the clock; the depth moves by an explicit animation.
TEST(LayerTransform3D, TransformAndDepthAnimateOnTheClock) {
    Stage s;
    auto turned = gfx::Transform3D::rotation(0.8, 0, 1, 0);
    View::animate(1, 0, View::AnimationOptions::CurveLinear, [&] { s.card->layer().setTransform3D(turned); });
    s.driver.wait(0.5);
    auto halfway = s.card->presentation().transform3D;
    EXPECT_NEAR(halfway.m11, (1 + std::cos(0.8)) / 2, 1e-3);
    s.driver.wait(0.6);
    EXPECT_EQ(s.card->presentation().transform3D, turned);

    auto depth = std::make_shared<BasicAnimation>("zPosition");
    depth->fromValue = 0.0;
    depth->toValue = -40.0;
    depth->duration = 1;
    depth->removedOnCompletion = false;
    depth->fillMode = FillMode::Forwards;
    s.card->layer().addAnimation(depth, "zPosition");
    s.driver.wait(0.5);
    EXPECT_NEAR(s.card->presentation().zPosition, -20, 1);
    s.driver.wait(1);
    EXPECT_EQ(s.card->presentation().zPosition, -40);
}

// The reflection: a picture of 150 x 150 gains 127 rows under it, half opaque along the seam and clear at
// the bottom, mirrored.
TEST(LayerTransform3D, ReflectionUnderAPicture) {
    gfx::BitmapContext picture({150, 150}, 1);
    picture.setFillColor(Color::rgb(1, 0, 0));
    picture.fillRect({0, 0, 150, 75});
    picture.setFillColor(Color::rgb(0, 0, 1));
    picture.fillRect({0, 75, 150, 75});
    auto reflected = gfx::addImageReflection(picture.makeImage(), 0.85);
    ASSERT_TRUE(reflected);
    EXPECT_EQ(reflected->pixelWidth(), 150);
    EXPECT_EQ(reflected->pixelHeight(), 150 + 127);
    Color seam = reflected->pixel(75, 151), bottom = reflected->pixel(75, 275);
    EXPECT_NEAR(seam.alpha(), 0.5, 0.03);
    EXPECT_LT(bottom.alpha(), 0.03);
    // Mirrored: the picture's bottom (blue) meets the seam.
    EXPECT_GT(seam.rgba().blue, 0.9);
    EXPECT_GT(reflected->pixel(75, 270).rgba().red, 0.9);
}

// Turned pictures overlapping as in a cover flow, one with a badge standing out of it: the frame the driver
// paints (the pixels the nearer ones hide opaquely not resampled again for those behind) shows exactly
// what painting each picture whole, one after the other, shows. The reference is painted under a clip a
// half pixel in from the edges, which takes the one-by-one way; the pixels along the clip are left out.
TEST(LayerTransform3D, OverlappingPicturesPaintAsWhenPaintedOneByOne) {
    for (double lastAlpha : {1.0, 0.5}) {
        SCOPED_TRACE(lastAlpha);
        Stage s;
        s.card->removeFromSuperview();
        for (int i = 0; i < 6; ++i) {
            // An opaque top with a clear slit, and a bottom of partial alpha like a reflection.
            gfx::BitmapContext picture({60, 100}, 2);
            picture.setFillColor(Color::rgb(i / 6.0, 1 - i / 6.0, 0.5));
            picture.fillRect({0, 0, 10.0 + i, 60});
            picture.fillRect({18.0 + i, 0, 42.0 - i, 60});
            picture.setFillColor(Color::rgb(1, 1, 1, 0.6));
            picture.fillRect({0, 60, 60, 40});
            auto card = std::make_shared<ImageView>(picture.makeImage());
            card->setCenter({40.0 + 24 * i, 90});
            const double angle = i == 3 ? 0 : (i < 3 ? 0.8 : -0.8);
            card->layer().setTransform3D(gfx::Transform3D::identity().translated(0, 0, i == 3 ? 0 : -30).rotated(angle, 0, 1, 0));
            card->layer().setZPosition(i == 3 ? 0 : -30);
            if (i == 4) {
                auto badge = View::make(Rect(50, -6, 16, 16));
                badge->setBackgroundColor(Color::rgb(1, 0.2, 0.2));
                card->addSubview(badge);
            }
            if (i == 5)
                card->setAlpha(lastAlpha);
            s.stage->addSubview(card);
        }
        s.driver.settle();
        auto frame = s.driver.compositor().snapshot();
        const double scale = frame->scale();

        gfx::BitmapContext reference({200, 200}, scale);
        reference.clip(Rect(0.25, 0.25, 199.5, 199.5));
        s.stage->layer().renderInContext(reference);
        auto expected = reference.makeImage();
        int differing = 0;
        for (int y = 2; y < expected->pixelHeight() - 2; ++y)
            for (int x = 2; x < expected->pixelWidth() - 2; ++x) {
                const Color::RGBA a = frame->pixel(x, y).rgba(), e = expected->pixel(x, y).rgba();
                differing += a.red != e.red || a.green != e.green || a.blue != e.blue || a.alpha != e.alpha;
            }
        EXPECT_EQ(differing, 0);
    }
}
