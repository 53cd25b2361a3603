/*
 * Drives the photo booth screen through a simulated camera and checks what its user would see or
 * get: bar layout, preview mask, composed picture, focus, flash and a golden image. Most tests
 * call openBooth, which gives the module a number of overlay addresses, builds the controller and
 * shows it in a navigation controller. They then tap, scroll, rotate or capture, and let time pass
 * with driver.wait before reading the controller, the capture device or the finished picture. The
 * simulated camera and the image loader are installed by the fixture's SetUp, so a test that needs
 * other behaviour changes them before it opens the booth.
 */
#include "PhotoBoothTestSupport.h"

#include "Base/Model/HVDesign.h"
#include "Base/UI/HVButton.h"
#include "Modules/Media/HVFocusLayer.h"
#include "Modules/Media/HVPhotoBrowser.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CameraPreviewView.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationBar.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <cmath>

namespace {

// Where an overlay of 300 x 400 shows in a preview of that size, centred and fitted to whole points.
gfx::Rect boothFittedRect(double width, double height, double iw, double ih) {
    // The smaller ratio lets the whole overlay fit. In a preview of 375 x 667, 300 x 400 gives
    // min(1.25, 1.6675) = 1.25, so the result is 375 x 500 at (0, 83.5).
    double s = std::min(width / iw, height / ih);
    // Rounding to float first turns a product such as 374.99999999999994 into 375, so floor does
    // not lose a whole point to double noise.
    double fw = std::floor(float(iw * s)), fh = std::floor(float(ih * s));
    return {(width - fw) / 2, (height - fh) / 2, fw, fh};
}

// Takes the rectangle by value, so the caller's base stays as it was and can be shifted again for
// another page.
gfx::Rect boothShifted(gfx::Rect rect, double dx, double dy) {
    rect.origin.x += dx;
    rect.origin.y += dy;
    return rect;
}

// Rectangles equal to within rounding (a turned preview's origin comes back with a little noise).
void boothExpectRects(const std::vector<gfx::Rect>& actual, const std::vector<gfx::Rect>& expected) {
    // A differing count ends this helper before the loop could index past the shorter vector; the
    // calling test itself goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].minX(), expected[i].minX(), 1e-9) << i;
        EXPECT_NEAR(actual[i].minY(), expected[i].minY(), 1e-9) << i;
        EXPECT_NEAR(actual[i].width(), expected[i].width(), 1e-9) << i;
        EXPECT_NEAR(actual[i].height(), expected[i].height(), 1e-9) << i;
    }
}

// The limits leave room for resampled or slightly blended pixels, while an even mix of two
// colours, 0.5 each, passes none of the three colour checks.
bool boothReddish(const gfx::Color& colour) {
    auto c = colour.rgba();
    return c.red > 0.7 && c.green < 0.3 && c.blue < 0.3;
}
bool boothGreenish(const gfx::Color& colour) {
    auto c = colour.rgba();
    return c.green > 0.7 && c.red < 0.3 && c.blue < 0.3;
}
bool boothBluish(const gfx::Color& colour) {
    auto c = colour.rgba();
    return c.blue > 0.7 && c.red < 0.3 && c.green < 0.3;
}

// The same fixture on an iPad, for the test that turns the interface upside down.
class PhotoBoothPadTest : public PhotoBoothTest {
protected:
    PhotoBoothPadTest() : PhotoBoothTest(ui::Device::iPad()) {}
};

} // namespace

