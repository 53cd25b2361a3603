#include "Platform/UI/Driver.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Settle.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"
#include "SceneViews.h"

#include <chrono>
#include <filesystem>
#include <latch>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>

using namespace ui;
using testviews::TextBox;

namespace {

std::string tmpFile(const std::string& name) {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "DriverTest";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

} // namespace

TEST(Driver, FindsTapsAndTypes) {
    Driver driver;
    Window& window = driver.mainWindow();
    auto back = View::make<TextBox>(Rect(10, 100, 200, 40), "Exhibitors");
    auto front = View::make<TextBox>(Rect(10, 100, 200, 40), "Exhibitors");
    auto hidden = View::make<TextBox>(Rect(10, 300, 200, 40), "Hidden");
    hidden->setHidden(true);
    auto labelled = View::make(Rect(10, 200, 40, 40));
    labelled->setAccessibilityLabel("Close");
    window.addSubview(back);
    window.addSubview(front);
    window.addSubview(hidden);
    window.addSubview(labelled);
    EXPECT_EQ(driver.find("Exhibitors"), front) << "the front-most one";
    EXPECT_EQ(driver.findAll("Exhibitors").size(), 2u);
    EXPECT_EQ(driver.find("Hidden"), nullptr);
    EXPECT_EQ(driver.find("Close"), labelled);
    EXPECT_TRUE(driver.tap("Exhibitors"));
    EXPECT_EQ(front->taps, 1);
    EXPECT_EQ(back->taps, 0);
    EXPECT_FALSE(driver.tap("Nothing of the kind"));

    window.setFirstResponder(front.get());
    driver.type("abc\b!");
    EXPECT_EQ(front->text(), "Exhibitorsab!");
}

TEST(Driver, TapsTheViewThatTakesTheTouchBeforeACaptionOutsideIt) {
    // A menu tile: the button, named like its caption, which hangs under it, out of its bounds.
    Driver driver;
    Window& window = driver.mainWindow();
    auto tile = View::make<TextBox>(Rect(10, 400, 60, 60), "");
    tile->setAccessibilityLabel("Media");
    auto caption = View::make<TextBox>(Rect(-5, 62, 70, 14), "Media");
    tile->addSubview(caption);
    window.addSubview(tile);
    ASSERT_EQ(driver.find("Media"), caption);
    EXPECT_TRUE(driver.tap("Media"));
    EXPECT_EQ(tile->taps, 1);

    // Where no match takes the touch the front-most one is still tapped where it is.
    auto plain = View::make<TextBox>(Rect(10, 100, 200, 40), "Plain");
    plain->setUserInteractionEnabled(false);
    window.addSubview(plain);
    EXPECT_TRUE(driver.tap("Plain"));
}

TEST(Driver, ScrollsAnEntryIntoSightBeforeTappingIt) {
    // A strip at the bottom of a 320 x 568 window, wider than the window, with an entry past its right edge;
    // in the nested case the strip itself lies below a vertical scroll view's visible part.
    struct Case {
        const char* name;
        double entryX;
        bool paging;
        bool nested;
        Point stripOffset;
    };
    for (const Case& c : {Case{"past the edge", 700, false, false, {440, 0}},
                          Case{"half clipped", 290, false, false, {30, 0}},
                          Case{"on a later page", 700, true, false, {640, 0}},
                          Case{"inside a scroll view in another", 700, false, true, {440, 0}}}) {
        SCOPED_TRACE(c.name);
        Driver driver;
        Window& window = driver.mainWindow();
        auto outer = View::make<ScrollView>(Rect(0, 0, 320, 568));
        outer->setContentSize({320, 1000});
        auto strip = View::make<ScrollView>(Rect(0, c.nested ? 800 : 468, 320, 100));
        strip->setContentSize({960, 100});
        strip->setPagingEnabled(c.paging);
        auto entry = View::make<TextBox>(Rect(c.entryX, 20, 60, 60), "Far");
        strip->addSubview(entry);
        if (c.nested) {
            outer->addSubview(strip);
            window.addSubview(outer);
        } else {
            window.addSubview(strip);
        }
        ASSERT_FALSE(driver.isCenterInSight(*entry));
        EXPECT_TRUE(driver.tap("Far")) << driver.lastError();
        EXPECT_EQ(entry->taps, 1);
        EXPECT_EQ(strip->contentOffset(), c.stripOffset);
        EXPECT_EQ(outer->contentOffset(), (Point{0, c.nested ? 312.0 : 0.0})) << "as little as shows the entry";
        EXPECT_TRUE(driver.isCenterInSight(*entry));
    }
}

// A script's transcript says where each tap went and whether the driver scrolled what it taps into sight
// first: a click at that point alone, in a window driven like a person, would not find it there.
TEST(Driver, AScriptsTapSaysWhenItScrolledWhatItTapsIntoSight) {
    Driver driver;
    Window& window = driver.mainWindow();
    auto strip = View::make<ScrollView>(Rect(0, 468, 320, 100));
    strip->setContentSize({960, 100});
    strip->setPagingEnabled(true);
    strip->addSubview(View::make<TextBox>(Rect(20, 20, 60, 60), "Near"));
    strip->addSubview(View::make<TextBox>(Rect(660, 20, 60, 60), "Far"));
    window.addSubview(strip);
    std::istringstream script("tap Near\ntap Far\ntap Far\ntap Near\n");
    std::ostringstream log;
    EXPECT_EQ(driver.runScript(script, log), 0) << log.str();
    EXPECT_EQ(log.str(), "ok 1: tap Near (at 50,518)\n"
                         "ok 2: tap Far (at 50,518; scrolled into sight first)\n"
                         "ok 3: tap Far (at 50,518)\n"
                         "ok 4: tap Near (at 50,518; scrolled into sight first)\n");
}

// What a swipe does depends on the virtual time between its events, never on the real time: a slow step
// between them (as a busy machine makes every step) leaves a flick that turns a page by its speed alone as
// it is.
TEST(Driver, ASwipeIsTheSameHoweverLongTheRealTimeBetweenItsEvents) {
    auto flick = [](std::chrono::milliseconds stretch) {
        Driver driver;
        Window& window = driver.mainWindow();
        auto strip = View::make<ScrollView>(Rect(0, 468, 320, 100));
        strip->setContentSize({960, 100});
        strip->setPagingEnabled(true);
        window.addSubview(strip);
        const auto slowStep = window.addTouchObserver([stretch](const Touch&, const Event&) {
            std::this_thread::sleep_for(stretch);
            return false;
        });
        // A third of a page in a tenth of a second: the page turns only because the finger was quick.
        driver.swipe({250, 518}, {150, 518}, 0.1, 4);
        window.removeTouchObserver(slowStep);
        // Moving on its own until it rests on the page: a watcher of the screen waits for it.
        EXPECT_EQ(ScrollView::movingCount(), 1u);
        std::vector<double> offsets;
        for (int frame = 0; frame < 60; ++frame) {
            driver.advance(1.0 / 60);
            offsets.push_back(strip->contentOffset().x);
        }
        EXPECT_EQ(ScrollView::movingCount(), 0u);
        return offsets;
    };
    const auto quick = flick(std::chrono::milliseconds(0));
    EXPECT_EQ(quick.back(), 320) << "the flick turned the page";
    EXPECT_EQ(flick(std::chrono::milliseconds(250)), quick);
}

TEST(Driver, AnEntryNoScrollViewBringsOnScreenIsNotTapped) {
    // Whatever lies under the window takes a stray touch.
    struct Case {
        const char* name;
        Rect holder;
        bool holderClips;
        bool scrolls;
        Rect entry;
    };
    for (const Case& c :
         {Case{"beside the window", Rect(0, 0, 320, 568), false, false, Rect(400, 100, 60, 40)},
          Case{"clipped by its holder", Rect(0, 100, 100, 100), true, false, Rect(150, 0, 60, 40)},
          Case{"in a scroll view that does not scroll", Rect(0, 100, 100, 100), true, true,
               Rect(150, 0, 60, 40)}}) {
        SCOPED_TRACE(c.name);
        Driver driver;
        Window& window = driver.mainWindow();
        auto under = View::make<TextBox>(window.bounds(), "");
        window.addSubview(under);
        ViewPtr holder = c.scrolls ? View::make<ScrollView>(c.holder) : View::make(c.holder);
        holder->setClipsToBounds(c.holderClips);
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(holder)) {
            scroll->setContentSize({400, 100});
            scroll->setScrollEnabled(false);
        }
        auto entry = View::make<TextBox>(c.entry, "Away");
        holder->addSubview(entry);
        window.addSubview(holder);
        EXPECT_FALSE(driver.tap("Away"));
        EXPECT_NE(driver.lastError().find("\"Away\""), std::string::npos) << driver.lastError();
        EXPECT_EQ(entry->taps, 0);
        EXPECT_EQ(under->taps, 0) << "no touch at all";
        std::istringstream script("tap Away\n");
        std::ostringstream log;
        EXPECT_EQ(driver.runScript(script, log), 1);
        EXPECT_NE(log.str().find("FAILED 1: tap Away (\"Away\" is out of sight"), std::string::npos) << log.str();
    }
}

