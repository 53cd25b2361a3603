// Booth geometry and booth groups: rings, outlines and walls joined in shared buffers, state colours that
// follow selection and the visit plan in place, labels and icons fitted into the inner box, and golden
// frames of a group in 2D, in 3D and turned by a half-turn.
#include "MapViewSupport.h"

#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/MapValues.h"
#include "Base/Model/HVVisitExhibitor.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapBoothsGroupGL.h"
#include "Modules/Map/HVTextGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

const std::filesystem::path kGolden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";

class Booths : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<fnd::VirtualClock>();
        fnd::Clock::setCurrent(clock);
        store = std::make_unique<TestMapStore>(1000, 800, 10);
        view = std::make_shared<TestBoothView>(gfx::Rect{0, 0, 160, 120});
        view->setNeedsLayout();
        view->layoutIfNeeded();
        view->setMap(store->map);
        view->setWallHeight(10);
        ASSERT_TRUE(view->context()->makeCurrent());
    }
    void TearDown() override {
        view.reset();
        store.reset();
        fnd::Clock::setCurrent(nullptr);
    }

    // A view that draws its booths (and no tiles).
    class TestBoothView : public HVMapGLView {
    public:
        using HVMapGLView::HVMapGLView;
    };

    std::shared_ptr<HVMapBooth> booth(const std::string& name, const std::vector<gfx::Point>& points,
                                      const std::vector<std::uint16_t>& triangles,
                                      std::optional<gfx::Rect> inner = {}) {
        auto b = HVMapBooth::insertInManagedObjectContext(*store->context);
        b->setName(fnd::Value(name));
        b->setPts(fnd::Value(packPoints(points)));
        b->setIndices(indexBytes(triangles));
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const gfx::Point& p : points) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        b->setBbox(mapValueFromRect({x0, y0, x1 - x0, y1 - y0}));
        b->setInnerbox(mapValueFromRect(inner.value_or(gfx::Rect{x0, y0, x1 - x0, y1 - y0})));
        return b;
    }
    std::shared_ptr<HVMapBooth> rectangle(const std::string& name, const gfx::Rect& r) {
        return booth(name,
                     {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}},
                     {0, 1, 2, 0, 2, 3});
    }
    std::shared_ptr<HVMapBoothGL> boothGL(const std::shared_ptr<HVMapBooth>& b) {
        auto gl = std::make_shared<HVMapBoothGL>();
        gl->setMapGLView(view);
        gl->setWaypoint(b);
        return gl;
    }
    std::shared_ptr<HVExhibitor> exhibitor(const std::shared_ptr<HVMapBooth>& b) {
        auto e = HVExhibitor::insertInManagedObjectContext(*store->context);
        b->addExhibitorsObject(e);
        return e;
    }

    // The group (covering `extent`) and its booths in the view's tree, the camera on the plan's corner at
    // 2.5 units a point.
    void show(const std::shared_ptr<HVMapBoothsGroupGL>& group,
              const std::vector<std::shared_ptr<HVMapBoothGL>>& booths, const gfx::Rect& extent) {
        auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 512, 512});
        ASSERT_TRUE(root->addObjectGL(group, extent));
        for (const auto& b : booths)
            ASSERT_TRUE(root->addObjectGL(b));
        view->scene().setQuadTreeNode(std::move(root));
        view->scene().setBoothsGL(booths);
        view->scene().setBoothsGroupsGL({group});
        view->camera().eye()->setMatrix(camera2D(0, 0, 2.5f));
    }

    std::shared_ptr<fnd::VirtualClock> clock;
    std::unique_ptr<TestMapStore> store;
    std::shared_ptr<TestBoothView> view;
};

