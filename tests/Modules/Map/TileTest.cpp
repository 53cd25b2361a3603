// The plan's tile pyramid on the map view: cells and their textures, the level each visible cell is drawn
// at, coarser levels shown until the finer ones arrive, downloads cancelled and asked for again.
#include "MapSceneSupport.h"
#include "MapViewSupport.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/ImportOperation.h"
#include "Modules/Map/HVMapTileGL.h"
#include "Modules/Map/HVMapTilePyramid.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Net/ImageLoader.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tools/demoevent/Bzip2.h"

namespace {

const std::filesystem::path kTileGolden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";

// Draws the pyramid in an 80 by 60 point view whose files come through the base fixture's loader.
// A test calls showPlan first, since the cells exist only after addTiles, then moves the camera
// and calls frame. The lists of textures are read after that frame.
class TilePyramid : public ServedFilesTest {
protected:
    void SetUp() override {
        ServedFilesTest::SetUp();
        view = std::make_shared<HVMapGLView>(gfx::Rect{0, 0, 80, 60});
        view->setNeedsLayout();
        view->layoutIfNeeded();
        view->setFileLoader(loader);
    }
    // The view goes before the store whose map it was given, and both go before the base fixture
    // takes down its own part.
    void TearDown() override {
        view.reset();
        store.reset();
        ServedFilesTest::TearDown();
    }

    // A map of the size whose plan has `lods` levels, its cells in a quad tree of 256-unit leaves.
    void showPlan(double width, double height, int lods, const std::string& img = "") {
        store = std::make_unique<TestMapStore>(width, height, 10);
        store->map->setImg(fnd::Value(img.empty() ? fileURL("plan.png?w=600&h=300&l=3") : img));
        store->map->setLodValue(lods);
        view->setMap(store->map);
        auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 2048, 2048});
        // 2048 halved three times gives leaves of 256 units, the size of one level 0 cell.
        root->subdivideToDepth(3);
        view->scene().setQuadTreeNode(std::move(root));
        view->addTiles();
        // The tree has to be in the scene before addTiles runs, and it is optimised only once the
        // tiles have been added.
        view->scene().quadTreeNode()->optimize();
    }
    // Gives null when the plan has no cell at that column and row, so a caller that dereferences
    // at once must ask for a cell inside the plan.
    std::shared_ptr<HVMapTileGL> tile(std::uint64_t col, std::uint64_t row) const {
        for (const auto& t : view->tiles().cells())
            if (t->col() == col && t->row() == row)
                return t;
        return nullptr;
    }
    // Drawing is done here and not left to the run loop, so the wanted and loading textures can be
    // read as soon as this returns.
    void frame() {
        view->redraw();
        view->draw();
    }
    // Compares texture objects, not addresses: cells sharing a coarse texture give the same answer
    // for it.
    bool wanted(const std::shared_ptr<HVTextureGL>& texture) const {
        const auto& wanted = view->tiles().texturesToLoad();
        return std::find(wanted.begin(), wanted.end(), texture) != wanted.end();
    }
    // Takes points and scales them to the pixels of the drawn image. 0 stands both for no image
    // and for a fully transparent pixel.
    std::uint32_t pixel(double x, double y) const {
        gfx::ImagePtr image = view->layer().contents();
        const double s = view->contentScaleFactor();
        return image ? rgbaAt(image, int(x * s), int(y * s)) : 0;
    }
    // Fills the texture in the view's context, as the worker would.
    void fill(const std::shared_ptr<HVTextureGL>& texture, const gfx::Color& color) {
        // The texture is created in whichever context is current. A failed assertion here leaves
        // only this helper, and the calling test runs on.
        ASSERT_TRUE(view->context()->makeCurrent());
        texture->fillWithImage(*gfx::Image::filled(256, 256, color));
    }

    std::shared_ptr<HVMapGLView> view;
    std::unique_ptr<TestMapStore> store;
};

