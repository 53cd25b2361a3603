/*
 * Drives the bar code reader as a visitor would: a simulated camera shows a code, the reader
 * decodes it and answers with an alert, a web screen or a mail composer, and the tests read back
 * what was shown and recorded. acceptResult() is the state that links the steps: it turns false
 * with a result, and the tests pin down which answers turn it on again. The records (services,
 * logLines, opened, mails) pile up between steps, so a check either empties them first or counts
 * on what went before. Torch, orientation and viewfinder are checked without scanning.
 */
#include "Base/UI/HVWebViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Device/BarcodeCapture.h"
#include "Platform/UI/CameraPreviewView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/TextView.h"
#include "tests/Modules/Networking/ReaderTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>
#include <numbers>

namespace {

class TorchReaderTest : public ReaderTest {
protected:
    // SetUp() builds the camera from this flag, so it has to be set earlier, and the test
    // framework constructs the fixture before calling SetUp().
    TorchReaderTest() { cameraHasTorch = true; }
};

// The web screen presented over the reader, or none.
std::shared_ptr<HVWebViewController> webScreenOver(const HVBarCodeViewController& reader) {
    auto navigation = reader.navController();
    // The web screen comes as the first screen of a navigation stack, presented by the reader's
    // own navigation controller; nothing presented, or something that is no stack, ends as null.
    auto* stack = navigation ? dynamic_cast<ui::NavigationController*>(navigation->presentedViewController().get())
                             : nullptr;
    return stack && !stack->viewControllers().empty()
               ? std::dynamic_pointer_cast<HVWebViewController>(stack->viewControllers().front())
               : nullptr;
}

} // namespace