TEST_F(Booths, RingsOutlineAndWallsOfOneBoothAndTwoJoined) {
    auto a = boothGL(rectangle("A", {0, 0, 10, 10}));
    auto b = boothGL(rectangle("B", {20, 0, 10, 10}));
    EXPECT_EQ(a->verticesCount(), 8u);
    EXPECT_EQ(a->indicesTopCount(), 6u);
    EXPECT_EQ(a->indicesBorderCount(), 8u);
    EXPECT_EQ(a->indicesWallsCount(), 10u);
    EXPECT_EQ(a->textVerticesCount(), 4u);

    const auto g = HVMapBoothsGroupGL::geometry({a, b}, nullptr);
    ASSERT_EQ(g.vertices.size(), 16u);
    // The top ring at wall height, then the bottom ring on the floor, each from the outline's points.
    EXPECT_FLOAT_EQ(g.vertices[1].x, 10);
    EXPECT_FLOAT_EQ(g.vertices[1].z, 10);
    EXPECT_FLOAT_EQ(g.vertices[5].x, 10);
    EXPECT_FLOAT_EQ(g.vertices[5].z, 0);
    EXPECT_FLOAT_EQ(g.vertices[8].x, 20);
    // Grey fill and white border bytes by default.
    EXPECT_EQ(g.vertices[0].fill[0], 0x7f);
    EXPECT_EQ(g.vertices[0].fill[3], 0xff);
    EXPECT_EQ(g.vertices[0].border[0], 0xff);
    EXPECT_EQ(g.tops, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 8, 9, 10, 8, 10, 11}));
    EXPECT_EQ(g.borders, (std::vector<std::uint16_t>{0, 3, 1, 0, 2, 1, 3, 2, 8, 11, 9, 8, 10, 9, 11, 10}));
    EXPECT_EQ(g.walls, (std::vector<std::uint16_t>{0, 4, 1,  5, 2,  6,  3,  7,  0,  4, 4,
                                                   8, 8, 12, 9, 13, 10, 14, 11, 15, 8, 12}));
    EXPECT_EQ(a->VBOOffset(), 0u);
    EXPECT_EQ(b->VBOOffset(), 8u * 20);
    EXPECT_EQ(b->indicesTopOffset(), 6u * 2);
    EXPECT_EQ(b->indicesWallsOffset(), 12u * 2);
}

TEST_F(Booths, VertexLimitOfAGroup) {
    std::vector<gfx::Point> many;
    for (int i = 0; i < 32768; ++i)
        many.push_back({double(i % 181), double(i / 181)});
    auto big = boothGL(booth("", many, {}));
    auto dot = boothGL(booth("", {{0, 0}}, {}));
    LogCapture log;
    HVMapBoothsGroupGL group;
    group.setBoothsGL({big});
    EXPECT_NE(group.VBO(), 0u) << "65536 vertices are built";
    EXPECT_EQ(big->buffers().VBO, group.VBO());
    group.setBoothsGL({big, dot});
    EXPECT_EQ(group.VBO(), 0u);
    EXPECT_EQ(group.IBOTopCount() + group.IBOWallsCount() + group.IBOBorderCount(), 0u);
    EXPECT_TRUE(
        log.contains("total booths points > 65536 (65538)\nshould use more than one vertex buffer object"));
    gl::CallRecorder recorder;
    group.draw3D(true, false);
    EXPECT_EQ(recorder.count("glDrawElements"), 0u) << "a group without buffers draws nothing";
}