TEST_F(TilePyramid, CellsOfLevel0AndTheTexturesOfEveryLevel) {
    showPlan(600, 300, 3);
    // 600 / 256 is 2.3 and 300 / 256 is 1.2, both rounded up: 3 columns by 2 rows.
    ASSERT_EQ(view->tiles().cells().size(), 6u) << "3 columns of 2 rows";
    const std::string base = fileURL("plan");
    auto t = tile(2, 1);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->textures().size(), 3u);
    // The number after the name starts at 1000 and halves with the level, and so do column and
    // row, rounded down. Cell (2, 1) is therefore 1_0 at level 1 and 0_0 at level 2.
    EXPECT_EQ(t->textures()[0]->pathOrUrl(), base + "_1000_2_1.png") << "the address's query is left out";
    EXPECT_EQ(t->textures()[1]->pathOrUrl(), base + "_500_1_0.png");
    EXPECT_EQ(t->textures()[2]->pathOrUrl(), base + "_250_0_0.png");
    EXPECT_EQ(t->textures()[0]->size(), (gfx::Size{256, 256}));
    EXPECT_FALSE(t->textures()[0]->mipmapped());
    // The four cells of a level-1 tile share its texture object.
    EXPECT_EQ(tile(0, 0)->textures()[1], tile(1, 1)->textures()[1]);
    // Column 2 halves to 1 and column 0 stays 0, so these two cells part at level 1. They meet
    // again at level 2, where both are in tile 0_0.
    EXPECT_NE(tile(0, 0)->textures()[1], tile(2, 0)->textures()[1]);
    EXPECT_EQ(tile(0, 0)->textures()[2], t->textures()[2]);
    // The unit square covers the cell at height 1.1.
    const _HVVector3 a = HVMatrix4TransformPoint(t->matrix(), HVVector3Make(0, 0, 0));
    const _HVVector3 b = HVMatrix4TransformPoint(t->matrix(), HVVector3Make(1, 1, 0));
    // Column 2 starts at 2 x 256 = 512 and row 1 at 256. The far corner is at 768 although the
    // plan ends at 600: a cell at the edge keeps its full size.
    EXPECT_FLOAT_EQ(a.x, 512);
    EXPECT_FLOAT_EQ(a.y, 256);
    EXPECT_FLOAT_EQ(a.z, 1.1f);
    EXPECT_FLOAT_EQ(b.x, 768);
    EXPECT_FLOAT_EQ(b.y, 512);
    // The row has the lowest 12 bits, the column the next 12 and the level those above, so 4095 is
    // the highest row or column that stays in its own field. Here the key is 33554432 + 20480 + 6
    // = 33574918.
    EXPECT_EQ(HVMapTileGL::keyForLOD(2, 5, 6), (2u << 24) | (5u << 12) | 6u);

    // Columns from the width: 256 gives one, 257 two, nothing none; no plan or no levels, no tiles.
    for (auto [width, columns] : {std::pair{256.0, 1u}, {257.0, 2u}, {1.0, 1u}, {0.0, 0u}}) {
        showPlan(width, 256, 1);
        EXPECT_EQ(view->tiles().cells().size(), columns) << width;
    }
    // Starts from a plan that has cells, so the empty list below shows that addTiles drops the old
    // ones.
    showPlan(600, 300, 1);
    store->map->setImg(fnd::Value(std::string()));
    view->addTiles();
    EXPECT_TRUE(view->tiles().cells().empty());
    // The image is set again first, so that the missing level count alone accounts for the empty
    // list.
    store->map->setImg(fnd::Value(fileURL("plan.png")));
    store->map->setLod(fnd::Value());
    view->addTiles();
    EXPECT_TRUE(view->tiles().cells().empty());
}

