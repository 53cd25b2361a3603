// The map view on Mesa: context and storage, the render-on-demand loop, projections and cached matrices,
// conversions checked against what GL rasterised, the user's position and heading, memory warnings and
// teardown.
#include "MapViewSupport.h"

#include "Modules/Map/HVAnimationGL.h"
#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVSprite3DGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"

#include "Platform/GL/EglLibrary.h"

#include <cmath>

namespace {

// Packed with red in the top byte and alpha in the lowest, the form rgbaAt() is compared with, so
// 0 means transparent black.
constexpr std::uint32_t kRed = 0xff0000ff, kGreen = 0x00ff00ff, kBlue = 0x0000ffff;

// The virtual clock goes in before a test makes its view, so animation time passes as the test
// advances it, and each draw() stands for one tick of the display loop.
class MapView : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<fnd::VirtualClock>();
        fnd::Clock::setCurrent(clock_);
    }
    void TearDown() override { fnd::Clock::setCurrent(nullptr); }

    // A laid-out view of 80 x 60 points (160 x 120 pixels at the screen's scale 2).
    std::shared_ptr<TestMapView> makeView(const gfx::Rect& frame = {0, 0, 80, 60}) {
        // Layout is what allocates the framebuffer storage; the test of clear() skips it on
        // purpose. It also leaves a frame due, so the first draw() renders at once.
        auto view = std::make_shared<TestMapView>(frame);
        view->setNeedsLayout();
        view->layoutIfNeeded();
        return view;
    }

    // A quad tree over the quads.
    static std::unique_ptr<HVQuadTreeNode> scene(const std::vector<std::shared_ptr<HVObjectGL>>& objects,
                                                 const gfx::Rect& area = {0, 0, 1024, 1024}) {
        // Three subdivisions halve the side from 1024 to 512, 256 and 128, so objects far apart
        // can land in different nodes and be culled separately.
        auto root = std::make_unique<HVQuadTreeNode>(area);
        root->subdivideToDepth(3);
        for (const auto& object : objects)
            EXPECT_TRUE(root->addObjectGL(object));
        root->optimize();
        return root;
    }

    std::shared_ptr<fnd::VirtualClock> clock_;
};

TEST_F(MapView, SurfacelessContextIsOpenGLES11AndStorageFollowsBoundsTimesScale) {
    auto view = makeView();
    ASSERT_TRUE(view->context());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that allows whatever the driver appends.
    EXPECT_EQ(view->context()->version().rfind("OpenGL ES-CM 1.1", 0), 0u) << view->context()->version();
    EXPECT_EQ(view->contentScaleFactor(), 2);
    EXPECT_EQ(view->backingWidth(), 160);
    EXPECT_EQ(view->backingHeight(), 120);
    EXPECT_NE(view->defaultFramebuffer(), 0u);
    EXPECT_NE(view->colorRenderbuffer(), 0u);
    EXPECT_NE(view->depthRenderbuffer(), 0u);
    EXPECT_NE(view->sampleFramebuffer(), 0u);
    EXPECT_FALSE(view->isOpaque());
    EXPECT_TRUE(view->isMultipleTouchEnabled());
    // Making the view leaves its context current; nothing else is needed for the tests that follow.

    view->draw();
    EXPECT_FALSE(view->needsRedraw());
    gl::CallRecorder recorder;
    view->setFrame({0, 0, 100, 50});
    view->layoutIfNeeded();
    EXPECT_EQ(view->backingWidth(), 200);
    EXPECT_EQ(view->backingHeight(), 100);
    EXPECT_EQ(recorder.count("glRenderbufferStorageOES"), 2u) << "colour and depth";
    // New storage holds no picture, so the resize has to ask for a frame itself.
    EXPECT_TRUE(view->needsRedraw());
}

TEST_F(MapView, MultisamplingChangeRelaysOutAndFallsBackWithoutTheExtension) {
    auto view = makeView();
    view->draw();
    view->setMultiSampling(false);
    EXPECT_FALSE(view->needsLayout()) << "the same value asks for nothing";
    LogCapture log;
    gl::CallRecorder recorder;
    view->setMultiSampling(true);
    EXPECT_TRUE(view->multiSampling());
    EXPECT_TRUE(view->needsLayout());
    view->layoutIfNeeded();
    EXPECT_GE(recorder.count("glRenderbufferStorageOES"), 1u);
    EXPECT_TRUE(view->needsRedraw());
    if (!gl::functions().extensions().appleMultisample) {
        EXPECT_TRUE(log.contains("drawn without multisampling"));
        EXPECT_EQ(recorder.count("glRenderbufferStorageMultisampleAPPLE"), 0u);
    }
    // It still draws.
    view->scene().setQuadTreeNode(scene({std::make_shared<TestQuadGL>(40, 30, 10, kRed)}));
    view->draw();
    // The eye is still the identity, so map point (40, 30) is screen point (40, 30), which is
    // pixel (80, 60) at scale 2.
    EXPECT_EQ(rgbaAt(view->layer().contents(), 80, 60), kRed);
}

