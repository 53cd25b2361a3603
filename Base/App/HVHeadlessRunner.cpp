#include "Base/App/HVHeadlessRunner.h"

#include "Base/Network/HVEventManager.h"
#include "Platform/Device/BarcodeCapture.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/NetworkActivity.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"

#include <chrono>
#include <fstream>

namespace {

// Virtual time moved between two turns of real work.
constexpr double VirtualStep = 0.05;
constexpr double RealSlice = 0.005;

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

HVHeadlessRunner::HVHeadlessRunner(Options options)
    : m_options(options), m_driver(ui::Driver::Options{options.device, true}) {
    m_driver.setStepHandler([this](const std::string& command, const std::string& argument) {
        return runStep(command, argument);
    });
}

HVHeadlessRunner::~HVHeadlessRunner() {
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    m_delegate.reset();
    // The application ends here: fades and transitions still running end with it.
    ui::Animator::shared().stopAll();
    fnd::RunLoop::main().runUntilIdle();
}

void HVHeadlessRunner::launch(const HVAppDelegate::LaunchOptions& options) {
    if (m_delegate)
        return;
    m_delegate = HVAppDelegate::create();
    m_delegate->didFinishLaunchingWithOptions(options);
    m_driver.settleWithoutPainting();
}

bool HVHeadlessRunner::isBusy() const {
    if (net::isNetworkActivityIndicatorVisible())
        return true;
    // A camera frame being decoded: its code reaches the reader in real time.
    if (device::BarcodeCapture::decodesInFlight() > 0)
        return true;
    if (!m_delegate)
        return false;
    const auto& manager = m_delegate->eventManager();
    if (!manager)
        return false;
    return manager->connection() || manager->pendingImportCount() > 0 || manager->loadingWindow();
}

void HVHeadlessRunner::turn(bool moveTime) {
    fnd::RunLoop::main().runUntilIdle();
    // Real work in flight (a request, an import on its queue) gets real time; virtual time stands still
    // meanwhile so that no timeout runs out on it.
    if (isBusy())
        fnd::RunLoop::main().runUntil([] { return false; }, RealSlice);
    else if (moveTime)
        m_driver.advance(VirtualStep);
}

bool HVHeadlessRunner::runUntil(const std::function<bool()>& done, double timeout) {
    const double end = realNow() + timeout;
    while (!done()) {
        if (realNow() > end)
            return false;
        turn(true);
    }
    m_driver.settle();
    return true;
}

bool HVHeadlessRunner::idle() {
    return runUntil([this] { return !isBusy(); }, m_options.idleTimeout);
}

void HVHeadlessRunner::wait(double seconds) {
    double left = seconds;
    while (left > 1e-9) {
        double step = std::min(VirtualStep, left);
        turn(false);
        m_driver.advance(step);
        left -= step;
    }
    m_driver.settle();
}

bool HVHeadlessRunner::untilMenu() {
    return runUntil([this] { return m_delegate && m_delegate->isMenuShown(); }, m_options.idleTimeout);
}

bool HVHeadlessRunner::showToCamera(const std::string& specification) {
    std::string error;
    auto camera = device::CaptureDevices::simulatedCamera();
    // The camera a screen may be capturing with changes its pictures; a new one is made otherwise.
    bool shown = camera && specification.rfind("torch:", 0) != 0
                     ? camera->setSource(specification, &error)
                     : static_cast<bool>(camera = device::SimulatedCamera::fromSpecification(specification, &error));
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
    if (command == "dump" && !argument.empty()) {
        m_driver.settle();
        std::ofstream out(argument);
        out << m_driver.dumpTree();
        return static_cast<bool>(out);
    }
    return std::nullopt;
}

int HVHeadlessRunner::runScript(std::istream& script, std::ostream& log) {
    return m_driver.runScript(script, log);
}