// Reaches the booth by both routes, the menu button and the registry action, and uses the stored
// flag to tell a first visit from a second.
TEST_F(PhotoBoothTest, TheMenuOpensTheBoothAndItsIntroOncePerEvent) {
    boothModule()->setIntroText("Pick a frame and smile.");
    // The flag is kept per event, with the event's id as suffix. Removing it first makes this
    // visit count as the first one, even if the defaults already hold the key.
    std::string key =
        std::string(HVPhotoBoothViewController::IntroDefaultsKey) + "_" + std::to_string(event->idValue());
    fnd::UserDefaults::standard().removeObjectForKey(key);
    auto menu = HVMenuViewController::viewControllerWithType("grid");
    showInNavigation(menu);
    bool tapped = false;
    // Several views can match the text. Only an HVButton is tapped, and the flag stops a second
    // match from being tapped once the booth is opening.
    for (const auto& view : driver.findAll("Photo booth"))
        if (auto button = std::dynamic_pointer_cast<HVButton>(view); button && !tapped) {
            driver.tap(driver.screenCenter(*button));
            tapped = true;
        }
    ASSERT_TRUE(tapped);
    driver.wait(1);
    auto shown = std::dynamic_pointer_cast<HVPhotoBoothViewController>(top());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->photoBoothModule(), boothModule());
    EXPECT_TRUE(shown->doNotShowAds());
    EXPECT_TRUE(driver.find("Pick a frame and smile."));
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(key));
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.wait(1);

    nav->popViewController(false);
    driver.wait(1);
    // The module id travels as the action's text, so this route has to look the module up again
    // rather than being handed the object.
    ASSERT_TRUE(
        registry->openWithText("goToPhotoboothWithModuleId:", *menu, boothModule()->id(), menu.get()));
    driver.wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVPhotoBoothViewController>(top()));
    EXPECT_FALSE(driver.find("Pick a frame and smile.")) << "the intro shows once per event";

    // An unknown module opens nothing.
    nav->popViewController(false);
    driver.wait(1);
    registry->openWithText("goToPhotoboothWithModuleId:", *menu, "nothing-here", menu.get());
    driver.wait(1);
    EXPECT_EQ(top(), menu);
    EXPECT_FALSE(HVPhotoBoothViewController::initWithModule(nullptr));
}

TEST_F(PhotoBoothTest, TheToolBarAndItsButtonsFollowTheNumberOfOverlays) {
    for (int overlays : {1, 2}) {
        openBooth(overlays);
        double width = content().bounds().width(), bottom = content().bounds().maxY();
        // Two or more overlays add a page control 20 points high. The buttons are placed from the
        // bar's bottom edge, so in the 88 point bar the shutter starts at 88 - 68 = 20, just under
        // the page control; in the 72 point bar it starts at 4.
        double height = overlays < 2 ? 72 : 88;
        auto bar = booth->controlView();
        EXPECT_EQ(bar->frame(), (gfx::Rect{0, bottom - height, width, height})) << overlays;
        EXPECT_DOUBLE_EQ(bar->alpha(), 0.9);
        EXPECT_EQ(bar->barTintColor(), booth->design()->accentColor());
        EXPECT_EQ(booth->pageControl() != nullptr, overlays >= 2);
        if (auto pages = booth->pageControl()) {
            EXPECT_EQ(pages->numberOfPages(), 2);
            EXPECT_EQ(pages->frame(), (gfx::Rect{0, 0, width, 20}));
            EXPECT_EQ(pages->currentPageIndicatorTintColor, booth->design()->accentColor());
        }
        double captureX = (width - 64) / 2;
        EXPECT_EQ(booth->captureButton()->frame(), (gfx::Rect{captureX, height - 68, 64, 64}));
        EXPECT_EQ(booth->positionButton()->frame(), (gfx::Rect{captureX / 2 - 22, height - 58, 44, 44}));
        EXPECT_EQ(booth->lightButton()->frame(), (gfx::Rect{width - captureX / 2 - 22, height - 58, 44, 44}));
        // Guards the comparisons below: if the pictures were not found, two null images would
        // compare equal.
        ASSERT_TRUE(ui::imageNamed("camera-capture-button"));
        EXPECT_EQ(booth->captureButton()->currentImage(), ui::imageNamed("camera-capture-button"));
        EXPECT_EQ(booth->positionButton()->currentImage(), ui::imageNamed("camera-position-button"));
        EXPECT_EQ(booth->lightButton()->currentImage(), ui::imageNamed("camera-light-off-button"));

        booth->hideBars();
        driver.wait(0.5);
        // A bar without pages slides out completely. With pages its top 20 points stay on screen,
        // so the page control remains visible while the buttons are gone.
        EXPECT_DOUBLE_EQ(bar->frame().minY(), overlays < 2 ? bottom : bottom - 20) << overlays;
        EXPECT_TRUE(nav->isNavigationBarHidden());
        booth->showBars();
        driver.wait(0.5);
        EXPECT_DOUBLE_EQ(bar->frame().minY(), bottom - height);
        EXPECT_FALSE(nav->isNavigationBarHidden());
    }
}

