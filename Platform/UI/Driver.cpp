/*
 * Operates the user interface from inside the process as a person would: it finds views by the
 * text they show, sends touches to windows, types into the first responder and paints frames. Taps
 * and swipes are built from touchDown, touchMove and touchUp, which run the main loop until idle
 * so that handlers finish before the next touch. With a virtual clock, time moves when the driver
 * advances it; a null clock_ means the real clock is in use. The script runner turns lines into
 * these calls and builds its log from the last error and last tap they leave behind.
 */
#include "Platform/UI/Driver.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Settle.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/ScreenAudit.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"
#include "Platform/UI/ZoomInput.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <istream>
#include <ostream>
#include <sstream>

namespace ui {

Driver::Driver() : Driver(Options()) {}

Driver::Driver(Options options) {
    if (options.virtualClock) {
        // The same clock goes to the global setting and to the main loop, so code that reads the
        // time and timers on the loop agree.
        clock_ = std::make_shared<fnd::VirtualClock>();
        fnd::Clock::setCurrent(clock_);
        fnd::RunLoop::main().setClock(clock_);
    }
    // Orientation and device are set before the observer is added, so this initial setup does not
    // resize windows that already exist.
    Screen::main().setOrientation(Orientation::Portrait);
    Screen::main().setDevice(options.device);
    // Windows that filled the screen keep filling it when it turns or changes size.
    screenObserver_ = Screen::main().addChangeObserver([] {
        Rect bounds = Screen::main().bounds();
        for (Window* w : Application::shared().windows())
            w->setFrame(bounds);
    });
}

Driver::~Driver() {
    Screen::main().removeChangeObserver(screenObserver_);
    // The window is released before the real clock returns, so if this was its last owner, its
    // teardown still runs under the driver's clock.
    window_.reset();
    if (clock_) {
        // Back to the real clock, with the main loop following the current clock again (as it did before):
        // a loop fixed to the real clock would stay on it under a virtual clock installed later.
        fnd::Clock::setCurrent(nullptr);
        fnd::RunLoop::main().setClock(nullptr);
    }
}

// The window is made on first use, so a program that brings its own windows gets no extra one
// unless this is called.
Window& Driver::mainWindow() {
    if (!window_) {
        window_ = std::make_shared<Window>(Screen::main().bounds());
        window_->setBackgroundColor(Color::white());
        window_->makeKeyAndVisible();
    }
    return *window_;
}

namespace {

bool shows(const View& v, const std::string& text) {
    // Without this, an empty search text would match views whose text, label or identifier is
    // empty.
    if (text.empty())
        return false;
    return v.text() == text || v.accessibilityLabel() == text || v.accessibilityIdentifier() == text;
}

// Front-most first: later subviews before earlier ones, a view's subviews before itself.
void collect(const ViewPtr& view, const std::string& text, std::vector<ViewPtr>& out) {
    // Skips the whole branch, not just this view: a visible label inside a hidden panel is not
    // found.
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    const auto& subs = view->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        collect(*it, text, out);
    if (shows(*view, text))
        out.push_back(view);
}

} // namespace

std::vector<ViewPtr> Driver::findAll(const std::string& text) const {
    std::vector<ViewPtr> found;
    std::vector<Window*> windows = Application::shared().windowsByLevel();
    // The reverse walk puts matches from the front window first, which find relies on when it
    // takes the first result.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        collect((*it)->shared_from_this(), text, found);
    return found;
}

ViewPtr Driver::find(const std::string& text) const {
    std::vector<ViewPtr> all = findAll(text);
    return all.empty() ? nullptr : all.front();
}

Point Driver::screenCenter(const View& view) const {
    return screenPoint(view, view.bounds().center());
}

Point Driver::screenPoint(const View& view, Point inView) const {
    Point inWindow = view.convertPointTo(inView, nullptr);
    const View* root = &view;
    while (root->superviewPointer())
        root = root->superviewPointer();
    Rect rb = root->bounds();
    // The root's transform acts about its centre, so the point is first made relative to the
    // middle of the bounds, then transformed, then moved to where the centre lies on screen. For
    // an untransformed 320 by 480 window centred at (160, 340), the point (100, 50) becomes (-60,
    // -190) and then (100, 150).
    return root->transform().apply(Point{inWindow.x - rb.midX(), inWindow.y - rb.midY()}) + root->center();
}

Window* Driver::windowAt(Point p) const {
    std::vector<Window*> windows = Application::shared().windowsByLevel();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* w = *it;
        Point local = w->convertPointFrom(p, nullptr);
        local = Point{p.x - w->frame().x() + w->bounds().x(), p.y - w->frame().y() + w->bounds().y()};
        // A window whose hit test finds nothing lets the point through to the window behind it.
        if (w->hitTest(local, nullptr))
            return w;
    }
    return nullptr;
}