TEST(Driver, ScrollsFromWhatShowsOfAView) {
    // A list in a 320 x 568 window whose centre lies below the screen: the drag starts in what shows of it.
    struct Case {
        const char* name;
        Rect frame;
        bool shows;
    };
    for (const Case& c : {Case{"taller than the screen", Rect(0, 0, 320, 1400), true},
                          Case{"half below the screen", Rect(0, 400, 320, 400), true},
                          Case{"wholly below the screen", Rect(0, 700, 320, 300), false}}) {
        SCOPED_TRACE(c.name);
        Driver driver;
        auto list = View::make<ScrollView>(c.frame);
        list->setAccessibilityLabel("List");
        list->setContentSize({320, 4000});
        driver.mainWindow().addSubview(list);
        std::istringstream script("scroll List 0,-100\n");
        std::ostringstream log;
        EXPECT_EQ(driver.runScript(script, log), c.shows ? 0 : 1) << log.str();
        if (c.shows) {
            EXPECT_GT(list->contentOffset().y, 50) << "the content followed the finger";
        } else {
            EXPECT_EQ(list->contentOffset().y, 0);
            EXPECT_NE(log.str().find("(\"List\" is out of sight)"), std::string::npos) << log.str();
        }
    }
}

TEST(Driver, DumpsTheTreeRotatesAndSavesScreenshots) {
    Driver driver;
    Window& window = driver.mainWindow();
    auto content = View::make(window.bounds());
    content->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    content->addSubview(View::make<TextBox>(Rect(10, 20, 100, 30), "Hello"));
    window.addSubview(content);
    EXPECT_EQ(driver.dumpTree(), "Window (0, 0, 320, 568)\n"
                                 "  View (0, 0, 320, 568)\n"
                                 "    testviews::TextBox (10, 20, 100, 30) \"Hello\"\n");
    driver.rotate(Orientation::LandscapeLeft);
    EXPECT_EQ(window.frame(), Rect(0, 0, 568, 320));
    EXPECT_EQ(content->frame(), Rect(0, 0, 568, 320)) << "autoresizing follows the window";
    std::string path = tmpFile("landscape.png");
    ASSERT_TRUE(driver.saveScreenshot(path));
    gfx::ImagePtr shot = gfx::Image::fromFile(path);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 1136);
    EXPECT_EQ(shot->pixelHeight(), 640);
}

