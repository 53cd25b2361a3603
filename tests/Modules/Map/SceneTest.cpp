// Scene building on llvmpipe: a shown map's quad tree, booths and their groups, palette colours, pins, the
// home cameras and zoom limits, and the points of interest once their type images have answered from the
// organiser-server stand-in.
#include "MapSceneSupport.h"
#include "MapViewSupport.h"

#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapPOIType.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Base/UI/HVMapPin.h"
#include "Modules/Map/FanloMenuItem.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapBoothsGroupGL.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPinGL.h"

#include <cmath>

namespace {

// Fixture for scene building: a 1000 x 800 plan with walls 10 high, shown in a 320 x 240 view. The
// helpers add model objects to the store, then show() has the scene built from them. A change to
// the model after that needs another show() to be seen by these tests.
class Scene : public ServedFilesTest {
protected:
    // The base set-up comes first because the view takes its file loader from there. The view is
    // laid out before a map is shown, as the home camera and zoom limits depend on its size.
    void SetUp() override {
        ServedFilesTest::SetUp();
        store = std::make_unique<TestMapStore>(1000, 800, 10);
        store->map->setIdValue(7);
        store->map->setMaxzoomValue(4);
        view = std::make_shared<HVMapGLView>(gfx::Rect{0, 0, 320, 240});
        view->setNeedsLayout();
        view->layoutIfNeeded();
        view->setFileLoader(loader);
        // Keeps each menu in the order it is built, so a test can count menus as well as look at
        // their items. The lambda holds the fixture by its bare pointer; TearDown lets go of the
        // view while the fixture is still whole.
        view->onAddPOIsMenu = [this](const std::vector<std::shared_ptr<FanloMenuItem>>& items) {
            menus.push_back(items);
        };
    }
    // The reverse of SetUp: the view goes before the store whose objects it shows, and the base
    // with its server comes last.
    void TearDown() override {
        view.reset();
        store.reset();
        ServedFilesTest::TearDown();
    }

    // Creates the booth layer on first use, so a map keeps no layer at all until a test adds a
    // booth or sets the layer's size.
    std::shared_ptr<HVMapBooths> layer() {
        if (!store->map->booths())
            store->map->setBooths(HVMapBooths::insertInManagedObjectContext(*store->context));
        return store->map->booths();
    }
    // A booth of the outline, triangulated as a fan, named as given (an empty name has no label).
    std::shared_ptr<HVMapBooth> booth(const std::vector<gfx::Point>& outline, const std::string& name = "") {
        auto b = HVMapBooth::insertInManagedObjectContext(*store->context);
        b->setName(fnd::Value(name));
        b->setPts(fnd::Value(packPoints(outline)));
        // n points give n - 2 triangles that share point 0: a rectangle becomes (0, 1, 2) and (0,
        // 2, 3). This covers the outline correctly when it is convex. Writing the bound as i + 1 <
        // size also keeps an empty outline from wrapping below zero.
        std::vector<std::uint16_t> fan;
        for (std::size_t i = 1; i + 1 < outline.size(); ++i)
            fan.insert(fan.end(), {0, std::uint16_t(i), std::uint16_t(i + 1)});
        b->setIndices(indexBytes(fan));
        // The box starts inside out, so the first point sets both corners. The outline needs at
        // least one point for the box to mean anything.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const gfx::Point& p : outline) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        b->setBbox(mapValueFromRect({x0, y0, x1 - x0, y1 - y0}));
        b->setInnerbox(mapValueFromRect({x0, y0, x1 - x0, y1 - y0}));
        layer()->addBoothsObject(b);
        return b;
    }
    // The corners follow each other round the edge, as the fan in booth() needs; crossed corners
    // would give overlapping triangles.
    std::shared_ptr<HVMapBooth> rectangle(const gfx::Rect& r, const std::string& name = "") {
        return booth({{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}},
                     name);
    }
    // A round booth of n points: 2n vertices without a label.
    std::shared_ptr<HVMapBooth> round(gfx::Point centre, int n) {
        // A radius of 50 keeps a booth centred at (128, 128) between 78 and 178, well inside one
        // 256-unit cell, so it does not straddle quad tree nodes.
        std::vector<gfx::Point> outline;
        for (int i = 0; i < n; ++i)
            outline.push_back(
                {centre.x + 50 * std::cos(2 * M_PI * i / n), centre.y + 50 * std::sin(2 * M_PI * i / n)});
        return booth(outline);
    }
    // An empty string stands for an image the type does not have.
    std::shared_ptr<HVMapPOIType> poiType(int id, const std::string& image, const std::string& selected) {
        auto type = HVMapPOIType::insertInManagedObjectContext(*store->context);
        type->setIdValue(id);
        type->setImage(fnd::Value(image));
        type->setImageSelected(fnd::Value(selected));
        return type;
    }
    std::shared_ptr<HVMapPOI> poi(const std::shared_ptr<HVMapPOIType>& type, gfx::Point at) {
        auto p = HVMapPOI::insertInManagedObjectContext(*store->context);
        p->setType(type);
        p->setPosition(fnd::Value::array({at.x, at.y}));
        store->map->addPoisObject(p);
        return p;
    }
    std::shared_ptr<HVMapPin> pin(const std::string& title, gfx::Point at) {
        auto p = std::make_shared<HVMapPin>();
        p->setTitle1(title);
        p->setPosition(at);
        return p;
    }
    // displayMap only queues the build; turning the main loop until it is idle carries it out.
    // Tests that check the state in between call the two steps themselves.
    void show(const std::vector<std::shared_ptr<HVMapPin>>& pins = {}) {
        view->displayMap(store->map, pins);
        fnd::RunLoop::main().runUntilIdle();
    }
    // Null when the scene holds no drawable for the booth. A rebuild makes new drawables, so look
    // them up again after each show().
    std::shared_ptr<HVMapBoothGL> boothGL(const std::shared_ptr<HVMapBooth>& booth) const {
        for (const auto& b : view->scene().boothsGL())
            if (b->booth() == booth)
                return b;
        return nullptr;
    }
    // Counts the groups held by this node itself, without its children, which lets a test tell a
    // group at the root from one further down.
    std::uint64_t groupsIn(const HVQuadTreeNode& node) const {
        std::uint64_t n = 0;
        for (const auto& object : node.objects())
            n += object->sceneKind() == HVSceneKind::BoothsGroup;
        return n;
    }

