/*
 * Exercises block animations, explicit layer animations and view transitions against a clock that
 * the tests step themselves. A test usually puts a view in the driver's main window, starts an
 * animation, moves time on with wait, advance or settle, and compares the model value, such as
 * alpha, with what presentation() shows at that moment. Completion flags and delegate logs tell
 * how an animation ended: true when it ran to its end, false when it was replaced or removed. The
 * later transition tests share runTransition, which plays one swap of two views in either of two
 * forms and returns hashed frames, a drawing count and whether the old view was let go.
 */
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Compositor.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Window.h"

#include <cairo.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>

using namespace ui;

TEST(Animation, BlockAnimationsFinishOnTheVirtualClock) {
    Driver driver;
    auto v = View::make(Rect(0, 0, 100, 100));
    v->setAlpha(0);
    driver.mainWindow().addSubview(v);
    // Optional, so that "not called yet" differs from "called with false". The check at half time
    // tests for an empty optional, not for a false flag.
    std::optional<bool> finished;
    View::animate(
        1.0, 0, View::AnimationOptions::CurveLinear, [&] { v->setAlpha(1); }, [&](bool f) { finished = f; });
    EXPECT_EQ(v->alpha(), 1) << "the model value changes at once";
    EXPECT_NEAR(v->presentation().opacity, 0, 1e-9);
    // Linear, so half of the 1 s duration puts opacity half way from 0 to 1.
    driver.wait(0.5);
    EXPECT_NEAR(v->presentation().opacity, 0.5, 0.02);
    EXPECT_FALSE(finished);
    // Together 1.1 s, past the end at 1 s. The assertion that follows must stop the test if the
    // completion has not run, because the next line reads the value inside the optional.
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
    // A frame of 10 by 10 at the origin has its centre at x 5. Above 10 shows that the view has
    // left, below 100 that it has not arrived; bounds this loose do not depend on the default
    // curve.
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
    // Checked after a short step, so the test leaves open whether the first completion runs inside
    // the second animate call or on a later tick. It does require that exactly one has run and
    // that it was told false.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], std::make_pair(std::string("first"), false));
    // 0.1 + 1.0 = 1.1 s since the second animation began, so it has reached its end and reports
    // true.
    driver.wait(1.0);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1], std::make_pair(std::string("second"), true));

    View::animate(
        1.0, [&] { v->setAlpha(0.2); },
        [&](bool f) {
            done.push_back({"removed", f});
        });
    // No time passes between the removal and the check, so the completion has to run inside this
    // call.
    v->layer().removeAllAnimations();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_FALSE(done[2].second);
}

TEST(Animation, DelaysCurvesAndEmptyBlocks) {
    Driver driver;
    auto v = View::make(Rect(0, 0, 10, 10));
    driver.mainWindow().addSubview(v);
    View::animate(1.0, 0.5, View::AnimationOptions::CurveEaseIn, [&] { v->setAlpha(0); });
    // 0.25 s lies inside the 0.5 s delay. The next wait brings the total to 1.0 s, of which 0.5 s
    // belongs to the 1 s curve itself.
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
    // The outer call overrides the 1 s duration asked for inside it: the presentation is already
    // at {50, 50} though the clock has not moved.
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
// Counts starts and keeps the finished flag of each stop in order. One log serves both the fade
// and the spin below, so the expected list grows from {true} to {true, false}.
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
    // These two settings belong together: the first holds the end value beyond the duration, the
    // second keeps the animation on the layer so that it can do so. At 2 s, one second past the
    // end, opacity therefore still reads 0.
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
    // Takes away the held value, so the model's 1 shows again. The last check of this test also
    // proves that this removal logs no stop, since the fade has already reported true.
    v->layer().removeAnimation("fade");
    EXPECT_EQ(v->presentation().opacity, 1);

    auto spin = std::make_shared<BasicAnimation>("transform.rotation");
    spin->toValue = M_PI;
    spin->duration = 1;
    spin->delegate = delegate;
    v->layer().addAnimation(spin, "spin");
    // It animates another property than the spin does, yet still displaces it, because the key
    // given to addAnimation decides. It has no delegate, so the one new entry in the log is the
    // spin's false.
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
    // Two legs of 100 points over 2 s. Half the time ends at the corner {100, 0}, and 1.5 s is
    // half way down the second leg, {100, 50}. As the legs are equally long, pacing by length and
    // pacing by leg give the same points.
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
    // The times are fractions of the duration, one for each value: opacity reaches 0 at a quarter
    // and spends the other three quarters returning to 1.
    values->keyTimes = {0, 0.25, 1};
    // Without a fromValue it grows from the present bounds, 10 wide. A quarter of the way to 50
    // gives 10 + 40 * 0.25 = 20.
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
    // Half way through the dissolve, red and blue each contribute about one half.
    Color mid = driver.screenshot()->pixel(100, 100);
    EXPECT_NEAR(mid.rgba().red, 0.5, 0.1);
    EXPECT_NEAR(mid.rgba().blue, 0.5, 0.1);
    driver.wait(0.6);
    EXPECT_TRUE(finished.value_or(false));
    EXPECT_EQ(driver.screenshot()->pixel(100, 100), Color::rgb(0, 0, 1));
}

