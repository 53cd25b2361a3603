// The Sarvik application.
//   sarvik [--device NAME] [--config FILE] [--home DIR]          in a window
//   sarvik --headless --script FILE [--device ...] [...]         headless, driven by the script's steps
// --device: iphone, iphone6, iphoneplus, ipad, ipadpro. --config: the application's property list (the
// shipped Resources/Info.plist by default). --home: the folder that holds the documents, caches and settings.
// --window-screenshot FILE: in a window, saves what it shows once the event's menu is up, then quits.
// --report-settled FILE: in a window, writes a line "settled N" to the file (a pipe, say) each time the
// application comes to rest once its menu is up, N counting the mouse buttons and keys it has taken so far:
// whoever drives the window through the display server knows when its input was taken and what it changed is
// shown.
// --push FILE: a push payload (a JSON object) that the push source delivers once the application listens.
// --camera-source [torch:]PATH: a simulated camera in place of the machine's, showing a picture or a folder
// of pictures in turn; "torch:" gives it a torch.
// --microphone-source tone|tone:HZ|FILE: a simulated microphone in place of the machine's, hearing a tone or
// a sound file. --pictures-folder DIR, --videos-folder DIR: the folders the photo and video pickers show.
// --location LAT,LON[,HEADING] | denied | off | fail: what the simulated location source reports.
// --beacons FILE: beacon support from a simulated source, whose lines "SECONDS COMMAND" run that many seconds
// after the start (virtual seconds headless): enter, exit, unknown, range UUID_MAJOR_MINOR ..., fail
// monitoring|ranging, bluetooth on|off, authorization always|wheninuse|denied|restricted|notdetermined.
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/App/HVAppDelegate.h"
#include "Base/App/HVHeadlessRunner.h"
#include "Base/Core/HVAppConfig.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/DesktopServices.h"
#include "Platform/Device/Location.h"
#include "Platform/Device/Microphone.h"
#include "Platform/Device/PushService.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/PendingWork.h"
#include "Platform/Foundation/ProgramHeap.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/QuickPng.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/DesktopOpener.h"
#include "Platform/UI/SDLHost.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/WebView.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define SARVIK_EXIT_THOROUGHLY 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SARVIK_EXIT_THOROUGHLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SARVIK_EXIT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SARVIK_EXIT_LEAK_CHECK 1
#endif
#endif
#ifdef SARVIK_EXIT_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A start touches tens of megabytes of fresh memory (screens, images, the store), and on a virtual machine
// each first touch of a page is costly. The heap grows once by a large step that is offered to transparent
// huge pages (a few faults instead of thousands), big bitmaps come from it rather than from a mapping each,
// and what is freed stays for reuse. Where huge pages are off, this changes nothing but the heap's shape.
// Where mimalloc serves the heap, its own set-up does the same (Platform/Foundation/ProgramHeap.cpp).
void prepareHeap() {
#ifndef SARVIK_HEAP_MIMALLOC
    constexpr std::size_t Step = std::size_t(64) << 20, HugePage = std::size_t(2) << 20;
    mallopt(M_MMAP_THRESHOLD, int(Step / 2));
    mallopt(M_TRIM_THRESHOLD, int(Step * 2));
    mallopt(M_TOP_PAD, int(Step));
    auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Volatile, so that the pair is not optimised away.
    void* volatile grown = std::malloc(HugePage);
    std::free(grown);
    auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::uintptr_t start = (before + HugePage - 1) & ~(HugePage - 1);
    if (after > start)
        madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
#endif
}

void usage() {
    std::fprintf(stderr, "usage: sarvik [--device NAME] [--config FILE] [--home DIR] [--push FILE] "
                         "[--camera-source [torch:]PATH] [--location LAT,LON[,HEADING]|denied|off|fail] "
                         "[--microphone-source SOURCE] [--pictures-folder DIR] [--videos-folder DIR] "
                         "[--beacons FILE] [--report-settled FILE] [--headless --script FILE]\n");
}

// The whole file; false (said on the standard error) when it cannot be read.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sarvik: cannot read %s\n", path.c_str());
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