// Expected rectangles are the fitted overlay moved by whole or half page widths, listed in page
// order.
TEST_F(PhotoBoothTest, TheMaskHoldsTheCurrentPageAndItsNeighboursWhereTheirOverlaysShow) {
    openBooth(3);
    auto scroll = booth->scrollView();
    double W = content().bounds().width(), H = content().bounds().height();
    EXPECT_EQ(scroll->contentSize(), (gfx::Size{3 * W, H}));
    gfx::Rect base = boothFittedRect(W, H, 300, 400);

    // Page 0 in view: pages 0 and 1.
    EXPECT_EQ(booth->currentPage(), 0);
    // Page 0 has no left neighbour and page 2 is two pages away, so only two of the three overlays
    // appear.
    EXPECT_EQ(booth->maskRectangles(), (std::vector<gfx::Rect>{base, boothShifted(base, W, 0)}));

    // Halfway between pages 0 and 1: page 1 counts, and the three rectangles move with the pages.
    const std::pair<double, int> pages[] = {{W / 2 - 1, 0}, {W / 2, 1}, {1.5 * W, 2}, {2 * W, 2}};
    // The current page changes at the half: with W = 320, offset 159 is still page 0, 160 is page
    // 1 and 480 is page 2.
    for (auto [offset, page] : pages) {
        scroll->setContentOffset({offset, 0});
        EXPECT_EQ(booth->currentPage(), page) << offset;
    }
    // Page 1 is now current, so both its neighbours count as well. Page i sits at i * W - W / 2,
    // which for W = 320 gives shifts of -160, 160 and 480.
    scroll->setContentOffset({W / 2, 0});
    EXPECT_EQ(booth->maskRectangles(),
              (std::vector<gfx::Rect>{boothShifted(base, -W / 2, 0), boothShifted(base, W / 2, 0),
                                      boothShifted(base, 1.5 * W, 0)}));
    auto mask = booth->previewLayer()->layer().maskPath();
    ASSERT_TRUE(mask);
    // The mask must follow the scroll: page 0's overlay has moved half a page left, so its centre
    // now lies on the preview's left edge.
    EXPECT_TRUE(mask->contains({base.midX() - W / 2, base.midY()}));
    EXPECT_FALSE(mask->contains({base.midX() - W / 2, base.minY() - 1})) << "above the overlay it is covered";
    EXPECT_FALSE(booth->previewLayer()->isHidden());
}

TEST_F(PhotoBoothTest, InLandscapeTheMaskIsTurnedWithThePreview) {
    openBooth(2);
    // Each row holds the interface orientation, the code the booth reports for it, and the
    // direction in which the preview's y axis runs against the paging.
    for (auto [orientation, code, sign] : {std::tuple{ui::Orientation::LandscapeRight, 3, -1.0},
                                           std::tuple{ui::Orientation::LandscapeLeft, 4, 1.0}}) {
        driver.rotate(orientation);
        driver.wait(1);
        EXPECT_EQ(booth->orientation(), code);
        double W = content().bounds().width(), H = content().bounds().height();
        ASSERT_GT(W, H);
        // The preview's own coordinates are turned a quarter: its width is the screen's height.
        EXPECT_EQ(booth->previewLayer()->bounds().size, (gfx::Size{H, W}));
        // Width and height of the overlay are swapped to match the turned axes. For content of 667
        // x 375 this is min(375 / 400, 667 / 300) = 0.9375, giving 375 x 281 at (0, 193).
        gfx::Rect base = boothFittedRect(H, W, 400, 300);
        auto scroll = booth->scrollView();
        scroll->setContentOffset({W / 2, 0});
        // Sideways paging on screen is movement along y here. In LandscapeRight page 0 moves to -W
        // / 2 and page 1 to W / 2; in LandscapeLeft the signs are reversed. The comparison allows
        // for rounding from the rotation.
        boothExpectRects(booth->maskRectangles(),
                         {boothShifted(base, 0, sign * W / 2), boothShifted(base, 0, -sign * W / 2)});
    }
}

