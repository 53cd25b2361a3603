#include "GoldenPicture.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Window.h"
#include "SceneViews.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace ui;
using testviews::GradientBox;
using testviews::TextBox;

namespace {

// Renders the scene at 2x over white and compares it with the reference picture.
::testing::AssertionResult matchesGolden(View& scene, const std::string& name) {
    Rect b = scene.bounds();
    gfx::BitmapContext context(b.size, 2);
    context.setFillColor(Color::white());
    context.fillRect(b);
    scene.layer().renderInContext(context);
    return testgolden::matches(context.makeImage(), name);
}

// A card with a rounded shadow and a view with an elliptic shadow path.
std::shared_ptr<View> renderShadowsScene() {
    auto scene = View::make(Rect(0, 0, 160, 100));
    scene->setBackgroundColor(Color::grey(0.9));
    auto card = View::make(Rect(20, 15, 60, 60));
    card->setBackgroundColor(Color::white());
    card->layer().setCornerRadius(10);
    card->layer().setShadowOpacity(0.6);
    card->layer().setShadowRadius(5);
    card->layer().setShadowOffset({0, 4});
    auto pathShadow = View::make(Rect(95, 15, 50, 60));
    pathShadow->setBackgroundColor(Color::rgb(0.9, 0.3, 0.3));
    pathShadow->layer().setShadowOpacity(1);
    pathShadow->layer().setShadowRadius(2);
    pathShadow->layer().setShadowOffset({4, 4});
    pathShadow->layer().setShadowPath(gfx::Path::ellipse({0, 0, 50, 60}));
    scene->addSubview(card);
    scene->addSubview(pathShadow);
    return scene;
}

// Ten rows of text filling the window's top.
std::vector<std::shared_ptr<TextBox>> addRows(Window& window) {
    std::vector<std::shared_ptr<TextBox>> cells;
    for (int i = 0; i < 10; ++i) {
        auto cell = View::make<TextBox>(Rect(0, i * 44.0, 320, 44), "Row " + std::to_string(i));
        cell->setBackgroundColor(i % 2 ? Color::grey(0.95) : Color::white());
        window.addSubview(cell);
        cells.push_back(cell);
    }
    return cells;
}

// The screen as painted now is what a full frame paints; nothing is left to paint after.
void expectSameAsAFullFrame(Driver& driver) {
    gfx::ImagePtr partial = driver.compositor().snapshot();
    driver.compositor().renderFrame(true);
    gfx::ImagePtr full = driver.compositor().snapshot();
    for (int y = 0; y < full->pixelHeight(); y += 1)
        for (int x = 0; x < full->pixelWidth(); x += 3)
            ASSERT_EQ(partial->pixel(x, y), full->pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(driver.compositor().renderFrame().isEmpty()) << "nothing changed, nothing painted";
}

} // namespace

TEST(Render, GoldenGradients) {
    Driver driver;
    auto scene = View::make(Rect(0, 0, 160, 100));
    scene->addSubview(View::make<GradientBox>(Rect(10, 10, 140, 80)));
    EXPECT_TRUE(matchesGolden(*scene, "gradients"));
}

TEST(Render, GoldenRoundedClippedImage) {
    Driver driver;
    auto scene = View::make(Rect(0, 0, 160, 100));
    auto frame = View::make(Rect(20, 10, 120, 80));
    frame->setClipsToBounds(true);
    frame->layer().setCornerRadius(20);
    frame->layer().setBorderWidth(3);
    frame->layer().setBorderColor(Color::rgb(0.1, 0.1, 0.5));
    auto picture = View::make(Rect(-10, -10, 140, 100));
    picture->layer().setContents(testviews::checker(64));
    picture->layer().setContentsGravity(ContentMode::ScaleAspectFill);
    frame->addSubview(picture);
    scene->addSubview(frame);
    EXPECT_TRUE(matchesGolden(*scene, "rounded-image"));
}

TEST(Render, GoldenShadows) {
    Driver driver;
    EXPECT_TRUE(matchesGolden(*renderShadowsScene(), "shadows"));
}

// Layers whose shadows have one path, radius and scale share one blurred mask: masks that differ in any of
// them, made before and still held, must not stand in for each other.
TEST(Render, ShadowMasksAreSharedOnlyBetweenLikeShadows) {
    Driver driver;
    auto addShadowed = [](View& scene, gfx::Path path, double radius) {
        auto view = View::make(Rect(95, 15, 50, 60));
        view->setBackgroundColor(Color::white());
        view->layer().setShadowOpacity(1);
        view->layer().setShadowRadius(radius);
        view->layer().setShadowPath(std::move(path));
        scene.addSubview(view);
    };
    // Still held while the scene below is drawn: the same shadow at another scale, and shadows of another
    // shape or radius at the same scale.
    auto oneX = View::make(Rect(0, 0, 160, 100));
    addShadowed(*oneX, gfx::Path::ellipse({0, 0, 50, 60}), 2);
    gfx::BitmapContext oneXContext(oneX->bounds().size, 1);
    oneX->layer().renderInContext(oneXContext);
    auto others = View::make(Rect(0, 0, 160, 100));
    addShadowed(*others, gfx::Path::rect({0, 0, 50, 60}), 2);
    addShadowed(*others, gfx::Path::ellipse({0, 0, 50, 60}), 5);
    addShadowed(*others, gfx::Path::ellipse({0, 0, 50, 61}), 2);
    gfx::BitmapContext othersContext(others->bounds().size, 2);
    others->layer().renderInContext(othersContext);

    EXPECT_TRUE(matchesGolden(*renderShadowsScene(), "shadows"));
}

// A shadow path's mask is painted as a plain fill in its wholly covered middle and through the mask at its
// edges: seen through a clear view, the shadow darkens steadily from outside to the middle, with no seam
// where the two parts meet, and the middle is the shadow's colour at its opacity.
TEST(Render, AShadowSeenThroughAClearViewDarkensSteadilyToAPlainMiddle) {
    Driver driver;
    auto scene = View::make(Rect(0, 0, 160, 120));
    scene->setBackgroundColor(Color::white());
    auto clear = View::make(Rect(30, 20, 100, 80));
    clear->setBackgroundColor(std::nullopt);
    clear->layer().setShadowColor(Color::black());
    clear->layer().setShadowOpacity(0.6);
    clear->layer().setShadowRadius(4);
    clear->layer().setShadowOffset({3, 2});
    clear->layer().setShadowPath(gfx::Path::rect(clear->bounds()));
    scene->addSubview(clear);
    gfx::BitmapContext context(scene->bounds().size, 2);
    scene->layer().renderInContext(context);
    gfx::ImagePtr shown = context.makeImage();
    auto red = [&](int x, int y) { return shown->pixel(x, y).rgba().red; };
    const int middleX = 2 * (80 + 3), middleY = 2 * (60 + 2);
    EXPECT_NEAR(red(middleX, middleY), 0.4, 0.01);
    EXPECT_NEAR(red(2, 2), 1.0, 1e-6);
    for (int x = 0; x < middleX; ++x)
        ASSERT_LE(red(x + 1, middleY), red(x, middleY)) << "lighter at x " << x + 1;
    for (int x = 2 * 160 - 1; x > middleX; --x)
        ASSERT_LE(red(x - 1, middleY), red(x, middleY)) << "lighter at x " << x - 1;
    for (int y = 0; y < middleY; ++y)
        ASSERT_LE(red(middleX, y + 1), red(middleX, y)) << "lighter at y " << y + 1;
    for (int y = 2 * 120 - 1; y > middleY; --y)
        ASSERT_LE(red(middleX, y - 1), red(middleX, y)) << "lighter at y " << y - 1;
}

TEST(Render, GoldenWrappedAndTruncatedText) {
    Driver driver;
    auto scene = View::make(Rect(0, 0, 160, 100));
    scene->addSubview(
        View::make<TextBox>(Rect(5, 5, 150, 60), "A wrapped paragraph of text over several lines."));
    auto truncated = View::make<TextBox>(Rect(5, 72, 150, 20), "A single line that is too long to fit",
                                         gfx::LineBreakMode::TruncatingTail);
    truncated->color = Color::rgb(0.7, 0, 0);
    scene->addSubview(truncated);
    EXPECT_TRUE(matchesGolden(*scene, "text"));
}

TEST(Render, GoldenTransformedSubtree) {
    Driver driver;
    auto scene = View::make(Rect(0, 0, 160, 100));
    auto group = View::make(Rect(40, 20, 80, 60));
    group->setBackgroundColor(Color::rgb(0.2, 0.4, 0.9));
    group->setTransform(AffineTransform::rotation(M_PI / 12).scaled(1.2, 1.2));
    group->setAlpha(0.8);
    auto child = View::make(Rect(10, 10, 30, 30));
    child->setBackgroundColor(Color::rgb(1, 0.8, 0));
    child->layer().setCornerRadius(15);
    group->addSubview(child);
    group->addSubview(View::make<TextBox>(Rect(5, 40, 70, 18), "Tilted"));
    scene->addSubview(group);
    EXPECT_TRUE(matchesGolden(*scene, "transformed"));
}

TEST(Render, PartialRedrawMatchesAFullFrame) {
    Driver driver;
    std::vector<std::shared_ptr<TextBox>> cells = addRows(driver.mainWindow());
    driver.settle();
    cells[3]->setText("Changed row");
    cells[5]->setCenter({170, 5 * 44.0 + 22});
    Rect painted = driver.compositor().renderFrame();
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_LT(painted.height(), 200) << "only the changed rows were painted";
    expectSameAsAFullFrame(driver);
}

// Frames that are laid out but not painted leave nothing behind: the next frame paints everything that
// changed meanwhile, including where a view was on the way, in every window.
TEST(Render, DeferredFramesThenOnePaintMatchAFullFrame) {
    Driver driver;
    std::vector<std::shared_ptr<TextBox>> cells = addRows(driver.mainWindow());
    auto popup = std::make_shared<Window>(Rect(0, 0, 100, 60));
    popup->setBackgroundColor(Color::rgb(0, 0, 1));
    popup->setWindowLevel(1);
    popup->setHidden(false);
    driver.settle();

    cells[2]->setText("Changed once");
    driver.advance(0.05);
    cells[2]->setText("Changed twice");
    cells[6]->setCenter({200, 6 * 44.0 + 22});
    popup->setBackgroundColor(Color::rgb(1, 0, 0));
    driver.advance(0.05);
    cells[6]->setCenter({100, 6 * 44.0 + 30});
    cells[8]->setHidden(true);
    driver.advance(0.05);
    EXPECT_EQ(driver.compositor().snapshot()->pixel(60, 60), Color::rgb(0, 0, 1))
        << "nothing was painted yet";

    Rect painted = driver.compositor().renderFrame();
    EXPECT_FALSE(painted.isEmpty());
    expectSameAsAFullFrame(driver);
}

TEST(Render, ALabelRedrawsLikeAFreshOneAfterEachChange) {
    Driver driver;
    // Each step changes the label drawn before and sets up a fresh one the same way from the start.
    using Step = std::function<void(Label&)>;
    const std::vector<std::pair<std::string, Step>> steps = {
        {"text", [](Label& l) { l.setText("A longer text that no longer fits in one line of the label"); }},
        {"colour", [](Label& l) { l.setTextColor(Color::rgb(0.8, 0.1, 0.1)); }},
        {"font", [](Label& l) { l.setFont(gfx::Font::boldSystem(15)); }},
        {"lines", [](Label& l) { l.setNumberOfLines(2); }},
        {"width",
         [](Label& l) {
             l.setFrame({0, 0, 140, 60});
         }},
        {"alignment", [](Label& l) { l.setTextAlignment(gfx::TextAlignment::Center); }},
        {"shrink",
         [](Label& l) {
             l.setNumberOfLines(1);
             l.setAdjustsFontSizeToFitWidth(true);
             l.setMinimumScaleFactor(0.5);
         }},
        {"attributed",
         [](Label& l) {
             l.setAttributedText(
                 gfx::AttributedString("Bold", {{gfx::attr::Font, gfx::Font::boldSystem(20)}}));
         }},
    };
    auto draw = [](Label& label) {
        gfx::BitmapContext context(label.bounds().size, 2);
        label.layer().renderInContext(context);
        return context.makeImage();
    };
    auto start = [](Label& l) {
        l.setFrame({0, 0, 200, 60});
        l.setText("Exhibitors");
    };
    auto changed = std::make_shared<Label>();
    start(*changed);
    draw(*changed);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].second(*changed);
        auto fresh = std::make_shared<Label>();
        start(*fresh);
        for (std::size_t k = 0; k <= i; ++k)
            steps[k].second(*fresh);
        EXPECT_EQ(changed->sizeThatFits({120, 200}), fresh->sizeThatFits({120, 200})) << steps[i].first;
        gfx::ImagePtr a = draw(*changed), b = draw(*fresh);
        ASSERT_EQ(a->pixelWidth(), b->pixelWidth()) << steps[i].first;
        bool same = true;
        for (int y = 0; y < a->pixelHeight() && same; ++y)
            for (int x = 0; x < a->pixelWidth() && same; ++x)
                same = a->pixel(x, y) == b->pixel(x, y);
        EXPECT_TRUE(same) << steps[i].first;
    }
}