TEST_F(MapView, FramebufferFailuresAreLoggedAndDrawingGoesOn) {
    const std::pair<std::uint32_t, const char*> names[] = {
        {0, "GL_NO_ERROR"},
        {0x0500, "GL_INVALID_ENUM"},
        {0x0501, "GL_INVALID_VALUE"},
        {0x0502, "GL_INVALID_OPERATION"},
        {0x8CD6, "(ERROR: Unknown Error Enum)"},
        {0x1234, "(ERROR: Unknown Error Enum)"},
    };
    for (auto [status, name] : names)
        EXPECT_STREQ(HVMapGLView::framebufferStatusName(status), name);

    LogCapture log;
    // An empty frame gives storage of no pixels, which cannot make a complete framebuffer. This
    // failure still leaves a frame due, unlike the refused storage further down.
    auto empty = makeView({0, 0, 0, 0});
    EXPECT_TRUE(log.contains("Failed to make complete framebuffer object : (ERROR: Unknown Error Enum)"));
    EXPECT_TRUE(empty->needsRedraw());
    empty->draw(); // nothing to show, nothing breaks

    // Storage the driver refuses: the size stays as it was and no frame is asked for.
    auto view = makeView();
    view->draw();
    log.lines.clear();
    // 20000 points are 40000 pixels at scale 2. The draw above has cleared the redraw flag, so the
    // check below can show that a refused size does not set it again.
    view->setFrame({0, 0, 20000, 10});
    view->layoutIfNeeded();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Failed to make complete framebuffer object");
    EXPECT_EQ(view->backingWidth(), 160);
    EXPECT_EQ(view->backingHeight(), 120);
    EXPECT_FALSE(view->needsRedraw());
}

// needsRedraw() is more than a getter: it looks for changes, clears the eye's updated flag and
// sets the view's own flag, but answers with the state from before the call. After a change one
// call therefore returns false and the next true, and draw() goes through the same two steps. The
// order of the expectations matters, because each call moves this state on.
TEST_F(MapView, ChangesAreDrawnOneTickAfterTheyAreNoticed) {
    auto view = makeView();
    view->draw();
    EXPECT_EQ(view->frames, 1);
    view->draw();
    EXPECT_EQ(view->frames, 1) << "a still map renders nothing";

    view->camera().eye()->setMatrix(HVMatrix4MakeTranslation(1, 0, 0));
    int pins = view->pinQueries, paths = view->pathQueries;
    EXPECT_FALSE(view->needsRedraw()) << "noticed now, drawn at the next tick";
    EXPECT_FALSE(view->camera().eye()->updated());
    EXPECT_EQ(view->pinQueries, pins + 1);
    EXPECT_EQ(view->pathQueries, paths + 1);
    EXPECT_TRUE(view->needsRedraw());
    EXPECT_EQ(view->pinQueries, pins + 2) << "pins count every tick, a frame due or not";
    EXPECT_EQ(view->pathQueries, paths + 1) << "the ribbon is not asked while the flag is set";
    view->draw();
    EXPECT_EQ(view->frames, 2);

    // A pin that changed its look, or the ribbon, asks for the next frame likewise.
    view->pinsChanged = true;
    // This tick only notices the change, so the count stays at 2. The change is withdrawn before
    // the next tick, or that tick would notice it again and make a further frame due.
    view->draw();
    EXPECT_EQ(view->frames, 2);
    view->pinsChanged = false;
    view->draw();
    EXPECT_EQ(view->frames, 3);
    view->pathChanged = true;
    view->draw();
    view->pathChanged = false;
    view->draw();
    EXPECT_EQ(view->frames, 4);

    // A running camera animation keeps frames coming until it ends.
    view->camera().eye()->animateFromMatrix(view->camera().eye()->matrix(), HVMatrix4MakeTranslation(5, 0, 0), 0.1);
    // Twelve ticks of 1/60 s make 0.2 s, twice the length of the animation, so its end falls
    // inside the loop.
    for (int tick = 0; tick < 12; ++tick) {
        clock_->advance(1.0 / 60);
        view->draw();
    }
    EXPECT_EQ(view->camera().eye()->animationGL(), nullptr);
    int frames = view->frames;
    view->draw();
    view->draw();
    EXPECT_LE(view->frames, frames + 1);
    // The view matrix is the inverse of the eye's: an eye moved to x = 5 shifts the map by -5.
    EXPECT_TRUE(matricesNear(view->camera().viewMatrix(), HVMatrix4MakeTranslation(-5, 0, 0)));

    // The zone to redraw is ignored: it asks for nothing.
    view->redrawZone({0, 0, 10, 10}, 75);
    EXPECT_FALSE(view->needsRedraw());
    view->redraw();
    EXPECT_TRUE(view->needsRedraw());
}

