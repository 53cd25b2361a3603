// Runs the application headless on the UI driver, for scripts, tests and benchmarks: "launch" starts it,
// "idle" lets downloads and imports finish in real time, "wait" moves the virtual clock, "menu" runs until
// the event's menu is up, "camera [torch:]PATH" shows a picture or a folder of pictures to the simulated
// camera, "microphone tone|tone:HZ|FILE" gives the simulated microphone its sound, "pictures DIR" and
// "videos DIR" the folders the photo and video pickers show, "location COMMAND" and "beacon COMMAND" feed
// the simulated location and beacon sources (a script with beacon steps has beacon support from its launch);
// every other step is the driver's. Sounds play into the silent sink, and recordings hear a tone unless told
// otherwise.
// Frames in between are laid out but painted only at the end of a step (and for a screenshot): nobody
// looks at them.
// A run is the same on a loaded machine as on a quiet one: virtual time never moves while work is in flight
// (a request, a queue's work, a picture decoded), which gets real time until it ends, so that what it hands
// on lands at the same virtual time however slow the machine; the steps that touch or type begin once the
// work of the steps before has ended; the screens' random numbers start from the same seed. Only work stuck
// for Options::stuckWork real seconds lets the virtual clock keep pace with the real one, and the log says
// so.
#pragma once

#include "Base/App/HVAppDelegate.h"
#include "Platform/UI/Driver.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

class HVHeadlessRunner {
public:
    struct Options {
        ui::Device device = ui::Device::iPhone();
        // Real seconds that "idle" waits at most: longer than a request's own minute, which runs out first.
        // Also the longest that work which keeps moving without ending holds one instant of virtual time.
        double idleTimeout = 90;
        // Real seconds of waiting for work in flight in which no piece of work begins or ends and no thread
        // but the main one computes (a request waiting for its answer), after which the virtual clock keeps
        // pace with the real one.
        double stuckWork = 10;
    };
    explicit HVHeadlessRunner(Options options);
    ~HVHeadlessRunner();

    ui::Driver& driver() { return driver_; }
    const std::shared_ptr<HVAppDelegate>& delegate() const { return delegate_; }

    // Creates the application delegate and runs its launch (downloads and imports go on: see idle()).
    void launch(const HVAppDelegate::LaunchOptions& options = {});
    // Runs until no work is in flight anywhere in the process (transfers, queues, imports: see fnd::settle)
    // and the event's loading window is gone, or the timeout passed; virtual time moves on a little while
    // nothing runs, so that animations end, and with the real one once work in flight has gone
    // Options::stuckWork without a piece of work beginning, ending or computing, so that its own deadlines
    // count. True when idle; what is still busy is logged otherwise.
    bool idle();
    // Until the condition holds or the timeout (real seconds) passed.
    bool runUntil(const std::function<bool()>& done, double timeout);
    // Moves virtual time by `seconds` in small steps, the work in flight ended before each (see turn()).
    void wait(double seconds);
    // Lets the work in flight end, virtual time standing still (unless it is stuck: see turn()), and runs
    // what it handed on: what a step that touches or types does before it begins.
    void finishWork();
    // Runs until the event's menu is up (HVAppDelegate::isMenuShown) or the idle timeout passed. True when
    // the menu is up.
    bool untilMenu();
    // Whether anything of the application is still on its way.
    bool isBusy() const { return isBusy(delegate_.get()); }
    // The same for an application run elsewhere (in a window).
    static bool isBusy(const HVAppDelegate* delegate);

    // Steps, one a line: the driver's, plus "idle" and "menu". Returns the number of failed steps.
    int runScript(std::istream& script, std::ostream& log);

private:
    // The steps of the runner's own, for the driver's script (see the driver's setStepHandler).
    std::optional<bool> runStep(const std::string& command, const std::string& argument);
    // Shows the pictures to the simulated camera, made (with a torch for "torch:") when there is none.
    bool showToCamera(const std::string& source);
    // One turn of the main loop: real time for work in flight (until it ends, `done` holds or the real time
    // `end` comes), else a step of virtual time of `most` seconds at most. The virtual seconds it moved.
    double turn(const std::function<bool()>& done, double end, double most);
    // A new instant of waiting for work in flight: nothing waited yet.
    void startInstant();

    Options options_;
    // Real seconds waited for work in flight since a piece of work last began or ended, and
    // fnd::PendingWork::moves() then; real seconds waited since virtual time last moved by a step of its own;
    // whether the log has said that stuck work made the virtual clock follow the real one.
    double workWait_ = 0;
    std::size_t workMoves_ = 0;
    double instantWait_ = 0;
    bool stuckReported_ = false;
    ui::Driver driver_;
    std::shared_ptr<HVAppDelegate> delegate_;
};