// The shadow of a shadow path is blurred from the whole path, not from the part inside the area being
// painted: redrawing a view beside it, where only its shadow falls, paints the same shadow a full frame does,
// and so does each step of the view sliding away with its shadow.
TEST(Render, AShadowPathLooksTheSameInPartialRedrawsAndWhileItsViewSlides) {
    Driver driver;
    std::vector<std::shared_ptr<TextBox>> cells = addRows(driver.mainWindow());
    auto slide = View::make(Rect(0, 0, 120, 440));
    slide->setBackgroundColor(Color::white());
    slide->layer().setShadowColor(Color::black());
    slide->layer().setShadowOffset({5, 0});
    slide->layer().setShadowOpacity(0.8);
    slide->layer().setShadowRadius(3);
    slide->layer().setShadowPath(gfx::Path::rect(slide->bounds()));
    driver.mainWindow().addSubview(slide);
    // A small view in the shadow, right of the view's edge.
    auto beside = View::make<TextBox>(Rect(124, 60, 40, 20), "A");
    driver.mainWindow().addSubview(beside);
    driver.settle();
    // Where the shadow falls: darker than the row beneath it.
    gfx::ImagePtr shown = driver.compositor().snapshot();
    EXPECT_LT(shown->pixel(2 * 122, 2 * 100).rgba().red, 0.8);

    beside->setText("B");
    Rect painted = driver.compositor().renderFrame();
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_FALSE(painted.intersects(slide->frame())) << "only the view beside was painted";
    expectSameAsAFullFrame(driver);

    for (double x : {-10.3, -47.5, -90.0}) {
        SCOPED_TRACE(x);
        slide->setCenter({x + 60, 220});
        driver.compositor().renderFrame();
        expectSameAsAFullFrame(driver);
    }
}