TEST_F(MapView, ProjectionsFollowTheFrame) {
    auto view = makeView({10, 20, 80, 60});
    view->camera().updateProjection();
    const _HVMatrix4& o = view->camera().orthoMatrix();
    // The frame covers x 10 to 90 and y 20 to 80. m30 is -100 / 80 = -1.25, so x = 10 gives 0.025
    // * 10 - 1.25 = -1 and x = 90 gives 1. m11 is negative, so y = 20, the top, gives 1 and y = 80
    // gives -1. In depth, z = 0 gives 1, the far end, and z = 3000 gives -1.
    _HVMatrix4 expected{};
    expected.m00 = 2.0f / 80;
    expected.m11 = -2.0f / 60;
    expected.m22 = -0.00066666666f;
    expected.m30 = -(2 * 10.0f + 80) / 80;
    expected.m31 = (2 * 20.0f + 60) / 60;
    expected.m32 = 1;
    expected.m33 = 1;
    EXPECT_TRUE(matricesNear(o, expected, 1e-7f));
    EXPECT_TRUE(matricesNear(view->camera().invOrthoMatrix() * o, HVMatrix4Identity(), 1e-5f));
    EXPECT_TRUE(matricesNear(view->camera().projMatrix(), o, 0)) << "2D projects with the ortho matrix";

    view->setMode3D(true);
    view->camera().updateProjection();
    // The half angle is 30 degrees, so the vertical field of view is 60, and the width follows
    // from the aspect of 4 / 3. As in 2D, m11 is negative to keep y running down.
    const float a = 80.0f / 60, t = std::tan(float(M_PI / 6));
    _HVMatrix4 p{};
    p.m00 = 1 / (a * t);
    p.m11 = -1 / t;
    // The depth terms put the near plane at m32 / (m22 - 1) = 1 and the far plane at m32 / (m22 +
    // 1), about 3000. With m23 = -1, w becomes -z, so visible points have negative z in eye space.
    p.m22 = -1.000666857f;
    p.m23 = -1;
    p.m32 = -2.000666857f;
    EXPECT_TRUE(matricesNear(view->camera().projMatrix(), p, 1e-6f));
    EXPECT_TRUE(matricesNear(view->camera().orthoMatrix(), expected, 1e-7f));
}

// setViewMatrix() is what marks the derived matrices dirty. Code that changes the mode or the
// projection has to set the view matrix again, even to the same value, before it reads them, or it
// gets results for the old projection.
TEST_F(MapView, DerivedMatricesAreCachedUntilANewViewMatrix) {
    auto view = makeView();
    view->camera().updateProjection();
    const _HVMatrix4 a = HVMatrix4MakeTranslation(-10, -20, 0);
    view->camera().setViewMatrix(a);
    EXPECT_TRUE(view->camera().projViewMatrixDirty());
    EXPECT_TRUE(view->camera().matrix3dTo2dDirty());
    EXPECT_TRUE(view->camera().matrix2dTo3dDirty());
    // Reading one derived matrix brings all three up to date, so the flags drop together. This one
    // undoes the view matrix: a shift of -10, -20 becomes 10, 20.
    EXPECT_TRUE(matricesNear(view->camera().matrix2dTo3d(), HVMatrix4MakeTranslation(10, 20, 0), 1e-4f));
    EXPECT_FALSE(view->camera().projViewMatrixDirty());
    EXPECT_FALSE(view->camera().matrix3dTo2dDirty());
    EXPECT_FALSE(view->camera().matrix2dTo3dDirty());
    EXPECT_TRUE(matricesNear(view->camera().projViewMatrix(), view->camera().orthoMatrix() * a));
    EXPECT_TRUE(matricesNear(view->camera().matrix3dTo2d(), a, 1e-4f)) << "in 2D: the view matrix itself";

    // A new projection alone does not touch the cache ...
    view->setMode3D(true);
    view->camera().updateProjection();
    EXPECT_FALSE(view->camera().projViewMatrixDirty());
    EXPECT_TRUE(matricesNear(view->camera().projViewMatrix(), view->camera().orthoMatrix() * a));
    // ... the next view matrix does.
    view->camera().setViewMatrix(a);
    EXPECT_TRUE(matricesNear(view->camera().projViewMatrix(), view->camera().projMatrix() * a));
}