static double clockNow() {
    // Touches are stamped with the main loop's time, so under a virtual clock the gaps between
    // them are what the driver advanced, not how long the code took to run.
    return fnd::RunLoop::main().now();
}

void Driver::touchDown(Point p, int finger) {
    // The fingers of one gesture stay with the window the first one touched.
    if (fingersDown_++ == 0)
        touchWindow_ = windowAt(p);
    if (touchWindow_)
        touchWindow_->sendTouch(finger, Touch::Phase::Began,
                                 {p.x - touchWindow_->frame().x(), p.y - touchWindow_->frame().y()},
                                 clockNow());
    fnd::RunLoop::main().runUntilIdle();
}

void Driver::touchMove(Point p, int finger) {
    if (touchWindow_)
        touchWindow_->sendTouch(finger, Touch::Phase::Moved,
                                 {p.x - touchWindow_->frame().x(), p.y - touchWindow_->frame().y()},
                                 clockNow());
    fnd::RunLoop::main().runUntilIdle();
}

void Driver::touchUp(Point p, int finger) {
    if (touchWindow_)
        touchWindow_->sendTouch(finger, Touch::Phase::Ended,
                                 {p.x - touchWindow_->frame().x(), p.y - touchWindow_->frame().y()},
                                 clockNow());
    // Stopping at zero keeps an unmatched touchUp from leaving the count at -1, which would make
    // the next first finger skip choosing its window.
    if (--fingersDown_ <= 0) {
        fingersDown_ = 0;
        touchWindow_ = nullptr;
    }
    fnd::RunLoop::main().runUntilIdle();
}

void Driver::tap(Point p) {
    lastTap_ = p;
    // Cleared here, so the overloads that scroll first must set it after this call returns, not
    // before.
    lastTapScrolled_ = false;
    touchDown(p);
    touchUp(p);
    settle();
}

bool Driver::wheel(Point p, double notches) {
    Window* window = windowAt(p);
    const bool taken = window && sendZoom(*window, wheelZoomScale(notches),
                                          {p.x - window->frame().x(), p.y - window->frame().y()});
    settle();
    return taken;
}

void Driver::doubleTap(Point p) {
    touchDown(p);
    touchUp(p);
    // Uses advance and not wait, so the virtual clock moves by 0.1 s between the taps without a
    // frame being painted.
    advance(0.1);
    touchDown(p);
    touchUp(p);
    settle();
}

void Driver::longPress(Point p, double seconds) {
    touchDown(p);
    wait(seconds);
    touchUp(p);
    settle();
}

bool Driver::receivesTouchAt(const View& view, Point screenPoint) const {
    Window* window = windowAt(screenPoint);
    if (!window)
        return false;
    Point local{screenPoint.x - window->frame().x() + window->bounds().x(),
                screenPoint.y - window->frame().y() + window->bounds().y()};
    // Climbs from the view that was hit, so a button also counts as receiving the touch when a
    // subview inside it is the one hit.
    for (const View* hit = window->hitTest(local, nullptr).get(); hit; hit = hit->superviewPointer())
        if (hit == &view)
            return true;
    return false;
}

