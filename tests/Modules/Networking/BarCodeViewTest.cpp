/*
 * Checks a view that turns a text into a QR or Code 39 code: where the code is placed, whether it
 * can be read, when it disappears and when it is laid out anew. The tests set format, labels and
 * text first, then call layoutIfNeeded, and only then look at the image. Most codes are judged by
 * decoding them again rather than by their pixels, so drawing and reading have to agree. The last
 * test compares whole screens with stored pictures, using a small screen that puts the code
 * between two labels.
 */
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Networking/HVBarCodeView.h"
#include "Platform/Device/BarcodeDecoder.h"
#include "Platform/Device/CameraFrame.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>

using device::BarcodeSymbology;

namespace {

// The text a drawn code holds, read back with the library's reader.
std::string decoded(const gfx::ImagePtr& image) {
    // Both failures come back as words in parentheses, so a failed comparison prints what went
    // wrong and neither a null image nor an empty result is dereferenced.
    if (!image)
        return "(no image)";
    auto result = device::decodeBarcode(*device::CameraFrame::fromImage(*image));
    return result ? result->text : "(unreadable)";
}

std::shared_ptr<ui::Label> label(const gfx::Rect& frame, const std::string& text) {
    auto made = std::make_shared<ui::Label>(frame);
    made->setText(text);
    return made;
}

} // namespace

// The code keeps 8 points from the view's edges or from the near edge of a label, and is centred
// in the space left. A QR code is square and a Code 39 code three times as wide as it is high;
// whichever side runs out first sets the size.
TEST(BarCodeViewTest, PlacesTheLargestCodeBetweenTheLabelsInsideTheMargin) {
    struct Case {
        const char* name;
        gfx::Size size;
        BarcodeSymbology format;
        std::optional<gfx::Rect> top, bottom;
        gfx::Rect expected;
    };
    // 284 is the width of 300 less 8 on both sides, and a third of it, about 94.67, is the height
    // of a full-width Code 39 code. With 500 - 16 = 484 points of free height it starts at 8 +
    // (484 - 94.67) / 2, about 202.67.
    const double third = 284.0 / 3;
    // In the low view the height decides: 60 - 16 = 44 high, 3 * 44 = 132 wide, x = (300 - 132) /
    // 2 = 84. Between labels that end at 40 and begin at 300 the QR code gets 260 - 16 = 244, at y
    // = 48 and x = (300 - 244) / 2 = 28.
    const Case cases[] = {
        {"QR, no labels", {300, 500}, BarcodeSymbology::QRCode, {}, {}, {8, 108, 284, 284}},
        {"Code 39, no labels", {300, 500}, BarcodeSymbology::Code39, {}, {}, {8, 8 + (484 - third) / 2, 284, third}},
        {"Code 39, low view", {300, 60}, BarcodeSymbology::Code39, {}, {}, {84, 8, 132, 44}},
        {"QR, wide view", {500, 300}, BarcodeSymbology::QRCode, {}, {}, {108, 8, 284, 284}},
        {"QR between labels", {300, 500}, BarcodeSymbology::QRCode, gfx::Rect{0, 0, 300, 40},
         gfx::Rect{0, 300, 300, 40}, {28, 48, 244, 244}},
        {"Code 39 between labels", {300, 500}, BarcodeSymbology::Code39, gfx::Rect{0, 20, 300, 40},
         gfx::Rect{0, 460, 300, 40}, {8, 68 + (384 - third) / 2, 284, third}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<HVBarCodeView>(gfx::Rect{{0, 0}, c.size});
        view->setFormat(c.format);
        // The owner keeps its labels; an empty text counts: the code goes below (or above) it.
        auto top = c.top ? label(*c.top, "") : nullptr;
        // A null label leaves that side bounded by the view's own edge.
        auto bottom = c.bottom ? label(*c.bottom, "Bottom") : nullptr;
        view->setTopLabel(top);
        view->setBottomLabel(bottom);
        // A short text, so that the narrowest code still fits the size asked for.
        view->setText("A1");
        view->layoutIfNeeded();
        gfx::Rect frame = view->imageView()->frame();
        // A third of 284 has no exact binary form, so the frames are compared within a tolerance.
        EXPECT_NEAR(frame.origin.x, c.expected.origin.x, 1e-9);
        EXPECT_NEAR(frame.origin.y, c.expected.origin.y, 1e-9);
        EXPECT_NEAR(frame.size.width, c.expected.size.width, 1e-9);
        EXPECT_NEAR(frame.size.height, c.expected.size.height, 1e-9);
        // One pixel of the code a point, drawn at the integral size asked for, and readable.
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->scale(), 1.0);
        // Every expected width in the table is whole (284, 132 or 244), so the cast drops nothing.
        EXPECT_EQ(view->image()->pixelWidth(), static_cast<int>(c.expected.size.width));
        EXPECT_EQ(view->imageView()->image(), view->image());
        EXPECT_EQ(decoded(view->image()), "A1");
    }
}

