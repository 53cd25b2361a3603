/*
 * Checks how views compute their geometry, resize and order children, report tree changes, find
 * the view under a point, and run layout, drawing and touch handling. Geometry tests use detached
 * views, while tests that need a window go through a driver, whose settle() lets pending layout
 * and drawing run. Two View subclasses record what is called on them, one with counters and an
 * external string log, the other with a list of touch events. The last test expects a debug build
 * to end the process when a view is changed on a foreign thread.
 */
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <thread>

using namespace ui;

namespace {

// Records tree hooks as "name.hook" strings and counts layout and drawing passes. The hooks fire
// during tree changes, so name and log have to be set before the view is added anywhere.
struct ViewRecorder : View {
    using View::View;
    // Borrowed, not owned: the vector has to outlive every hook call. While it is null, note()
    // drops the entries.
    std::vector<std::string>* log = nullptr;
    std::string name;
    int layouts = 0;
    int draws = 0;
    bool wantsDraw = false;
    void willMoveToSuperview(View* v) override {
        note(v ? "willMoveToSuperview" : "willMoveToSuperview(null)");
    }
    void didMoveToSuperview() override { note("didMoveToSuperview"); }
    void willMoveToWindow(Window* w) override { note(w ? "willMoveToWindow" : "willMoveToWindow(null)"); }
    void didMoveToWindow() override { note("didMoveToWindow"); }
    void layoutSubviews() override { ++layouts; }
    void drawRect(gfx::Context& c, const Rect& r) override {
        // Without wantsDraw the call goes to the base class and draws stays at zero, so only tests
        // that ask for it see drawing counted.
        if (!wantsDraw)
            return View::drawRect(c, r);
        ++draws;
        c.setFillColor(Color::rgb(1, 0, 0));
        c.fillRect(r);
    }
    void note(const std::string& s) {
        if (log)
            log->push_back(name + "." + s);
    }
};

// Compares within a tiny tolerance, because frames that come out of transforms or proportional
// sharing carry floating-point rounding.
void expectRect(const Rect& a, const Rect& b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
    EXPECT_NEAR(a.width(), b.width(), 1e-9);
    EXPECT_NEAR(a.height(), b.height(), 1e-9);
}

} // namespace

TEST(View, FrameBoundsCenterAndTransform) {
    auto v = View::make(Rect(10, 20, 100, 50));
    // The centre is the origin plus half the size: 10 + 50 = 60 and 20 + 25 = 45.
    EXPECT_EQ(v->center(), Point(60, 45));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    v->setTransform(AffineTransform::scaling(2, 2));
    // Scaling works about the centre (60, 45), which stays put. The frame becomes 200 by 100, with
    // its origin at 60 - 100 = -40 and 45 - 50 = -5.
    expectRect(v->frame(), {-40, 20 - 25, 200, 100});
    EXPECT_EQ(v->bounds().size, Size(100, 50)) << "a transform leaves the bounds alone";
    v->setTransform({});
    // With the identity transform back, moving the centre moves only the origin: 0 - 50 and 0 -
    // 25.
    v->setCenter({0, 0});
    expectRect(v->frame(), {-50, -25, 100, 50});
}

TEST(View, AutoresizingSharesTheChangeAmongFlexibleParts) {
    using namespace Autoresizing;
    struct Case {
        unsigned mask;
        Rect expected; // child at (10, 10, 80, 30) in 100 x 50, parent grows to 200 x 100
    };
    // The parent grows by 100 across and 50 down, and the flexible parts share that in proportion
    // to their old sizes. Left and right margins are 10 each, so each gains 50 and x becomes 60. A
    // width of 80 with a right margin of 10 makes 90 flexible points, so the width gains 100 * 80
    // / 90, about 88.9. With no flexible part on an axis, origin and size stay as they were.
    const Case cases[] = {
        {None, {10, 10, 80, 30}},
        {FlexibleWidth, {10, 10, 180, 30}},
        {FlexibleLeftMargin, {110, 10, 80, 30}},
        {FlexibleWidth | FlexibleHeight, {10, 10, 180, 80}},
        {FlexibleTopMargin | FlexibleBottomMargin, {10, 35, 80, 30}},
        {FlexibleLeftMargin | FlexibleRightMargin, {60, 10, 80, 30}},
        {FlexibleWidth | FlexibleRightMargin, {10, 10, 80 + 100 * 80.0 / 90, 30}},
    };
    for (const Case& c : cases) {
        // Each case starts from new views, since a resized child would carry its changed frame
        // into the next case.
        auto parent = View::make(Rect(0, 0, 100, 50));
        auto child = View::make(Rect(10, 10, 80, 30));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Setting the parent's frame is what resizes the child, so the mask and the parent link
        // must be in place before it.
        parent->setFrame({0, 0, 200, 100});
        expectRect(child->frame(), c.expected);
    }
    auto parent = View::make(Rect(0, 0, 100, 50));
    parent->setAutoresizesSubviews(false);
    auto child = View::make(Rect(10, 10, 80, 30));
    child->setAutoresizingMask(FlexibleWidth);
    parent->addSubview(child);
    parent->setFrame({0, 0, 200, 100});
    EXPECT_EQ(child->frame().width(), 80) << "autoresizesSubviews off";
}

