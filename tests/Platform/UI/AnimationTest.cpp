#include "Platform/UI/Animation.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace ui;

TEST(Animation, BlockAnimationsFinishOnTheVirtualClock) {
    Driver driver;
    auto v = View::make(Rect(0, 0, 100, 100));
    v->setAlpha(0);
    driver.mainWindow().addSubview(v);
    std::optional<bool> finished;
    View::animate(
        1.0, 0, View::AnimationOptions::CurveLinear, [&] { v->setAlpha(1); }, [&](bool f) { finished = f; });
    EXPECT_EQ(v->alpha(), 1) << "the model value changes at once";
    EXPECT_NEAR(v->presentation().opacity, 0, 1e-9);
    driver.wait(0.5);
    EXPECT_NEAR(v->presentation().opacity, 0.5, 0.02);
    EXPECT_FALSE(finished);
    driver.wait(0.6);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(*finished);
    EXPECT_FALSE(v->layer().hasAnimations());
    EXPECT_EQ(v->presentation().opacity, 1);
}

TEST(Animation, AnInterruptedAnimationCompletesUnfinished) {
    Driver driver;
    auto v = View::make(Rect(0, 0, 10, 10));
    driver.mainWindow().addSubview(v);
    std::vector<std::pair<std::string, bool>> done;
    View::animate(
        1.0,
        [&] {
            v->setCenter({100, 0});
        },
        [&](bool f) {
            done.push_back({"first", f});
        });
    driver.wait(0.5);
    Point midway = v->presentation().position;
    EXPECT_GT(midway.x, 10);
    EXPECT_LT(midway.x, 100);
    View::animate(
        1.0,
        [&] {
            v->setCenter({0, 0});
        },
        [&](bool f) {
            done.push_back({"second", f});
        });
    EXPECT_NEAR(v->presentation().position.x, midway.x, 1e-6) << "the new one starts from what is shown";
    driver.wait(0.1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], std::make_pair(std::string("first"), false));
    driver.wait(1.0);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1], std::make_pair(std::string("second"), true));

    View::animate(
        1.0, [&] { v->setAlpha(0.2); },
        [&](bool f) {
            done.push_back({"removed", f});
        });
    v->layer().removeAllAnimations();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_FALSE(done[2].second);
}

TEST(Animation, DelaysCurvesAndEmptyBlocks) {
    Driver driver;
    auto v = View::make(Rect(0, 0, 10, 10));
    driver.mainWindow().addSubview(v);
    View::animate(1.0, 0.5, View::AnimationOptions::CurveEaseIn, [&] { v->setAlpha(0); });
    driver.wait(0.25);
    EXPECT_EQ(v->presentation().opacity, 1) << "the old value shows during the delay";
    driver.wait(0.75); // half way through an ease-in: less than half done
    EXPECT_GT(v->presentation().opacity, 0.5);
    bool called = false;
    View::animate(
        1.0, [] {}, [&](bool f) { called = f; });
    driver.settle();
    EXPECT_TRUE(called) << "a block that changes nothing completes at once";
    bool plain = false;
    View::performWithoutAnimation([&] {
        View::animate(
            1.0,
            [&] {
                v->setCenter({50, 50});
            },
            [&](bool f) { plain = f; });
    });
    EXPECT_EQ(v->presentation().position, Point(50, 50));
    driver.settle();
    EXPECT_TRUE(plain) << "a block without animation completes, finished, on the next pass";
}

namespace {
struct StopLog : AnimationDelegate {
    std::vector<bool> stops;
    int starts = 0;
    void animationDidStart(Animation&) override { ++starts; }
    void animationDidStop(Animation&, bool finished) override { stops.push_back(finished); }
};
} // namespace

TEST(Animation, ExplicitAnimationsKeysFillModeAndDelegate) {
    Driver driver;
    auto v = View::make(Rect(0, 0, 10, 10));
    driver.mainWindow().addSubview(v);
    auto delegate = std::make_shared<StopLog>();

    auto fade = std::make_shared<BasicAnimation>("opacity");
    fade->fromValue = 1.0;
    fade->toValue = 0.0;
    fade->duration = 1;
    fade->fillMode = FillMode::Forwards;
    fade->removedOnCompletion = false;
    fade->delegate = delegate;
    v->layer().addAnimation(fade, "fade");
    EXPECT_EQ(v->layer().animationKeys(), std::vector<std::string>{"fade"});
    driver.wait(2);
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_EQ(delegate->stops, std::vector<bool>{true});
    EXPECT_EQ(v->presentation().opacity, 0) << "kept and filled forwards";
    EXPECT_EQ(v->alpha(), 1) << "explicit animations leave the model alone";
    v->layer().removeAnimation("fade");
    EXPECT_EQ(v->presentation().opacity, 1);

    auto spin = std::make_shared<BasicAnimation>("transform.rotation");
    spin->toValue = M_PI;
    spin->duration = 1;
    spin->delegate = delegate;
    v->layer().addAnimation(spin, "spin");
    auto replacement = std::make_shared<BasicAnimation>("transform.scale");
    replacement->toValue = 2.0;
    v->layer().addAnimation(replacement, "spin");
    EXPECT_EQ(delegate->stops, (std::vector<bool>{true, false})) << "a key in use stops the old animation";
}

