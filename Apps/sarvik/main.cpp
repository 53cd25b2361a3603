// The Sarvik application.
//   sarvik [--device NAME] [--config FILE] [--home DIR]          in a window
//   sarvik --headless --script FILE [--device ...] [...]         headless, driven by the script's steps
// --device: iphone, iphone6, iphoneplus, ipad, ipadpro. --config: the application's property list (the
// shipped Resources/Info.plist by default). --home: the folder that holds the documents, caches and settings.
// --window-screenshot FILE: in a window, saves what it shows once the event's menu is up, then quits.
#include "Base/App/HVAppDelegate.h"
#include "Base/App/HVHeadlessRunner.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/SDLHost.h"

#include "Platform/UI/NavigationController.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: sarvik [--device NAME] [--config FILE] [--home DIR] [--headless --script FILE]\n");
}

} // namespace

int main(int argc, char** argv) {
    // The event's menu and the phone navigation stack come from the screens above the application core.
    HVAppDelegate::setMenuFactory([](const std::string& type) -> std::shared_ptr<ui::ViewController> {
        return HVMenuViewController::viewControllerWithType(type);
    });
    HVAppDelegate::setNavigationFactory(
        [](const std::shared_ptr<ui::ViewController>& root) -> std::shared_ptr<ui::NavigationController> {
            return HVNavigationControllerIPhone::make(root);
        });
    std::string device = "iphone", config, home, script, windowShot;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--device")
            device = value();
        else if (arg == "--config")
            config = value();
        else if (arg == "--home")
            home = value();
        else if (arg == "--script")
            script = value();
        else if (arg == "--window-screenshot")
            windowShot = value();
        else if (arg == "--headless")
            headless = true;
        else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    if (!script.empty())
        headless = true;
    if (headless && script.empty()) {
        std::fprintf(stderr, "sarvik: --headless needs --script FILE\n");
        return 2;
    }

    if (!home.empty()) {
        std::error_code error;
        std::filesystem::create_directories(home, error);
        home = std::filesystem::absolute(home).string();
        fnd::setDocumentsDirectory(home + "/Documents");
        fnd::setCachesDirectory(home + "/Caches");
        fnd::UserDefaults::setStandardPath(home + "/defaults.plist");
    }
    std::string configPath = config.empty() ? fnd::Bundle::main()->path() + "/Info.plist" : config;
    if (!std::filesystem::exists(configPath)) {
        std::fprintf(stderr, "sarvik: no configuration at %s\n", configPath.c_str());
        return 1;
    }
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(configPath));
    ui::Application::shared().addImageSearchPath(fnd::Bundle::main()->path());
    ui::Application::shared().registerScheme("sarvik");

    if (headless) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "sarvik: cannot read %s\n", script.c_str());
            return 1;
        }
        int failures = 0;
        {
            HVHeadlessRunner runner({ui::Device::named(device)});
            failures = runner.runScript(in, std::cout);
        }
        return failures == 0 ? 0 : 1;
    }

    ui::SDLHost host({ui::Device::named(device), "Sarvik"});
    if (!host.isValid()) {
        std::fprintf(stderr, "sarvik: no window (%s); run it headless with --headless --script FILE\n",
                     host.error().c_str());
        return 1;
    }
    auto delegate = HVAppDelegate::create();
    delegate->didFinishLaunchingWithOptions();
    if (windowShot.empty()) {
        host.run();
        delegate->applicationWillTerminate();
        return 0;
    }
    // Until the menu is pushed and its animation is over (real time, at most a minute).
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    std::optional<Clock::time_point> menuSince;
    bool ok = false;
    while (host.pump() && Clock::now() < deadline) {
        auto navigation = delegate->navigationController();
        bool menu = navigation && navigation->viewControllers().size() >= 2 &&
                    !navigation->presentedViewController() && !navigation->isTransitioning();
        if (!menu)
            menuSince.reset();
        else if (!menuSince)
            menuSince = Clock::now();
        else if (Clock::now() - *menuSince > std::chrono::seconds(1)) {
            auto image = host.readPixels();
            ok = image && image->writePNG(windowShot);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    delegate->applicationWillTerminate();
    if (!ok)
        std::fprintf(stderr, "sarvik: no menu to take a picture of\n");
    return ok ? 0 : 1;
}