    std::unique_ptr<TestMapStore> store;
    std::shared_ptr<HVMapGLView> view;
    std::vector<std::vector<std::shared_ptr<FanloMenuItem>>> menus;
};

TEST_F(Scene, ShownMapIsBuiltAtTheNextTurnWithBoothsOrElseExhibitorLocations) {
    auto a = rectangle({100, 100, 80, 60}, "A1");
    auto b = rectangle({600, 400, 80, 60}, "B2");
    view->displayMap(store->map, {});
    EXPECT_FALSE(view->sceneBuilt());
    EXPECT_TRUE(view->scene().boothsGL().empty()) << "nothing until the main queue turns";
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(view->sceneBuilt());
    ASSERT_EQ(view->scene().boothsGL().size(), 2u);
    // A booth without a group has no vertex buffer, so a nonzero VBO shows that grouping reached
    // it.
    EXPECT_NE(boothGL(a)->buffers().VBO, 0u) << "in a group";
    EXPECT_NE(boothGL(b)->buffers().VBO, 0u);
    EXPECT_FALSE(view->scene().exhibitorsLocations());
    EXPECT_FLOAT_EQ(view->wallHeight(), 10);

    // A map without booths keeps the exhibitor locations on it.
    auto other = HVMap::insertInManagedObjectContext(*store->context);
    other->setIdValue(8);
    other->setSize(fnd::Value::array({500.0, 500.0}));
    // Two locations on map 8 and one on map 7: the scene must pick by map id and end up with 2,
    // not 3.
    for (int mapId : {8, 8, 7}) {
        auto location = HVExhibitorLocation::insertInManagedObjectContext(*store->context);
        location->setMapIdValue(mapId);
    }
    view->displayMap(other, {});
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(view->scene().boothsGL().empty());
    ASSERT_TRUE(view->scene().exhibitorsLocations());
    EXPECT_EQ(view->scene().exhibitorsLocations()->size(), 2u);
}

TEST(QuadTreeRoot, SmallestPowerOfTwoCellsThatHoldThePlan) {
    struct Case {
        double w, h;
        bool sized;
        gfx::Rect rect;
        std::uint64_t depth;
    };
    // With sized set, each side is rounded up by itself to a power of two, at least 256, and the
    // depth is the number of halvings from the longer side down to 256: 4096 takes 4, 1024 takes
    // 2, 256 takes none. Without it the root is the plan's own rectangle.
    const Case cases[] = {
        {3000, 2000, true, {0, 0, 4096, 2048}, 4}, {2000, 1600, true, {0, 0, 2048, 2048}, 3},
        {513, 300, true, {0, 0, 1024, 512}, 2}, // just past 512: the next power of two
        {512, 256, true, {0, 0, 512, 256}, 1},     {100, 40, true, {0, 0, 256, 256}, 0},
        {700, 500, false, {0, 0, 700, 500}, 3},
    };
    for (const Case& c : cases) {
        const auto root = HVMapScene::quadTreeRootFor(c.w, c.h, c.sized);
        EXPECT_EQ(root.rect, c.rect) << c.w << " x " << c.h;
        EXPECT_EQ(root.depth, c.depth) << c.w << " x " << c.h;
    }
}

TEST_F(Scene, PlanJustWiderThanAPowerOfTwoKeepsItsLastTiles) {
    store = std::make_unique<TestMapStore>(520, 200, 10);
    store->map->setImg(fnd::Value(fileURL("plan.png?w=520&h=200&l=1")));
    store->map->setLodValue(1);
    show();
    // Tiles are 256 wide: 520 needs three columns and 200 a single row. A root only 512 wide would
    // leave the third column outside the tree, so the root must be 1024.
    ASSERT_EQ(view->tiles().cells().size(), 3u);
    EXPECT_EQ(view->scene().quadTreeNode()->allObjectsCount(), 3u) << "the tile from 512 to 768 is in the tree";
}

TEST_F(Scene, GroupsStayBelowTheVertexLimitPerNode) {
    struct Case {
        const char* name;
        int lastBoothPoints; // seven round booths of 1024 points (2048 vertices) and this one
        std::uint64_t rootGroups, groups;
    };
    // Seven booths make 7 * 2048 = 14336 vertices. With 2046 more the root has 16382 and takes one
    // group; with 2048 more it reaches 16384 and takes none, and its two occupied quarters, at 4 *
    // 2048 = 8192 vertices each, make one group apiece.
    const Case cases[] = {{"16382 vertices: one group", 1023, 1, 1}, {"16384: the children's", 1024, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case, or the second would also count the first one's booths. The
        // view is reused, and show() replaces its scene.
        store = std::make_unique<TestMapStore>(1000, 800, 10);
        // In two quarters of the plan only: the quarters without booths make no group.
        const gfx::Point centres[] = {{128, 128}, {384, 128}, {128, 384}, {384, 384},
                                      {640, 128}, {896, 128}, {640, 384}, {896, 384}};
        for (int i = 0; i < 8; ++i)
            round(centres[i], i == 7 ? c.lastBoothPoints : 1024);
        show();
        EXPECT_EQ(groupsIn(*view->scene().quadTreeNode()), c.rootGroups);
        EXPECT_EQ(view->scene().boothsGroupsGL().size(), c.groups);
        // Wherever the groups end up, no booth may be left without buffers.
        for (const auto& b : view->scene().boothsGL())
            EXPECT_NE(b->buffers().VBO, 0u);
    }
}

TEST_F(Scene, BoothsStraddlingAFullNodesChildrenGetAGroupOfTheirOwn) {
    const gfx::Point centres[] = {{128, 128}, {384, 128}, {128, 384}, {384, 384},
                                  {640, 128}, {896, 128}, {640, 384}, {896, 384}};
    // Eight booths of 2048 vertices make 16384, which puts the root's subtree at the limit and
    // sends the grouping down to the two occupied quarters.
    for (const gfx::Point& centre : centres)
        round(centre, 1024);
    // Across the middle of the root: it stays at the root, whose subtree is over the limit.
    auto across = rectangle({300, 300, 424, 424}, "Central");
    show();
    // The root's one group holds the booth that spans 300 to 724 and so crosses the middle at 512.
    // Together with the two quarters' groups that makes three. Without it the booth would fit no
    // child and never be drawn.
    EXPECT_EQ(groupsIn(*view->scene().quadTreeNode()), 1u);
    EXPECT_EQ(view->scene().boothsGroupsGL().size(), 3u);
    ASSERT_TRUE(boothGL(across));
    EXPECT_NE(boothGL(across)->buffers().VBO, 0u) << "its top, walls and label are drawn";
    EXPECT_GT(boothGL(across)->IBOTextCount(), 0u);
}

TEST_F(Scene, PaletteColoursAndIndicesPastThePaletteKeepTheDefaults) {
    auto b = rectangle({100, 100, 80, 60});
    // Border 1, text 2, fill 7 (past the palette), selected 0.
    b->setIColorsValue(std::int32_t(1u << 24 | 2u << 16 | 7u << 8 | 0u));
    // The layer packs its own two indices the same way: highlighted in the second byte, visited in
    // the lowest.
    layer()->setIColorsValue(2 << 8 | 9); // highlighted 2, visited 9 (past it)
    // The first build has no map module and hence no palette, which shows the defaults that
    // out-of-range indices must fall back to later.
    show();
    ASSERT_TRUE(boothGL(b));
    EXPECT_EQ(boothGL(b)->colorFill(), 0xFF7F7F7Fu) << "without a palette";
    EXPECT_EQ(boothGL(b)->colorBorder(), 0xFFFFFFFFu);
    EXPECT_EQ(view->scene().colorHighlighted(), 0xFF00FF00u);
    EXPECT_EQ(view->scene().colorVisit(), 0xFF00FFFFu);

    // Palette entries are four bytes each, lowest byte first: 0xFFFF0000 is stored as 00 00 FF FF.
    // Three colours and the stray byte make 13 bytes, and the valid indices are 0 to 2.
    auto module = HVMapModule::insertInManagedObjectContext(*store->context);
    fnd::Bytes palette;
    for (std::uint32_t argb : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu})
        for (int shift = 0; shift < 32; shift += 8)
            palette.push_back(std::uint8_t(argb >> shift));
    palette.push_back(0xAB); // a torn last entry is no colour
    module->setColors(fnd::Value(palette));
    store->map->setMapModule(module);
    // Colours are resolved while the scene is built, so the map has to be shown again for the
    // palette to take effect.
    show();
    ASSERT_TRUE(boothGL(b));
    EXPECT_EQ(boothGL(b)->colorBorder(), 0xFF00FF00u);
    EXPECT_EQ(boothGL(b)->colorText(), 0xFF0000FFu);
    EXPECT_EQ(boothGL(b)->colorSelected(), 0xFFFF0000u);
    EXPECT_EQ(boothGL(b)->colorFill(), 0xFF7F7F7Fu) << "index 7 is past the palette";
    EXPECT_EQ(view->scene().colorHighlighted(), 0xFF0000FFu);
    EXPECT_EQ(view->scene().colorVisit(), 0xFF00FFFFu) << "index 9 is past the palette";
}

// Pins can arrive between displayMap and the build it queues. Such a pin must survive that build
// and come after the pins passed in.
TEST_F(Scene, PinsGivenAddedInTheSameTurnAndRemoved) {
    auto kiosk = pin("You are here", {500, 400});
    auto first = pin("Booth", {100, 100});
    view->displayMap(store->map, {first});
    view->addPin(kiosk); // the map screen's own pin, in the same turn
    EXPECT_TRUE(view->scene().pinsGL().empty());
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(view->scene().pinsGL().size(), 2u);
    EXPECT_EQ(view->scene().pinsGL()[0]->pin(), first);
    EXPECT_EQ(view->scene().pinsGL()[1]->pin(), kiosk) << "after the given pins";
    EXPECT_FALSE(view->autozoomOnPathFinding()) << "pins were given";
    // The plan has no booths or tiles here, so the tree holds just the two pins.
    EXPECT_EQ(view->scene().quadTreeNode()->allObjectsCount(), 2u);

    // Drawing clears the pending redraw. Without it the next check could not tell whether removing
    // an unknown pin had asked for one.
    view->draw();
    view->removePin(pin("Never added", {1, 1}));
    EXPECT_FALSE(view->needsRedraw()) << "nothing changed";
    EXPECT_EQ(view->scene().pinsGL().size(), 2u);
    // Removal has to take the pin out of both the list and the quad tree; one left in the tree
    // could still be found there after it is gone from the list.
    view->removePin(first);
    EXPECT_TRUE(view->needsRedraw());
    ASSERT_EQ(view->scene().pinsGL().size(), 1u);
    EXPECT_EQ(view->scene().quadTreeNode()->allObjectsCount(), 1u);

    // Showing the map again without pins drops the one added by hand too, and lets a found route
    // zoom the view once more.
    show();
    EXPECT_TRUE(view->scene().pinsGL().empty());
    EXPECT_TRUE(view->autozoomOnPathFinding()) << "no pins";
}

TEST_F(Scene, HomeCamerasAndZoomLimits) {
    // Wider but lower than the 1000 x 800 plan, so the two limits come from different sources:
    // width 1200 from the layer, height 800 from the plan.
    layer()->setSize(fnd::Value::array({1200.0, 700.0}));
    show();
    EXPECT_EQ(view->camera().maxWidth(), 1200) << "the booth layer is wider than the plan";
    EXPECT_EQ(view->camera().maxHeight(), 800);
    // The smaller of 320 / 1200 and 240 / 800 (0.267 and 0.3), so that both sides fit. The upper
    // limit of 4 is the map's maxzoom.
    EXPECT_DOUBLE_EQ(view->camera().minimumScale(), 320.0 / 1200);
    EXPECT_DOUBLE_EQ(view->camera().maximumScale(), 4);
    // The eye's matrix holds map units per point, the inverse of the zoom: 1200 / 320 = 3.75 is
    // larger than 800 / 240 = 3.33 and so decides.
    EXPECT_FLOAT_EQ(view->camera().eye()->matrix().m00, 3.75f) << "the whole plan fits the view";
    EXPECT_FLOAT_EQ(view->camera().eye()->matrix().m11, 3.75f);
    EXPECT_FLOAT_EQ(view->camera().eye()->matrix().m22, 3000);

    view->setMode3D(true);
    const _HVMatrix4& eye = view->camera().eye()->matrix();
    // The eye stands at the middle of the 1200-unit width and beyond the 800-unit height, looking
    // back over the plan from above.
    EXPECT_FLOAT_EQ(eye.m30, 600);
    EXPECT_FLOAT_EQ(eye.m31, 1040);
    EXPECT_FLOAT_EQ(eye.m32, 1000);
    EXPECT_FLOAT_EQ(eye.m12, -0.7818315f);
    // The plan's middle lies ahead of the eye, below it.
    const _HVVector3 middle = view->camera().screenVectorfromWorldVector(HVVector3Make(600, 400, 0));
    EXPECT_GT(middle.x, 0);
    EXPECT_LT(middle.x, 320);
    EXPECT_GT(middle.y, 0);
    EXPECT_LT(middle.y, 240);

    // Leaving 3D returns to the flat home camera, with the eye back at the left edge.
    view->setMode3D(false);
    EXPECT_FLOAT_EQ(view->camera().eye()->matrix().m00, 3.75f);
    EXPECT_FLOAT_EQ(view->camera().eye()->matrix().m30, 0);
}

// Adds the type images to the server. missing.png is left out on purpose, so asking for it gets a
// 404.
class ScenePOIs : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        for (const char* name : {"cafe.png", "cafe_on.png", "wc.png", "lift.png"})
            serve(name, pngOf(24, 24, gfx::Color::rgb(0.2, 0.6, 0.9)));
    }
    // The menu is handed over once the type images have answered, so its arrival marks the end of
    // loading. Earlier menus are not cleared, so this can wait for the first menu only.
    bool menuBuilt() {
        return until([&] { return !menus.empty(); }, view->textureManager());
    }
};

