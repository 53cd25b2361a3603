#include "Base/App/HVHeadlessRunner.h"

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
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Virtual time moved between two turns of real work.
constexpr double VirtualStep = 0.05;
// Real time that work in flight gets between two steps of a "wait", which moves virtual time alongside it.
constexpr double RealSlice = 0.005;
// The longest real wait for work in flight between two looks at the virtual clock.
constexpr double DeadlineSlice = 0.25;

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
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

void HVHeadlessRunner::turn(const std::function<bool()>& done, double end) {
    fnd::RunLoop::main().runUntilIdle();
    // Real work in flight (a request, an import on its queue) gets real time until it ends or `done` holds;
    // virtual time stands still meanwhile, so that a start's timers wait for its import. Work that takes
    // longer than any of ours should is waited for as a device would: the virtual clock keeps pace with
    // the real one, so that the work's own deadlines count and a request to a server that never answers
    // runs out rather than holding the run for ever. Stuck is a stretch in which no piece of work begins
    // or ends: a slice in which one did moves no time, so that what finished work hands on (the timers of
    // a start after a slow import) counts from where the clock stood, and the work after it is not charged
    // for the wait before.
    if (fnd::PendingWork::total() > 0) {
        const double started = realNow();
        fnd::runWhileWorking(done, std::clamp(end - started, 0.0, DeadlineSlice));
        const double spent = realNow() - started;
        if (const auto moves = fnd::PendingWork::moves(); moves != workMoves_) {
            workMoves_ = moves;
            workWait_ = 0;
        } else if ((workWait_ += spent) > options_.stuckWork) {
            driver_.advance(spent);
        }
    } else {
        workWait_ = 0;
        workMoves_ = fnd::PendingWork::moves();
        if (!done())
            driver_.advance(VirtualStep);
    }
}

bool HVHeadlessRunner::runUntil(const std::function<bool()>& done, double timeout) {
    const double end = realNow() + timeout;
    workWait_ = 0;
    workMoves_ = fnd::PendingWork::moves();
    while (!done()) {
        if (realNow() > end) {
            if (auto busy = fnd::PendingWork::busy(); !busy.empty())
                fnd::log("headless: still busy after {} s: {}", timeout, busy);
            return false;
        }
        turn(done, end);
    }
    driver_.settle();
    return true;
}

bool HVHeadlessRunner::idle() {
    return runUntil([this] { return fnd::PendingWork::total() == 0 && !isBusy(); }, options_.idleTimeout);
}

void HVHeadlessRunner::wait(double seconds) {
    double left = seconds;
    while (left > 1e-9) {
        double step = std::min(VirtualStep, left);
        fnd::RunLoop::main().runUntilIdle();
        if (fnd::PendingWork::total() > 0)
            fnd::runWhileWorking([] { return false; }, RealSlice);
        driver_.advance(step);
        left -= step;
    }
    driver_.settle();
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
