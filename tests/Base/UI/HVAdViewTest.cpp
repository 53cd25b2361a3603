/*
 * Runs a banner on a driven screen and compares what it reports, and when, with tables of expected
 * calls. The fixture puts the banner in the main window and gives it a delegate that turns each
 * callback into one line of text stamped with run loop time. A test then seeds the random source,
 * hands over a set of ads, starts the rotation and lets the driver advance the clock. Seeding has
 * to come before the start, because the opening ad depends on a random draw.
 */
#include "Base/Core/HVRandomSource.h"
#include "Base/UI/HVAdView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "tests/Base/UI/ScreenTestSupport.h"

#include <fmt/format.h>

namespace {

// The demo event's shipped pictures: a 640 x 100 banner and its 1024 x 66 landscape strip.
const std::string kPortrait = "https://demo.sarvik.example/files/ad_robotics.png";
const std::string kLandscape = "https://demo.sarvik.example/files/ad_robotics_wide.png";

// Writes what the banner reports, with the time on the run loop's clock since the start of the test.
class RecordingAdDelegate : public HVAdViewDelegate {
public:
    // `start` is the clock reading that counts as zero, so a recorder made later in the same test
    // begins again at 0.
    explicit RecordingAdDelegate(double start) : start_(start) {}
    std::vector<std::string> calls;

    void adViewDidShowAd(HVAdView&, const HVAdInfo& ad) override { record("show " + ad.id); }
    void adViewDidTapAd(HVAdView&, const HVAdInfo& ad) override { record("tap " + ad.id); }
    void adViewDidEnd(HVAdView&) override { record("end"); }
    void adViewDidTapWithoutAd(HVAdView&) override { record("tap"); }

private:
    void record(const std::string& what) {
        // The `g` format drops trailing zeros and keeps six significant digits, so a show 5.0
        // seconds after the start reads "show 2@5" and tiny rounding errors in the clock stay out
        // of the text.
        calls.push_back(fmt::format("{}@{:g}", what, fnd::RunLoop::main().now() - start_));
    }
    double start_;
};

// `time` is the display time in seconds; without a value the ad stays up. The name "Ad " plus id
// is also the text by which a test finds the banner to tap it.
HVAdInfo ad(const std::string& id, std::optional<std::int32_t> time, std::string src = "") {
    HVAdInfo info;
    info.id = id;
    info.name = "Ad " + id;
    info.targettype = "url";
    info.target = "https://ads.example/" + id;
    info.src = std::move(src);
    info.time = time;
    return info;
}

class HVAdViewTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        HVRandomSource::seed(3);
        banner = std::make_shared<HVAdView>(gfx::Rect{0, 0, 320, 50});
        driver.mainWindow().addSubview(banner);
        // The fixture keeps its own pointer to the recorder so that tests can read `calls`;
        // replacing it means setting `banner->delegate` again too.
        recorder = std::make_shared<RecordingAdDelegate>(fnd::RunLoop::main().now());
        banner->delegate = recorder;
    }

    void TearDown() override {
        banner->removeFromSuperview();
        // Runs before the base class takes the screen down, while the driver can still turn it. A
        // test that stopped early in landscape would otherwise leave that orientation behind.
        driver.rotate(ui::Orientation::Portrait);
        ScreenTest::TearDown();
    }

    // Seeds the random source so that a rotation of `count` ads shows the first one first (it starts after
    // a random one).
    static void seedStartingAtFirst(std::size_t count) {
        // The banner opens with the ad after the drawn index, so the draw has to land on the last
        // one: with 3 ads, a draw with remainder 2 leads to (2 + 1) % 3 = 0, the first ad. `count`
        // must not be 0, as it is the divisor.
        for (std::uint64_t seed = 1;; ++seed) {
            HVRandomSource::seed(seed);
            if (HVRandomSource::next() % count == count - 1) {
                // The trial draw above used up a value, so the same seed is set again and the
                // banner's own draw yields the number just tested.
                HVRandomSource::seed(seed);
                return;
            }
        }
    }

    // Starts the rotation of these ads, from the first, and lets the clock run.
    void run(std::vector<HVAdInfo> ads, std::int32_t rotate, double seconds) {
        // The size is read before `ads` is moved into the set on the next line; swapping the two
        // would seed for an empty list.
        seedStartingAtFirst(ads.size());
        banner->setAdCfg(HVAdSet{"bot", std::move(ads), rotate});
        banner->start();
        driver.wait(seconds);
    }

    std::shared_ptr<HVAdView> banner;
    std::shared_ptr<RecordingAdDelegate> recorder;
};

} // namespace

