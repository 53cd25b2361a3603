// The map view's frames as a person sees them: in a window of the headless driver, and golden frames of a
// test scene in 2D and 3D.
#include "MapViewSupport.h"

#include "Platform/UI/DisplayLink.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

const std::filesystem::path kViewGolden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";

TEST(MapViewRender, FrameAppearsInTheDriverScreenshotAtTheViewFrame) {
    ui::Driver driver;
    auto view = std::make_shared<TestMapView>(gfx::Rect{20, 40, 100, 80});
    driver.mainWindow().addSubview(view);
    // Projections run over the frame, so with an identity camera the view shows the map from (20, 40).
    view->scene().setQuadTreeNode([] {
        auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 256, 256});
        root->subdivideToDepth(2);
        root->addObjectGL(std::make_shared<TestQuadGL>(70, 80, 50, 0xff0000ff));
        root->addObjectGL(std::make_shared<TestQuadGL>(30, 50, 5, 0x0000ffff));
        root->optimize();
        return root;
    }());
    driver.settle(); // the window lays the view out: storage at its size
    EXPECT_EQ(view->backingWidth(), int(100 * view->contentScaleFactor()));
    auto link = ui::DisplayLink::make(view.get(), [view](ui::DisplayLink&) { view->draw(); });
    link->addToMainRunLoop();
    driver.wait(0.1);
    EXPECT_GE(view->frames, 1);
    gfx::ImagePtr shot = driver.screenshot();
    ASSERT_TRUE(shot);
    const double s = shot->scale();
    auto at = [&](double x, double y) { return rgbaAt(shot, int(x * s), int(y * s)); };
    EXPECT_EQ(at(70, 80), 0xff0000ffu);
    EXPECT_EQ(at(30, 50), 0x0000ffffu);
    EXPECT_NE(at(10, 30), 0xff0000ffu) << "outside the view";
    EXPECT_NE(at(130, 100), 0xff0000ffu) << "outside the view";
    link->invalidate();

    // A still map draws nothing more while the link ticks.
    int frames = view->frames;
    link = ui::DisplayLink::make(view.get(), [view](ui::DisplayLink&) { view->draw(); });
    link->addToMainRunLoop();
    driver.wait(0.5);
    EXPECT_EQ(view->frames, frames);
    link->invalidate();
}

// Quads of several colours and sizes on a floor of 290 x 290 map units, every one raised above it
// far enough for a 16-bit depth buffer,
// some higher than the others.
std::unique_ptr<HVQuadTreeNode> goldenScene() {
    auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 512, 512});
    root->subdivideToDepth(3);
    struct Quad {
        float x, y, half;
        std::uint32_t rgba;
        float z;
    };
    const Quad quads[] = {
        {200, 150, 145, 0xd8d8d8ff, 0}, // the floor
        {100, 80, 40, 0xd03030ff, 5},   {300, 80, 30, 0x30a030ff, 5},   {200, 150, 25, 0x3050d0ff, 20},
        {110, 230, 35, 0xe0a020ff, 5},  {290, 220, 45, 0x8040c0ff, 10}, {230, 170, 20, 0x20c0c0ff, 5},
        {40, 40, 8, 0x000000ff, 30},    {360, 260, 12, 0x806020ff, 5},
    };
    for (const Quad& q : quads)
        EXPECT_TRUE(root->addObjectGL(std::make_shared<TestQuadGL>(q.x, q.y, q.half, q.rgba, q.z)));
    root->optimize();
    return root;
}

TEST(MapViewRender, GoldenFramesIn2DAnd3D) {
    auto clock = std::make_shared<fnd::VirtualClock>();
    fnd::Clock::setCurrent(clock);
    auto view = std::make_shared<TestMapView>(gfx::Rect{0, 0, 160, 120});
    view->setNeedsLayout();
    view->layoutIfNeeded();
    view->scene().setQuadTreeNode(goldenScene());

    // 2D: the 400 x 300 area over the 160 x 120 points, turned a little.
    view->camera().eye()->setMatrix(
        HVMatrix4RotateZ(HVMatrix4Scale(HVMatrix4MakeTranslation(20, 0, 0), 2.5f, 2.5f, 1), 0.1f));
    view->draw();
    EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kViewGolden, "ModulesMap", "MapView2D"));

    // 3D: from above the area's near edge, tilted towards it; raised quads hide what lies behind them.
    view->setMode3D(true);
    view->camera().eye()->setMatrix(camera3D(200, -40, 260, 0.6f));
    view->draw();
    view->draw();
    EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kViewGolden, "ModulesMap", "MapView3D"));
    view.reset();
    fnd::Clock::setCurrent(nullptr);
}

} // namespace
