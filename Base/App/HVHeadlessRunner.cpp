#include "Base/App/HVHeadlessRunner.h"

#include "Base/Core/HVRandomSource.h"
#include "Base/Network/HVEventManager.h"
#include "Platform/Device/AudioPlayer.h"
#include "Platform/Device/BarcodeCapture.h"
#include "Platform/Device/Location.h"
#include "Platform/Device/Microphone.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/PendingWork.h"
#include "Platform/Foundation/Settle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/NetworkActivity.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <time.h>

namespace {

// The screens' random numbers start here in every headless run.
constexpr std::uint64_t HeadlessSeed = 42;
// Virtual time moved between two turns of real work.
constexpr double VirtualStep = 0.05;
// The longest real wait for work in flight between two looks at the virtual clock.
constexpr double DeadlineSlice = 0.25;

// The share of a slice's real time that the process's other threads must compute for the work in flight to
// count as working rather than waiting: a thread that waits for an answer uses none.
constexpr double WorkingShare = 0.02;

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Processor seconds used by the process's threads other than the calling one (the main loop's).
double otherThreadsCpu() {
    timespec process{}, thread{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
    return double(process.tv_sec - thread.tv_sec) + double(process.tv_nsec - thread.tv_nsec) * 1e-9;
}

} // namespace

HVHeadlessRunner::HVHeadlessRunner(Options options)
    : options_(options), driver_(ui::Driver::Options{options.device, true}) {
    driver_.setStepHandler([this](const std::string& command, const std::string& argument) {
        return runStep(command, argument);
    });
    // Headless, nothing is heard and nothing heard: sounds go to the silent sink, and recordings hear a
    // tone unless a step or the command line gave another source.
    device::AudioPlayer::setUsesSilentOutput(true);
    // The screens' random choices (a banner's first ad, the screen saver's speeds) are the same in every run:
    // a script's run is reproducible, and a picture of it comparable with another run's.
    HVRandomSource::seed(HeadlessSeed);
    if (!device::Microphone::simulated())
        device::Microphone::setSimulated(std::make_shared<device::SimulatedMicrophone>());
}

HVHeadlessRunner::~HVHeadlessRunner() {
    if (delegate_)
        delegate_->applicationWillTerminate();
    delegate_.reset();
    // The application ends here: fades and transitions still running end with it.
    ui::Animator::shared().stopAll();
    fnd::RunLoop::main().runUntilIdle();
}

void HVHeadlessRunner::launch(const HVAppDelegate::LaunchOptions& options) {
    if (delegate_)
        return;
    delegate_ = HVAppDelegate::create();
    delegate_->didFinishLaunchingWithOptions(options);
    driver_.settleWithoutPainting();
}

bool HVHeadlessRunner::isBusy(const HVAppDelegate* delegate) {
    if (net::isNetworkActivityIndicatorVisible())
        return true;
    // A camera frame being decoded: its code reaches the reader in real time.
    if (device::BarcodeCapture::decodesInFlight() > 0)
        return true;
    if (!delegate)
        return false;
    const auto& manager = delegate->eventManager();
    if (!manager)
        return false;
    return manager->connection() || manager->pendingImportCount() > 0 || manager->loadingWindow();
}

double HVHeadlessRunner::turn(const std::function<bool()>& done, double end, double most) {
    fnd::RunLoop::main().runUntilIdle();
    // Real work in flight (a request, an import on its queue, a picture decoded) gets real time until it ends
    // or `done` holds; virtual time stands still meanwhile, so that what the work hands on lands at the same
    // virtual time however long it took: a start's timers wait for its import, and a slow machine sees the
    // same run as a quiet one. Work that takes longer than any of ours should is waited for as a device
    // would: the virtual clock keeps pace with the real one, so that the work's own deadlines count and a
    // request to a server that never answers runs out rather than holding the run for ever (said in the
    // log: from there on the run depends on the machine's speed). Stuck is a stretch in which no piece of
    // work begins or ends and the process's other threads compute nothing (a request waiting for an answer,
    // not an import that takes long on a loaded machine): a slice in which work moved or computed moves no
    // time, so that what finished work hands on (the timers of a start after a slow import) counts from
    // where the clock stood, and the work after it is not charged for the wait before. Work that keeps
    // moving without ending holds one instant for Options::idleTimeout at most.
    if (fnd::PendingWork::total() > 0) {
        const double started = realNow(), cpuBefore = otherThreadsCpu();
        fnd::runWhileWorking(done, std::clamp(end - started, 0.0, DeadlineSlice));
        const double spent = realNow() - started, computed = otherThreadsCpu() - cpuBefore;
        instantWait_ += spent;
        if (const auto moves = fnd::PendingWork::moves();
            moves != workMoves_ || computed > spent * WorkingShare) {
            workMoves_ = moves;
            workWait_ = 0;
            if (instantWait_ <= options_.idleTimeout)
                return 0;
        } else if ((workWait_ += spent) <= options_.stuckWork) {
            return 0;
        }
        if (!stuckReported_) {
            stuckReported_ = true;
            std::string busy = fnd::PendingWork::busy();
            std::replace(busy.begin(), busy.end(), '\n', ';');
            fnd::log(
                "headless: work in flight held the virtual clock for {:.1f} s ({}); it keeps pace with the "
                "real clock while the work lasts",
                instantWait_, busy);
        }
        const double step = std::min(spent, most);
        driver_.advance(step);
        return step;
    }
    startInstant();
    if (done())
        return 0;
    const double step = std::min(VirtualStep, most);
    driver_.advance(step);
    return step;
}