namespace {

const View& rootOf(const View& view) {
    const View* root = &view;
    while (root->superviewPointer())
        root = root->superviewPointer();
    return *root;
}

// The screen in the coordinates of a window (the root of the view tree).
Rect screenInRoot(const View& root) {
    // For a window framed at (0, 20) with bounds starting at zero, a 320 by 480 screen becomes (0,
    // -20, 320, 480).
    Rect screen = Screen::main().bounds();
    return {screen.x() - root.frame().x() + root.bounds().x(), screen.y() - root.frame().y() + root.bounds().y(),
            screen.width(), screen.height()};
}

// How far the content moves on one axis for the target's middle to show between first and last: as little as
// shows all of the target, or its middle when it is longer than what shows.
double revealingMove(double first, double last, double targetFirst, double targetLast) {
    // With 0 to 480 showing, a target at 500 to 540 moves by 540 - 480 = 60, just enough to show
    // its far edge. A target at 400 to 1000 is too long to fit, so its middle is centred: 700 -
    // 240 = 460. A target at 470 to 486 has its middle at 478 and stays put, though part of it is
    // cut off.
    double middle = (targetFirst + targetLast) / 2;
    if (middle >= first && middle < last)
        return 0;
    if (targetLast - targetFirst > last - first)
        return middle - (first + last) / 2;
    return middle < first ? targetFirst - first : targetLast - last;
}

} // namespace

bool Driver::isCenterInSight(const View& view) const {
    const View& root = rootOf(view);
    if (!dynamic_cast<const Window*>(&root))
        return false;
    Point center = view.bounds().center();
    // The centre must lie inside the bounds of the ancestors that clip, and of the root whether it
    // clips or not. Views that merely cover the centre are not considered; receivesTouchAt answers
    // that question.
    for (const View* above = view.superviewPointer(); above; above = above->superviewPointer())
        if ((above->clipsToBounds() || above == &root) &&
            !above->bounds().contains(view.convertPointTo(center, above)))
            return false;
    return screenInRoot(root).contains(view.convertPointTo(center, &root));
}

void Driver::scrollAndSettle(ScrollView& scrollView, Point offset) {
    // Without a virtual clock the frames below could not be stepped, so the offset is set at once
    // without animation.
    if (!clock_) {
        scrollView.setContentOffset(offset, false);
        settle();
        return;
    }
    scrollView.setContentOffset(offset, true);
    constexpr double Frame = 1.0 / 60;
    // Ends as soon as the offset arrives, and after 120 frames (2 s) at the latest, so a scroll
    // view that settles elsewhere cannot hold the loop forever.
    for (int frame = 0; frame < 120 && scrollView.contentOffset() != offset; ++frame)
        advance(Frame);
    // The frame after the last step ends the scrolling (and tells the scroll view's delegate).
    advance(Frame);
    settle();
}

