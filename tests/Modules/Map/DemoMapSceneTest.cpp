// The demo event's maps shown whole: golden frames in 2D and 3D with tiles, booths, labels, icons, pins and
// points of interest, and with the radial menu of point-of-interest types open; the obstacle grid drawn from
// the scene's booths is the one drawn from their points; the marker keeps its texture after a pin; the
// outdoor map without booths keeps its exhibitor locations. Files come from the shipped demo event.
#include "MapViewSupport.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/ImportOperation.h"
#include "Base/Network/HVFileLoader.h"
#include "Base/UI/HVMapPin.h"
#include "Modules/Map/FanloMenu.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVPathFindingGrid.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Settle.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tools/demoevent/Bzip2.h"

#include <filesystem>

namespace {

const std::filesystem::path kSceneGolden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Map/golden";

fnd::Value shipped(const char* name) {
    auto text = demoevent::readBzip2File(std::string(SARVIK_SOURCE_DIR "/Resources/Event42/") + name);
    return text ? fnd::parseJSON(*text) : fnd::Value();
}

class DemoMaps : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::main().setClock(nullptr); // the driver's virtual clock
        const std::filesystem::path tmp = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "demomaps" /
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(tmp);
        fnd::setCachesDirectory((tmp / "Caches").string());
        fnd::Bundle::setMainPath(SARVIK_SOURCE_DIR "/Resources");
        searchApplicationImages();
        coordinator = store::Coordinator::create(eventModel());
        ASSERT_TRUE(coordinator->addInMemoryStore());
        context = store::Context::create(coordinator);
        auto event = HVEvent::insertInManagedObjectContext(*context);
        ImportOperation parser;
        parser.setEvent(event);
        std::optional<HVError> error;
        ASSERT_TRUE(event->parseJSON(shipped("Event.json"), &parser, 3, &error));
        const fnd::Value modules = shipped("Modules.json");
        ASSERT_TRUE(event->parseModulesJSON(modules, &parser, 4, &error));
        // The plans come with the map module's content of API 3, linked to the exhibitors imported above.
        auto module = std::dynamic_pointer_cast<HVMapModule>(event->moduleWithName("map"));
        ASSERT_TRUE(module);
        ASSERT_TRUE(module->parseJSON(modules["modules"]["map"][0], &parser, 3, &error));
        for (const auto& map : module->maps())
            maps[map->idValue()] = map;
        ASSERT_TRUE(maps.count(1) && maps.count(2) && maps.count(3));
        view = std::make_shared<HVMapGLView>(gfx::Rect{0, 0, 400, 320});
        view->setContentScaleFactor(1);
        view->setNeedsLayout();
        view->layoutIfNeeded();
        view->setFileLoader(std::make_shared<HVFileLoader>(42));
        view->onAddPOIsMenu = [this](const std::vector<std::shared_ptr<FanloMenuItem>>& items) {
            menu = items;
        };
    }
    void TearDown() override {
        view.reset();
        fnd::Bundle::setMainPath("");
        fnd::setCachesDirectory("");
    }

    // Shows the map and draws until every texture it wants (tiles, icons) has come from the shipped files.
    void showWhole(int id, const std::vector<std::shared_ptr<HVMapPin>>& pins) {
        view->displayMap(maps[id], pins);
        settle();
    }
    // Frames until one is drawn with no texture on its way: what a frame asks for arrives before the next.
    void settle() {
        for (int frames = 1;; ++frames) {
            auto idle = fnd::settle();
            ASSERT_TRUE(idle) << idle.busy;
            view->redraw();
            view->draw();
            const std::size_t loading = view->textureManager()->texturesInProgressCount();
            if (loading == 0)
                return;
            if (frames == 50) {
                ADD_FAILURE() << "the map still waits for " << loading << " textures after " << frames
                              << " frames";
                return;
            }
        }
    }
    std::shared_ptr<HVMapPin> pin(const std::string& title1, const std::string& title2, gfx::Point at) {
        auto p = std::make_shared<HVMapPin>();
        p->setTitle1(title1);
        p->setTitle2(title2);
        p->setPosition(at);
        return p;
    }
    std::shared_ptr<HVMapBooth> boothNamed(int mapId, const std::string& name) {
        for (const auto& b : maps[mapId]->booths()->booths())
            if (b->name() == name)
                return b;
        return nullptr;
    }
    // The first hall's pins: one on a booth, the kiosk (added by the map screen in the same turn).
    std::vector<std::shared_ptr<HVMapPin>> hallPins() {
        auto booth = boothNamed(1, "1-18");
        return {pin("Booth 1-18", "Meet the makers of the year's most talked-about autonomous robots",
                    booth ? booth->waypointPosition() : gfx::Point{500, 300})};
    }

    ui::Driver driver;
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::map<int, std::shared_ptr<HVMap>> maps;
    std::shared_ptr<HVMapGLView> view;
    std::vector<std::shared_ptr<FanloMenuItem>> menu;
};