void HVHeadlessRunner::startInstant() {
    workWait_ = 0;
    instantWait_ = 0;
    workMoves_ = fnd::PendingWork::moves();
    stuckReported_ = false;
}

bool HVHeadlessRunner::runUntil(const std::function<bool()>& done, double timeout) {
    const double end = realNow() + timeout;
    startInstant();
    while (!done()) {
        if (realNow() > end) {
            if (auto busy = fnd::PendingWork::busy(); !busy.empty())
                fnd::log("headless: still busy after {} s: {}", timeout, busy);
            return false;
        }
        turn(done, end, std::numeric_limits<double>::infinity());
    }
    driver_.settle();
    return true;
}

bool HVHeadlessRunner::idle() {
    return runUntil([this] { return fnd::PendingWork::total() == 0 && !isBusy(); }, options_.idleTimeout);
}

void HVHeadlessRunner::wait(double seconds) {
    // Virtual time moves only while no work is in flight: the work a step started ends at the virtual time
    // it would end at on any machine (see turn()).
    const auto never = [] { return false; };
    const double noDeadline = std::numeric_limits<double>::infinity();
    startInstant();
    for (double left = seconds; left > 1e-9;)
        left -= turn(never, noDeadline, left);
    driver_.settle();
}

void HVHeadlessRunner::finishWork() {
    const auto never = [] { return false; };
    const double noDeadline = std::numeric_limits<double>::infinity();
    startInstant();
    while (fnd::PendingWork::total() > 0 && turn(never, noDeadline, 0) == 0 && !stuckReported_) {
    }
    driver_.settleWithoutPainting();
}

bool HVHeadlessRunner::untilMenu() {
    return runUntil([this] { return delegate_ && delegate_->isMenuShown(); }, options_.idleTimeout);
}

bool HVHeadlessRunner::showToCamera(const std::string& source) {
    std::string error;
    auto camera = device::CaptureDevices::simulatedCamera();
    // The camera a screen may be capturing with changes its pictures; a new one is made otherwise.
    bool shown = camera && source.rfind("torch:", 0) != 0
                     ? camera->setSource(source, &error)
                     : static_cast<bool>(camera = device::SimulatedCamera::fromSource(source, &error));
    if (!shown) {
        fnd::log("camera: {}", error);
        return false;
    }
    device::CaptureDevices::setSimulatedCamera(camera);
    return true;
}

std::optional<bool> HVHeadlessRunner::runStep(const std::string& command, const std::string& argument) {
    // A step that touches or types begins once the steps before it are over, whatever the machine's speed:
    // the views it finds and the point it touches are those the work they started left.
    if (command == "tap" || command == "swipe" || command == "scroll" || command == "type" ||
        command == "compose" || command == "rotate") {
        finishWork();
        return std::nullopt;
    }
    if (command == "launch") {
        launch();
        return true;
    }
    if (command == "idle")
        return idle();
    if (command == "menu")
        return untilMenu();
    if (command == "wait") {
        try {
            wait(std::stod(argument));
            return true;
        } catch (...) {
            return false;
        }
    }
    if (command == "camera")
        return showToCamera(argument);
    if (command == "microphone") {
        std::string error;
        auto microphone = device::SimulatedMicrophone::fromSource(argument, &error);
        if (!microphone) {
            fnd::log("microphone: {}", error);
            return false;
        }
        device::Microphone::setSimulated(microphone);
        return true;
    }
    if (command == "pictures" || command == "videos") {
        std::error_code error;
        if (!std::filesystem::is_directory(argument, error))
            return false;
        (command == "pictures" ? fnd::setPicturesDirectory : fnd::setVideosDirectory)(argument);
        return true;
    }
    if (command == "location") {
        std::string error;
        if (device::SimulatedLocationSource::shared().apply(argument, &error))
            return true;
        fnd::log("location: {}", error);
        return false;
    }
    if (command == "beacon") {
        std::string error;
        if (device::SimulatedBeaconSource::shared().apply(argument, &error))
            return true;
        fnd::log("beacon: {}", error);
        return false;
    }
    if (command == "dump" && !argument.empty()) {
        driver_.settle();
        std::ofstream out(argument);
        out << driver_.dumpTree();
        return static_cast<bool>(out);
    }
    return std::nullopt;
}

int HVHeadlessRunner::runScript(std::istream& script, std::ostream& log) {
    std::ostringstream text;
    text << script.rdbuf();
    // A script that speaks of beacons has a beacon source from the start, so that the launch finds beacon
    // support.
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("beacon ", 0) == 0) {
            device::SimulatedBeaconSource::shared().attach();
            break;
        }
    std::istringstream steps(text.str());
    return driver_.runScript(steps, log);
}
