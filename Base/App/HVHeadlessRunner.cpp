#include "Base/App/HVHeadlessRunner.h"

#include "Base/Network/HVEventManager.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/NetworkActivity.h"
#include "Platform/UI/Window.h"

#include <chrono>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace {

// Virtual time moved between two turns of real work.
constexpr double VirtualStep = 0.05;
constexpr double RealSlice = 0.005;

std::string trim(std::string text) {
    text.erase(0, text.find_first_not_of(" \t\r"));
    text.erase(text.find_last_not_of(" \t\r") + 1);
    return text;
}

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

HVHeadlessRunner::HVHeadlessRunner(Options options)
    : m_options(options), m_driver(ui::Driver::Options{options.device, true}) {
    m_driver.setLaunchHandler([this] { launch(); });
}

HVHeadlessRunner::~HVHeadlessRunner() {
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    m_delegate.reset();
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

int HVHeadlessRunner::runScript(std::istream& script, std::ostream& log) {
    int failures = 0;
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        std::string step = trim(line);
        if (step.empty() || step[0] == '#')
            continue;
        auto space = step.find(' ');
        std::string command = step.substr(0, space);
        std::string argument = space == std::string::npos ? "" : trim(step.substr(space + 1));
        bool ok = true;
        if (command == "launch") {
            launch();
        } else if (command == "idle") {
            ok = idle();
        } else if (command == "menu") {
            ok = untilMenu();
        } else if (command == "wait") {
            try {
                wait(std::stod(argument));
            } catch (...) {
                ok = false;
            }
        } else if (command == "dump" && !argument.empty()) {
            m_driver.settle();
            std::ofstream out(argument);
            out << m_driver.dumpTree();
            ok = static_cast<bool>(out);
        } else {
            // One step of the driver's own language, numbered as in this script.
            std::istringstream one(step);
            std::ostringstream answer;
            ok = m_driver.runScript(one, answer) == 0;
            std::string text = answer.str();
            auto last = text.rfind(ok ? "ok 1: " : "FAILED 1: ");
            log << text.substr(0, last == std::string::npos ? text.size() : last);
        }
        log << (ok ? "ok " : "FAILED ") << number << ": " << step << "\n";
        if (!ok)
            ++failures;
    }
    return failures;
}
