// Drives the UI headless for tests and scripts: find views, tap, type, swipe, rotate, wait, dump, screenshot.
#pragma once

#include "Platform/UI/Application.h"
#include "Platform/UI/Compositor.h"
#include "Platform/UI/View.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class VirtualClock;
struct SettleResult;
}

namespace ui {

class ScrollView;
class Window;
struct ScreenFinding;

class Driver {
public:
    struct Options {
        Device device = Device::iPhone();
        // Installs a virtual clock as the current one for the driver's life (tests); off for real time.
        bool virtualClock = true;
    };
    Driver();
    explicit Driver(Options options);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // A full-screen key window, made on first use (an application's own windows count as well).
    Window& mainWindow();

    // The front-most visible view that shows the text or carries the accessibility label (or identifier).
    ViewPtr find(const std::string& textOrLabel) const;
    std::vector<ViewPtr> findAll(const std::string& textOrLabel) const;
    // Where the view's centre is on the screen.
    Point screenCenter(const View& view) const;
    // A point in a view's coordinates, on the screen.
    Point screenPoint(const View& view, Point inView) const;
    // Whether the view's centre shows: on the screen, in its window and inside every enclosing view that clips.
    bool isCenterInSight(const View& view) const;
    // Why the last step that failed did (a tap on text nothing shows or that stays out of sight).
    const std::string& lastError() const { return lastError_; }

    // Taps what shows the text as a person would: a view out of sight is first scrolled into it (each
    // enclosing scroll view, innermost first, as little as shows it), and the scrolling settles. False, with
    // lastError() saying why, when nothing shows the text or it cannot be brought on screen.
    bool tap(const std::string& textOrLabel);
    // The same for a view already found.
    bool tap(View& view);
    void tap(Point screenPoint);
    void touchDown(Point screenPoint, int finger = 0);
    void touchMove(Point screenPoint, int finger = 0);
    void touchUp(Point screenPoint, int finger = 0);
    // Two taps a tenth of a second apart, then settles.
    void doubleTap(Point screenPoint);
    // A finger held still for the seconds, then lifted; settles.
    void longPress(Point screenPoint, double seconds = 0.6);
    // A drag in steps over the duration of virtual time.
    void swipe(Point from, Point to, double duration = 0.25, int steps = 10);
    // Drags the view showing the text by the amount (content moves with the finger), from the middle of
    // what shows of it; false, with lastError(), when none of it shows.
    bool scroll(const std::string& textOrLabel, Size by);
    // Text to the key window's first responder; "\b" deletes backwards.
    void type(const std::string& text);
    // Text an input method is composing, to the first responder (typing commits it).
    void compose(const std::string& text);
    void rotate(Orientation orientation);
    // Notches of a mouse wheel with the pointer at the point (positive away from the user: zooms in), as the
    // window's host turns them into a zoom; settles. False when no view there took it.
    bool wheel(Point screenPoint, double notches);

    // Moves virtual time on, firing timers and animation frames on the way, then paints a frame.
    void wait(double seconds);
    // Runs what is due now and paints a frame.
    void settle();
    // As settle(), after waiting (at most `limit` real seconds) for the work of the whole process: the main
    // loop, every queue and every transfer in flight (fnd::settle). Virtual time stands still meanwhile.
    fnd::SettleResult idle(double limit);
    fnd::SettleResult idle();
    // As wait() and settle(), but the frame is only laid out: what changed is painted by the next frame
    // (screenshot(), settle(), wait()). For runs that look at the screen only now and then.
    void advance(double seconds);
    void settleWithoutPainting();

    // The visible tree, one view a line, indented: class, frame and text.
    std::string dumpTree() const;
    // What a visitor cannot read on the screen as it settles: texts cut off, too faint, localisation keys
    // shown as they stand, pictures that did not load (see auditScreen).
    std::vector<ScreenFinding> audit();
    gfx::ImagePtr screenshot();
    bool saveScreenshot(const std::string& path);
    Compositor& compositor() { return compositor_; }

    // The command-line form: one step a line ("tap Label", "tap 10,20", "type text", "compose text" (marked
    // text an input method is composing; the next "type" commits it), "swipe 10,300 10,100",
    // "scroll Label 0,-200", "wheel 160,240 3", "rotate landscape|portrait", "wait 0.5", "idle" (until the
    // work in flight is done), "dump", "check" (fails listing what audit() finds), "screenshot out.png",
    // "memorywarning", "launch"); "#" starts a comment. Returns the number of failed steps; progress goes to
    // the log (a tap that went well says where: "ok 3: tap Map (at 160,420)", and whether the driver scrolled
    // what shows the text into sight first, which a click at that point alone does not do: "ok 9: tap Live
    // (at 380,958; scrolled into sight first)").
    int runScript(std::istream& script, std::ostream& log);
    // What "launch" does (the application sets it up).
    void setLaunchHandler(std::function<void()> handler) { launch_ = std::move(handler); }
    // Steps of the application's own, or its own take on one of the driver's: the handler answers whether
    // a step it runs went well, and nothing for the steps it leaves to the driver.
    using StepHandler =
        std::function<std::optional<bool>(const std::string& command, const std::string& argument)>;
    void setStepHandler(StepHandler handler) { steps_ = std::move(handler); }

private:
    Window* windowAt(Point screenPoint) const;
    // Whether a touch at the point reaches the view or one of its subviews.
    bool receivesTouchAt(const View& view, Point screenPoint) const;
    // Scrolls the enclosing scroll views until the view's centre shows; whether it does.
    bool bringIntoSight(View& view);
    // Taps the first of the views that takes the touch at its centre, or else the first whose centre shows.
    bool tapInSight(const std::vector<ViewPtr>& views);
    // Scrolls to the offset and lets the scrolling come to rest.
    void scrollAndSettle(ScrollView& scrollView, Point offset);

    std::shared_ptr<fnd::VirtualClock> clock_;
    std::shared_ptr<Window> window_;
    Compositor compositor_;
    std::function<void()> launch_;
    StepHandler steps_;
    std::size_t screenObserver_ = 0;
    Window* touchWindow_ = nullptr;
    int fingersDown_ = 0;
    std::string lastError_;
    // Where the last tap went, and whether it scrolled what it tapped into sight first: a script's transcript
    // says both, so that the same walk can be replayed.
    std::optional<Point> lastTap_;
    bool lastTapScrolled_ = false;
};

} // namespace ui