TEST(Render, ANearestImageViewKeepsItsBandsSharpWhereALinearOneBlendsThem) {
    Driver driver;
    // One pixel a band: red over blue, shown 6 x 44 points at 2x.
    gfx::BitmapContext bands({1, 2}, 1);
    bands.setFillColor(Color::rgb(1, 0, 0));
    bands.fillRect({0, 0, 1, 1});
    bands.setFillColor(Color::rgb(0, 0, 1));
    bands.fillRect({0, 1, 1, 1});
    auto image = bands.makeImage();
    auto render = [&](MagnificationFilter filter) {
        auto view = View::make<ImageView>(Rect(0, 0, 6, 44));
        view->setContentMode(ContentMode::ScaleToFill);
        view->setImage(image);
        view->setMagnificationFilter(filter);
        gfx::BitmapContext context({6, 44}, 2);
        view->layer().renderInContext(context);
        return context.makeImage();
    };
    auto nearest = render(MagnificationFilter::Nearest);
    auto linear = render(MagnificationFilter::Linear);
    auto red = [](const gfx::ImagePtr& shown, int y) { return shown->pixel(6, y).rgba().red; };
    // Two pixel rows either side of the border (at 44 pixels): pure colours, blended ones with the default.
    for (int y : {42, 43})
        EXPECT_NEAR(red(nearest, y), 1.0, 1e-6) << y;
    for (int y : {44, 45})
        EXPECT_NEAR(red(nearest, y), 0.0, 1e-6) << y;
    EXPECT_GT(red(linear, 44), 0.05);
    EXPECT_LT(red(linear, 43), 0.95);
}