TEST_F(Booths, HitTestAndBoothsThatAddNoLabelOrNoTop) {
    // An L: the notch lies inside the box but outside the outline.
    auto l = boothGL(booth("L", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}},
                           {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));
    EXPECT_TRUE(l->containsPoint({5, 15}));
    EXPECT_FALSE(l->containsPoint({15, 15}));
    EXPECT_FALSE(l->containsPoint({25, 5}));
    EXPECT_EQ(l->bbox(), (gfx::Rect{0, 0, 20, 20}));

    auto nameless = boothGL(rectangle("", {0, 0, 10, 10}));
    EXPECT_EQ(nameless->textVerticesCount(), 0u);
    // A triangulation naming a point past the outline: no top, the outline and walls as usual.
    auto broken = boothGL(booth("X", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1, 2, 0, 2, 7}));
    EXPECT_EQ(broken->indicesTopCount(), 0u);
    EXPECT_EQ(broken->indicesBorderCount(), 8u);
    EXPECT_EQ(broken->indicesWallsCount(), 10u);
    auto font = view->scene().font();
    ASSERT_TRUE(font);
    const auto g = HVMapBoothsGroupGL::geometry({nameless, broken}, font);
    EXPECT_EQ(g.tops.size(), 6u) << "the broken booth adds no top";
    EXPECT_EQ(g.walls.size(), 22u);
    EXPECT_EQ(g.labels.size(), 4u) << "the named booth's one glyph only";
    EXPECT_EQ(g.labelIndices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3})) << "two triangles";
    const auto none = HVMapBoothsGroupGL::geometry({nameless}, font);
    EXPECT_TRUE(none.labels.empty());
    EXPECT_TRUE(none.labelIndices.empty());
}

TEST_F(Booths, LabelAndIconFitTheInnerBoxAndTheTurnedLabelMirrorsThroughItsCentre) {
    auto font = view->scene().font();
    ASSERT_TRUE(font);
    auto icon = std::make_shared<HVTextureGL>();
    struct Case {
        gfx::Rect inner;
        gfx::Rect icon, label; // expected, in map units
    };
    const Case cases[] = {
        {{0, 0, 100, 20}, {10, 2, 16, 16}, {26, 2, 64, 16}}, // wide: the icon at the left
        {{0, 0, 20, 100}, {2, 10, 16, 16}, {2, 26, 16, 64}}, // tall: the icon at the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner.width());
        auto b =
            boothGL(booth("Hall", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {0, 1, 2, 0, 2, 3}, c.inner));
        b->setIconTexture(icon);
        std::vector<HVTextVertex> labels(16), turned(16);
        const std::uint64_t count = b->fillTextVerticesBuffer(labels.data(), turned.data(), 0, font);
        ASSERT_EQ(count, 16u);
        const _HVVector3 i0 = HVMatrix4TransformPoint(b->matrixIcon(), HVVector3Make(0, 0, 0));
        const _HVVector3 i1 = HVMatrix4TransformPoint(b->matrixIcon(), HVVector3Make(1, 1, 0));
        EXPECT_NEAR(i0.x, c.icon.minX(), 1e-4);
        EXPECT_NEAR(i0.y, c.icon.minY(), 1e-4);
        EXPECT_NEAR(i1.x, c.icon.maxX(), 1e-4);
        EXPECT_NEAR(i1.y, c.icon.maxY(), 1e-4);
        EXPECT_NEAR(i0.z, 10, 1e-5) << "at wall height";
        // The turned icon covers the same square.
        const _HVVector3 r0 = HVMatrix4TransformPoint(b->matrixIconRotated(), HVVector3Make(0, 0, 0));
        EXPECT_NEAR(r0.x, c.icon.maxX(), 1e-4);
        EXPECT_NEAR(r0.y, c.icon.maxY(), 1e-4);

        // The label fits the rest, proportions kept, touching two opposite sides and centred.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const HVTextVertex& v : labels) {
            x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
            EXPECT_NEAR(v.z, 10, 1e-5);
        }
        EXPECT_GE(x0, c.label.minX() - 1e-3);
        EXPECT_LE(x1, c.label.maxX() + 1e-3);
        EXPECT_GE(y0, c.label.minY() - 1e-3);
        EXPECT_LE(y1, c.label.maxY() + 1e-3);
        EXPECT_TRUE(std::fabs(x1 - x0 - c.label.width()) < 1e-3 ||
                    std::fabs(y1 - y0 - c.label.height()) < 1e-3);
        EXPECT_NEAR((x0 + x1) / 2, c.label.midX(), 1e-3);
        EXPECT_NEAR((y0 + y1) / 2, c.label.midY(), 1e-3);
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            EXPECT_NEAR(turned[k].x, 2 * cx - labels[k].x, 1e-3);
            EXPECT_NEAR(turned[k].y, 2 * cy - labels[k].y, 1e-3);
            EXPECT_EQ(turned[k].s, labels[k].s);
            EXPECT_EQ(turned[k].t, labels[k].t);
        }
        EXPECT_EQ(b->IBOTextCount(), 16u);
    }
}