// Ties two computations together: where GL puts a quad and where the camera's conversions say it
// is. Each point's screen position picks a pixel that must have the quad's colour, and converting
// back must return the map point.
TEST_F(MapView, QuadDrawnAtAMapPointAppearsWhereTheConversionsSay) {
    for (bool mode3D : {false, true}) {
        SCOPED_TRACE(mode3D ? "3D" : "2D");
        auto view = makeView();
        view->setMode3D(mode3D);
        // In 2D the camera starts at map (100, 50) with 2 map units to a point, so (140, 90) falls
        // on screen point (20, 20), which is pixel (40, 40).
        view->camera().eye()->setMatrix(mode3D ? camera3D(150, 60, 120, 0.4f) : camera2D(100, 50, 2));
        const _HVVector3 points[] = {HVVector3Make(140, 90, 0), HVVector3Make(120, 130, 0),
                                     HVVector3Make(175, 100, 0)};
        const std::uint32_t colours[] = {kRed, kGreen, kBlue};
        std::vector<std::shared_ptr<HVObjectGL>> quads;
        for (int i = 0; i < 3; ++i)
            quads.push_back(std::make_shared<TestQuadGL>(points[i].x, points[i].y, 3, colours[i]));
        view->scene().setQuadTreeNode(scene(quads));
        view->draw();
        gfx::ImagePtr frame = view->layer().contents();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->pixelWidth(), 160);
        EXPECT_EQ(view->scene().tilesGLOnScreen().size(), 3u);
        for (int i = 0; i < 3; ++i) {
            _HVVector3 screen = view->camera().screenVectorfromWorldVector(points[i]);
            ASSERT_GT(screen.x, 2);
            ASSERT_LT(screen.x, 78);
            ASSERT_GT(screen.y, 2);
            ASSERT_LT(screen.y, 58);
            int px = int(screen.x * 2), py = int(screen.y * 2);
            EXPECT_EQ(rgbaAt(frame, px, py), colours[i]) << "quad " << i << " at " << px << ", " << py;
            // A screen point alone fits a whole line of map points, so this conversion is told the
            // height, 0. The vector conversion further down uses the depth kept in screen.z
            // instead.
            gfx::Point back = view->camera().worldPointFromScreenPoint({screen.x, screen.y}, 0);
            EXPECT_NEAR(back.x, points[i].x, 0.05);
            EXPECT_NEAR(back.y, points[i].y, 0.05);
            _HVVector3 world = view->camera().worldVectorFromScreenVector(screen);
            EXPECT_NEAR(world.x, points[i].x, 0.05);
            EXPECT_NEAR(world.y, points[i].y, 0.05);
        }
        // Far from any quad the frame is transparent.
        EXPECT_EQ(rgbaAt(frame, 2, 2), 0u);
    }
}

// Two filters are at work: the node test drops the quad at (900, 900), far from the 80 x 60 corner
// in view, and the sorting by kind leaves the plain object out of all three lists.
TEST_F(MapView, OnlyObjectsOfVisibleNodesAreDrawn) {
    auto view = makeView();
    view->camera().eye()->setMatrix(camera2D(0, 0, 1)); // the map's 80 x 60 corner
    auto inside = std::make_shared<TestQuadGL>(40, 30, 5, kRed);
    auto outside = std::make_shared<TestQuadGL>(900, 900, 5, kGreen);
    auto other = std::make_shared<HVObjectGL>(); // not of a kind the view draws
    view->scene().setQuadTreeNode(scene({inside, outside, other}));
    view->draw();
    ASSERT_EQ(view->scene().tilesGLOnScreen().size(), 1u);
    EXPECT_EQ(view->scene().tilesGLOnScreen()[0], inside.get());
    EXPECT_TRUE(view->scene().boothsGLOnScreen().empty());
    EXPECT_TRUE(view->scene().pinsGLOnScreen().empty());
}

TEST_F(MapView, CameraTurnedPastAQuarterTurnDrawsLabelsTurned) {
    auto view = makeView();
    view->draw();
    EXPECT_FALSE(view->camera().isRotated());
    view->camera().eye()->setMatrix(HVMatrix4MakeRotationZ(float(100 * M_PI / 180)));
    // The first draw() only notices the turned eye; the second renders with it, and isRotated() is
    // read after that.
    view->draw();
    view->draw();
    EXPECT_TRUE(view->camera().isRotated());
}