TEST_F(ReaderTest, TheMenusScanOpensTheReaderModallyWithTheCameraRunning) {
    auto menu = HVMenuViewController::viewControllerWithType("grid");
    // The reader is presented from this controller, so the test looks it up here and not with
    // reader(), which goes through the fixture's nav.
    auto menuNav = HVNavigationControllerIPhone::make(menu);
    show(menuNav);
    services->take();
    ASSERT_TRUE(driver.tap("Scan"));
    driver.wait(1);
    auto* stack = dynamic_cast<HVModalNavigationController*>(menuNav->presentedViewController().get());
    ASSERT_TRUE(stack);
    auto shown = std::dynamic_pointer_cast<HVBarCodeViewController>(stack->viewControllers().front());
    ASSERT_TRUE(shown);
    // The event offers the reader as a top button only: the button's title names it.
    EXPECT_EQ(shown->navigationItem().title(), "Scan");
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat QRCODE"});
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Lecture 13"});
    EXPECT_EQ(shown->module(), visitModule);
    EXPECT_EQ(shown->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    EXPECT_TRUE(shown->acceptResult());
    EXPECT_TRUE(camera->isCapturing());
    EXPECT_TRUE(stack->navigationBar().isTranslucent());
    // The preview lies under the viewfinder and shows the camera's frames.
    auto content = shown->mainView()->contentView();
    ASSERT_GE(content->subviews().size(), 2u);
    EXPECT_EQ(content->subviews()[0], shown->previewView());
    EXPECT_EQ(content->subviews()[1], shown->overlayView());
    driver.wait(0.5);
    EXPECT_GT(shown->previewView()->shownFrames(), 0u);

    // Closing stops the camera.
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(menuNav->presentedViewController());
    EXPECT_FALSE(camera->isCapturing());
}

TEST_F(ReaderTest, EachSchemeGetsItsAlertAndTheAlertsResumeReading) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    struct Case {
        // `alert` has the "title|message" form of alertLine(); an empty `log` stands for no
        // "Result: " line.
        std::string text, alert, log;
    };
    const Case cases[] = {
        {"geo:50.85,4.35", "Unknown code|geo:50.85,4.35", "Result: unknown code, 14 bytes"},
        {"WWW.fair.example", "Unknown code|WWW.fair.example", ""},
        {"hello fair", "Unknown code|hello fair", ""},
        {"MAILTO:ana@fair.example", "Send email|ana@fair.example", "Result: mail code, 23 bytes"},
        {"tel:+32 2 555 01 01", "Call this number|+32 2 555 01 01", "Result: phone code, 19 bytes"},
        {"SMSTO:+3225550101:See you at stand B12", "Send text|+3225550101", "Result: sms code, 38 bytes"},
        {"smsto:+3225550101", "Send text|+3225550101", "Result: sms code, 17 bytes"},
    };
    for (const Case& c : cases) {
        services->take();
        logLines.clear();
        // The count runs on from case to case, so it is compared with its value before the scan.
        std::size_t vibrations = device::vibrationCount();
        scan(c.text);
        EXPECT_EQ(alertLine(), c.alert) << c.text;
        EXPECT_EQ(shown->barCodeString(), c.text);
        EXPECT_FALSE(shown->acceptResult());
        EXPECT_FALSE(shown->capture()->isRunning());
        EXPECT_EQ(device::vibrationCount(), vibrations + 1);
        EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Capture 13"}) << c.text;
        EXPECT_EQ(resultLines(),
                  c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
        // OK on an unknown code, cancel on a confirmation: reading resumes and nothing is opened.
        answer(lastAlert()->numberOfButtons() == 1 ? "OK" : "Cancel");
        // The next case depends on this too: scan() needs a capturing camera for its frame to be
        // delivered.
        EXPECT_TRUE(shown->acceptResult()) << c.text;
        EXPECT_TRUE(shown->capture()->isRunning());
        // The stat of a confirmed code is written on OK, so a cancelled one leaves none.
        EXPECT_TRUE(services->take("stat").empty()) << c.text;
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(mails.empty());
}

TEST_F(ReaderTest, ASecondResultBeforeResumingIsIgnored) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    scan("geo:1,2");
    ASSERT_EQ(alertLine(), "Unknown code|geo:1,2");
    // A result the capture delivered before it stopped.
    shown->captureResult(*shown->capture(), {"geo:3,4", "QRCode"});
    EXPECT_EQ(shown->barCodeString(), "geo:1,2");
    EXPECT_EQ(shownAlerts().size(), 1u);
    // The camera runs again only once the alert is gone.
    EXPECT_FALSE(camera->deliverFrame());
    answer("OK");
    // The text refused above is taken now: being dropped earlier does not count against it.
    scan("geo:3,4");
    EXPECT_EQ(alertLine(), "Unknown code|geo:3,4");
}

TEST_F(ReaderTest, WebTextsOpenAWebScreenOverTheReaderWhichStopsReading) {
    struct Case {
        std::string text, url;
    };
    for (const Case& c : {Case{"www.fair.example/plan", "http://www.fair.example/plan"},
                          Case{"HTTPS://fair.example/a?b=1", "HTTPS://fair.example/a?b=1"},
                          Case{"http://fair.example/?hvevt=42&hvmodule=exhibitor", "http://fair.example/?hvevt=42&hvmodule=exhibitor"}}) {
        auto shown = openReader();
        ASSERT_TRUE(shown);
        // Opening the reader writes a stat of its own, which would otherwise stand before the one
        // checked below.
        services->take();
        logLines.clear();
        scan(c.text);
        auto web = webScreenOver(*shown);
        ASSERT_TRUE(web) << c.text;
        EXPECT_EQ(web->url(), c.url);
        EXPECT_EQ(web->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
        EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat QRCODE Url"});
        EXPECT_EQ(resultLines().size(), c.text.rfind("www.", 0) == 0 ? 0u : 1u) << c.text;
        EXPECT_FALSE(shown->acceptResult());
        // Back from the page, the camera may run but no code is taken.
        web->goBack();
        driver.wait(1);
        EXPECT_TRUE(shown->capture()->isRunning());
        EXPECT_FALSE(shown->acceptResult());
        // This reader takes no more codes, so each case closes it and opens a new one.
        shown->goBack();
        driver.wait(1);
        EXPECT_FALSE(reader());
    }
}

TEST_F(ReaderTest, ConfirmedCallsAndTextMessagesOpenTheirAddresses) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    struct Case {
        std::string text, stat, url;
    };
    // A phone code is opened as scanned, spaces and capitals kept. A text message code becomes
    // "sms:" and the part up to the next colon, where digits and "+" stay and the rest is
    // percent-encoded, letters included: "555&body=free?x:y" is cut to "555&body=free?x", then "&"
    // turns into %26, "b" into %62 and so on.
    for (const Case& c : {Case{"TEL:+32 2 555 01 01", "stat QRCODE Tel", "TEL:+32 2 555 01 01"},
                          Case{"smsto:+3225550101:Hello", "stat QRCODE SMS", "sms:+3225550101"},
                          Case{"SMSTO:+32", "stat QRCODE SMS", "sms:+32"},
                          // A text cannot add parameters to the address it opens.
                          Case{"smsto:555&body=free?x:y", "stat QRCODE SMS", "sms:555%26%62%6F%64%79%3D%66%72%65%65%3F%78"}}) {
        services->take();
        opened.clear();
        scan(c.text);
        answer("OK");
        EXPECT_EQ(opened, std::vector<std::string>{c.url}) << c.text;
        EXPECT_EQ(ui::Application::shared().openedURLs().back(), c.url);
        EXPECT_EQ(services->take("stat"), std::vector<std::string>{c.stat});
        EXPECT_TRUE(shown->acceptResult());
    }
}

TEST_F(ReaderTest, TheMailComposerGetsTheBareAddressAndEachOutcomeItsMessage) {
    const std::string text = "mailto:ana%40fair.example?subject=Hi&body=Hello";
    // A new reader, the code confirmed: the composer over it.
    auto compose = [&](std::shared_ptr<HVBarCodeViewController>& shown) {
        // A reader whose message was sent or failed accepts no more codes, so it is closed and
        // replaced before the next scan.
        if (reader()) {
            reader()->goBack();
            driver.wait(1);
        }
        shown = openReader();
        scan(text);
        answer("OK");
        return std::dynamic_pointer_cast<ui::MailComposeViewController>(
            shown->navController()->presentedViewController());
    };
    std::shared_ptr<HVBarCodeViewController> shown;

    // The confirmation shows the text as it is; the composer writes to the bare address. Cancelled: reading
    // resumes.
    services->take();
    shown = openReader();
    scan(text);
    EXPECT_EQ(alertLine(), "Send email|ana%40fair.example?subject=Hi&body=Hello");
    answer("OK");
    // The records were emptied before the reader opened, so its opening stat comes first and the
    // one from OK second.
    EXPECT_EQ(services->take("stat"), (std::vector<std::string>{"stat QRCODE", "stat QRCODE Mail"}));
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(
        shown->navController()->presentedViewController());
    ASSERT_TRUE(composer);
    // %40 is decoded to "@" and everything from "?" on is left out.
    EXPECT_EQ(composer->recipient(), "ana@fair.example");
    EXPECT_EQ(composer->modalTransitionStyle(), ui::ModalTransitionStyle::FlipHorizontal);
    EXPECT_FALSE(shown->acceptResult());
    // An unwritten message is cancelled without a question; the written one further down brings up
    // a choice first.
    composer->cancel();
    driver.wait(1);
    EXPECT_FALSE(shown->navController()->presentedViewController());
    EXPECT_TRUE(shown->acceptResult());

    // Sent: the mail handler gets the recipient and the text; the message does not resume reading.
    composer = compose(shown);
    ASSERT_TRUE(composer);
    composer->setMessageBody("Please send the price list.");
    composer->send();
    driver.wait(1);
    // The sender records a message before it returns mailAccepted, so a refused one would be
    // counted as well.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipient, "ana@fair.example");
    EXPECT_EQ(mails[0].body, "Please send the price list.");
    EXPECT_EQ(alertLine(), "|Your e-mail has been sent.");
    answer("OK");
    EXPECT_FALSE(shown->acceptResult());

    // Failed: the mail program did not take it.
    mailAccepted = false;
    composer = compose(shown);
    ASSERT_TRUE(composer);
    composer->send();
    driver.wait(1);
    EXPECT_EQ(alertLine(), "|Your e-mail could not be sent.");
    answer("OK");
    EXPECT_FALSE(shown->acceptResult());

    // Saved: cancelling a written message offers to keep it as a draft.
    composer = compose(shown);
    ASSERT_TRUE(composer);
    composer->setMessageBody("A draft");
    composer->cancel();
    driver.wait(0.5);
    ASSERT_TRUE(driver.tap("Save Draft"));
    driver.wait(1);
    EXPECT_EQ(alertLine(), "|Your e-mail has been saved as a draft.");
    EXPECT_FALSE(std::filesystem::is_empty(device::MailComposer::draftsDirectory()));
    answer("OK");
    // Of the four outcomes only the plain cancel turns reading on again.
    EXPECT_FALSE(shown->acceptResult());
}

TEST_F(ReaderTest, WithoutAMailAccountTheConfirmationResumesAtOnce) {
    device::MailComposer::setCanSendMailSetting(false);
    auto shown = openReader();
    ASSERT_TRUE(shown);
    scan("mailto:ana@fair.example");
    // The confirmation appears even without an account, but OK then presents nothing and resumes
    // reading as Cancel would.
    answer("OK");
    EXPECT_FALSE(shown->navController()->presentedViewController());
    EXPECT_TRUE(shown->acceptResult());
}

TEST_F(ReaderTest, WithoutATorchThereIsNoTorchButton) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->navigationItem().rightBarButtonItem());
    EXPECT_FALSE(driver.find("light-off"));
}