// A scene of four booths, two with logos, one selected and one visited, drawn by the view.
class BoothScene : public Booths {
protected:
    void SetUp() override {
        Booths::SetUp();
        const char* names[] = {"Atlas", "Borealis", "Cygnus", "Draco"};
        for (int i = 0; i < 4; ++i) {
            const gfx::Rect r{20.0 + 200 * (i % 2), 20.0 + 160 * (i / 2), 160, 120};
            auto b = rectangle(names[i], r);
            exhibitors.push_back(exhibitor(b));
            auto gl = boothGL(b);
            gl->setColorFill(0xff7f9fbf);
            gl->setColorBorder(0xff1e1e1e);
            gl->setColorText(0xff1e1e1e);
            if (i % 2 == 0) {
                auto logo = HVTextureGL::withImage(*gfx::Image::filled(64, 64, gfx::Color::rgb(1, 0.6, 0)));
                gl->setIconTexture(logo);
                gl->setIconVBO(view->scene().makeBoothsIconVBO());
            }
            booths.push_back(gl);
        }
        group = std::make_shared<HVMapBoothsGroupGL>();
        group->setFontGL(view->scene().font());
        group->setBoothsGL(booths);
        show(group, booths, {0, 0, 400, 320});
    }
    // The frame's pixel at a map point, in 2D.
    std::uint32_t at(double x, double y) {
        view->redraw();
        view->draw();
        const _HVVector3 screen = view->camera().screenVectorfromWorldVector(HVVector3Make(float(x), float(y), 10));
        const double s = view->contentScaleFactor();
        return rgbaAt(view->layer().contents(), int(screen.x * s), int(screen.y * s));
    }

    std::vector<std::shared_ptr<HVExhibitor>> exhibitors;
    std::vector<std::shared_ptr<HVMapBoothGL>> booths;
    std::shared_ptr<HVMapBoothsGroupGL> group;
};

TEST_F(BoothScene, StateColoursChangeInPlaceWithoutARebuild) {
    const gfx::Point corner{30, 30}; // inside "Atlas", away from its label
    EXPECT_EQ(at(corner.x, corner.y), 0x7f9fbfffu);
    const std::uint32_t vbo = group->VBO();

    // A visit added in the store turns the booth cyan at once.
    auto visit = HVVisitExhibitor::insertInManagedObjectContext(*store->context);
    exhibitors[0]->setVisit(visit);
    EXPECT_EQ(booths[0]->stateColor(), view->scene().colorVisit());
    EXPECT_EQ(at(corner.x, corner.y), 0x00ffffffu);
    // Highlighted as well: the visit wins; selected: the selection wins over both.
    exhibitors[0]->setHighlightedValue(true);
    EXPECT_EQ(booths[0]->stateColor(), view->scene().colorVisit());
    booths[0]->setSelected(true);
    EXPECT_EQ(at(corner.x, corner.y), 0xff0000ffu);
    // Deselected, the visit colour again; without the visit, the highlight (read when next written).
    booths[0]->setSelected(false);
    EXPECT_EQ(at(corner.x, corner.y), 0x00ffffffu);
    exhibitors[0]->setVisit(nullptr);
    EXPECT_EQ(at(corner.x, corner.y), 0x00ff00ffu);
    EXPECT_EQ(group->VBO(), vbo) << "the same buffer, patched";
    EXPECT_EQ(at(230, 30), 0x7f9fbfffu) << "the other booths keep theirs";
}