TEST_F(MapView, OverlayIn3DIsDrawnOverAClearedDepthBufferWithLessOrEqual) {
    auto view = makeView();
    view->setMode3D(true);
    view->camera().eye()->setMatrix(camera3D(0, 0, 100, 0));
    view->draw();
    EXPECT_EQ(view->overlayDepthTest, GL_TRUE);
    // With less-or-equal, a fragment at the depth already stored still passes, so overlay items on
    // one plane show in drawing order; plain GL_LESS would drop the later one.
    EXPECT_EQ(view->overlayDepthFunc, GL_LEQUAL);
    view->setMode3D(false);
    view->draw();
    EXPECT_EQ(view->overlayDepthTest, GL_FALSE);
}

// Adds a 1000 x 800 map, geolocation in mode 1 and a camera at rest. Positions are fractions of
// the map, so a step of 0.01 is 10 units across or 8 down, and at one unit to a point the same
// numbers hold on the screen.
class UserPosition : public MapView {
protected:
    void SetUp() override {
        MapView::SetUp();
        store = std::make_unique<TestMapStore>(1000, 800, 10);
        view = makeView();
        view->setMap(store->map);
        view->setWallHeight(10);
        view->setGeolocMode(1);
        // The map's point (500, 400) at the centre of the view, a point a map unit.
        view->camera().eye()->setMatrix(camera2D(460, 370, 1));
        view->draw();
        view->camera().eye()->setUpdated(false);
    }
    void TearDown() override {
        view.reset();
        store.reset();
        MapView::TearDown();
    }
    // Lets the animations run to their end, a frame a tick.
    void settle() {
        // Forty ticks make about 0.67 s, longer than the 0.2 s marker and 0.3 s camera animations,
        // with ticks to spare for the last frame.
        for (int tick = 0; tick < 40; ++tick) {
            clock_->advance(1.0 / 60);
            view->draw();
        }
    }

    std::unique_ptr<TestMapStore> store;
    std::shared_ptr<TestMapView> view;
};

TEST_F(UserPosition, MarkerAppearsInsideThePlanAndHidesOutside) {
    EXPECT_TRUE(view->userPositionGL()->hidden());
    EXPECT_EQ(view->mapSize(), (gfx::Size{1000, 800}));
    struct Case {
        gfx::Point position;
        bool shown;
    };
    const Case cases[] = {
        {{0.5, 0.5}, true},
        {{0, 0}, true},
        {{1, 1}, true},
        {{0, 1}, true},
        {{1.0000001, 0.5}, false},
        {{0.5, -0.0000001}, false},
        {{-1, -1}, false},
    };
    for (const Case& c : cases) {
        view->setUserPosition(c.position);
        EXPECT_EQ(!view->userPositionGL()->hidden(), c.shown) << c.position.x << ", " << c.position.y;
        EXPECT_TRUE(view->needsRedraw());
        settle();
    }
    view->setUserPosition({0.25, 0.5});
    // x is 0.25 * 1000 = 250 and y is 0.5 * 800 = 400. z lifts the marker 1.1 above the wall
    // height of 10; the long constant is the float 0.1 written out as a double.
    const _HVVector3& u = view->userPositionMap();
    EXPECT_FLOAT_EQ(u.x, 250);
    EXPECT_FLOAT_EQ(u.y, 400);
    EXPECT_FLOAT_EQ(u.z, float(10 + 1 + 0.10000000149011612));
}

TEST_F(UserPosition, SamePositionTwiceDoesNothingAndResetMakesAnyPositionNew) {
    view->setUserPosition({0.5, 0.5});
    EXPECT_EQ(view->userPositionGL()->animationGL(), nullptr) << "a hidden marker is placed at once";
    EXPECT_TRUE(
        matricesNear(view->userPositionGL()->matrix(), HVMatrix4MakeTranslation(500, 400, 11.1f), 1e-4f));
    settle();
    view->setUserPosition({0.5, 0.5});
    EXPECT_EQ(view->userPositionGL()->animationGL(), nullptr);
    EXPECT_EQ(view->camera().eye()->animationGL(), nullptr);
    EXPECT_FALSE(view->needsRedraw());

    // Resetting hides the marker and forgets the position. If the old position were kept, the same
    // coordinates would count as a repeat and the marker would stay hidden.
    view->resetUserPosition();
    EXPECT_TRUE(view->userPositionGL()->hidden());
    view->setUserPosition({0.5, 0.5});
    EXPECT_FALSE(view->userPositionGL()->hidden());

    // Turning geolocation off forgets the position too.
    view->setGeolocMode(0);
    EXPECT_TRUE(view->userPositionGL()->hidden());
    view->setGeolocMode(1);
    view->setUserPosition({0.5, 0.5});
    EXPECT_FALSE(view->userPositionGL()->hidden());
}