// Once the menu has been up for a second (real time, a minute at most), saves what the window shows.
bool screenshotOfMenu(ui::SDLHost& host, const HVAppDelegate& delegate, const std::string& path) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // The start of the stretch in which the menu has been up; the deadline while it is not.
    auto menuSince = deadline;
    while (host.pump()) {
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        if (!delegate.isMenuShown())
            menuSince = deadline;
        else if (menuSince == deadline)
            menuSince = now;
        else if (now - menuSince > std::chrono::seconds(1)) {
            auto image = host.readPixels();
            return image && gfx::writeQuickPng(*image, path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Rest: the menu has come up, nothing is on its way or queued, no transition or fade runs, no scrolled
// content moves on its own (decelerating, springing onto a page), no gesture's events are still arriving (a
// button or a finger down), and no input came for a second (real time, as the window runs). Said once for
// each input taken. Frames go on being shown at rest: a map draws its pins and route moving.
class SettledReport {
public:
    explicit SettledReport(std::FILE* out) : out_(out) {}
    ~SettledReport() { std::fclose(out_); }

    void update(const ui::SDLHost& host, const HVAppDelegate& delegate) {
        using namespace std::chrono;
        const auto now = steady_clock::now();
        const std::uint64_t inputs = host.inputsHandled();
        started_ = started_ || delegate.isMenuShown();
        if (inputs != inputs_ || !started_ || ui::Animator::shared().isAnimating() ||
            ui::ScrollView::movingCount() > 0 || host.isTouching() || HVHeadlessRunner::isBusy(&delegate) ||
            fnd::PendingWork::total() > 0) {
            inputs_ = inputs;
            quietSince_ = now;
            return;
        }
        if (now - quietSince_ < seconds(1) || inputs == reported_)
            return;
        reported_ = inputs;
        std::fprintf(out_, "settled %llu\n", static_cast<unsigned long long>(inputs));
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    std::uint64_t inputs_ = 0, reported_ = ~std::uint64_t(0);
    bool started_ = false;
    std::chrono::steady_clock::time_point quietSince_ = std::chrono::steady_clock::now();
};

// Ends the program once the application has ended (its store closed, its windows and queues gone): when no
// work is left anywhere, the settings are saved and the output flushed, and the process ends without
// destroying what lives for the whole of it (fonts, the model, caches, the libraries' own state), which writes
// nothing and took a few milliseconds of every run. Work still under way is left to the ordinary exit, which
// waits for it; so is a program under the thread sanitiser, which reports at its exit.
int endProgram(int status) {
#ifndef SARVIK_EXIT_THOROUGHLY
    if (fnd::PendingWork::total() != 0 || !fnd::UserDefaults::synchronizeStandard())
        return status;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#ifdef SARVIK_EXIT_LEAK_CHECK
    // The address sanitiser's leak check, which the ordinary exit runs.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
#else
    return status;
#endif
}

} // namespace

int main(int argc, char** argv) {
    prepareHeap();
    std::string device = "iphone", config, home, script, windowShot, push, cameraSource, microphoneSource,
                location, beacons, settledReport;
    bool hasLocation = false;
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
        else if (arg == "--push")
            push = value();
        else if (arg == "--beacons")
            beacons = value();
        else if (arg == "--camera-source")
            cameraSource = value();
        else if (arg == "--microphone-source")
            microphoneSource = value();
        else if (arg == "--pictures-folder")
            fnd::setPicturesDirectory(value());
        else if (arg == "--videos-folder")
            fnd::setVideosDirectory(value());
        else if (arg == "--location") {
            location = value();
            hasLocation = true;
        }
        else if (arg == "--window-screenshot")
            windowShot = value();
        else if (arg == "--report-settled")
            settledReport = value();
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
    // Only a run that goes on needs the fonts and the screens: a wrong command line is answered at once. The
    // heap the start fills is faulted in, and the fonts' configuration starts loading, each on a thread of its
    // own, before any other thread exists.
#ifdef SARVIK_HEAP_MIMALLOC
    fnd::fillStartHeapAhead();
#endif
    gfx::Font::prepare();
    sarvik::installScreens();

    if (!home.empty()) {
        std::error_code error;
        std::filesystem::create_directories(home, error);
        home = std::filesystem::absolute(home).string();
        fnd::setDocumentsDirectory(home + "/Documents");
        fnd::setCachesDirectory(home + "/Caches");
        fnd::UserDefaults::setStandardPath(home + "/defaults.plist");
    }
    if (!cameraSource.empty()) {
        std::string error;
        auto camera = device::SimulatedCamera::fromSource(cameraSource, &error);
        if (!camera) {
            std::fprintf(stderr, "sarvik: --camera-source: %s\n", error.c_str());
            return 2;
        }
        device::CaptureDevices::setSimulatedCamera(camera);
    }
    if (!microphoneSource.empty()) {
        std::string error;
        auto microphone = device::SimulatedMicrophone::fromSource(microphoneSource, &error);
        if (!microphone) {
            std::fprintf(stderr, "sarvik: --microphone-source: %s\n", error.c_str());
            return 2;
        }
        device::Microphone::setSimulated(microphone);
    }
    // In the window, the desktop's location service and Bluetooth stack stand behind the location managers,
    // unless the command line gives a simulated position or beacons; headless runs keep to simulated sources.
    device::desktop::setEnabled(!headless && !hasLocation && beacons.empty());
    if (hasLocation) {
        std::string error;
        if (!device::SimulatedLocationSource::shared().apply(location, &error)) {
            std::fprintf(stderr, "sarvik: --location: %s\n", error.c_str());
            return 2;
        }
    }
    std::string configPath = config.empty() ? fnd::Bundle::main()->path() + "/Info.plist" : config;
    if (!std::filesystem::exists(configPath)) {
        std::fprintf(stderr, "sarvik: no configuration at %s\n", configPath.c_str());
        return 1;
    }
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(configPath));
    if (!push.empty()) {
        std::string error;
        auto text = device::PushService::readPayloadFile(push, &error);
        if (!text) {
            std::fprintf(stderr, "sarvik: cannot read %s: %s\n", push.c_str(), error.c_str());
            return 1;
        }
        if (!device::PushService::shared()->deliverJSON(*text, &error)) {
            std::fprintf(stderr, "sarvik: %s: %s\n", push.c_str(), error.c_str());
            return 2;
        }
    }
    // The beacon lines are read now and run on the clock the application runs on.
    std::string beaconSteps;
    if (!beacons.empty() && !readFile(beacons, beaconSteps))
        return 1;
    auto scheduleBeacons = [&] {
        std::string error;
        if (beacons.empty() || device::SimulatedBeaconSource::shared().schedule(beaconSteps, &error))
            return true;
        std::fprintf(stderr, "sarvik: %s: %s\n", beacons.c_str(), error.c_str());
        return false;
    };
    ui::Application::shared().addImageSearchPath(fnd::Bundle::main()->path());
    ui::Application::shared().registerScheme("sarvik");
    // Web screens run their pages on the browser engine, which loads with the first of them.
    ui::WebView::setUsesEngineByDefault(true);

    if (headless) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "sarvik: cannot read %s\n", script.c_str());
            return 1;
        }
        int failures = 0;
        {
            HVHeadlessRunner runner({ui::Device::named(device)});
            if (!scheduleBeacons())
                return 2;
            failures = runner.runScript(in, std::cout);
        }
        return endProgram(failures == 0 ? 0 : 1);
    }

    // In a window, addresses the application cannot show itself go to the desktop's handlers.
    ui::installDesktopURLOpener(ui::Application::shared());
    ui::WebView::setEngineOnDesktopDisplay(true);
    ui::SDLHost host({ui::Device::named(device), "Sarvik"});
    if (!host.isValid()) {
        std::fprintf(stderr, "sarvik: no window (%s); run it headless with --headless --script FILE\n",
                     host.error().c_str());
        return 1;
    }
    if (!scheduleBeacons())
        return 2;
    auto delegate = HVAppDelegate::create();
    delegate->didFinishLaunchingWithOptions();
    std::unique_ptr<SettledReport> report;
    if (!settledReport.empty()) {
        std::FILE* out = std::fopen(settledReport.c_str(), "w");
        if (!out) {
            std::fprintf(stderr, "sarvik: cannot write %s\n", settledReport.c_str());
            return 1;
        }
        report = std::make_unique<SettledReport>(out);
        host.setAfterPass([&] { report->update(host, *delegate); });
    }
    if (windowShot.empty()) {
        host.run();
        delegate->applicationWillTerminate();
        return 0;
    }
    bool ok = screenshotOfMenu(host, *delegate, windowShot);
    delegate->applicationWillTerminate();
    if (!ok)
        std::fprintf(stderr, "sarvik: no menu to take a picture of\n");
    return ok ? 0 : 1;
}