bool Driver::bringIntoSight(View& view) {
    // Scrolling runs the main loop, and code there may take the view out of the tree; this
    // reference keeps it alive until the last check.
    ViewPtr held = view.shared_from_this();
    // Works outward from the innermost scroll view and stops once the centre shows. An inner
    // scroll view may place the target correctly and still be out of sight itself, which the next
    // one outward then corrects.
    for (ViewPtr above = view.superviewPointer() ? view.superviewPointer()->shared_from_this() : nullptr;
         above && !isCenterInSight(view);
         above = above->superviewPointer() ? above->superviewPointer()->shared_from_this() : nullptr) {
        auto scroll = std::dynamic_pointer_cast<ScrollView>(above);
        if (!scroll || !scroll->isScrollEnabled())
            continue;
        // What of the scroll view shows: its bounds, inside the views above it that clip and the screen (all
        // of its bounds while it is wholly out of sight: a scroll view further out brings it in).
        Rect shown = scroll->bounds();
        const View& root = rootOf(*scroll);
        for (const View* outer = scroll->superviewPointer(); outer; outer = outer->superviewPointer())
            if (outer->clipsToBounds() || outer == &root)
                shown = shown.intersection(scroll->convertRectFrom(outer->bounds(), outer));
        shown = shown.intersection(scroll->convertRectFrom(screenInRoot(root), &root));
        if (shown.isEmpty())
            shown = scroll->bounds();
        // Clear of the insets, where bars lie over the content.
        Rect clear = shown.intersection(scroll->contentInset().apply(scroll->bounds()));
        // When the insets leave nothing of the visible part, the whole visible part is used
        // instead.
        if (!clear.isEmpty())
            shown = clear;
        if (shown.isEmpty())
            continue;
        // The target and the shown area are both in the scroll view's own coordinates, so the
        // distance between them can be added directly to the content offset.
        Rect target = view.convertRectTo(view.bounds(), scroll.get());
        Point offset = scroll->contentOffset();
        Point move{revealingMove(shown.minX(), shown.maxX(), target.minX(), target.maxX()),
                   revealingMove(shown.minY(), shown.maxY(), target.minY(), target.maxY())};
        // The target's middle already shows within this scroll view, so whatever hides it lies
        // further out.
        if (move.x == 0 && move.y == 0)
            continue;
        Point lo = scroll->minimumContentOffset(), hi = scroll->maximumContentOffset();
        Point to = offset + move;
        // A paging scroll view rests on the page that holds the middle.
        if (scroll->isPagingEnabled()) {
            Size page = scroll->bounds().size;
            Point middle = target.center();
            // Rounds down to the start of the page holding the target's middle: with pages 320
            // wide, a minimum offset of 0 and a middle at 700, floor(2.19) = 2 gives 640. An axis
            // that needs no move keeps its offset.
            if (move.x != 0 && page.width > 0)
                to.x = lo.x + std::floor((middle.x - lo.x) / page.width) * page.width;
            if (move.y != 0 && page.height > 0)
                to.y = lo.y + std::floor((middle.y - lo.y) / page.height) * page.height;
        }
        // Near the ends of the content the wanted offset may be out of reach, so the result is
        // judged by the final sight check and not by this move. std::clamp requires the minimum
        // not to exceed the maximum on either axis.
        to = {std::clamp(to.x, lo.x, hi.x), std::clamp(to.y, lo.y, hi.y)};
        if (to != offset)
            scrollAndSettle(*scroll, to);
    }
    return isCenterInSight(view);
}

bool Driver::tapInSight(const std::vector<ViewPtr>& views) {
    // A finger aims at what shows the text and takes the touch: a button's title drawn outside the button
    // (a menu tile's caption) is not where the button is.
    for (const ViewPtr& view : views) {
        Point center = screenCenter(*view);
        if (receivesTouchAt(*view, center)) {
            tap(center);
            return true;
        }
    }
    // Second choice: the centre shows, but the touch would go to some other view, as with a label
    // that takes no touches. The tap is sent there all the same.
    for (const ViewPtr& view : views)
        if (isCenterInSight(*view)) {
            tap(screenCenter(*view));
            return true;
        }
    return false;
}

bool Driver::tap(const std::string& text) {
    lastError_.clear();
    std::vector<ViewPtr> all = findAll(text);
    if (all.empty()) {
        lastError_ = fmt::format("nothing shows \"{}\"", text);
        return false;
    }
    // The matches already in sight are tried before any scrolling, so a visible one further down
    // the list wins over a front-most one that is scrolled away.
    if (tapInSight(all))
        return true;
    for (const ViewPtr& view : all)
        if (bringIntoSight(*view)) {
            // Scrolling may have laid the views out anew.
            if (tapInSight(findAll(text))) {
                lastTapScrolled_ = true;
                return true;
            }
            // Once a match was scrolled into sight but the fresh search found nothing to tap, the
            // remaining matches are not scrolled to.
            break;
        }
    lastError_ = fmt::format("\"{}\" is out of sight and no scroll view brings it on screen", text);
    return false;
}