TEST_F(UserPosition, CameraRecentresOnlyWhenTheMarkerLeavesTheCentralHalf) {
    view->setUserPosition({0.5, 0.5});
    settle();
    const _HVMatrix4 before = view->camera().eye()->matrix();

    // 10 points right of the centre, within a quarter of the width (20 points): only the marker moves.
    view->setUserPosition({0.51, 0.5});
    ASSERT_NE(view->userPositionGL()->animationGL(), nullptr);
    EXPECT_EQ(view->camera().eye()->animationGL(), nullptr);
    clock_->advance(0.1);
    view->draw();
    EXPECT_NEAR(view->userPositionGL()->matrix().m30, 505, 0.01) << "half way through 0.2 s";
    settle();
    EXPECT_TRUE(matricesNear(view->camera().eye()->matrix(), before, 0));
    EXPECT_FLOAT_EQ(view->userPositionGL()->matrix().m30, 510);

    // 30 points right of the centre: the camera moves so that the marker is in the centre again.
    view->setUserPosition({0.53, 0.5});
    // The marker is now at x = 530, 30 from the centre at 500 and past the limit of 20. To centre
    // it the camera's left edge goes from 460 to 530 - 40 = 490, while y stays at 0.5 * 800 = 400
    // and leaves the top edge at 370.
    ASSERT_NE(view->camera().eye()->animationGL(), nullptr);
    // The expected value is the float 0.3 widened to a double; a comparison with the double 0.3
    // would fail.
    EXPECT_DOUBLE_EQ(view->camera().eye()->animationGL()->duration(), 0.30000001192092896);
    settle();
    EXPECT_TRUE(matricesNear(view->camera().eye()->matrix(), camera2D(490, 370, 1), 1e-3f));
    _HVVector3 screen = view->camera().screenVectorfromWorldVector(view->userPositionMap());
    EXPECT_NEAR(screen.x, 40, 1e-3);
    EXPECT_NEAR(screen.y, 30, 1e-3);

    // Vertically the bound is a quarter of the height (15 points).
    view->setUserPosition({0.53, 0.51}); // 8 points down
    EXPECT_EQ(view->camera().eye()->animationGL(), nullptr);
    view->setUserPosition({0.53, 0.53}); // 24 points down
    EXPECT_NE(view->camera().eye()->animationGL(), nullptr);
}

TEST_F(UserPosition, HeadingTurnsTheMapOnlyInMode2AtOnceAboutTheMarker) {
    view->setUserPosition({0.52, 0.5}); // 20 points right of the centre: on the bound, no re-centring
    settle();
    const _HVMatrix4 before = view->camera().eye()->matrix();
    view->camera().eye()->setUpdated(false);

    // The heading is stored although mode 1 does not turn the map. That is why the same 90 after
    // the switch to mode 2 counts as a repeat below.
    view->setUserHeading(90);
    EXPECT_TRUE(matricesNear(view->camera().eye()->matrix(), before, 0)) << "mode 1 ignores headings";
    EXPECT_FALSE(view->camera().eye()->updated());

    view->setGeolocMode(2);
    const _HVVector3 p = view->userPositionMap();
    const _HVVector3 screenBefore = view->camera().screenVectorfromWorldVector(p);
    view->setUserHeading(90); // the stored value: nothing new
    EXPECT_TRUE(matricesNear(view->camera().eye()->matrix(), before, 0));
    view->setUserHeading(45);
    EXPECT_EQ(view->camera().eye()->animationGL(), nullptr);
    EXPECT_TRUE(view->camera().eye()->updated());
    const _HVMatrix4& m = view->camera().eye()->matrix();
    EXPECT_NEAR(m.m00, std::cos(M_PI / 4), 1e-6);
    EXPECT_NEAR(m.m01, std::sin(M_PI / 4), 1e-6);
    EXPECT_NEAR(view->camera().eye()->scale(), 1, 1e-6);
    // The first draw() notices the turned eye and the second renders with it. The screen
    // conversion depends on the camera's view matrix, so it is read only after both.
    view->draw();
    view->draw();
    _HVVector3 screenAfter = view->camera().screenVectorfromWorldVector(p);
    EXPECT_NEAR(screenAfter.x, screenBefore.x, 1e-3) << "the marker keeps its place on the screen";
    EXPECT_NEAR(screenAfter.y, screenBefore.y, 1e-3);

    // A hidden marker takes no heading.
    view->setUserPosition({2, 2});
    const _HVMatrix4 turned = view->camera().eye()->matrix();
    view->setUserHeading(180);
    EXPECT_TRUE(matricesNear(view->camera().eye()->matrix(), turned, 0));
}