TEST_F(HVAdViewTest, PassesFollowRotateOnTheClock) {
    struct Case {
        const char* name;
        std::vector<HVAdInfo> ads;
        // Number of passes through the whole list. Three ads of 5 s with 1 pass end at 3 x 5 = 15;
        // one ad of 10 s with 2 passes ends at 20.
        std::int32_t rotate;
        // Reaches past the last expected call, so that a surplus one would show up: 30 s for a
        // rotation ending at 15, or 22 s where the next show would come at 25.
        double seconds;
        std::vector<std::string> calls;
        bool running;
    };
    const Case cases[] = {
        {"one pass of three ads of 5 s",
         {ad("1", 5), ad("2", 5), ad("3", 5)},
         1,
         30,
         {"show 1@0", "show 2@5", "show 3@10", "end@15"},
         false},
        {"no end with -1",
         {ad("1", 5), ad("2", 5)},
         -1,
         22,
         {"show 1@0", "show 2@5", "show 1@10", "show 2@15", "show 1@20"},
         true},
        {"any other negative count goes on as well", {ad("1", 5)}, -7, 12, {"show 1@0", "show 1@5", "show 1@10"}, true},
        {"0 ends at once without a display", {ad("1", 5), ad("2", 5)}, 0, 10, {"end@0"}, false},
        {"a single ad twice", {ad("1", 10)}, 2, 40, {"show 1@0", "show 1@10", "end@20"}, false},
        {"an ad without time stays", {ad("1", 5), ad("2", std::nullopt)}, -1, 60, {"show 1@0", "show 2@5"}, true},
        {"an ad of no time at all stays too", {ad("1", 5), ad("2", 0)}, -1, 60, {"show 1@0", "show 2@5"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock runs on from case to case, so each case gets a recorder whose zero is the
        // present moment.
        recorder = std::make_shared<RecordingAdDelegate>(fnd::RunLoop::main().now());
        banner->delegate = recorder;
        run(c.ads, c.rotate, c.seconds);
        EXPECT_EQ(recorder->calls, c.calls);
        EXPECT_EQ(banner->isRunning(), c.running);
        // Needed for the endless cases, which would otherwise still be running when the next one
        // starts; stopping also puts the display count back to 0.
        banner->stop();
        EXPECT_FALSE(banner->isRunning());
        EXPECT_EQ(banner->displayedCount(), 0u);
    }
}

TEST_F(HVAdViewTest, TheFirstAdIsDrawnFromTheSeededSource) {
    std::vector<HVAdInfo> ads = {ad("1", 5), ad("2", 5), ad("3", 5), ad("4", 5)};
    std::vector<std::string> firsts;
    // Seed 11 comes twice: the same seed must give the same opening ad, which is checked on the
    // first two entries.
    for (std::uint64_t seed : {11u, 11u, 12u, 13u, 14u}) {
        HVRandomSource::seed(seed);
        banner->setAdCfg(HVAdSet{"bot", ads, -1});
        banner->start();
        // The first ad is up as soon as `start` returns, with no wait in between.
        ASSERT_TRUE(banner->currentAd());
        firsts.push_back(banner->currentAd()->id);
    }
    EXPECT_EQ(firsts[0], firsts[1]);
    // Different seeds do not all start at the same ad.
    EXPECT_NE(std::set<std::string>(firsts.begin(), firsts.end()).size(), 1u);
    // Restarting begins again with a new count.
    driver.wait(5);
    // The ad from the last start counts as one and the change after 5 s as the second; `start` on
    // a running banner then counts from 1 again.
    EXPECT_EQ(banner->displayedCount(), 2u);
    banner->start();
    EXPECT_EQ(banner->displayedCount(), 1u);
}

TEST_F(HVAdViewTest, ThePictureFollowsTheOrientationAndTheTwoFlags) {
    struct Case {
        bool portraitOnly, landscapeOnly;
        ui::Orientation orientation;
        const std::string& picture;
    };
    // Without flags the orientation decides, and both portrait directions or both landscape
    // directions give the same picture. One flag overrides the orientation.
    const Case cases[] = {
        {false, false, ui::Orientation::Portrait, kPortrait},
        {false, false, ui::Orientation::PortraitUpsideDown, kPortrait},
        {false, false, ui::Orientation::LandscapeLeft, kLandscape},
        {false, false, ui::Orientation::LandscapeRight, kLandscape},
        {true, false, ui::Orientation::LandscapeLeft, kPortrait},
        {false, true, ui::Orientation::Portrait, kLandscape},
        {true, true, ui::Orientation::Portrait, kPortrait}, // portrait only wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.portraitOnly, c.landscapeOnly, int(c.orientation)));
        driver.rotate(c.orientation);
        banner->setPortraitImageOnly(c.portraitOnly);
        banner->setLandscapeImageOnly(c.landscapeOnly);
        // The source holds the portrait address, a comma, then the landscape one. The ad has no
        // time, so it cannot change while the picture is checked.
        run({ad("1", std::nullopt, kPortrait + "," + kLandscape)}, -1, 0.1);
        EXPECT_EQ(banner->imageURL(), c.picture);
        auto image = banner->currentImage();
        ASSERT_TRUE(image);
        // The width shows that the bitmap itself was exchanged and not just the address: 640 for
        // the banner, 1024 for the strip.
        EXPECT_EQ(image->size().width, c.picture == kPortrait ? 640 : 1024);
    }

    // Turning the device chooses again, unless a flag holds the choice.
    banner->setPortraitImageOnly(false);
    banner->setLandscapeImageOnly(false);
    driver.rotate(ui::Orientation::Portrait);
    run({ad("1", std::nullopt, kPortrait + "," + kLandscape)}, -1, 0.1);
    driver.rotate(ui::Orientation::LandscapeLeft);
    EXPECT_EQ(banner->imageURL(), kLandscape);
    driver.rotate(ui::Orientation::Portrait);
    EXPECT_EQ(banner->imageURL(), kPortrait);
    banner->setLandscapeImageOnly(true);
    driver.rotate(ui::Orientation::LandscapeRight);
    // The device ends in portrait, where an unflagged banner would pick the portrait picture, so
    // the landscape one can only come from the flag.
    driver.rotate(ui::Orientation::Portrait);
    EXPECT_EQ(banner->imageURL(), kLandscape);
}

TEST_F(HVAdViewTest, ASourceOfThreePartsKeepsThePictureButIsStillReported) {
    // Seven seconds lie between the change to ad 2 at 5 and the next change at 10. Ad 2 lists
    // three addresses where one or two are usable, so ad 1's picture stays up.
    run({ad("1", 5, kPortrait), ad("2", 5, "a.png,b.png,c.png")}, -1, 7);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"show 1@0", "show 2@5"}));
    EXPECT_EQ(banner->currentAd()->id, "2");
    EXPECT_EQ(banner->imageURL(), kPortrait);
    ASSERT_TRUE(banner->currentImage());
    EXPECT_EQ(banner->currentImage()->size().width, 640);
}

TEST_F(HVAdViewTest, ATapReportsTheAdShownAndTheRotationGoesOn) {
    run({ad("7", 5)}, -1, 0);
    ASSERT_TRUE(driver.tap("Ad 7"));
    // The tap neither stops nor restarts the timing: the only ad comes round again 5 s after its
    // first show.
    driver.wait(5);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"show 7@0", "tap 7@0", "show 7@5"}));
    // Without a placement nothing runs, and a tap reports no ad.
    banner->stop();
    // Passes the bare list, without the "bot" that `run` puts into the set.
    banner->setAds({ad("8", 5)});
    banner->start();
    EXPECT_FALSE(banner->isRunning());
    recorder->calls.clear();
    banner->tapped();
    // The stamp is 5 because the recorder dates from the set-up and the clock has advanced 5 s
    // since. The list was emptied first, so anything reported by stopping or starting does not
    // count.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"tap@5"}));
}