TEST(Render, AnImageViewShowsOnlyTheContentsRectangleOfItsImage) {
    Driver driver;
    // Four bands of 10 points, red, green, blue, black; a view of two bands shows the second and third.
    gfx::BitmapContext bands({40, 10}, 1);
    const Color colours[] = {Color::rgb(1, 0, 0), Color::rgb(0, 1, 0), Color::rgb(0, 0, 1),
                             Color::rgb(0, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        bands.setFillColor(colours[i]);
        bands.fillRect({10.0 * i, 0, 10, 10});
    }
    auto view = View::make<ImageView>(Rect(0, 0, 20, 10));
    view->setImage(bands.makeImage());
    view->setContentMode(ContentMode::TopLeft);
    view->layer().setContentsRect({0.25, 0, 0.5, 1});
    gfx::BitmapContext context({20, 10}, 1);
    view->layer().renderInContext(context);
    auto shown = context.makeImage();
    EXPECT_EQ(shown->pixel(5, 5).rgba(), colours[1].rgba());
    EXPECT_EQ(shown->pixel(15, 5).rgba(), colours[2].rgba());
}

namespace {

// The pixels of two pictures are the same.
::testing::AssertionResult renderSamePixels(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y)))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
    return ::testing::AssertionSuccess();
}

} // namespace