// A tile of level k spans 2^k cells a side, so the matrix scales by 1 / 2^k and shifts by the
// cell's place within the tile. For cell (5, 6) at level 2 that place is 5 mod 4 = 1 and 6 mod 4 =
// 2, giving 0.25 and 0.5. At level 1 it is 1 and 0, giving 0.5 and 0.
TEST(MapTile, TextureMatrixPicksTheCellsPartOfTheLevel) {
    HVMapTileGL cell(5, 6, 3);
    auto corner = [&](std::uint64_t lod, float s, float t) {
        return HVMatrix4TransformPoint(cell.textureMatrix(lod), HVVector3Make(s, t, 0));
    };
    EXPECT_FLOAT_EQ(corner(0, 1, 1).x, 1) << "level 0 shows its whole image";
    EXPECT_FLOAT_EQ(corner(2, 0, 0).x, 0.25f);
    EXPECT_FLOAT_EQ(corner(2, 0, 0).y, 0.5f);
    EXPECT_FLOAT_EQ(corner(2, 1, 1).x, 0.5f);
    EXPECT_FLOAT_EQ(corner(2, 1, 1).y, 0.75f);
    EXPECT_FLOAT_EQ(corner(1, 0, 0).x, 0.5f);
    EXPECT_FLOAT_EQ(corner(1, 0, 0).y, 0);
}

TEST(MapTile, LevelFromTheShortestSideOnTheScreen) {
    struct Case {
        float edge; // points
        double scale;
        std::uint64_t lods, level;
    };
    // What counts is the edge in pixels: 100 points are level 1 at scale 1 but level 0 at scale 2.
    // 128 pixels are already level 1 and 64 level 2, while 50 stay at level 2 and 42 go to level
    // 3. Tiny or zero edges stop at the last level, which is 0 for a plan of one level.
    const Case cases[] = {
        {200, 1, 4, 0}, {128.5f, 1, 4, 0}, {128, 1, 4, 1}, {100, 1, 4, 1},  {64, 1, 4, 2}, {50, 1, 4, 2},
        {42, 1, 4, 3},  {100, 2, 4, 0},    {64, 2, 4, 1},  {40, 2, 4, 1},   {32, 2, 4, 2}, {21, 2, 4, 3},
        {5, 2, 4, 3},   {0, 2, 4, 3},      {5, 1, 1, 0},   {1000, 2, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HVMapTilePyramid::levelForEdge(c.edge, c.scale, c.lods), c.level)
            << c.edge << " points at scale " << c.scale;
}

TEST_F(TilePyramid, VisibleCellsAskForTheLevelTheirSizeCallsFor) {
    showPlan(2048, 2048, 4);
    struct Case {
        double screenScale;
        float unitsPerPoint;
        std::uint64_t level, cameraLevel;
    };
    // A cell is 256 units: at 2 units a point it is 128 points, 256 pixels at scale 2.
    const Case cases[] = {{2, 2, 0, 0}, {2, 4, 1, 1}, {2, 8, 2, 2},
                          {1, 4, 2, 2}, {1, 2, 1, 1}, {2, 40, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenScale) + " x " + std::to_string(c.unitsPerPoint));
        view->setContentScaleFactor(c.screenScale);
        view->layoutIfNeeded();
        view->camera().eye()->setMatrix(camera2D(0, 0, c.unitsPerPoint));
        frame();
        // Guards the checks that a level is not wanted, which an empty list would pass without
        // proving anything.
        ASSERT_FALSE(view->tiles().texturesToLoad().empty());
        EXPECT_TRUE(wanted(tile(0, 0)->textures()[c.level]));
        // The other levels must stay out of the list: a coarser one is drawn if it happens to be
        // there but is not asked for as a stand-by.
        for (std::uint64_t k = 0; k < 4; ++k) {
            if (k != c.level) {
                EXPECT_FALSE(wanted(tile(0, 0)->textures()[k])) << "level " << k;
            }
        }
        // The same choice made from the camera instead of a cell's edge: 4 units a point at scale
        // 2 is 0.5 pixels a unit, level 1, and 40 units a point is 0.05, held at level 3.
        const double pixelsPerUnit = view->camera().eye()->scale() * view->contentScaleFactor();
        EXPECT_EQ(HVMapTilePyramid::levelForScale(pixelsPerUnit, store->map->lodValue()), c.cameraLevel);
    }
}