bool Driver::tap(View& view) {
    lastError_.clear();
    // Noted before scrolling, because afterwards the view is in sight and the log could no longer
    // tell that it had to be moved.
    const bool outOfSight = !isCenterInSight(view);
    if (outOfSight && !bringIntoSight(view)) {
        std::string name = !view.text().empty()                 ? view.text()
                           : !view.accessibilityLabel().empty() ? view.accessibilityLabel()
                                                                : view.className();
        lastError_ = fmt::format("\"{}\" is out of sight and no scroll view brings it on screen", name);
        return false;
    }
    tap(screenCenter(view));
    lastTapScrolled_ = outOfSight;
    return true;
}

void Driver::swipe(Point from, Point to, double duration, int steps) {
    // At least one step, since the time and distance per move are divided by this count.
    steps = std::max(1, steps);
    touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        // Time moves before the touch does, so successive moves are stamped duration / steps apart
        // and a gesture can work out a speed from them.
        if (clock_)
            fnd::RunLoop::main().advance(duration / steps);
        // Positions are computed from the start and not added up, so the last move lands on the
        // end point. From y = 400 to y = 100 in 10 steps, the moves go to 370, 340 and on down to
        // 100.
        touchMove(from + (to - from) * (double(i) / steps));
    }
    touchUp(to);
    settle();
}

bool Driver::scroll(const std::string& text, Size by) {
    lastError_.clear();
    ViewPtr view = find(text);
    if (!view) {
        lastError_ = fmt::format("nothing shows \"{}\"", text);
        return false;
    }
    // The drag starts in the middle of what shows of the view: a view taller than the screen, or partly
    // scrolled away, has its own centre out of sight, where a finger cannot touch it.
    const View& root = rootOf(*view);
    const bool inWindow = dynamic_cast<const Window*>(&root) != nullptr;
    Rect shown = view->bounds();
    for (const View* above = view->superviewPointer(); above; above = above->superviewPointer())
        if (above->clipsToBounds() || above == &root)
            shown = shown.intersection(view->convertRectFrom(above->bounds(), above));
    if (inWindow)
        shown = shown.intersection(view->convertRectFrom(screenInRoot(root), &root));
    if (!inWindow || shown.isEmpty()) {
        lastError_ = fmt::format("\"{}\" is out of sight", text);
        return false;
    }
    const Point start = screenPoint(*view, shown.center());
    // The given size is the finger's movement, not a change of content offset: {0, -200} drags
    // upward by 200 points.
    swipe(start, start + Point{by.width, by.height});
    return true;
}

void Driver::type(const std::string& text) {
    Window* key = Application::shared().keyWindow();
    Responder* responder = key ? key->firstResponder() : nullptr;
    if (!responder)
        return;
    std::string pending;
    // Text between backspaces goes in as one piece, and is flushed before a deletion so that the
    // deletion acts on it: "abc\bd" inserts "abc", deletes backward, then inserts "d". Splitting
    // by bytes keeps UTF-8 characters whole, because a backspace byte does not occur inside a
    // multi-byte one.
    for (char c : text) {
        if (c == '\b') {
            if (!pending.empty())
                responder->insertText(pending);
            pending.clear();
            responder->deleteBackward();
        } else {
            pending.push_back(c);
        }
    }
    if (!pending.empty())
        responder->insertText(pending);
    settle();
}

void Driver::compose(const std::string& text) {
    Window* key = Application::shared().keyWindow();
    if (Responder* responder = key ? key->firstResponder() : nullptr)
        responder->setMarkedText(text, gfx::toUTF16(text).size(), 0);
    settle();
}

void Driver::rotate(Orientation orientation) {
    Screen::main().setOrientation(orientation);
    settle();
}

namespace {

// Lets time pass for timers (on the virtual clock, when the driver runs one) and animations.
void passTime(bool virtualClock, double seconds) {
    // On the real clock this does not sleep for the given seconds; only the animations are ticked.
    if (virtualClock)
        fnd::RunLoop::main().advance(seconds);
    Animator::shared().tick();
}

} // namespace

void Driver::wait(double seconds) {
    passTime(bool(clock_), seconds);
    settle();
}