TEST(View, SubviewOrderAndTreeHooks) {
    Driver driver;
    std::vector<std::string> log;
    auto a = View::make<ViewRecorder>(Rect(0, 0, 10, 10));
    a->log = &log;
    a->name = "a";
    auto b = View::make(Rect(0, 0, 10, 10));
    auto c = View::make(Rect(0, 0, 10, 10));
    auto parent = View::make(Rect(0, 0, 100, 100));
    parent->addSubview(b);
    parent->addSubview(c);
    // Going below c puts a directly before it in the list, where later entries are further to the
    // front.
    parent->insertSubviewBelow(a, c.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{b, a, c}));
    parent->bringSubviewToFront(b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{a, c, b}));
    parent->sendSubviewToBack(c.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{c, a, b}));
    // Inserting a view that is already a child moves it and does not add it twice.
    parent->insertSubview(b, 0);
    EXPECT_EQ(parent->subviews().front(), b);
    // All the reordering above has left only the two entries of the first insertion: moving
    // siblings within the same parent calls no superview hook on a.
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToSuperview", "a.didMoveToSuperview"}));

    log.clear();
    driver.mainWindow().addSubview(parent);
    EXPECT_EQ(a->window(), &driver.mainWindow());
    // a joins the window through its parent. Its own superview is unchanged, so only the window
    // hooks are called.
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToWindow", "a.didMoveToWindow"}));
    log.clear();
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(a->window(), nullptr);
    // The window hooks are nested inside the superview hooks on removal, and both "will" hooks are
    // given null.
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToSuperview(null)", "a.willMoveToWindow(null)",
                                             "a.didMoveToWindow", "a.didMoveToSuperview"}));
    c->setTag(7);
    EXPECT_EQ(driver.mainWindow().viewWithTag(7), c);
    parent->addSubview(parent);
    // c is a child of parent, so this would close a loop in the tree. The call, like the
    // self-insertion before it, leaves parent where it was.
    c->addSubview(parent);
    EXPECT_EQ(parent->superview().get(), &driver.mainWindow()) << "a view cannot enter its own subtree";
}

TEST(View, HitTestingAndConversions) {
    auto root = View::make(Rect(0, 0, 300, 300));
    auto box = View::make(Rect(100, 100, 100, 100));
    auto inner = View::make(Rect(10, 10, 20, 20));
    auto hidden = View::make(Rect(0, 0, 100, 100));
    hidden->setHidden(true);
    root->addSubview(box);
    box->addSubview(inner);
    box->addSubview(hidden);
    // The point is (15, 15) in the box, within inner's 10 to 30. The hidden view was added later
    // and covers the same spot, yet it is passed over.
    EXPECT_EQ(root->hitTest({115, 115}, nullptr), inner);
    EXPECT_EQ(root->hitTest({150, 150}, nullptr), box) << "hidden views take no touches";
    EXPECT_EQ(root->hitTest({5, 5}, nullptr), root);
    EXPECT_EQ(root->hitTest({305, 5}, nullptr), nullptr);
    inner->setUserInteractionEnabled(false);
    // A view with interaction turned off is skipped, and the touch falls to the view behind it,
    // here its superview.
    EXPECT_EQ(root->hitTest({115, 115}, nullptr), box);

    EXPECT_EQ(inner->convertPointTo({0, 0}, root.get()), Point(110, 110));
    EXPECT_EQ(root->convertPointTo({110, 110}, inner.get()), Point(0, 0));
    box->setBounds({50, 0, 100, 100}); // scrolled content
    // The bounds origin is subtracted on the way out: 10 - 50 + 100 = 60 across, and 10 + 100 =
    // 110 down. No window is involved, so the null target ends at the root's coordinates.
    EXPECT_EQ(inner->convertPointTo({0, 0}, nullptr), Point(60, 110));
    EXPECT_EQ(inner->convertPointFrom({60, 110}, nullptr), Point(0, 0));
    box->setBounds({0, 0, 100, 100});
    box->setTransform(AffineTransform::rotation(M_PI / 2));
    Point p = inner->convertPointTo({0, 0}, root.get());
    // The corner starts at (110, 110), which is (-40, -40) from the centre. A quarter turn maps
    // (x, y) to (-y, x), giving (40, -40) and so (190, 110).
    EXPECT_NEAR(p.x, 190, 1e-9); // rotated a quarter turn about the box's centre (150, 150)
    EXPECT_NEAR(p.y, 110, 1e-9);
    // Turned back, the point is (115, 115), inside inner. Inner still has interaction off, so the
    // box answers.
    EXPECT_EQ(root->hitTest({185, 115}, nullptr), box) << "hit tests follow the transform";
    Rect r = inner->convertRectTo(inner->bounds(), root.get());
    // The converted rectangle encloses all four turned corners, which lie 20 to 40 right of the
    // centre, so it starts at 150 + 20 = 170.
    EXPECT_NEAR(r.minX(), 170, 1e-9);
    EXPECT_NEAR(r.width(), 20, 1e-9);
}