TEST_F(TorchReaderTest, TheTorchButtonSwitchesTheCamerasTorchAndItsPicture) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    auto item = shown->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    // The label tells the present state, not what a tap will do.
    EXPECT_EQ(item->accessibilityLabel(), "light-off");
    EXPECT_EQ(item->style(), ui::BarButtonItemStyle::Bordered);
    EXPECT_TRUE(item->image());
    ASSERT_TRUE(driver.tap("light-off"));
    EXPECT_TRUE(shown->torch());
    EXPECT_TRUE(camera->isTorchOn());
    // The item is fetched again, so the check holds whether the reader alters it or puts in a new
    // one.
    EXPECT_EQ(shown->navigationItem().rightBarButtonItem()->accessibilityLabel(), "light-on");
    ASSERT_TRUE(driver.tap("light-on"));
    EXPECT_FALSE(camera->isTorchOn());
    EXPECT_EQ(shown->navigationItem().rightBarButtonItem()->accessibilityLabel(), "light-off");
}

TEST_F(ReaderTest, TheOrientationTurnsThePreviewAndTheDecoder) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    using std::numbers::pi;
    struct Case {
        ui::Orientation orientation;
        gfx::AffineTransform transform;
        int rotation;
    };
    // The decoder's rotation is the preview's angle plus 90 degrees: -90 gives 0, 0 gives 90, 90
    // gives 180 and 180 gives 270. Portrait comes last, so the device turns below start from it.
    for (const Case& c : {Case{ui::Orientation::LandscapeRight, gfx::AffineTransform::rotation(-pi / 2), 0},
                          Case{ui::Orientation::PortraitUpsideDown, gfx::AffineTransform::rotation(pi), 270},
                          Case{ui::Orientation::LandscapeLeft, gfx::AffineTransform::rotation(pi / 2), 180},
                          Case{ui::Orientation::Portrait, gfx::AffineTransform::identity(), 90}}) {
        shown->adjustOrientation(c.orientation);
        EXPECT_EQ(shown->capture()->rotation(), c.rotation);
        const auto& t = shown->previewView()->previewTransform();
        // Compared with a tolerance, as the cosine of a floating-point pi / 2 is not exactly 0.
        EXPECT_NEAR(t.a, c.transform.a, 1e-9);
        EXPECT_NEAR(t.b, c.transform.b, 1e-9);
        EXPECT_NEAR(t.c, c.transform.c, 1e-9);
        EXPECT_NEAR(t.d, c.transform.d, 1e-9);
        EXPECT_EQ(shown->previewView()->frame(), shown->mainView()->contentView()->bounds());
    }
    // Turning the device goes through the same table.
    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.wait(1);
    EXPECT_EQ(shown->capture()->rotation(), 180);
    driver.rotate(ui::Orientation::Portrait);
    driver.wait(1);
    EXPECT_EQ(shown->capture()->rotation(), 90);
}

TEST_F(ReaderTest, TheViewfinderOverASimulatedFrame) {
    auto shown = openReader();
    ASSERT_TRUE(shown);
    // The camera holds still on a code it is not asked to read.
    shown->capture()->stop();
    // A frame taken before stop() may still be decoding, and its result must not arrive over the
    // picture.
    settleDecodes();
    auto frame = barcodeframes::codeFrame("https://fair.example/welcome", 480, 640, 240);
    // The picture goes straight to the preview, past the capture, so the address in it is not
    // opened.
    shown->previewView()->setImage(frame->image());
    driver.settle();
    auto square = shown->overlayView()->viewfinderRect();
    auto size = shown->overlayView()->bounds().size;
    // The square leaves 10 free at each end of the shorter dimension: 320 by 480 would give 300.
    EXPECT_EQ(square.width(), std::min(size.width, size.height) - 20);
    EXPECT_DOUBLE_EQ(square.midX(), size.width / 2);
    EXPECT_DOUBLE_EQ(square.midY(), size.height / 2);
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden",
                                    "NetworkingGoldenTest", "reader-viewfinder"));
}