TEST(Driver, RunsScripts) {
    Driver driver;
    Window& window = driver.mainWindow();
    auto button = View::make<TextBox>(Rect(10, 100, 200, 40), "Map");
    bool launched = false;
    driver.setLaunchHandler([&] {
        launched = true;
        window.addSubview(button);
    });
    std::string shot = tmpFile("script.png");
    std::istringstream script("# a comment\nlaunch\ntap \"Map\"\nwait 0.5\ntap Nowhere\ndump\nscreenshot " +
                              shot + "\nfly away\n");
    std::ostringstream log;
    EXPECT_EQ(driver.runScript(script, log), 2);
    EXPECT_TRUE(launched);
    EXPECT_EQ(button->taps, 1);
    EXPECT_NE(log.str().find("ok 3: tap \"Map\""), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("FAILED 5: tap Nowhere"), std::string::npos);
    EXPECT_NE(log.str().find("TextBox (10, 100, 200, 40) \"Map\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST(Driver, SecureFieldsAreMaskedInTranscriptsAndDumps) {
    Driver driver;
    Window& window = driver.mainWindow();
    auto login = View::make<TextField>(Rect(10, 100, 200, 30));
    auto password = View::make<TextField>(Rect(10, 140, 200, 30));
    password->setSecureTextEntry(true);
    window.addSubview(login);
    window.addSubview(password);
    ASSERT_TRUE(login->becomeFirstResponder());
    std::istringstream first("type visitor\n");
    std::ostringstream log;
    EXPECT_EQ(driver.runScript(first, log), 0);
    ASSERT_TRUE(password->becomeFirstResponder());
    std::istringstream second("type s3cret!\ndump\n");
    EXPECT_EQ(driver.runScript(second, log), 0);
    EXPECT_EQ(password->text(), "s3cret!");
    EXPECT_EQ(log.str().find("s3cret"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("ok 1: type ********"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("ok 1: type visitor"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("\"visitor\""), std::string::npos) << log.str();
}

// Work waiting for the next frame runs once, from the loop, after a frame has been rendered: frames only
// laid out do not count.
TEST(Driver, WorkAfterTheNextFrameRunsOnceAFrameHasBeenRendered) {
    Driver driver;
    Window& window = driver.mainWindow();
    int runs = 0;
    Application::shared().afterNextFrame([&] { ++runs; });
    window.addSubview(View::make<TextBox>(Rect(10, 100, 200, 40), "Exhibitors"));
    driver.advance(0.1);
    EXPECT_EQ(runs, 0);
    driver.settle();
    EXPECT_EQ(runs, 0) << "posted, not run within the frame";
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(runs, 1);
    driver.settle();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(runs, 1);
}

TEST(Driver, IdleWaitsForTheWorkOfQueuesAndShowsWhatItBrings) {
    // A label filled by work that passes through a queue and back, as a picture decoded off the main thread
    // is; "idle" waits for it, where "wait" would only move the virtual clock.
    Driver driver;
    auto label = View::make<TextBox>(Rect(10, 20, 200, 30), "");
    driver.mainWindow().addSubview(label);
    auto queue = fnd::DispatchQueue::serial("decoding");
    std::weak_ptr<TextBox> weak = label;
    queue->async([weak] {
        fnd::RunLoop::main().post([weak] {
            if (auto shown = weak.lock())
                shown->setText("Decoded");
        });
    });
    std::istringstream script("idle\n");
    std::ostringstream log;
    EXPECT_EQ(driver.runScript(script, log), 0) << log.str();
    EXPECT_TRUE(driver.find("Decoded"));

    // Work that does not end within the limit fails the step, naming where it waits.
    std::latch gate(1);
    queue->async([&] { gate.wait(); });
    EXPECT_FALSE(driver.idle(0.05).settled);
    EXPECT_NE(driver.lastError().find("queue 'decoding': 1"), std::string::npos) << driver.lastError();
    gate.count_down();
    EXPECT_TRUE(driver.idle().settled);
}