TEST_F(ScenePOIs, LayerWaitsForEveryDistinctAddressAndEmptyOnesAnswerAtOnce) {
    auto cafe = poiType(1, fileURL("cafe.png"), fileURL("cafe_on.png"));
    auto stairs = poiType(2, fileURL("lift.png"), "");          // no selected image
    auto wc = poiType(3, fileURL("wc.png"), fileURL("wc.png")); // one file for both
    auto bare = poiType(4, "", "");
    auto lost = poiType(5, fileURL("missing.png"), ""); // answers 404: counted, without an image
    poi(cafe, {100, 100});
    poi(stairs, {200, 100});
    poi(wc, {300, 100});
    poi(cafe, {400, 100});
    poi(bare, {500, 100});
    poi(lost, {600, 100});
    show();
    ASSERT_TRUE(menuBuilt());
    fnd::RunLoop::main().runUntilIdle();
    // The count must also come down for the 404. If a failed image were not counted as answered,
    // the layer would wait for it for ever.
    EXPECT_EQ(view->scene().poisImagesToLoadCount(), 0u);
    // Six points but five types: the two cafes share one. The menu has an item for each type in
    // use, including those without an image.
    ASSERT_EQ(view->scene().poisTypes().size(), 5u);
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].size(), 5u);
    EXPECT_FALSE(menus[0][4]->image());
    EXPECT_TRUE(menus[0][0]->image() && menus[0][0]->highlightedImage());
    EXPECT_TRUE(menus[0][1]->image());
    EXPECT_FALSE(menus[0][1]->highlightedImage());
    EXPECT_TRUE(menus[0][2]->image() && menus[0][2]->highlightedImage()) << "one answer fills both";
    EXPECT_FALSE(menus[0][3]->image());
    EXPECT_EQ(menus[0][0]->type(), FanloMenuItem::Toggle);
    EXPECT_EQ(menus[0][0]->bounds(), (gfx::Rect{0, 0, 44, 44}));
    // Both images of this type have the same address, which is fetched once.
    EXPECT_EQ(requestsFor("wc.png"), 1u);

    // One sprite for each point, in the order the points were added, so 0 and 3 are the two cafes.
    // Types without an image still get their sprites.
    ASSERT_EQ(view->scene().poisGL().size(), 6u);
    for (const auto& sprite : view->scene().poisGL()) {
        EXPECT_TRUE(sprite->hidden()) << "shown once its type is chosen";
        EXPECT_EQ(sprite->size(), (gfx::Size{32, 32}));
        EXPECT_FLOAT_EQ(sprite->matrix().m32, 10);
    }
    EXPECT_EQ(view->scene().poisGL()[0]->texture(), view->scene().poisGL()[3]->texture()) << "one texture a type";
    EXPECT_NE(view->scene().poisGL()[0]->texture()->name(), 0u);
    // The argument is the type's position in the menu, not its id: 0 is the cafe type, whose id is
    // 1.
    view->showPOIType(0);
    EXPECT_FALSE(view->scene().poisGL()[0]->hidden());
    EXPECT_FALSE(view->scene().poisGL()[3]->hidden());
    EXPECT_TRUE(view->scene().poisGL()[1]->hidden());
    view->hidePOIType(0);
    EXPECT_TRUE(view->scene().poisGL()[0]->hidden());
}