// Opaque booths are drawn without blending (the same pixels); a booth that can take a translucent colour
// keeps its group blended, its top blended over what lies below.
TEST_F(Booths, TranslucentFillsStillBlend) {
    for (const std::uint32_t fill : {0xff0000ffu, 0x800000ffu}) {
        auto b = boothGL(rectangle("", {20, 20, 100, 80}));
        b->setColorFill(fill);
        auto group = std::make_shared<HVMapBoothsGroupGL>();
        group->setFontGL(view->scene().font());
        group->setBoothsGL({b});
        show(group, {b}, {0, 0, 400, 300});
        view->redraw();
        view->draw();
        const _HVVector3 inside = view->camera().screenVectorfromWorldVector(HVVector3Make(30, 30, 10));
        const double scale = view->contentScaleFactor();
        const std::uint32_t pixel =
            rgbaAt(view->layer().contents(), int(inside.x * scale), int(inside.y * scale));
        // Over the cleared frame, blue at half alpha blends to half blue at a quarter alpha (drawn unblended
        // it would stay full blue at half alpha, 0x0000ff80).
        EXPECT_EQ(pixel, fill >> 24 == 0xff ? 0x0000ffffu : 0x00008040u) << std::hex << pixel;
    }
}

TEST_F(BoothScene, GoldenFramesIn2DIn3DAndTurned) {
    booths[1]->setSelected(true);
    exhibitors[2]->setVisit(HVVisitExhibitor::insertInManagedObjectContext(*store->context));
    view->redraw();
    view->draw();
    EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kGolden, "ModulesMap", "Booths2D"));

    // A half-turn about the middle: labels and icons drawn turned, so that they read upright.
    view->camera().eye()->setMatrix(
        HVMatrix4RotateZ(HVMatrix4Scale(HVMatrix4MakeTranslation(400, 300, 0), 2.5f, 2.5f, 1), float(M_PI)));
    view->redraw();
    view->draw();
    EXPECT_TRUE(view->camera().isRotated());
    EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kGolden, "ModulesMap", "BoothsTurned"));

    view->setMode3D(true);
    view->camera().eye()->setMatrix(camera3D(200, -120, 330, 0.6f));
    view->redraw();
    view->draw();
    EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kGolden, "ModulesMap", "Booths3D"));
}