TEST_F(PhotoBoothPadTest, TurnedUpsideDownTheBoothKeepsTheLastOrientation) {
    openBooth(1);
    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.wait(1);
    ASSERT_EQ(booth->orientation(), 4);
    auto transform = booth->previewLayer()->transform();
    driver.rotate(ui::Orientation::PortraitUpsideDown);
    driver.wait(1);
    // Shows that the interface really did turn; without this, the two checks below would also pass
    // if the rotation had been ignored.
    ASSERT_EQ(booth->interfaceOrientation(), ui::Orientation::PortraitUpsideDown);
    EXPECT_EQ(booth->orientation(), 4);
    EXPECT_EQ(booth->previewLayer()->transform(), transform);
}

TEST_F(PhotoBoothTest, PagesWhoseOverlayHasNotArrivedAddNothingAndDropCaptures) {
    // Must be set before the booth opens, because the fixture's loader reads it at each request
    // and otherwise delivers the picture at once.
    holdOverlays = true;
    openBooth(2);
    EXPECT_TRUE(booth->maskRectangles().empty());
    EXPECT_TRUE(booth->previewLayer()->isHidden());
    EXPECT_TRUE(captureIsRefused());

    // This is page 1's overlay, a neighbour of the page in view. It is enough to bring the preview
    // back, but a capture depends on the current page's own overlay.
    release("https://booth.example/frame2.png");
    EXPECT_EQ(booth->maskRectangles().size(), 1u);
    EXPECT_FALSE(booth->previewLayer()->isHidden());
    EXPECT_TRUE(captureIsRefused()) << "page 0 still has no overlay";
    EXPECT_FALSE(std::dynamic_pointer_cast<HVPhotoBrowser>(top()));

    release("https://booth.example/frame1.png");
    EXPECT_EQ(booth->maskRectangles().size(), 2u);
    EXPECT_TRUE(captureAndWait());
}

// No overlays at all differs from overlays still on their way: here the preview stays visible and
// unmasked, whereas pending overlays hide it.
TEST_F(PhotoBoothTest, AModuleWithoutOverlaysShowsTheBarePreviewAndTakesNoPicture) {
    openBooth(0);
    EXPECT_FALSE(booth->pageControl());
    EXPECT_FALSE(booth->previewLayer()->layer().maskPath());
    EXPECT_FALSE(booth->previewLayer()->isHidden());
    EXPECT_GT(booth->previewLayer()->shownFrames(), 0u);
    EXPECT_TRUE(captureIsRefused());
}