TEST(View, LayoutAndDisplayPassesRunOncePerMark) {
    Driver driver;
    auto v = View::make<ViewRecorder>(Rect(0, 0, 50, 50));
    v->wantsDraw = true;
    driver.mainWindow().addSubview(v);
    driver.settle();
    EXPECT_EQ(v->layouts, 1);
    EXPECT_EQ(v->draws, 1);
    driver.settle();
    EXPECT_EQ(v->layouts, 1);
    EXPECT_EQ(v->draws, 1) << "the drawing is cached";
    v->setNeedsLayout();
    v->setNeedsDisplay();
    // A second mark before the pass adds nothing: the next settle draws once.
    v->setNeedsDisplay();
    driver.settle();
    EXPECT_EQ(v->layouts, 2);
    EXPECT_EQ(v->draws, 2);
    v->setFrame({0, 0, 60, 60});
    driver.settle();
    EXPECT_EQ(v->layouts, 3) << "a new size lays out again";
    EXPECT_EQ(v->draws, 3) << "and draws again";
    // Pixel (100, 100) is point (50, 50), just outside the old 50 by 50 drawing, so red here
    // proves that the larger size was really drawn.
    EXPECT_EQ(driver.screenshot()->pixel(100, 100), Color::rgb(1, 0, 0)) << "60 points at 2x";
}

namespace {
// Handles touches itself and does not pass them on, so its list shows exactly what reached it.
struct TouchLog : View {
    using View::View;
    std::vector<std::string> events;
    void touchesBegan(const Touches& t, const Event&) override {
        // Logs the first touch in this view's own coordinates. The {:g} format drops trailing
        // zeros, which gives "60,60".
        events.push_back(
            fmt::format("began {:g},{:g}", t[0]->locationInView(this).x, t[0]->locationInView(this).y));
    }
    void touchesMoved(const Touches&, const Event&) override { events.push_back("moved"); }
    void touchesEnded(const Touches&, const Event&) override { events.push_back("ended"); }
};
} // namespace

TEST(View, TouchesGoToTheHitViewAndUpTheChain) {
    Driver driver;
    auto parent = View::make<TouchLog>(Rect(0, 0, 200, 200));
    auto child = View::make(Rect(50, 50, 50, 50));
    parent->addSubview(child);
    driver.mainWindow().addSubview(parent);
    // The swipe starts inside the child, which covers 50 to 100 on both axes. Its two steps
    // account for the two "moved" entries.
    driver.swipe({60, 60}, {80, 60}, 0.1, 2);
    EXPECT_EQ(parent->events, (std::vector<std::string>{"began 60,60", "moved", "moved", "ended"}))
        << "the child does not handle touches, so its superview gets them";
}

TEST(ViewDeathTest, AViewChangedOnAnotherThreadStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the thread check is compiled into debug builds only";
#else
    // In this style the statement runs in a freshly started copy of the test program, which suits
    // a statement that creates a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto parent = View::make(Rect(0, 0, 100, 100));
    auto child = View::make(Rect(0, 0, 10, 10));
    parent->addSubview(child);
    // The process ends inside the thread. It is a separate process, so the child view of this one
    // is untouched and can be used again below from its owning thread.
    EXPECT_DEATH(std::thread([&] { child->setFrame({5, 5, 10, 10}); }).join(),
                 "A view used on a thread other than the one that owns it");
    child->setFrame({5, 5, 10, 10});
    EXPECT_EQ(child->frame().x(), 5);
#endif
}