TEST(BarCodeViewTest, EveryTextDrawnReadsBack) {
    auto view = std::make_shared<HVBarCodeView>(gfx::Rect{0, 0, 320, 480});
    // The card mixes real line breaks, a backslash followed by n, and a letter of two UTF-8 bytes;
    // all of it has to come back byte for byte.
    const std::string card = "BEGIN:VCARD\nVERSION:3.0\nN:Lovelace;Ada;;;\nADR:;;1 Quai\\n75001 Paris\n"
                             "EMAIL;TYPE=PREF,INTERNET:ada@example.org\nNOTE:Zoë\nEND:VCARD";
    for (const std::string& text : {card, std::string("https://www.demo.sarvik.example/?hvevt=42")}) {
        view->setText(text);
        view->layoutIfNeeded();
        EXPECT_EQ(decoded(view->image()), text);
    }
    // The same view changes format here, so a QR image left over from the loop would decode to the
    // wrong text. Capitals, digits and the space all belong to the Code 39 character set.
    view->setFormat(BarcodeSymbology::Code39);
    view->setText("BADGE 0042");
    view->layoutIfNeeded();
    EXPECT_EQ(decoded(view->image()), "BADGE 0042");
}

TEST(BarCodeViewTest, NoImageForAnEmptyTextOrOneTheFormatCannotHold) {
    std::vector<std::string> log;
    fnd::setLogSink([&](std::string_view line) { log.emplace_back(line); });
    for (BarcodeSymbology format : {BarcodeSymbology::QRCode, BarcodeSymbology::Code39}) {
        auto view = std::make_shared<HVBarCodeView>(gfx::Rect{0, 0, 300, 500});
        view->setFormat(format);
        // A code is drawn first, so that the empty text has an image to remove, both from the view
        // and from its image view.
        view->setText("A1");
        view->layoutIfNeeded();
        ASSERT_TRUE(view->image());
        view->setText("");
        view->layoutIfNeeded();
        EXPECT_FALSE(view->image());
        EXPECT_FALSE(view->imageView()->image());
    }
    // An empty text is an ordinary state in both formats and must not be logged as a failure.
    EXPECT_TRUE(log.empty());

    // Code 39 holds no letter outside ASCII: no image, a log line, nothing thrown.
    auto view = std::make_shared<HVBarCodeView>(gfx::Rect{0, 0, 300, 500});
    view->setFormat(BarcodeSymbology::Code39);
    view->setText("CAFÉ");
    EXPECT_NO_THROW(view->layoutIfNeeded());
    EXPECT_FALSE(view->image());
    // Stops the test before log[0] is read if nothing was logged; one failed layout writes exactly
    // one line.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("barcode"), std::string::npos) << log[0];
    // The sink captured log by reference, so it is replaced before log goes out of scope.
    fnd::setLogSink({});
}

TEST(BarCodeViewTest, AnEqualTextAsksForNoNewLayout) {
    auto view = std::make_shared<HVBarCodeView>(gfx::Rect{0, 0, 300, 500});
    std::string text = "SARVIK-42";
    view->setText(text);
    EXPECT_TRUE(view->needsLayout());
    view->layoutIfNeeded();
    auto image = view->image();
    view->setText(std::string("SARVIK-") + "42"); // equal, another object
    EXPECT_FALSE(view->needsLayout());
    // No format was set before, so this also pins QRCode as the format a new view starts with.
    view->setFormat(BarcodeSymbology::QRCode);
    EXPECT_FALSE(view->needsLayout());
    view->setText("SARVIK-43");
    EXPECT_TRUE(view->needsLayout());
    view->setFormat(BarcodeSymbology::Code39);
    view->layoutIfNeeded();
    EXPECT_NE(view->image(), image);
}

namespace {

// A screen with a code between two labels, as the badge screen shows one.
class LabelledCodeScreen : public HVViewController {
public:
    // Only stores the values; the views are built in viewDidLoad, where the bounds of the content
    // view are at hand.
    LabelledCodeScreen(BarcodeSymbology format, std::string text) : format_(format), text_(std::move(text)) {}
    void viewDidLoad() override {
        HVViewController::viewDidLoad();
        auto content = mainView()->contentView();
        gfx::Rect bounds = content->bounds();
        // The code view covers the whole content and relies on the two labels to confine the code
        // to the space between them.
        auto code = std::make_shared<HVBarCodeView>(bounds);
        content->addSubview(code);
        auto top = label({0, 80, bounds.width(), 40}, "Ada Lovelace");
        top->setTextAlignment(gfx::TextAlignment::Center);
        auto bottom = label({0, bounds.height() - 60, bounds.width(), 40}, text_);
        bottom->setTextAlignment(gfx::TextAlignment::Center);
        content->addSubview(top);
        content->addSubview(bottom);
        code->setTopLabel(top);
        code->setBottomLabel(bottom);
        code->setFormat(format_);
        code->setText(text_);
    }

private:
    BarcodeSymbology format_;
    std::string text_;
};

// Googletest does not let TEST and TEST_F share a suite name, so the screen test needs a fixture
// of its own. The name is repeated as a string in the golden comparisons.
class BarCodeViewGoldenTest : public ScreenTest {};

} // namespace

TEST_F(BarCodeViewGoldenTest, AQRCodeAndACode39CodeBetweenTwoLabels) {
    show(HVNavigationControllerIPhone::make(
        std::make_shared<LabelledCodeScreen>(BarcodeSymbology::QRCode, "https://www.demo.sarvik.example/")));
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden",
                                    "BarCodeViewGoldenTest", "barcode-qr-labels"));
    show(HVNavigationControllerIPhone::make(std::make_shared<LabelledCodeScreen>(BarcodeSymbology::Code39, "0042-SARVIK")));
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Networking/golden",
                                    "BarCodeViewGoldenTest", "barcode-code39-labels"));
}