TEST_F(PhotoBoothTest, ACaptureIsComposedWithTheOverlayAndTheFrontCameraMirrors) {
    openBooth(1);
    ASSERT_TRUE(captureAndWait());
    auto browser = std::dynamic_pointer_cast<HVPhotoBrowser>(top());
    ASSERT_TRUE(browser);
    auto picture = booth->lastPhoto()->image();
    ASSERT_TRUE(picture);
    // The result has the overlay's size, not that of the camera's 120 x 160 picture. Both are 3:4,
    // so the red and green split at 60 lands at x = 150.
    EXPECT_EQ(picture->size(), (gfx::Size{300, 400}));
    // The overlay's border is 50 wide, so (20, 20) is frame; x = 80 and x = 220 lie in its window,
    // one on each side of the split.
    EXPECT_TRUE(boothBluish(picture->pixel(20, 20)));
    EXPECT_TRUE(boothReddish(picture->pixel(80, 200)));
    EXPECT_TRUE(boothGreenish(picture->pixel(220, 200)));
    EXPECT_EQ(browser->toolbarItems().size(), 3u) << "the share button alone, centred";

    // Back to the booth: the camera runs again.
    nav->popViewController(false);
    driver.wait(1);
    ASSERT_TRUE(driver.tap("Switch camera"));
    driver.wait(0.5);
    ASSERT_EQ(booth->captureDevice()->position(), device::CapturePosition::Front);
    EXPECT_FALSE(booth->lightButton()->isEnabled());
    // captureAndWait compares with the photo from before the call, so the earlier back camera
    // picture cannot be mistaken for this one.
    ASSERT_TRUE(captureAndWait());
    picture = booth->lastPhoto()->image();
    EXPECT_TRUE(boothGreenish(picture->pixel(80, 200))) << "the front camera's picture is mirrored";
    EXPECT_TRUE(boothReddish(picture->pixel(220, 200)));

    nav->popViewController(false);
    driver.wait(1);
    ASSERT_TRUE(driver.tap("Switch camera"));
    EXPECT_EQ(booth->captureDevice()->position(), device::CapturePosition::Back);
    EXPECT_TRUE(booth->lightButton()->isEnabled());
}

// On a machine without a camera the shipped sample picture stands in for the live one, framed by the
// overlay, and a tap on the shutter shows it composed with the frame in the photo browser.
TEST_F(PhotoBoothTest, WithoutACameraTheSamplePictureIsFramedAndATapOnTheShutterShowsIt) {
    // An empty folder serves as the device directory, so that together with the removed simulated
    // camera there is no device to be found.
    const auto empty = ScreenTest::folder / "no-cameras";
    std::filesystem::create_directories(empty);
    device::CaptureDevices::setSimulatedCamera(nullptr);
    device::CaptureDevices::setDeviceDirectory(empty.string());
    openBooth(1);
    // The directory is static state shared with other tests, so it is put back as soon as the
    // booth has opened, ahead of any assertion that could end the test early.
    device::CaptureDevices::setDeviceDirectory("/dev");
    ASSERT_FALSE(booth->captureDevice());
    auto sample = ui::imageNamed(HVPhotoBoothViewController::SamplePictureName);
    ASSERT_TRUE(sample);
    ASSERT_TRUE(booth->previewLayer());
    EXPECT_EQ(booth->previewLayer()->image(), sample);
    EXPECT_EQ(booth->maskRectangles().size(), 1u);
    EXPECT_FALSE(booth->previewLayer()->isHidden());

    ASSERT_TRUE(driver.tap("Capture"));
    // The browser appears some time after the tap. Settling inside the condition lets pending
    // interface work go on between checks, for up to ten seconds.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] {
            driver.settle();
            return std::dynamic_pointer_cast<HVPhotoBrowser>(top()) != nullptr;
        },
        10));
    ASSERT_TRUE(booth->lastPhoto());
    auto picture = booth->lastPhoto()->image();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (gfx::Size{300, 400}));
    EXPECT_TRUE(boothBluish(picture->pixel(20, 20))) << "the frame over the picture";
    // The middle of the overlay's window, where the picture shows through. Ranges rather than
    // exact values allow for the sample being scaled.
    auto face = picture->pixel(150, 200).rgba();
    EXPECT_TRUE(face.red > 0.85 && face.green > 0.7 && face.green < 0.9 && face.blue > 0.55 && face.blue < 0.75)
        << "the sample's face in the frame's window: " << face.red << " " << face.green << " " << face.blue;
}