namespace {

// A picture an image view shows a little enlarged, as a splash's is: every pixel of it filtered.
gfx::ImagePtr bandedPicture() {
    // The gradient and the hard-edged bar make a shift or a different scaling of the picture
    // visible in the frame's bytes, which a flat colour would hide.
    gfx::BitmapContext context({90, 70}, 1);
    context.drawLinearGradient(
        gfx::Gradient::evenly({gfx::Color::rgb(0.9, 0.2, 0.1), gfx::Color::rgb(0.1, 0.3, 0.8)}), {0, 0}, {90, 70});
    context.setFillColor(gfx::Color::rgb(1, 1, 0.3));
    context.fillRect({10, 20, 30, 7});
    return context.makeImage();
}

// A round mark over the picture, counting its drawings.
class Mark : public View {
public:
    Mark(const Rect& frame, int& drawn) : View(frame), drawn_(drawn) {}
    void drawRect(gfx::Context& context, const Rect&) override {
        ++drawn_;
        context.setFillColor(Color::rgb(0.2, 0.8, 0.4));
        context.fillEllipse(bounds().insetBy(3, 3));
    }

private:
    // Refers to a count owned by the caller, so that it can be read after the caller has given up
    // the view. It must stay valid for as long as the view can be drawn.
    int& drawn_;
};

struct TransitionRun {
    // Each frame's pixels, hashed.
    std::vector<std::size_t> frames;
    // Drawings of the mark counted from just before the transition starts, without those of an
    // earlier paint.
    int oldLookDrawings = 0;
    // Whether the old view is gone one second after the last requested moment.
    bool oldViewReleased = false;
};

// The frames of a transition from a picture with a mark over it to a plain colour, in a container with a
// sibling on either side. The window path paints a frame at every tick (as a window does); the headless
// one only at the given moments. `fromTo` uses the transition that swaps two views; else the block form
// swaps them.
TransitionRun runTransition(unsigned kind, bool fromTo, bool windowPath, bool shownBefore,
                            const std::vector<double>& moments) {
    TransitionRun run;
    Driver driver;
    auto container = View::make(Rect(30, 60, 200, 150));
    container->setBackgroundColor(Color::black());
    auto below = View::make(Rect(0, 0, 40, 40));
    // This sibling and the translucent one after it both overlap the old view and its replacement,
    // so a wrong stacking order during the transition changes pixels.
    below->setBackgroundColor(Color::rgb(0.5, 0.5, 0.5));
    auto above = View::make(Rect(150, 110, 50, 40));
    above->setBackgroundColor(Color::rgb(0.9, 0.9, 0.9, 0.6));
    auto old = std::make_shared<ImageView>(Rect(10, 10, 170, 120));
    old->setImage(bandedPicture());
    // Filling 170 by 120 from 90 by 70 takes the larger ratio, 170 / 90 = 1.89. The picture
    // becomes about 132 high, and clipping cuts off the surplus.
    old->setContentMode(ContentMode::ScaleAspectFill);
    old->setClipsToBounds(true);
    int markDrawn = 0;
    auto mark = std::make_shared<Mark>(Rect(20, 30, 50, 40), markDrawn);
    old->addSubview(mark);
    auto replacement = View::make(Rect(20, 20, 160, 100));
    replacement->setBackgroundColor(Color::rgb(0.1, 0.6, 0.9));
    container->addSubview(below);
    container->addSubview(old);
    container->addSubview(above);
    driver.mainWindow().addSubview(container);
    if (shownBefore)
        driver.settle();
    else
        driver.settleWithoutPainting();
    const int drawnBefore = markDrawn;
    std::weak_ptr<View> oldLeft = old;
    if (fromTo) {
        View::transition(old, replacement, 0.6, kind);
    } else {
        View::transition(container, 0.6, kind, [&] {
            old->removeFromSuperview();
            // Right above the lower sibling is the place the old view held, so the upper sibling
            // stays on top.
            container->insertSubviewAbove(replacement, below.get());
        });
    }
    // With the local references dropped, only the hierarchy or the transition can keep the old
    // view alive. The block above captures it by reference, so this relies on transition having
    // run the block before returning.
    old.reset();
    mark.reset();
    double now = 0;
    auto frame = [&] {
        gfx::ImagePtr shown;
        if (windowPath) {
            driver.compositor().renderWholeFrameOnChange();
            shown = driver.compositor().snapshot();
        } else {
            shown = driver.screenshot();
        }
        const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(shown->surface()));
        // Hashes whole rows, stride times height, with an explicit length because pixel data may
        // contain zero bytes.
        run.frames.push_back(std::hash<std::string_view>()(
            {data, std::size_t(cairo_image_surface_get_stride(shown->surface())) * std::size_t(shown->pixelHeight())}));
    };
    for (double moment : moments) {
        if (windowPath) {
            // The slack absorbs rounding in the summed ticks: 0.05 s is three ticks, and a sum
            // slightly below it would otherwise add a fourth frame.
            for (; now + 1e-9 < moment; now += 1.0 / 60) {
                driver.advance(1.0 / 60);
                frame();
            }
        } else {
            // Steps by the difference to the previous moment, so the moments must be in ascending
            // order.
            driver.advance(moment - now);
            now = moment;
            frame();
        }
    }
    run.oldLookDrawings = markDrawn - drawnBefore;
    // Longer than the 0.6 s transition, so it ends even when no moments were given.
    driver.wait(1);
    run.oldViewReleased = oldLeft.expired();
    return run;
}

} // namespace