void Driver::settle() {
    // The loop runs first so that the frame shows what the queued work changed.
    fnd::RunLoop::main().runUntilIdle();
    compositor_.renderFrame();
}

fnd::SettleResult Driver::idle(double limit) {
    auto result = fnd::settle(limit);
    if (!result) {
        lastError_ = "still busy: " + result.busy;
        // The busy report may span several lines, while the script log puts the error in brackets
        // on one.
        std::replace(lastError_.begin(), lastError_.end(), '\n', ';');
    }
    settle();
    return result;
}

fnd::SettleResult Driver::idle() {
    return idle(fnd::kSettleLimit);
}

void Driver::advance(double seconds) {
    passTime(bool(clock_), seconds);
    // Differs from wait only in deferring the frame instead of painting it, which suits callers
    // that step through many short intervals.
    settleWithoutPainting();
}

void Driver::settleWithoutPainting() {
    fnd::RunLoop::main().runUntilIdle();
    compositor_.deferFrame();
}

namespace {

// What a password field holds never reaches a dump or a transcript.
constexpr const char* kMasked = "********";

bool isSecure(const Responder* responder) {
    // A dynamic_cast of a null pointer gives null, so callers may pass a missing first responder
    // and get false.
    auto* field = dynamic_cast<const TextField*>(responder);
    return field && field->isSecureTextEntry();
}

void dump(const View& view, int depth, std::ostringstream& out) {
    // Hidden branches are left out, but transparent views are still listed, unlike in the text
    // search.
    if (view.isHidden())
        return;
    Rect f = view.frame();
    out << std::string(std::size_t(depth) * 2, ' ') << view.className()
        << fmt::format(" ({:g}, {:g}, {:g}, {:g})", f.x(), f.y(), f.width(), f.height());
    // The mask has a fixed length, so it does not give away how long the password is. An empty
    // field prints no text at all.
    if (!view.text().empty())
        out << " \"" << (isSecure(&view) ? kMasked : view.text()) << "\"";
    if (!view.accessibilityLabel().empty())
        out << " [" << view.accessibilityLabel() << "]";
    out << "\n";
    for (const ViewPtr& sub : view.subviews())
        dump(*sub, depth + 1, out);
}

} // namespace

std::string Driver::dumpTree() const {
    std::ostringstream out;
    for (Window* w : Application::shared().windowsByLevel())
        dump(*w, 0, out);
    return out.str();
}

std::vector<ScreenFinding> Driver::audit() {
    // Settling first makes the audit judge the present state and not the last painted frame.
    settle();
    return auditScreen(compositor_);
}

gfx::ImagePtr Driver::screenshot() {
    settle();
    return compositor_.snapshot();
}

bool Driver::saveScreenshot(const std::string& path) {
    settle();
    return compositor_.writePNG(path);
}

