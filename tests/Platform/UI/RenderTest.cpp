#include "Platform/UI/Animation.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "SceneViews.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace ui;
using testviews::GradientBox;
using testviews::TextBox;

namespace {

std::filesystem::path outputDir() {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "RenderTest";
    std::filesystem::create_directories(dir);
    return dir;
}

// Renders the scene at 2x and compares it with the reference picture: every channel of at least 99.5% of the
// pixels within 10/255 (font rasterising and blur rounding differ slightly between library builds).
::testing::AssertionResult matchesGolden(View& scene, const std::string& name) {
    Rect b = scene.bounds();
    gfx::BitmapContext context(b.size, 2);
    context.setFillColor(Color::white());
    context.fillRect(b);
    scene.layer().renderInContext(context);
    gfx::ImagePtr image = context.makeImage();
    image->writePNG((outputDir() / (name + ".png")).string());
    std::filesystem::path reference =
        std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Platform/UI/golden" / (name + ".png");
    if (std::getenv("SARVIK_UPDATE_GOLDEN")) {
        image->writePNG(reference.string());
        return ::testing::AssertionSuccess();
    }
    gfx::ImagePtr expected = gfx::Image::fromFile(reference.string());
    if (!expected)
        return ::testing::AssertionFailure() << "no reference " << reference;
    if (expected->pixelWidth() != image->pixelWidth() || expected->pixelHeight() != image->pixelHeight())
        return ::testing::AssertionFailure() << "size differs";
    long off = 0, total = long(image->pixelWidth()) * image->pixelHeight();
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            Color::RGBA a = image->pixel(x, y).rgba(), e = expected->pixel(x, y).rgba();
            double d = std::max({std::abs(a.red - e.red), std::abs(a.green - e.green),
                                 std::abs(a.blue - e.blue), std::abs(a.alpha - e.alpha)});
            if (d > 10 / 255.0)
                ++off;
        }
    if (off * 1000 > total * 5)
        return ::testing::AssertionFailure() << off << " of " << total << " pixels differ from " << reference;
    return ::testing::AssertionSuccess();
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
    EXPECT_TRUE(matchesGolden(*scene, "shadows"));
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
    Window& window = driver.mainWindow();
    std::vector<std::shared_ptr<TextBox>> cells;
    for (int i = 0; i < 10; ++i) {
        auto cell = View::make<TextBox>(Rect(0, i * 44.0, 320, 44), "Row " + std::to_string(i));
        cell->setBackgroundColor(i % 2 ? Color::grey(0.95) : Color::white());
        window.addSubview(cell);
        cells.push_back(cell);
    }
    driver.settle();
    cells[3]->setText("Changed row");
    cells[5]->setCenter({170, 5 * 44.0 + 22});
    Rect painted = driver.compositor().renderFrame();
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_LT(painted.height(), 200) << "only the changed rows were painted";
    gfx::ImagePtr partial = driver.compositor().snapshot();
    driver.compositor().renderFrame(true);
    gfx::ImagePtr full = driver.compositor().snapshot();
    for (int y = 0; y < full->pixelHeight(); y += 1)
        for (int x = 0; x < full->pixelWidth(); x += 3)
            ASSERT_EQ(partial->pixel(x, y), full->pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(driver.compositor().renderFrame().isEmpty()) << "nothing changed, nothing painted";
}