TEST_F(TilePyramid, CoarserLevelShowsUntilTheFinerOneArrives) {
    showPlan(512, 512, 2);
    view->camera().eye()->setMatrix(camera2D(0, 0, 1)); // cell (0, 0) fills the view: level 0
    frame();
    auto cell = tile(0, 0);
    EXPECT_EQ(view->tiles().texturesToLoad(), std::vector{cell->textures()[0]}) << "nothing for the fallback";
    EXPECT_EQ(pixel(40, 30), 0u);

    // Filled by hand, without a download, so the order of arrival is fixed: the coarser level
    // first. Pixels read as red, green, blue, alpha, which makes opaque blue 0x0000ffff.
    fill(cell->textures()[1], gfx::Color::rgb(0, 0, 1));
    frame();
    EXPECT_EQ(pixel(40, 30), 0x0000ffffu) << "the coarser level meanwhile";
    // Having something to show does not end the request for the right level.
    EXPECT_EQ(view->tiles().texturesToLoad(), std::vector{cell->textures()[0]});

    fill(cell->textures()[0], gfx::Color::rgb(1, 0, 0));
    frame();
    EXPECT_EQ(pixel(40, 30), 0xff0000ffu);
    EXPECT_TRUE(view->tiles().texturesToLoad().empty());
}

TEST_F(TilePyramid, CellScrolledOffCancelsItsDownloadAndAsksAgainWhenItReturns) {
    // The stalled answer keeps the download open across the frames below. Otherwise it could end
    // by itself and there would be nothing left to cancel.
    server->addFault({eventserver::Fault::Kind::Stall, "/files/42/", 0, "", 0, -1});
    showPlan(1024, 256, 1);
    auto first = tile(0, 0)->textures()[0], third = tile(2, 0)->textures()[0];
    view->camera().eye()->setMatrix(camera2D(0, 0, 1));
    frame();
    EXPECT_TRUE(view->textureManager()->isLoading(first));
    // The pyramid's own record of running loads has to agree with the texture manager's.
    EXPECT_EQ(view->tiles().texturesLoading().count(first), 1u);

    // The view now spans 600 to 680, inside column 2, which runs from 512 to 768.
    view->camera().eye()->setMatrix(camera2D(600, 0, 1));
    frame();
    EXPECT_TRUE(view->textureManager()->isLoading(third));
    EXPECT_FALSE(view->textureManager()->isLoading(first)) << "cancelled when it left the screen";
    EXPECT_EQ(view->tiles().texturesLoading().count(first), 0u);

    view->camera().eye()->setMatrix(camera2D(0, 0, 1));
    frame();
    EXPECT_TRUE(view->textureManager()->isLoading(first));
    EXPECT_FALSE(view->textureManager()->isLoading(third));
}

TEST_F(TilePyramid, FailedTileIsAskedForAgainAtTheNextFrameThatWantsIt) {
    showPlan(256, 256, 1); // nothing is served: every tile fails
    view->camera().eye()->setMatrix(camera2D(0, 0, 1));
    frame();
    auto texture = tile(0, 0)->textures()[0];
    // Without a load seen running, the wait below would end at once and prove nothing.
    ASSERT_TRUE(view->textureManager()->isLoading(texture));
    ASSERT_TRUE(until([&] { return !view->textureManager()->isLoading(texture); }, view->textureManager()));
    EXPECT_EQ(texture->name(), 0u);
    EXPECT_FALSE(view->needsRedraw()) << "a failure asks for no frame";
    // The failure leaves nothing behind that blocks a new try. As it does not ask for a redraw
    // either, a dead address is not retried in a loop but waits for the next frame drawn for
    // another reason.
    frame();
    EXPECT_TRUE(view->textureManager()->isLoading(texture));
}