// Six booths, five with logos: three share an orange one, one has a blue one and one a logo still loading.
// Their icons come in one run per logo, and a frame draws each logo with pixels in one call.
TEST_F(Booths, IconsAreDrawnInOneCallForEachLogoWithPixels) {
    auto orange = HVTextureGL::withImage(*gfx::Image::filled(64, 64, gfx::Color::rgb(1, 0.6, 0)));
    auto blue = HVTextureGL::withImage(*gfx::Image::filled(32, 32, gfx::Color::rgb(0, 0, 1)));
    auto loading = std::make_shared<HVTextureGL>();
    const std::shared_ptr<HVTextureGL> logos[] = {orange, blue, orange, loading, orange, nullptr};
    std::vector<std::shared_ptr<HVMapBoothGL>> booths;
    for (int i = 0; i < 6; ++i) {
        auto b = boothGL(
            rectangle("B" + std::to_string(i), {20.0 + 120 * (i % 3), 20.0 + 100 * (i / 3), 100, 80}));
        if (logos[i]) {
            b->setIconTexture(logos[i]);
            b->setIconVBO(view->scene().makeBoothsIconVBO());
        }
        booths.push_back(b);
    }
    auto group = std::make_shared<HVMapBoothsGroupGL>();
    group->setFontGL(view->scene().font());
    group->setBoothsGL(booths);

    // Runs in the order the logos first show, each booth's square where its label placed it.
    const auto& runs = group->iconRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].texture, orange);
    EXPECT_EQ(runs[1].texture, blue);
    EXPECT_EQ(runs[2].texture, loading);
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_EQ(runs[0].count, 18u);
    EXPECT_EQ(runs[1].first, 18u);
    EXPECT_EQ(runs[2].count, 6u);
    const auto g = HVMapBoothsGroupGL::geometry(booths, view->scene().font());
    ASSERT_EQ(g.icons.size(), 20u);
    const _HVVector3 far = HVMatrix4TransformPoint(booths[4]->matrixIcon(), HVVector3Make(1, 1, 0));
    EXPECT_FLOAT_EQ(g.icons[g.iconIndices[17]].x, far.x) << "the third orange square is the fifth booth's";
    EXPECT_FLOAT_EQ(g.icons[g.iconIndices[17]].y, far.y);
    EXPECT_EQ(g.turnedIcons[g.iconIndices[17]].s, 1);

    show(group, booths, {0, 0, 400, 300});
    gl::CallRecorder recorder;
    view->redraw();
    view->draw();
    // Tops, outlines and labels, then the two logos with pixels.
    EXPECT_EQ(recorder.count("glDrawElements"), 5u) << recorder.text();
    EXPECT_EQ(recorder.count("glDrawArrays"), 0u);

    // Each icon's middle: 40 units square, 10 in from the booth's left and centred on its height.
    auto iconMiddle = [&](int i) {
        const _HVVector3 screen = view->camera().screenVectorfromWorldVector(
            HVVector3Make(float(50 + 120 * (i % 3)), float(60 + 100 * (i / 3)), 10));
        const double scale = view->contentScaleFactor();
        return rgbaAt(view->layer().contents(), int(screen.x * scale), int(screen.y * scale));
    };
    // The booth whose logo is loading shows its fill where the icon will be.
    const std::uint32_t expected[] = {0xff9900ffu, 0x0000ffffu, 0xff9900ffu, 0x7f7f7fffu, 0xff9900ffu};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(iconMiddle(i), expected[i]) << "booth " << i;
}

// A booth with a logo and no label still places its icon in its inner box (it once kept a one-unit square at
// the plan's corner), and draws it there.
TEST_F(Booths, IconOfABoothWithoutALabelSitsInItsInnerBox) {
    auto logo = HVTextureGL::withImage(*gfx::Image::filled(64, 64, gfx::Color::rgb(1, 0.6, 0)));
    std::vector<std::shared_ptr<HVMapBoothGL>> booths;
    for (const char* name : {"Named", ""}) {
        auto b = boothGL(rectangle(name, {20.0 + 200 * booths.size(), 120, 100, 80}));
        b->setIconTexture(logo);
        b->setIconVBO(view->scene().makeBoothsIconVBO());
        booths.push_back(b);
    }
    for (const auto& font : {view->scene().font(), std::shared_ptr<HVFontGL>()}) {
        const auto g = HVMapBoothsGroupGL::geometry(booths, font);
        ASSERT_EQ(g.icons.size(), 8u);
        // Both squares 40 units, 10 in from the booth's left, centred on its height (inner box 80 x 64).
        for (std::size_t b = 0; b < 2; ++b)
            for (std::size_t corner = 0; corner < 4; ++corner) {
                const HVIconVertex& v = g.icons[4 * b + corner];
                EXPECT_FLOAT_EQ(v.x, float(30 + 200 * b + 40 * v.s))
                    << "booth " << b << ", corner " << corner;
                EXPECT_FLOAT_EQ(v.y, float(140 + 40 * v.t)) << "booth " << b << ", corner " << corner;
            }
    }
    auto group = std::make_shared<HVMapBoothsGroupGL>();
    group->setFontGL(view->scene().font());
    group->setBoothsGL(booths);
    show(group, booths, {0, 0, 400, 300});
    view->redraw();
    view->draw();
    const _HVVector3 middle = view->camera().screenVectorfromWorldVector(HVVector3Make(250, 160, 10));
    const double scale = view->contentScaleFactor();
    EXPECT_EQ(rgbaAt(view->layer().contents(), int(middle.x * scale), int(middle.y * scale)), 0xff9900ffu);
}