// A view with an opaque background paints every pixel of its frame: what lay beneath never shows, whichever
// subviews lie over it, however they are placed, shaped, see-through or moved. Each scene is painted over
// two different colours, which must not matter.
TEST(Render, NothingBeneathShowsThroughAnOpaqueBackgroundUnderSubviews) {
    Driver driver;
    auto opaque = [](const Rect& frame) {
        auto view = View::make(frame);
        view->setBackgroundColor(Color::rgb(0.2, 0.6, 0.3));
        return view;
    };
    using Setup = std::function<void(View&)>;
    const std::vector<std::pair<std::string, Setup>> scenes = {
        {"edges inside pixels",
         [&](View& v) {
             v.addSubview(opaque({10.3, 5.25, 50.45, 20.6}));
             v.addSubview(opaque({60.75, 25.85, 30, 33.3}));
         }},
        {"overlapping",
         [&](View& v) {
             v.addSubview(opaque({10, 10, 60, 40}));
             v.addSubview(opaque({30.5, 20.5, 60, 40}));
             v.addSubview(opaque({20, 15, 20, 20}));
         }},
        {"past the edge",
         [&](View& v) {
             v.addSubview(opaque({-20.3, 50.2, 80, 80}));
         }},
        {"scrolled bounds",
         [&](View& v) {
             auto scrolled = opaque(v.bounds());
             scrolled->setBounds({13.3, 7.7, v.bounds().width(), v.bounds().height()});
             scrolled->addSubview(opaque({20, 20, 50, 30}));
             v.addSubview(scrolled);
         }},
        {"see-through colour",
         [&](View& v) {
             auto sub = opaque({10, 10, 60, 40});
             sub->setBackgroundColor(Color::rgb(0.9, 0.1, 0.1).withAlpha(0.5));
             v.addSubview(sub);
         }},
        {"half alpha",
         [&](View& v) {
             auto sub = opaque({10, 10, 60, 40});
             sub->setAlpha(0.5);
             v.addSubview(sub);
         }},
        {"rounded",
         [&](View& v) {
             auto sub = opaque({10, 10, 60, 40});
             sub->layer().setCornerRadius(12);
             v.addSubview(sub);
         }},
        {"turned",
         [&](View& v) {
             auto sub = opaque({20, 20, 60, 40});
             sub->setTransform(AffineTransform::rotation(0.3));
             v.addSubview(sub);
         }},
        {"hidden",
         [&](View& v) {
             auto sub = opaque({10, 10, 60, 40});
             sub->setHidden(true);
             v.addSubview(sub);
         }},
        {"shadowed",
         [&](View& v) {
             auto sub = opaque({10, 10, 60, 40});
             sub->layer().setShadowOpacity(0.8);
             sub->layer().setShadowRadius(4);
             v.addSubview(sub);
         }},
    };
    for (const auto& [name, setup] : scenes) {
        auto paintOver = [&, &setup = setup](const Color& beneath) {
            auto scene = View::make(Rect(0, 0, 100, 80));
            scene->setBackgroundColor(Color::white());
            setup(*scene);
            gfx::BitmapContext context(scene->bounds().size, 2);
            context.setFillColor(beneath);
            context.fillRect(scene->bounds());
            scene->layer().renderInContext(context);
            return context.makeImage();
        };
        EXPECT_TRUE(renderSamePixels(*paintOver(Color::rgb(1, 0, 1)), *paintOver(Color::black()))) << name;
    }
}

// Where opaque subviews cover part of the background, the picture is the one painting every background
// whole gives, to the byte: on edges that split pixels and after partial redraws on the screen.
TEST(Render, BackgroundsLeftOutUnderOpaqueSubviewsChangeNoPixel) {
    Driver driver;
    const std::vector<Rect> frames = {{10.3, 5.25, 50.45, 20.6}, {60.75, 25.85, 30, 33.3}, {0, 40, 25.5, 40}};
    const std::vector<Color> colours = {Color::rgb(0.9, 0.2, 0.1), Color::rgb(0.1, 0.3, 0.9),
                                        Color::grey(0.5)};
    auto scene = View::make(Rect(0, 0, 100, 80));
    scene->setBackgroundColor(Color::rgb(0.95, 0.9, 0.6));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto sub = View::make(frames[i]);
        sub->setBackgroundColor(colours[i]);
        scene->addSubview(sub);
    }
    gfx::BitmapContext shown(scene->bounds().size, 2);
    scene->layer().renderInContext(shown);

    gfx::BitmapContext straight(scene->bounds().size, 2);
    straight.setFillColor(Color::rgb(0.95, 0.9, 0.6));
    straight.fillRect(scene->bounds());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        straight.setFillColor(colours[i]);
        straight.fillRect(frames[i]);
    }
    EXPECT_TRUE(renderSamePixels(*shown.makeImage(), *straight.makeImage()));

    // On the screen: the window's background under rows whose edges split pixels, after a partial redraw
    // that moved one of them and changed another's colour.
    std::vector<Rect> rows;
    std::vector<Color> fills;
    std::vector<std::shared_ptr<View>> cells;
    for (int i = 0; i < 12; ++i) {
        rows.push_back({0, i * 20.3, 320, 20.3});
        fills.push_back(i % 2 ? Color::grey(0.9) : Color::rgb(0.8, 0.9, 1));
        cells.push_back(View::make(rows.back()));
        cells.back()->setBackgroundColor(fills.back());
        driver.mainWindow().addSubview(cells.back());
    }
    driver.settle();
    rows[4] = rows[4].offsetBy(30.25, 3.1);
    cells[4]->setFrame(rows[4]);
    fills[7] = Color::rgb(1, 0.8, 0.8);
    cells[7]->setBackgroundColor(fills[7]);
    EXPECT_FALSE(driver.compositor().renderFrame().isEmpty());
    gfx::ImagePtr screen = driver.compositor().snapshot();
    gfx::BitmapContext screenStraight(
        {screen->pixelWidth() / screen->scale(), screen->pixelHeight() / screen->scale()}, screen->scale());
    screenStraight.setFillColor(Color::white());
    screenStraight.fillRect(
        {0, 0, screen->pixelWidth() / screen->scale(), screen->pixelHeight() / screen->scale()});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        screenStraight.setFillColor(fills[i]);
        screenStraight.fillRect(rows[i]);
    }
    EXPECT_TRUE(renderSamePixels(*screen, *screenStraight.makeImage()));
}