namespace {

bool parsePoint(const std::string& text, Point& p) {
    auto comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // std::stod throws when no number can be read or it is out of range. The x value may have been
    // stored by then, so the point is to be used only when this returns true.
    try {
        std::size_t used = 0;
        p.x = std::stod(text.substr(0, comma), &used);
        p.y = std::stod(text.substr(comma + 1), &used);
        return true;
    } catch (...) {
        return false;
    }
}

std::string trim(std::string s) {
    // For a string of blanks alone, the first search gives npos and the erase empties it; the
    // second then gives npos + 1, which is 0, so that erase is harmless too.
    s.erase(0, s.find_first_not_of(" \t\r"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    // Quotes come off after the blanks outside them, so blanks inside the quotes survive. Only one
    // pair is removed.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

} // namespace

// A failed step is counted and logged but does not stop the script; the return value is the number
// of failures.
int Driver::runScript(std::istream& script, std::ostream& log) {
    int failures = 0;
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Blank lines and comments are counted too, so the number in the log matches the line in
        // the script.
        ++number;
        std::string step = trim(line);
        if (step.empty() || step[0] == '#')
            continue;
        auto space = step.find(' ');
        std::string command = step.substr(0, space);
        std::string argument = space == std::string::npos ? "" : trim(step.substr(space + 1));
        bool ok = true;
        bool masked = false;
        // Both are cleared for the new step, so the log line cannot show an error or tap position
        // left by an earlier one.
        lastError_.clear();
        lastTap_.reset();
        Point p, q;
        // The installed step handler is asked first, so it can replace a built-in command; an
        // empty result passes the step on to the commands below.
        if (std::optional<bool> own = steps_ ? steps_(command, argument) : std::nullopt) {
            ok = *own;
        } else if (command == "launch") {
            if (launch_)
                launch_();
            settle();
        } else if (command == "tap") {
            // Text on screen wins over coordinates: when a view shows "10,20", that view is tapped
            // and not the point.
            if (parsePoint(argument, p) && !find(argument))
                tap(p);
            else
                ok = tap(argument);
        } else if (command == "type") {
            Window* key = Application::shared().keyWindow();
            // Decided before typing, because the typed text may move the focus and the field that
            // received it would no longer be known.
            masked = key && isSecure(key->firstResponder());
            type(argument);
        } else if (command == "compose") {
            compose(argument);
        } else if (command == "swipe") {
            auto mid = argument.find(' ');
            ok = mid != std::string::npos && parsePoint(argument.substr(0, mid), p) &&
                 parsePoint(trim(argument.substr(mid + 1)), q);
            if (ok)
                swipe(p, q);
        } else if (command == "scroll") {
            // Splits at the last space, so the text may contain spaces itself: "Main List 0,-200"
            // scrolls "Main List" by (0, -200).
            auto last = argument.rfind(' ');
            ok = last != std::string::npos && parsePoint(argument.substr(last + 1), p) &&
                 scroll(trim(argument.substr(0, last)), {p.x, p.y});
        } else if (command == "wheel") {
            auto last = argument.rfind(' ');
            try {
                // The number of notches may fail to parse and throw, which the catch turns into a
                // failed step.
                ok = last != std::string::npos && parsePoint(argument.substr(0, last), p) &&
                     wheel(p, std::stod(argument.substr(last + 1)));
            } catch (...) {
                ok = false;
            }
        } else if (command == "rotate") {
            // Any argument other than the landscape names, an empty one included, turns the screen
            // to portrait.
            rotate(argument == "landscape" || argument == "landscapeLeft" ? Orientation::LandscapeLeft
                   : argument == "landscapeRight"                         ? Orientation::LandscapeRight
                                                                          : Orientation::Portrait);
        } else if (command == "wait") {
            try {
                wait(std::stod(argument));
            } catch (...) {
                ok = false;
            }
        } else if (command == "idle") {
            ok = idle().settled;
        } else if (command == "check") {
            auto findings = audit();
            for (const ScreenFinding& finding : findings)
                log << "  " << finding.describe() << "\n";
            ok = findings.empty();
            // The count becomes the error shown in brackets after the step, while the findings
            // themselves are already logged above it.
            if (!ok)
                lastError_ = fmt::format("{} unreadable on screen", findings.size());
        } else if (command == "dump") {
            settle();
            log << dumpTree();
        } else if (command == "memorywarning") {
            Application::shared().receiveMemoryWarning();
            settle();
        } else if (command == "screenshot") {
            ok = saveScreenshot(argument);
        } else {
            ok = false;
        }
        // A step typed into a password field is logged as the command and the mask, so its
        // argument does not reach the log line.
        log << (ok ? "ok " : "FAILED ") << number << ": " << (masked ? command + " " + kMasked : step);
        if (!ok && !lastError_.empty())
            log << " (" << lastError_ << ")";
        else if (ok && command == "tap" && lastTap_)
            log << fmt::format(" (at {:g},{:g}{})", lastTap_->x, lastTap_->y,
                               lastTapScrolled_ ? "; scrolled into sight first" : "");
        log << "\n"
            << std::flush; // a watcher of a run sees each step as it ends
        if (!ok)
            ++failures;
    }
    return failures;
}

} // namespace ui
