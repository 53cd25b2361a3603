#include "Base/Core/ColorHelpers.h"

#include "Platform/Foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LogCapture {
public:
    LogCapture() {
        previous_ = fnd::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { fnd::setLogSink(previous_); }
    std::vector<std::string> lines;

private:
    fnd::LogSink previous_;
};

void expectColor(const gfx::Color& color, double r, double g, double b, double a, const std::string& what) {
    auto c = color.rgba();
    EXPECT_NEAR(c.red, r, 1e-9) << what;
    EXPECT_NEAR(c.green, g, 1e-9) << what;
    EXPECT_NEAR(c.blue, b, 1e-9) << what;
    EXPECT_NEAR(c.alpha, a, 1e-9) << what;
}

} // namespace

TEST(ColorHelpers, ScanningRulesOfColourTexts) {
    struct Case {
        const char* text;
        std::uint32_t argb;
    } cases[] = {
        {"FF0000", 0xFFFF0000},                            // six digits: opaque
        {"80FF0000", 0x80FF0000},                          // alpha byte in front
        {"00FF0000", 0x00FF0000}, {"ff00ff", 0xFFFF00FF},  // lower case
        {"F00FF00", 0x0F00FF00},                           // seven digits: taken as scanned
        {"#FF0000", 0},                                    // seven characters with a number sign scan nothing
        {"0xFF0000", 0x00FF0000},                          // the prefix is read, the alpha stays 0
        {"0XABCDEF", 0x00ABCDEF}, {" 00FF00", 0x0000FF00}, // leading white space is skipped
        {"12ZZ56", 0xFF000012},                            // scanning stops at the first other character
        {"ZZZZZZ", 0xFF000000},                            // no digit: 0, still forced opaque
        {"éééééé", 0xFF000000},                            // six characters, though twelve bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorARGB(c.text), c.argb) << c.text;
}

TEST(ColorHelpers, WrongLengthsGiveTransparentBlackAndALogLine) {
    LogCapture log;
    for (const char* text : {"F00", "FF00000000", "", "12345"}) {
        EXPECT_EQ(colorARGB(text), 0u) << text;
    }
    expectColor(color("ABC"), 0, 0, 0, 0, "ABC");
    std::vector<std::string> expected{"Invalid color : F00", "Invalid color : FF00000000",
                                      "Invalid color : ", "Invalid color : 12345", "Invalid color : ABC"};
    EXPECT_EQ(log.lines, expected);
}

TEST(ColorHelpers, ColoursOfTextsAndLists) {
    LogCapture log;
    expectColor(color("FF0000"), 1, 0, 0, 1, "opaque red");
    expectColor(color("80FF0000"), 1, 0, 0, 128.0 / 255, "half red");
    expectColor(color("00FF0000"), 1, 0, 0, 0, "transparent red");
    expectColor(color("336699"), 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1, "channels");

    // The element after ", " is seven characters long, so its alpha is not forced.
    expectColor(colorStart("FF0000, 00FF00"), 1, 0, 0, 1, "start");
    expectColor(colorEnd("FF0000, 00FF00"), 0, 1, 0, 0, "end");
    expectColor(colorMiddle("FF0000,0000FF"), 0.5, 0, 0.5, 1, "middle of two");
    expectColor(colorMiddle("336699"), 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1, "middle of one");
    expectColor(colorMiddle("FF0000,0000FF,00FF00"), 1 / 3.0, 1 / 3.0, 1 / 3.0, 1, "middle of three");
    EXPECT_TRUE(log.lines.empty());

    // An empty text is one empty element: transparent black, and logged.
    expectColor(colorStart(""), 0, 0, 0, 0, "empty start");
    expectColor(colorMiddle(""), 0, 0, 0, 0, "empty middle");
    EXPECT_EQ(log.lines.size(), 2u);
}