namespace {

// A number in [from, to) from the C library's sequence (seeded by the caller).
double renderRandom(double from, double to) {
    return from + (to - from) * (std::rand() / double(RAND_MAX));
}

// Paints the scenes that make(seed, throughLibrary) makes both ways over an opaque ground of two colours, at
// the scales, with and without the clip (of whole pixels), for seeds 1 to seeds, and expects the same bytes.
void expectPaintedAlike(const std::function<std::shared_ptr<View>(unsigned, bool)>& make,
                        std::initializer_list<double> scales, const Rect& clip, unsigned seeds) {
    for (double scale : scales) {
        for (bool clipped : {false, true}) {
            for (unsigned seed = 1; seed <= seeds; ++seed) {
                auto paint = [&](bool throughLibrary) {
                    auto scene = make(seed, throughLibrary);
                    const Rect b = scene->bounds();
                    gfx::BitmapContext context(b.size, scale);
                    // Opaque beneath, so that the picture's bytes tell every pixel apart.
                    context.setFillColor(Color::rgb(0.9, 0.85, 0.1));
                    context.fillRect(b);
                    context.setFillColor(Color::rgb(0.2, 0.7, 0.4));
                    context.fillRect({0, 0, std::floor(b.width() / 2) + 1, b.height()});
                    if (clipped)
                        context.clip(clip);
                    scene->layer().renderInContext(context);
                    return context.makeImage()->pngData();
                };
                EXPECT_TRUE(paint(false) == paint(true))
                    << "scale " << scale << " clipped " << clipped << " seed " << seed;
            }
        }
    }
}

// Adds sub to the scene with a background of a colour from the sequence; throughLibrary gives it a hidden
// subview, which has the painting library fill the background rather than the direct path.
void addOpaqueSubview(View& scene, std::shared_ptr<View> sub, bool throughLibrary) {
    sub->setBackgroundColor(Color::rgb(renderRandom(0, 1), renderRandom(0, 1), renderRandom(0, 1)));
    if (throughLibrary) {
        auto hidden = View::make(Rect(0, 0, 1, 1));
        hidden->setHidden(true);
        sub->addSubview(hidden);
    }
    scene.addSubview(std::move(sub));
}

// A view that draws a faded ellipse and a line of text inside its bounds, by margins of its own (none: to
// its edges).
struct OnePassDrawing : View {
    OnePassDrawing(const Rect& frame, double margin) : View(frame), margin_(margin) {}
    void drawRect(gfx::Context& c, const Rect&) override {
        Rect inside = bounds().insetBy(margin_, margin_);
        c.setFillColor(Color::rgb(0.1, 0.2, 0.9, 0.6));
        c.fillEllipse(inside);
        c.setFillColor(Color::black());
        c.drawText("Pass " + std::to_string(int(margin_ * 10)), inside, gfx::Font::system(9),
                   gfx::LineBreakMode::TruncatingTail);
    }

private:
    double margin_;
};

} // namespace

// A plain opaque background is filled to the byte as the painting library fills its rectangle, on every
// fraction of a pixel its edges fall on, at several scales, over what lies beneath and inside a clip of whole
// pixels: the same views, each with a hidden subview (which has the library fill the background), paint the
// same bytes.
TEST(Render, OpaqueBackgroundsFillAsThePaintingLibraryOnEveryFractionOfAPixel) {
    auto makeScene = [](unsigned seed, bool throughLibrary) {
        std::srand(seed);
        auto scene = View::make(Rect(0, 0, 60, 40));
        for (int i = 0; i < 60; ++i) {
            // Edges anywhere, on 1/256 of a point, and thinner than a pixel.
            double x = renderRandom(-4, 56), y = renderRandom(-4, 36), w = renderRandom(0, 30),
                   h = renderRandom(0, 20);
            if (i % 3 == 0) {
                x = std::round(x * 256) / 256;
                h = std::round(h * 256) / 256;
            }
            if (i % 7 == 0)
                w = renderRandom(0, 0.6);
            addOpaqueSubview(*scene, View::make(Rect(x, y, w, h)), throughLibrary);
        }
        return scene;
    };
    expectPaintedAlike(makeScene, {1.0, 1.5, 2.0, 3.0}, Rect(10, 6, 30, 20), 4);
}