// A memory warning releases the logos of booths off the screen, but not one that a booth on the screen
// shares (it was released and loaded again at the next frame).
TEST_F(Booths, MemoryWarningKeepsLogosThatTheScreenShows) {
    auto shared = HVTextureGL::withImage(*gfx::Image::filled(64, 64, gfx::Color::rgb(1, 0.6, 0)));
    auto offScreenOnly = HVTextureGL::withImage(*gfx::Image::filled(64, 64, gfx::Color::rgb(0, 0, 1)));
    struct Placed {
        gfx::Rect rect;
        std::shared_ptr<HVTextureGL> logo;
    };
    // The camera shows 400 x 300 units from the corner; the tree's cells are 256 units.
    const Placed placed[] = {
        {{20, 20, 100, 80}, shared}, {{1300, 1300, 100, 80}, shared}, {{1500, 1300, 100, 80}, offScreenOnly}};
    std::vector<std::shared_ptr<HVMapBoothGL>> booths;
    for (const Placed& p : placed) {
        auto b = boothGL(rectangle("B", p.rect));
        b->setIconTexture(p.logo);
        b->setIconVBO(view->scene().makeBoothsIconVBO());
        booths.push_back(b);
    }
    auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 2048, 2048});
    root->subdivideToDepth(3);
    for (const auto& b : booths)
        ASSERT_TRUE(root->addObjectGL(b));
    view->scene().setQuadTreeNode(std::move(root));
    view->scene().setBoothsGL(booths);
    view->camera().eye()->setMatrix(camera2D(0, 0, 2.5f));
    view->redraw();
    view->draw();
    ASSERT_NE(shared->name(), 0u);
    ASSERT_NE(offScreenOnly->name(), 0u);

    view->didReceiveMemoryWarningNotification();
    EXPECT_NE(shared->name(), 0u) << "the booth on the screen still shows it";
    EXPECT_EQ(offScreenOnly->name(), 0u);
}

} // namespace

// In 3D the walls that face away from the eye are culled: the wall facing the eye must still show, whichever
// way the booth's outline turns. Seen from the plan's near side, the lower half of a tall booth's near wall
// lies below its top, in front of an empty floor.
TEST_F(Booths, NearWallShowsInThreeDWhicheverWayTheOutlineTurns) {
    const std::vector<gfx::Point> outline{{100, 100}, {300, 100}, {300, 200}, {100, 200}};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "outline turning the other way" : "outline as drawn");
        std::vector<gfx::Point> points = outline;
        std::vector<std::uint16_t> top{0, 1, 2, 0, 2, 3};
        if (reversed) {
            std::reverse(points.begin(), points.end());
            for (auto& index : top)
                index = std::uint16_t(3 - index);
        }
        view->setWallHeight(40);
        auto b = boothGL(booth("", points, top));
        b->setColorFill(0xff7f9fbf);
        auto group = std::make_shared<HVMapBoothsGroupGL>();
        group->setBoothsGL({b});
        show(group, {b}, {0, 0, 400, 300});
        view->setMode3D(true);
        view->camera().eye()->setMatrix(camera3D(200, -120, 330, 0.6f));
        view->redraw();
        view->draw();
        const _HVVector3 wall = view->camera().screenVectorfromWorldVector(HVVector3Make(200, 100, 10));
        ASSERT_TRUE(view->bounds().contains({wall.x, wall.y})) << wall.x << ", " << wall.y;
        const double scale = view->contentScaleFactor();
        EXPECT_EQ(rgbaAt(view->layer().contents(), int(wall.x * scale), int(wall.y * scale)), 0x7f9fbfffu);
        view->setMode3D(false);
    }
}