// The first map of the demo event, imported into the store.
std::shared_ptr<HVMap> demoMap(store::Context& context) {
    auto event = HVEvent::insertInManagedObjectContext(context);
    ImportOperation parser;
    parser.setEvent(event);
    auto module = HVMapModule::insertInManagedObjectContext(context);
    auto text = demoevent::readBzip2File(SARVIK_SOURCE_DIR "/Resources/Event42/Modules.json");
    std::optional<HVError> error;
    // An unreadable file and a failed parse both end in null, which the caller asserts on.
    if (!text || !module->parseJSON(fnd::parseJSON(*text)["modules"]["map"][0], &parser, 3, &error))
        return nullptr;
    // The map is picked by its identifier, so the order of the module's maps does not matter.
    for (const auto& map : module->maps())
        if (map->idValue() == 1)
            return map;
    return nullptr;
}

TEST_F(TilePyramid, DemoPlanComesFromTheShippedTilesAndGoldenFramesAtThreeZooms) {
    fnd::Bundle::setMainPath(SARVIK_SOURCE_DIR "/Resources");
    // Wanted only for its context, into which the demo event is imported; the 1 by 1 map is not
    // shown.
    store = std::make_unique<TestMapStore>(1, 1, 10);
    auto map = demoMap(*store->context);
    ASSERT_TRUE(map);
    // Replaces the fixture's view with a larger one, so layout and loader have to be set up again.
    view = std::make_shared<HVMapGLView>(gfx::Rect{0, 0, 160, 128});
    view->setNeedsLayout();
    view->layoutIfNeeded();
    view->setFileLoader(std::make_shared<HVFileLoader>(42));
    view->setMap(map);
    auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 2048, 2048});
    root->subdivideToDepth(3);
    view->scene().setQuadTreeNode(std::move(root));
    view->addTiles();
    ASSERT_EQ(view->tiles().cells().size(), 56u) << "8 x 7 cells";
    // The worker has to finish first; the run loop then handles what it left for the main thread.
    auto settleTextures = [&] {
        view->textureManager()->waitForWorker();
        fnd::RunLoop::main().runUntilIdle();
    };
    struct Zoom {
        const char* name;
        _HVMatrix4 camera;
    };
    // At 12.5 units a point the 160 by 128 view spans 2000 by 1600 units. At 1.5 a cell is about
    // 171 points wide, more than the 128 pixels where level 1 begins.
    const Zoom zooms[] = {
        {"TiledPlanWhole", camera2D(0, 0, 12.5f)},     // the whole plan, level 1
        {"TiledPlanHall", camera2D(300, 200, 4)},      // a part of it, level 1 still
        {"TiledPlanBooths", camera2D(400, 300, 1.5f)}, // close: level 0
    };
    for (const Zoom& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        view->camera().eye()->setMatrix(zoom.camera);
        frame(); // asks for the shipped tiles: they answer at once
        settleTextures();
        // The list still dates from the frame before the textures arrived, so it names what was
        // asked for. The next frame builds it anew and finds nothing to ask.
        for (const auto& texture : view->tiles().texturesToLoad())
            EXPECT_NE(texture->name(), 0u) << texture->pathOrUrl();
        frame();
        EXPECT_TRUE(view->tiles().texturesToLoad().empty());
        EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kTileGolden, "ModulesMap", zoom.name));
    }
    EXPECT_EQ(net::ImageLoader::shared().runningDownloads(), 0u) << "nothing was downloaded";

    // One finer tile missing: its cell shows the coarser level until it is back.
    auto missing = tile(1, 1)->textures()[0];
    ASSERT_NE(missing->name(), 0u);
    ASSERT_TRUE(view->context()->makeCurrent());
    missing->flush();
    // This one frame both draws the coarser level in the gap and asks for the flushed texture
    // again.
    frame();
    EXPECT_TRUE(
        imageMatchesGolden(view->layer().contents(), kTileGolden, "ModulesMap", "TiledPlanOneFinerMissing"));
    settleTextures();
    EXPECT_NE(missing->name(), 0u) << "asked for again and back from the shipped copy";
}

} // namespace