TEST_F(PhotoBoothTest, ATapFocusesThereAndPlaysTheIndicatorUnlessTheCameraRefusesTheLock) {
    openBooth(1);
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // The tap needs screen coordinates, while the focus layer's centre is compared in the content
    // view's own, so the same spot is worked out twice.
    gfx::Point centre = driver.screenCenter(content());
    gfx::Point local{content().bounds().midX(), content().bounds().midY()};
    driver.tap(centre);
    // Short enough that the indicator's animations are still attached to the layer when they are
    // looked up; the later wait of two seconds lets them finish.
    driver.wait(0.05);
    auto device = booth->captureDevice();
    EXPECT_EQ(device->focusPointOfInterest(), (device::FocusPoint{0.5, 0.5}));
    EXPECT_EQ(device->focusMode(), device::FocusMode::AutoFocus);
    auto focus = booth->focusLayer();
    EXPECT_EQ(focus->center(), local);
    auto blink =
        std::dynamic_pointer_cast<ui::BasicAnimation>(focus->layer().animationForKey("opacityAnimation"));
    ASSERT_TRUE(blink);
    EXPECT_DOUBLE_EQ(blink->repeatCount, 3);
    EXPECT_TRUE(focus->layer().animationForKey("scaleAnimation"));
    driver.wait(2);
    EXPECT_DOUBLE_EQ(focus->alpha(), 0) << "invisible again afterwards";

    camera->setLockRefusal("the device is busy");
    // Aimed away from the centre on purpose: had the lock been granted, the focus point would have
    // moved from (0.5, 0.5).
    driver.tap(gfx::Point{centre.x - 60, centre.y - 80});
    driver.wait(0.05);
    EXPECT_EQ(device->focusPointOfInterest(), (device::FocusPoint{0.5, 0.5}));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Unable to lock input device for configuration: the device is busy"),
              lines.end());
    fnd::setLogSink(previous);
}

TEST_F(PhotoBoothTest, TheFlashButtonTogglesTheFlashAndItsPicture) {
    openBooth(1);
    auto device = booth->captureDevice();
    ASSERT_TRUE(driver.tap("Flash"));
    EXPECT_EQ(device->flashMode(), device::FlashMode::On);
    EXPECT_EQ(booth->lightButton()->currentImage(), ui::imageNamed("camera-light-on-button"));
    // The toggle must give its configuration lock back, not just change the mode.
    EXPECT_FALSE(device->isLockedForConfiguration());
    ASSERT_TRUE(driver.tap("Flash"));
    EXPECT_EQ(device->flashMode(), device::FlashMode::Off);
    EXPECT_EQ(booth->lightButton()->currentImage(), ui::imageNamed("camera-light-off-button"));
    // A refused lock changes nothing.
    camera->setLockRefusal("busy");
    ASSERT_TRUE(driver.tap("Flash"));
    EXPECT_EQ(device->flashMode(), device::FlashMode::Off);
}

// The demo's two frames, paged a third of the way from the first to the second, over the simulated camera.
TEST_F(PhotoBoothTest, GoldenTheDemoFramesOverTheCamera) {
    // Drops the fixture's loader, which would answer every address with the blue test frame
    // instead of the demo's own.
    setImageLoader({});
    ASSERT_TRUE(
        camera->setSource(SARVIK_SOURCE_DIR "/Resources/Event42/ad_saver_fair_portrait.png", nullptr));
    // Built directly instead of through openBooth, which would replace the demo module's overlay
    // list with test addresses.
    booth = HVPhotoBoothViewController::initWithModule(boothModule());
    showInNavigation(booth);
    ASSERT_EQ(booth->overlayStrings().size(), 2u);
    // Both frames have to be loaded before the comparison, or the golden image would be checked
    // against a half-filled screen.
    ASSERT_TRUE(booth->overlays()[0] && booth->overlays()[1]);
    // A third of a page is short of the halfway point, so page 0 stays current while parts of both
    // frames are in view.
    booth->scrollView()->setContentOffset({content().bounds().width() / 3, 0});
    driver.wait(0.5);
    EXPECT_TRUE(screenMatchesGolden(driver,
                                    std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Media/golden",
                                    "PhotoBoothGoldenTest", "booth-two-frames-portrait"));
}