TEST_F(UserPosition, HeadingIn3DTurnsTheCameraToIt) {
    view->setMode3D(true);
    view->camera().eye()->setMatrix(camera3D(500, 400, 300, 0.5f));
    view->draw();
    view->setGeolocMode(2);
    view->setUserPosition({0.5, 0.45});
    settle();
    const float before = view->camera().eye()->rotationZ();
    const _HVMatrix4 cameraBefore = view->camera().eye()->matrix();
    view->setUserHeading(60);
    EXPECT_EQ(view->camera().eye()->animationGL(), nullptr);
    EXPECT_NE(view->camera().eye()->rotationZ(), before);
    EXPECT_NEAR(view->camera().eye()->rotationZ(), float(60 * M_PI / 180), 1e-4);
    // The vertical line through the user stays where it was.
    const _HVVector3 p = view->userPositionMap();
    const _HVMatrix4& m = view->camera().eye()->matrix();
    std::uint8_t ok = 0;
    // The inverse of the eye's matrix takes a map point into eye space. Turning the eye about the
    // vertical line through the user leaves p itself in place, so its depth and its distance from
    // the viewing axis must come out the same before and after.
    _HVVector3 eyeBefore = HVMatrix4TransformPoint(invertMatrix4x4(cameraBefore, &ok), p);
    _HVVector3 eyeAfter = HVMatrix4TransformPoint(invertMatrix4x4(m, &ok), p);
    EXPECT_NEAR(eyeAfter.z, eyeBefore.z, 1e-2);
    EXPECT_NEAR(std::hypot(eyeAfter.x, eyeAfter.y), std::hypot(eyeBefore.x, eyeBefore.y), 1e-2);
}

TEST_F(MapView, ClearIsIgnoredWithoutStorageAndShowsTransparentBlackWithIt) {
    auto view = std::make_shared<TestMapView>(gfx::Rect{0, 0, 80, 60});
    {
        // Without a layout there is no storage, so clear() must return before it reaches GL; a
        // single recorded call fails the check.
        gl::CallRecorder recorder;
        view->clear();
        EXPECT_TRUE(recorder.calls().empty()) << recorder.text();
    }
    view->setNeedsLayout();
    view->layoutIfNeeded();
    view->scene().setQuadTreeNode(scene({std::make_shared<TestQuadGL>(40, 30, 30, kRed)}));
    view->draw();
    EXPECT_EQ(rgbaAt(view->layer().contents(), 80, 60), kRed);
    view->clear();
    const gfx::ImagePtr cleared = view->layer().contents();
    ASSERT_TRUE(cleared);
    for (int y = 0; y < cleared->pixelHeight(); ++y)
        for (int x = 0; x < cleared->pixelWidth(); ++x)
            ASSERT_EQ(rgbaAt(cleared, x, y), 0u) << x << ", " << y;
    // The next frame draws the scene again.
    view->redraw();
    view->draw();
    EXPECT_EQ(rgbaAt(view->layer().contents(), 80, 60), kRed);
}

// The test never hands the view to the application, so the warning has to reach it through a link
// the view makes itself. Deleting textures needs the view's context, hence the check that it is
// current.
TEST_F(MapView, MemoryWarningFlushesOffscreenTexturesAndAsksAFrame) {
    auto view = makeView();
    view->draw();
    EXPECT_FALSE(view->needsRedraw());
    ui::Application::shared().receiveMemoryWarning();
    EXPECT_EQ(view->flushes, 1);
    EXPECT_TRUE(view->needsRedraw());
    EXPECT_TRUE(view->context()->isCurrent());
}

TEST_F(MapView, TeardownDeletesEveryGLNameAndLeavesNoContextCurrent) {
    auto view = makeView();
    view->draw();
    // A plan's cells bring the tiles' buffer.
    TestMapStore store(512, 512, 10);
    store.map->setImg(fnd::Value(std::string("plan.png")));
    store.map->setLodValue(1);
    view->setMap(store.map);
    view->addTiles();
    const GLuint vbo = view->tiles().vbo();
    ASSERT_NE(vbo, 0u);
    const gl::Functions& gl = gl::functions();
    const GLuint colour = view->colorRenderbuffer(), depth = view->depthRenderbuffer();

    // The witness shares objects with the view's context, so it can still be asked about the
    // view's names once that context is gone.
    auto witness = gl::Context::create(view->context().get());
    ASSERT_TRUE(witness && witness->makeCurrent());
    EXPECT_TRUE(gl.IsRenderbufferOES(colour));
    EXPECT_TRUE(gl.IsRenderbufferOES(depth));
    EXPECT_TRUE(gl.IsBuffer(vbo));

    {
        gl::CallRecorder recorder;
        // The witness is current at this moment, so the view has to switch to its own context to
        // delete its names. It then leaves none current, and the witness must be made current
        // again before the queries below.
        view.reset();
        EXPECT_EQ(recorder.count("glDeleteFramebuffersOES"), 2u);
        EXPECT_EQ(recorder.count("glDeleteRenderbuffersOES"), 4u);
        EXPECT_EQ(recorder.count("glDeleteBuffers"), 1u) << "the icon buffer was never made";
    }
    EXPECT_EQ(gl::Context::current(), nullptr);
    EXPECT_EQ(gl::egl().eglGetCurrentContext(), EGL_NO_CONTEXT);
    ASSERT_TRUE(witness->makeCurrent());
    EXPECT_FALSE(gl.IsRenderbufferOES(colour));
    EXPECT_FALSE(gl.IsRenderbufferOES(depth));
    EXPECT_FALSE(gl.IsBuffer(vbo));
    gl::Context::clearCurrent();
}