TEST(Animation, KeyframesAlongAPathAndGroups) {
    Driver driver;
    auto v = View::make(Rect(0, 0, 10, 10));
    driver.mainWindow().addSubview(v);
    gfx::Path path;
    path.moveTo({0, 0});
    path.lineTo({100, 0});
    path.lineTo({100, 100});
    auto along = std::make_shared<KeyframeAnimation>("position");
    along->path = path;
    along->duration = 2;
    v->layer().addAnimation(along, "move");
    driver.wait(1);
    Point half = v->presentation().position;
    EXPECT_NEAR(half.x, 100, 1);
    EXPECT_NEAR(half.y, 0, 1);
    driver.wait(0.5);
    EXPECT_NEAR(v->presentation().position.y, 50, 1.5);

    auto values = std::make_shared<KeyframeAnimation>("opacity");
    values->values = {1.0, 0.0, 1.0};
    values->keyTimes = {0, 0.25, 1};
    auto grow = std::make_shared<BasicAnimation>("bounds");
    grow->toValue = Rect(0, 0, 50, 50);
    auto group = std::make_shared<AnimationGroup>();
    group->animations = {values, grow};
    group->duration = 1;
    values->duration = 1;
    grow->duration = 1;
    bool stopped = false;
    group->didStop = [&](Animation&, bool finished) { stopped = finished; };
    v->layer().addAnimation(group, "group");
    driver.wait(0.25);
    EXPECT_NEAR(v->presentation().opacity, 0, 0.05);
    EXPECT_NEAR(v->presentation().bounds.width(), 10 + 40 * 0.25, 1);
    driver.wait(1);
    EXPECT_TRUE(stopped);
}

TEST(Animation, TransitionsShowTheOldLookGivingWay) {
    Driver driver;
    auto v = View::make(Rect(0, 0, 100, 100));
    v->setBackgroundColor(Color::rgb(1, 0, 0));
    driver.mainWindow().addSubview(v);
    driver.settle();
    std::optional<bool> finished;
    View::transition(
        v, 1.0, View::AnimationOptions::TransitionCrossDissolve,
        [&] { v->setBackgroundColor(Color::rgb(0, 0, 1)); }, [&](bool f) { finished = f; });
    driver.wait(0.5);
    Color mid = driver.screenshot()->pixel(100, 100);
    EXPECT_NEAR(mid.rgba().red, 0.5, 0.1);
    EXPECT_NEAR(mid.rgba().blue, 0.5, 0.1);
    driver.wait(0.6);
    EXPECT_TRUE(finished.value_or(false));
    EXPECT_EQ(driver.screenshot()->pixel(100, 100), Color::rgb(0, 0, 1));
}

TEST(Animation, StoppingAllAnimationsReleasesWhatTheirCompletionsHold) {
    std::weak_ptr<View> gone;
    std::vector<bool> told;
    {
        Driver driver;
        auto v = View::make(Rect(0, 0, 10, 10));
        driver.mainWindow().addSubview(v);
        gone = v;
        // The completion holds the view, the view's layer holds the animation; a second animation starts
        // from the first one's completion.
        View::animate(
            5.0, [v] { v->setAlpha(0.5); },
            [v, &told](bool finished) {
                told.push_back(finished);
                View::animate(
                    5.0, [v] { v->setAlpha(0); }, [v, &told](bool f) { told.push_back(f); });
            });
        v->removeFromSuperview();
        v.reset();
        ASSERT_FALSE(gone.expired());
        Animator::shared().stopAll();
        EXPECT_FALSE(Animator::shared().isAnimating());
    }
    EXPECT_EQ(told, (std::vector<bool>{false, false}));
    EXPECT_TRUE(gone.expired());
}