TEST_F(DemoMaps, FirstHallIn2DAnd3DWithPinsAndPointsOfInterest) {
    auto kiosk = pin("You are here", "Kiosk", *maps[1]->bornePoint());
    view->displayMap(maps[1], hallPins());
    view->addPin(kiosk);
    settle();
    ASSERT_EQ(view->scene().pinsGL().size(), 2u);
    ASSERT_EQ(menu.size(), 3u) << "Café, Toilets, Stairs";
    EXPECT_TRUE(menu[2]->image()) << "the stairs' menu item without a selected image";
    EXPECT_FALSE(menu[2]->highlightedImage());
    for (std::uint64_t type = 0; type < 3; ++type)
        view->showPOIType(type);
    settle();
    EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kSceneGolden, "ModulesMap", "DemoMap2D"));

    // Closer: the labels, the exhibitors' logos and the long pin title.
    view->camera().eye()->setMatrix(camera2D(350, 250, 1.6f));
    settle();
    EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kSceneGolden, "ModulesMap", "DemoMap2DClose"));

    view->setMode3D(true);
    settle();
    EXPECT_TRUE(imageMatchesGolden(view->layer().contents(), kSceneGolden, "ModulesMap", "DemoMap3D"));
}

TEST_F(DemoMaps, RadialMenuOfTypesOpenOverTheMap) {
    view->setFrame({0, 0, 320, 256}); // within the phone's screen, where the driver's touches land
    view->setContentScaleFactor(2);   // the screen's
    view->layoutIfNeeded();
    driver.mainWindow().addSubview(view);
    showWhole(2, {});
    ASSERT_EQ(menu.size(), 3u);
    view->showPOIType(1);
    settle();
    // Where the map screen puts it: the top-right corner, fanned from straight below to straight left.
    auto types = FanloMenu::create(view->bounds(), menu);
    types->setStartPoint({view->bounds().width() - 30, 30});
    types->rotateAngle = M_PI;
    types->menuWholeAngle = M_PI / 2;
    driver.mainWindow().addSubview(types);
    driver.tap(types->startPoint());
    driver.wait(1);
    driver.tap(types->menusArray()[1]->endPoint);
    ASSERT_TRUE(types->menusArray()[1]->isSelected());
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, kSceneGolden, "ModulesMap", "DemoMapMenuOpen"));
}

TEST_F(DemoMaps, ObstacleGridIsTheSameFromTheScenesBoothsAsFromTheirPoints) {
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        showWhole(id, {});
        ASSERT_FALSE(view->scene().boothsGL().empty());
        auto start = boothNamed(id, std::to_string(id) + "-1"),
             dest = boothNamed(id, std::to_string(id) + "-40");
        ASSERT_TRUE(start && dest);
        ASSERT_TRUE(view->context()->makeCurrent());
        for (auto [from, to] : {std::pair<HVMapWaypointProtocol*, HVMapWaypointProtocol*>{nullptr, nullptr},
                                {start.get(), dest.get()}}) {
            auto points = HVGeneratePathFindingMap(*maps[id], from, to);
            auto tops = HVGeneratePathFindingMap(*maps[id], from, to, view->scene().boothsGL());
            ASSERT_TRUE(points && tops);
            EXPECT_GT(std::count(points->begin(), points->end(), 255), 200 * 160 / 3);
            EXPECT_TRUE(*points == *tops) << "byte for byte";
        }
    }
}

TEST_F(DemoMaps, MarkerDrawnAfterAPinKeepsItsTexture) {
    showWhole(1, {pin("Here", "", {1000, 800})});
    view->setGeolocMode(1);
    view->setUserPosition({0.5, 0.45}); // just above the pin's place
    settle();
    const _HVVector3 marker = view->camera().screenVectorfromWorldVector(view->userPositionMap());
    const std::uint32_t centre = rgbaAt(view->layer().contents(), int(marker.x), int(marker.y));
    // The marker's blue dot, not the plain white of an untextured quad.
    EXPECT_LT(centre >> 24, 0x80u) << std::hex << centre;
    EXPECT_GT((centre >> 8) & 0xff, 0xc0u) << std::hex << centre;
}

TEST_F(DemoMaps, OutdoorAreaHasNoBoothsButItsExhibitorsLocations) {
    showWhole(3, {});
    EXPECT_TRUE(view->scene().boothsGL().empty());
    ASSERT_TRUE(view->scene().exhibitorsLocations());
    EXPECT_EQ(view->scene().exhibitorsLocations()->size(), 30u) << "every tenth exhibitor of 300";
    EXPECT_EQ(view->tiles().cells().size(), 56u);
    EXPECT_EQ(menu.size(), 1u);
}

} // namespace