// A closed view deletes its textures (the label font's atlas, its own images) and its context goes with it:
// a later view draws in a context of its own, never one another view drew in.
TEST_F(MapView, AClosedViewDeletesItsTexturesAndItsContextGoesWithIt) {
    auto first = makeView();
    first->draw();
    ASSERT_TRUE(first->context()->makeCurrent());
    const gl::Functions& gl = gl::functions();
    ASSERT_TRUE(first->scene().font() && first->scene().font()->name());
    std::vector<GLuint> textures{first->scene().font()->name()};
    // An image may be absent or have no texture yet, so only those with a GL name are collected.
    // The font's atlas is required above, which keeps the list from being empty.
    for (const auto& image : {first->scene().startFlagImage(), first->scene().destFlagImage(), first->scene().prevFlagImage(),
                              first->scene().nextFlagImage(), first->userPositionGL()->image()})
        if (image && image->texture() && image->texture()->name())
            textures.push_back(image->texture()->name());
    // A weak reference does not keep the context alive, so expired() shows that neither the view
    // nor the sharing witness still holds it.
    const std::weak_ptr<gl::Context> context = first->context();
    auto witness = gl::Context::create(first->context().get());
    first.reset();
    EXPECT_TRUE(context.expired());
    ASSERT_TRUE(witness && witness->makeCurrent());
    for (GLuint texture : textures)
        EXPECT_FALSE(gl.IsTexture(texture)) << "texture " << texture;
    gl::Context::clearCurrent();

    auto second = makeView();
    auto third = makeView();
    // Both views are alive here, so different pointers prove different contexts. Comparing with
    // the closed view's address would prove nothing, as freed memory can be handed out again.
    EXPECT_NE(second->context(), third->context());
}

// The answer is worked out when a recogniser is asked, from the modes at that time, so a mode
// change affects recognisers already made. Geolocation modes 1 and 2 stop pan and pinch from going
// together, and so does tilt; in mode 1 rotation still joins either of them.
TEST_F(MapView, GesturesAreCreatedAndRecogniseTogetherByTheTable) {
    auto view = makeView();
    EXPECT_EQ(view->doubleTapGestureRecognizer()->numberOfTapsRequired, 2);
    EXPECT_EQ(view->tapGestureRecognizer()->numberOfTapsRequired, 1);
    EXPECT_TRUE(view->tapGestureRecognizer()->failureRequirements().empty()) << "a tap does not wait for two";
    ui::GestureRecognizer& pan = *view->panGestureRecognizer();
    ui::GestureRecognizer& pinch = *view->pinchGestureRecognizer();
    ui::GestureRecognizer& rotation = *view->rotationGestureRecognizer();
    ui::GestureRecognizer& tap = *view->tapGestureRecognizer();
    EXPECT_TRUE(pan.shouldRecognizeSimultaneously(pan, pinch));
    EXPECT_TRUE(pinch.shouldRecognizeSimultaneously(pinch, pan));
    EXPECT_TRUE(rotation.shouldRecognizeSimultaneously(rotation, pinch));
    EXPECT_FALSE(tap.shouldRecognizeSimultaneously(tap, pan));
    view->setGeolocMode(1);
    EXPECT_FALSE(pinch.shouldRecognizeSimultaneously(pinch, pan));
    EXPECT_TRUE(pinch.shouldRecognizeSimultaneously(pinch, rotation));
    EXPECT_TRUE(pan.shouldRecognizeSimultaneously(pan, rotation));
    view->setGeolocMode(2);
    EXPECT_FALSE(pan.shouldRecognizeSimultaneously(pan, pinch));
    view->setGeolocMode(0);
    view->setTiltMode(true);
    EXPECT_FALSE(pan.shouldRecognizeSimultaneously(pan, pinch));
}

} // namespace
