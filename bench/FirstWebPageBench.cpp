// The application's first web page, headless, as a visitor opens it: from the tap on the menu's interaction
// entry to the vote page's text, against the stand-in with the shipped events and the shipped configuration
// moved to its port. The browser engine starts then, as in the program (off the main loop). A thread posts to
// the main loop every 2 ms and times how long each post waits for its turn: the longest wait is the
// longest_stall_ms counter (the goal: under 100 ms), the time to the page's text the page_ms counter. The
// engine starts once a process, so the bench runs once.
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/App/HVHeadlessRunner.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/UI/HVWebView.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/WebView.h"
#include "Platform/UI/Window.h"
#include "tests/Apps/sarvik/ShippedDemo.h"
#include "tools/eventserver/EventServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using WatchClock = std::chrono::steady_clock;

// How long the main loop keeps posted work waiting, at worst, while it runs.
class LoopWatch {
public:
    LoopWatch() {
        thread_ = std::thread([longest = longest_, stop = stop_] {
            while (!*stop) {
                auto posted = WatchClock::now();
                fnd::RunLoop::main().post([longest, posted] {
                    auto waited =
                        std::chrono::duration_cast<std::chrono::microseconds>(WatchClock::now() - posted);
                    *longest = std::max<long long>(*longest, waited.count());
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~LoopWatch() {
        *stop_ = true;
        thread_.join();
    }
    double longestMilliseconds() const { return double(*longest_) / 1000; }

private:
    // Written on the main loop only; shared with the posts still waiting when the watch ends.
    std::shared_ptr<long long> longest_ = std::make_shared<long long>(0);
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

void FirstWebPage(benchmark::State& state) {
    fnd::setLogSink([](std::string_view) {});
    const fs::path home = fs::temp_directory_path() / ("sarvik-web-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    fnd::setDocumentsDirectory((home / "Documents").string());
    fnd::setCachesDirectory((home / "Caches").string());
    fnd::UserDefaults::setStandardPath((home / "defaults.plist").string());
    fnd::UserDefaults::standard().setString(
        crypto::md5Hex(std::string("Welcome") +
                       "This demo event is imaginary: every name in it is invented."),
        "HVSplashViewControllerDisclaimerCheck");

    std::string error;
    auto server = shippeddemo::startStandIn(error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    shippeddemo::writeMovedConfiguration(*server, home / "Info.plist");
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>((home / "Info.plist").string()));
    sarvik::installScreens();
    ui::WebView::setUsesEngineByDefault(true);

    for (auto _ : state) {
        HVHeadlessRunner runner({ui::Device::iPhone(), 120});
        runner.launch();
        if (!runner.untilMenu() || !runner.idle()) {
            state.SkipWithError("the menu did not show");
            break;
        }
        LoopWatch watch;
        auto tapped = WatchClock::now();
        if (!runner.driver().tap("Interact")) {
            state.SkipWithError("no interaction entry");
            break;
        }
        bool shown = runner.runUntil(
            [] {
                auto web = shippeddemo::shownWebView();
                return web && web->text().find("Best stand of the fair") != std::string::npos;
            },
            120);
        double page = std::chrono::duration<double, std::milli>(WatchClock::now() - tapped).count();
        if (!shown) {
            state.SkipWithError("the vote page did not show");
            break;
        }
        state.counters["longest_stall_ms"] = watch.longestMilliseconds();
        state.counters["page_ms"] = page;
    }
    // The engine's own processes may still be writing their caches there: a folder left in the temporary
    // directory does no harm, a bench that throws over it does.
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

} // namespace

BENCHMARK(FirstWebPage)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
