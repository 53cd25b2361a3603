// The map screens over the demo event: the menu in its navigation controller, the map module and its maps,
// and a map screen pushed and settled until its textures have arrived.
#pragma once

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptions.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVMapViewController.h"
#include "Modules/Map/HVTextureManagerGL.h"
#include "Modules/Map/MapScreens.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Modules/Menu/MenuScreens.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Settle.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Base/UI/ScreenTestSupport.h"

#include <algorithm>

class MapScreenFixture : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        static bool imagesFound = false;
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        fnd::Bundle::setMainPath(SARVIK_SOURCE_DIR "/Resources");
        fnd::setCachesDirectory((folder / "Caches").string());
        fnd::UserDefaults::standard().removeObjectForKey(HVMapViewController::k3DModeEnabledKey);
        registerMenuScreens(*registry);
        registerMapScreens(*registry);
        mapModule = std::dynamic_pointer_cast<HVMapModule>(event->moduleWithName("map"));
        ASSERT_TRUE(mapModule);
    }
    void TearDown() override {
        nav.reset();
        fnd::RunLoop::main().runUntilIdle();
        HVScreenRegistry::shared()->install<HVMapScreenSlot>({});
        HVMapModule::setRouteAlertPresenter({});
        fnd::UserDefaults::standard().removeObjectForKey(HVMapViewController::k3DModeEnabledKey);
        fnd::Bundle::setMainPath("");
        fnd::setCachesDirectory("");
        ScreenTest::TearDown();
    }

    std::shared_ptr<HVMap> map(int id) const {
        for (const auto& m : mapModule->maps())
            if (m->idValue() == id)
                return m;
        return nullptr;
    }
    // A booth of a map by its name, a point of interest by its id.
    std::shared_ptr<HVMapBooth> booth(int mapId, const std::string& name) {
        for (const auto& b : map(mapId)->booths()->booths())
            if (b->name() == name)
                return b;
        return nullptr;
    }
    std::shared_ptr<HVMapPOI> poi(int mapId, std::int64_t id) {
        for (const auto& p : map(mapId)->pois())
            if (p->idValue() == id)
                return p;
        return nullptr;
    }
    static std::vector<int> idsOf(const std::vector<std::shared_ptr<HVMap>>& maps) {
        std::vector<int> ids;
        for (const auto& m : maps)
            ids.push_back(m->idValue());
        return ids;
    }

    // The menu in its navigation controller.
    void showMenu() {
        auto menu = HVMenuViewController::viewControllerWithType("grid");
        nav = HVNavigationControllerIPhone::make(menu);
        show(nav);
    }
    bool tapMenuEntry(const std::string& title) { return ScreenTest::tapMenuEntry(title, 0.5); }
    // The menu's map entry opens the maps list (the demo event has three maps), where the map of that title
    // is tapped.
    bool openMapFromMenu(const std::string& title) { return tapMenuEntry("Map") && tapMenuEntry(title); }
    // The screen pushed over the menu, its view loaded and its first map displayed.
    std::shared_ptr<HVMapViewController> push(const std::shared_ptr<HVMapViewController>& screen) {
        if (!nav)
            showMenu();
        // A screen that went back is still sliding away: the push waits for it.
        for (int frames = 0; nav->isTransitioning(); ++frames) {
            if (frames == kSettleFrames) {
                ADD_FAILURE() << "the navigation was still sliding after " << frames << " frames";
                break;
            }
            driver.wait(0.05);
        }
        nav->pushViewController(screen, false);
        settleMap(*screen);
        return screen;
    }
    std::shared_ptr<HVMapViewController> topMapScreen() const {
        return std::dynamic_pointer_cast<HVMapViewController>(nav->topViewController());
    }
    // Frames until one is drawn with the camera at rest (framing a zone moves it) and no texture the map
    // wants (tiles, icons) on its way: the work in flight (what the last frame asked for) ends before each
    // frame. A map that never gets there fails the test, naming what it still waits for.
    void settleMap(HVMapViewController& screen) {
        for (int frames = 1;; ++frames) {
            auto idle = driver.idle();
            ASSERT_TRUE(idle) << idle.busy;
            driver.wait(0.05);
            auto view = screen.mapGLView();
            const bool moving = view && view->camera().eye()->animationGL();
            const std::size_t loading =
                view && view->textureManager() ? view->textureManager()->texturesInProgressCount() : 0;
            if (!moving && loading == 0)
                return;
            if (frames == kSettleFrames) {
                ADD_FAILURE() << "the map did not settle in " << frames
                              << " frames: " << (moving ? "the camera still moves; " : "") << loading
                              << " textures on their way";
                return;
            }
        }
    }
    std::vector<std::string> pinTitles(HVMapViewController& screen) const {
        std::vector<std::string> titles;
        for (const auto& pin : screen.mapGLView()->scene().pinsGL())
            titles.push_back(pin->pin()->title1());
        return titles;
    }
    std::vector<std::string> customTitles(HVMapViewController& screen) {
        std::vector<std::string> titles;
        for (const auto& option : screen.options.customOptions()->options())
            titles.push_back(option->title());
        return titles;
    }

    long count3D(HVMapViewController& screen) {
        auto titles = customTitles(screen);
        return std::count(titles.begin(), titles.end(), "3D");
    }

    // Frames after which a wait for the map gives up: ten virtual seconds, far beyond any of its animations.
    static constexpr int kSettleFrames = 200;

    std::shared_ptr<HVMapModule> mapModule;
    std::shared_ptr<ui::NavigationController> nav;
};