TEST_F(ScenePOIs, MapWithoutPointsOfInterestAsksForNothingAndBuildsNoMenu) {
    // The type is in the store, but images are gathered from the points on the map, so an unused
    // type costs no request.
    poiType(1, fileURL("cafe.png"), fileURL("cafe_on.png")); // a type no point uses
    show();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(menus.empty());
    EXPECT_TRUE(view->scene().poisGL().empty());
    EXPECT_EQ(requestsFor("cafe"), 0u);
}

TEST_F(ScenePOIs, AnswersForAMapNoLongerShownAreIgnored) {
    poi(poiType(1, fileURL("slow.png"), ""), {100, 100});
    serve("slow.png", pngOf(24, 24, gfx::Color::rgb(1, 0, 0)));
    // The stalled answer keeps the first map's image under way while another map is shown. The
    // prefix limits the stall to this file, so wc.png can still load.
    eventserver::Fault stall;
    stall.kind = eventserver::Fault::Kind::Stall;
    stall.pathPrefix = "/files/42/slow.png";
    server->addFault(stall);
    show();
    // Waits until the request has reached the server. Changing maps sooner could mean there is no
    // late answer left to ignore.
    ASSERT_TRUE(until([&] { return requestsFor("slow.png") == 1; }, nullptr));
    EXPECT_EQ(view->scene().poisImagesToLoadCount(), 1u);

    auto other = HVMap::insertInManagedObjectContext(*store->context);
    other->setSize(fnd::Value::array({500.0, 500.0}));
    auto p = HVMapPOI::insertInManagedObjectContext(*store->context);
    p->setType(poiType(2, fileURL("wc.png"), ""));
    p->setPosition(fnd::Value::array({50.0, 50.0}));
    other->addPoisObject(p);
    view->displayMap(other, {});
    // This menu belongs to the second map, as the first map's image is still held back.
    ASSERT_TRUE(menuBuilt());
    server->clearFaults(); // the first map's image answers now
    // Waits for the late download to finish, and the next line lets its answer reach the main
    // queue. Without both, the checks could pass simply because nothing had arrived yet.
    fnd::RunLoop::main().runUntil([] { return net::ImageLoader::shared().runningDownloads() == 0; }, 10);
    fnd::RunLoop::main().runUntilIdle();
    // The late answer must neither build a second menu nor add sprites: the one sprite left is the
    // second map's.
    EXPECT_EQ(menus.size(), 1u);
    ASSERT_EQ(view->scene().poisGL().size(), 1u);
    EXPECT_EQ(view->scene().poisGL()[0]->poi(), p);
}

} // namespace