// A view that draws over its plain opaque background has the two painted in one pass where its drawing lies
// within the pixels the background covers whole: the same bytes as painting them apart (each view given a
// hidden subview, which has the background filled on its own), on every fraction of a pixel, with drawings
// that reach the edges (painted apart) among them.
TEST(Render, DrawingsPaintedInOnePassWithTheirBackgroundsMatchPaintingThemApart) {
    auto makeScene = [](unsigned seed, bool apart) {
        std::srand(seed);
        auto scene = View::make(Rect(0, 0, 120, 80));
        for (int i = 0; i < 30; ++i) {
            double x = renderRandom(-6, 110), y = renderRandom(-6, 74), w = renderRandom(4, 50),
                   h = renderRandom(4, 24);
            const double margin = i % 4 == 0 ? 0 : renderRandom(0.3, 4);
            addOpaqueSubview(*scene, std::make_shared<OnePassDrawing>(Rect(x, y, w, h), margin), apart);
        }
        return scene;
    };
    expectPaintedAlike(makeScene, {1.0, 1.5, 2.0}, Rect(10, 6, 90, 60), 3);
}

// A bubble over a small view, reaching past its edges as a pin's callout does: it moves, shows and goes
// with the view, and each partial frame paints it whole.
TEST(Render, ASubviewPastItsViewsEdgesIsRepaintedWithTheView) {
    Driver driver;
    std::vector<std::shared_ptr<TextBox>> cells = addRows(driver.mainWindow());
    auto pin = View::make(Rect(150, 200, 20, 36));
    pin->setBackgroundColor(Color::rgb(0.9, 0.1, 0.1));
    driver.mainWindow().addSubview(pin);
    driver.settle();
    auto bubble = View::make<TextBox>(Rect(-100, -54, 220, 50), "Parc des Expositions");
    bubble->setBackgroundColor(Color::white());
    pin->addSubview(bubble);
    driver.compositor().renderFrame();
    expectSameAsAFullFrame(driver);

    for (Point centre : {Point{160, 300}, Point{120, 260}}) {
        pin->setCenter(centre);
        driver.compositor().renderFrame();
        expectSameAsAFullFrame(driver);
    }
    pin->setFrame({40, 120, 30, 40});
    driver.compositor().renderFrame();
    expectSameAsAFullFrame(driver);
    pin->setHidden(true);
    driver.compositor().renderFrame();
    expectSameAsAFullFrame(driver);
}

// A see-through view is painted as its subtree drawn whole apart, then laid over what is beneath at its
// alpha: whatever of its subtree lies past its edges (a subview, a subview's own subview, a turned subview, a
// shadow, through bounds scrolled away) is there as much as what lies within.
TEST(Render, ASeeThroughViewShowsAllOfItsSubtreePastItsEdges) {
    using Setup = std::function<void(View&)>;
    auto red = [](const Rect& frame) {
        auto v = View::make(frame);
        v->setBackgroundColor(Color::rgb(0.9, 0.1, 0.1));
        return v;
    };
    const std::vector<std::pair<const char*, Setup>> cases = {
        {"subview to the left",
         [&](View& v) {
             v.addSubview(red({-30.5, 5, 20, 20}));
         }},
        {"subview's subview below",
         [&](View& v) {
             auto holder = View::make(Rect(10, 10, 20, 20));
             holder->addSubview(red({35, 30.25, 15, 12}));
             v.addSubview(holder);
         }},
        {"turned subview above",
         [&](View& v) {
             auto turned = red({10, -28, 16, 16});
             turned->setTransform(AffineTransform::rotation(M_PI / 5).scaled(1.3, 1.3));
             v.addSubview(turned);
         }},
        {"shadow below",
         [&](View& v) {
             auto card = red({5, 5, 30, 20});
             card->layer().setShadowOpacity(1);
             card->layer().setShadowRadius(1);
             card->layer().setShadowOffset({0, 32});
             v.addSubview(card);
         }},
        {"scrolled bounds",
         [&](View& v) {
             v.setBounds({-25, 12.5, v.bounds().width(), v.bounds().height()});
             auto inner = View::make(Rect(-20, 0, 10, 10));
             inner->setBounds({40, -30, 10, 10});
             inner->addSubview(red({10, -40, 12, 12}));
             v.addSubview(inner);
             v.addSubview(red({-10, 30, 8, 8}));
         }},
    };
    for (const auto& [name, setup] : cases) {
        auto scene = [&, &setup = setup](double alpha) {
            auto root = View::make(Rect(0, 0, 160, 120));
            auto seeThrough = View::make(Rect(50, 40, 40, 40));
            seeThrough->setAlpha(alpha);
            setup(*seeThrough);
            root->addSubview(seeThrough);
            return root;
        };
        gfx::BitmapContext shown(Size{160, 120}, 2);
        shown.setFillColor(Color::white());
        shown.fillRect({0, 0, 160, 120});
        scene(0.5)->layer().renderInContext(shown);

        gfx::BitmapContext apart(Size{160, 120}, 2);
        scene(1)->layer().renderInContext(apart);
        gfx::ImagePtr subtree = apart.makeImage();
        gfx::BitmapContext laid(Size{160, 120}, 2);
        laid.setFillColor(Color::white());
        laid.fillRect({0, 0, 160, 120});
        laid.setAlpha(0.5);
        laid.drawImage(*subtree, {0, 0, 160, 120});
        EXPECT_TRUE(renderSamePixels(*shown.makeImage(), *laid.makeImage())) << name;
    }
}