TEST(Animation, ATransitionFromOneViewToAnotherShowsTheFramesOfTheBlockThatSwapsThem) {
    using Options = View::AnimationOptions;
    // The 0.6 s transition is half done at 0.3 s: three moments fall before that point and two
    // after it.
    const std::vector<double> moments{0.05, 0.2, 0.29, 0.35, 0.55};
    for (unsigned kind : {unsigned(Options::TransitionFlipFromRight), unsigned(Options::TransitionFlipFromTop),
                          unsigned(Options::TransitionCrossDissolve)})
        for (bool windowPath : {false, true})
            for (bool shownBefore : {false, true}) {
                SCOPED_TRACE(testing::Message() << "kind " << (kind >> 20) << (windowPath ? ", window" : ", headless")
                                                << (shownBefore ? ", shown before" : ", not shown before"));
                TransitionRun block = runTransition(kind, false, windowPath, shownBefore, moments);
                TransitionRun fromTo = runTransition(kind, true, windowPath, shownBefore, moments);
                // Asserted because the loop indexes both lists by the length of the first.
                ASSERT_EQ(block.frames.size(), fromTo.frames.size());
                for (std::size_t i = 0; i < block.frames.size(); ++i)
                    EXPECT_EQ(block.frames[i], fromTo.frames[i]) << "frame " << i;
                // The first frame differs from the last: the frames show a transition.
                EXPECT_NE(fromTo.frames.front(), fromTo.frames.back());
                EXPECT_TRUE(fromTo.oldViewReleased);
            }
}

TEST(Animation, TheOldLookOfATransitionFromOneViewToAnotherIsDrawnOnlyWhenAFrameShowsIt) {
    using Options = View::AnimationOptions;
    // No frame during the flip: the old view is never drawn, and it is let go when the flip ends.
    TransitionRun unseen = runTransition(Options::TransitionFlipFromRight, true, false, false, {});
    EXPECT_EQ(unseen.oldLookDrawings, 0);
    EXPECT_TRUE(unseen.oldViewReleased);
    // Only frames past half way: the flip shows the new look alone.
    TransitionRun late = runTransition(Options::TransitionFlipFromRight, true, false, false, {0.4, 0.5});
    EXPECT_EQ(late.oldLookDrawings, 0);
    // Frames in the first half: drawn once for all of them.
    TransitionRun early = runTransition(Options::TransitionFlipFromRight, true, true, false, {0.25});
    // 0.25 s on the window path is 15 ticks and so 15 frames, all served by a single drawing.
    EXPECT_EQ(early.oldLookDrawings, 1);
    // The block form draws it as the transition begins.
    TransitionRun block = runTransition(Options::TransitionFlipFromRight, false, false, false, {});
    EXPECT_EQ(block.oldLookDrawings, 1);
}

TEST(Animation, StoppingAllAnimationsReleasesWhatTheirCompletionsHold) {
    std::weak_ptr<View> gone;
    // Declared outside the inner scope, like the weak pointer, because the completions write to it
    // by reference and it is read after the driver is gone.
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
        // Neither the window nor this test holds the view any more, so what keeps it alive here is
        // the animation's own blocks.
        ASSERT_FALSE(gone.expired());
        // The first completion starts another animation while everything is being stopped. That
        // one must be stopped too, hence two false entries and nothing left animating.
        Animator::shared().stopAll();
        EXPECT_FALSE(Animator::shared().isAnimating());
    }
    EXPECT_EQ(told, (std::vector<bool>{false, false}));
    EXPECT_TRUE(gone.expired());
}