// Large pictures filling their views are kept as drawn rather than copied: each view keeps pixels of its own.
// Drawn one after the other, shown again from what they kept, and after one's picture changed, each shows its
// picture as drawing it straight into a bitmap does.
TEST(Render, LargePicturesKeptAsDrawnStayEachViewsOwn) {
    Driver driver;
    auto picture = [](double red) {
        gfx::BitmapContext c({30, 20}, 1);
        for (int x = 0; x < 30; ++x) {
            c.setFillColor(Color::rgb(red, x / 29.0, 1 - red));
            c.fillRect({double(x), 0, 1, 20});
        }
        return c.makeImage();
    };
    const Rect frame(0, 0, 320, 480);
    auto shown = [&](ImageView& view) {
        gfx::BitmapContext context(frame.size, 2);
        view.layer().renderInContext(context);
        return context.makeImage();
    };
    auto drawn = [&](const gfx::ImagePtr& image) {
        gfx::BitmapContext context(frame.size, 2);
        context.drawImage(*image, frame);
        return context.makeImage();
    };
    const gfx::ImagePtr red = picture(1), blue = picture(0), mixed = picture(0.5);
    auto first = View::make<ImageView>(frame), second = View::make<ImageView>(frame);
    first->setContentMode(ContentMode::ScaleToFill);
    second->setContentMode(ContentMode::ScaleToFill);
    first->setImage(red);
    second->setImage(blue);
    EXPECT_TRUE(renderSamePixels(*shown(*first), *drawn(red)));
    EXPECT_TRUE(renderSamePixels(*shown(*second), *drawn(blue)));
    EXPECT_TRUE(renderSamePixels(*shown(*first), *drawn(red))) << "shown again";
    first->setImage(mixed);
    EXPECT_TRUE(renderSamePixels(*shown(*first), *drawn(mixed))) << "changed";
    EXPECT_TRUE(renderSamePixels(*shown(*second), *drawn(blue))) << "beside the changed one";
}

// A screen-sized view that draws nothing of its own shows nothing and leaves nothing for the drawings after
// it, whether or not a view of its kind has drawn something before; one that draws shows its drawing alone.
TEST(Render, ScreenSizedViewsShowOnlyWhatEachDrawsItself) {
    Driver driver;
    // A square of its colour when it has one; nothing of its own (the base drawing) otherwise.
    class MaybeSquare : public View {
    public:
        using View::View;
        std::optional<Color> color;
        void drawRect(gfx::Context& context, const Rect& rect) override {
            if (!color)
                return View::drawRect(context, rect);
            context.setFillColor(*color);
            context.fillRect({10, 10, 40, 40});
        }
    };
    const Rect frame(0, 0, 320, 480);
    auto shown = [&](std::optional<Color> color) {
        auto view = View::make<MaybeSquare>(frame);
        view->color = color;
        gfx::BitmapContext context(frame.size, 2);
        view->layer().renderInContext(context);
        return context.makeImage();
    };
    auto drawn = [&](std::optional<Color> color) {
        gfx::BitmapContext context(frame.size, 2);
        if (color) {
            context.setFillColor(*color);
            context.fillRect({10, 10, 40, 40});
        }
        return context.makeImage();
    };
    const std::optional<Color> none, red = Color::rgb(1, 0, 0), blue = Color::rgb(0, 0, 1);
    for (const auto& color : {none, red, none, blue, none})
        EXPECT_TRUE(renderSamePixels(*shown(color), *drawn(color))) << (color ? "a square" : "nothing");
}
