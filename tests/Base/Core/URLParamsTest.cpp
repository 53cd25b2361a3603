/*
 * Checks how an address with parameters expands into the addresses to download: a ratio variant, a
 * set of map tiles, the address itself, or nothing if it can't be read. The ratio codes depend on
 * the main screen and on the configured ratios, and they are kept once computed. The fixture
 * therefore sets both and resets the codes around each test. The last test measures the handling
 * of plain addresses against libcurl itself.
 */
#include "Base/Core/URLParams.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/ScreenDescription.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Net/CurlLibrary.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a 320 by 480 screen and the ratios 0.5625 and 0.75, and restores the shared
// state afterwards.
class URLParams : public ::testing::Test {
protected:
    void SetUp() override {
        screen_ = mainScreen();
        setMainScreen({{320, 480}, 2, std::nullopt});
        useRatios({0.5625, 0.75});
    }
    // The codes are reset as well, or those computed from this test's screen and ratios would be
    // answered later on.
    void TearDown() override {
        setMainScreen(screen_);
        HVAppConfig::setCurrent(nullptr);
        resetRatioCodes();
    }
    // Installs a configuration holding just these ratios. The reset has to follow, because codes
    // already computed would hide the new list.
    static void useRatios(std::vector<double> ratios) {
        fnd::Value list = fnd::Value::array();
        for (double r : ratios)
            list.append(r);
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(
            fnd::Value::dictionary({{"Sarvik", fnd::Value::dictionary({{"ratios", list}})}})));
        resetRatioCodes();
    }

private:
    HVScreenDescription screen_;
};

using List = std::vector<std::string>;

} // namespace

TEST_F(URLParams, RatioVariantsNameTheNearestRatio) {
    EXPECT_EQ(portraitRatio(), "075"); // 320 / 480 = 0.667 is nearest 0.75
    EXPECT_EQ(urlsFromParams("http://h.test/img/splash.png?ratio=p"),
              List{"http://h.test/img/splash_075.png"});
    // Version 4 gets the plain file name without a ratio, while version 3 below still gets the
    // variant.
    EXPECT_EQ(urlsFromParamsWithVersion("http://h.test/img/splash.png?ratio=p", 4),
              List{"http://h.test/img/splash.png"});
    // Port, user, fragment and the rest of the query go; scheme and host stay.
    EXPECT_EQ(urlsFromParamsWithVersion("https://u:p@h.test:8443/a/b.jpg?x=1&ratio=l#top", 3),
              List{"https://h.test/a/b_075.jpg"});
    // A later pair replaces an earlier one; other ratio values fall through.
    EXPECT_EQ(urlsFromParams("http://h.test/s.png?ratio=x&ratio=p"), List{"http://h.test/s_075.png"});
    // Neither "p" nor "l", so the parameter means nothing here and the address stays whole.
    EXPECT_EQ(urlsFromParams("http://h.test/s.png?ratio=q"), List{"http://h.test/s.png?ratio=q"});

    // With the fixture's two ratios, landscape had to settle for 0.75 as well. Now 480 / 320 = 1.5
    // has an exact match, while portrait still finds 0.75.
    useRatios({0.5625, 0.75, 1.33, 1.5});
    EXPECT_EQ(portraitRatio(), "075");
    EXPECT_EQ(landscapeRatio(), "150");
    EXPECT_EQ(urlsFromParams("http://h.test/s.png?ratio=l"), List{"http://h.test/s_150.png"});
}

TEST_F(URLParams, RatioCodesAreKeptUntilReset) {
    EXPECT_EQ(portraitRatio(), "075");
    setMainScreen({{320, 568}, 2, std::nullopt}); // 0.563
    EXPECT_EQ(portraitRatio(), "075") << "computed once per run";
    resetRatioCodes();
    // 0.5625 is 56.25 hundredths, cut to 56.
    EXPECT_EQ(portraitRatio(), "056");
}

TEST(RatioCode, PicksTheNearestAndFormatsItsHundredths) {
    // A code is the whole part followed by the hundredths in two places, cut and not rounded. In
    // the second row 0.66 is 0.007 away from the target, against 0.067 for 0.6 and 0.083 for 0.75.
    // An empty list counts as a ratio of 0.
    struct Case {
        double target;
        std::vector<double> ratios;
        const char* code;
    } cases[] = {
        {0.667, {0.5625, 0.75}, "075"},
        {0.667, {0.5625, 0.75, 0.6, 0.66}, "066"},
        {1.5, {0.75, 1.5}, "150"},
        {0.5, {0.25, 0.75}, "025"}, // a tie goes to the first
        {0.5, {0.75, 0.25}, "075"},
        {1.0, {1.05}, "1 4"}, // 1.05 in single precision is 1.0499999; hundredths under 10 are space-padded
        {2.0, {2.0}, "2 0"},
        {0.7, {}, "0 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ratioCode(c.target, c.ratios), c.code) << c.target;
}

TEST_F(URLParams, TiledImagesExpandLevelByLevel) {
    // Tiles are 256 pixels a side and a started tile counts: 1000 by 600 needs 4 columns and 3
    // rows. The second level halves the image to 500 by 300, which needs 2 by 2.
    List tiles = urlsFromParams("http://h.test:81/maps/hall.png?w=1000&h=600&l=2");
    ASSERT_EQ(tiles.size(), 16u); // 4 x 3 at scale 1, then 2 x 2 at scale 0.5
    EXPECT_EQ(tiles[0], "http://h.test:81/maps/hall_1000_0_0.png");
    EXPECT_EQ(tiles[1], "http://h.test:81/maps/hall_1000_0_1.png"); // rows within a column
    EXPECT_EQ(tiles[3], "http://h.test:81/maps/hall_1000_1_0.png");
    EXPECT_EQ(tiles[11], "http://h.test:81/maps/hall_1000_3_2.png");
    // The full-size level takes indexes 0 to 11, so the half-size level starts here, with its
    // scale written as 500.
    EXPECT_EQ(tiles[12], "http://h.test:81/maps/hall_500_0_0.png");
    EXPECT_EQ(tiles[15], "http://h.test:81/maps/hall_500_1_1.png");

    // Exactly 256 pixels fit one tile; the 257th in the next case needs a second column.
    EXPECT_EQ(urlsFromParams("http://h.test/m.png?w=256&h=256&l=1"), List{"http://h.test/m_1000_0_0.png"});
    EXPECT_EQ(urlsFromParams("http://h.test/m.png?w=257&h=1&l=1").size(), 2u);
    // Zero or fewer levels give an empty list, unlike a missing level count, which gives the
    // address back.
    EXPECT_TRUE(urlsFromParams("http://h.test/m.png?w=1000&h=600&l=0").empty());
    EXPECT_TRUE(urlsFromParams("http://h.test/m.png?w=1000&h=600&l=-2").empty());
    // Missing one of the three: the address itself.
    EXPECT_EQ(urlsFromParams("http://h.test/m.png?w=1000&h=600"), List{"http://h.test/m.png?w=1000&h=600"});
    // A parameter with an empty value counts as missing.
    EXPECT_EQ(urlsFromParams("http://h.test/m.png?w=1000&h=600&l="),
              List{"http://h.test/m.png?w=1000&h=600&l="});
}

TEST_F(URLParams, HostileTileCountsGiveNothing) {
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // Each side would need 390625000 tiles, so the count has to be refused before a list is built.
    EXPECT_TRUE(urlsFromParams("http://h.test/m.png?w=99999999999&h=99999999999&l=1").empty());
    // The image fits a single tile, but the number of levels alone is beyond reason.
    EXPECT_TRUE(urlsFromParams("http://h.test/m.png?w=1&h=1&l=999999999999").empty());
    fnd::setLogSink(previous);
    // Each refusal leaves one line in the log.
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(URLParams, OtherAddressesComeBackAsTheyAre) {
    EXPECT_EQ(urlsFromParams("http://h.test/a.png?v=2"), List{"http://h.test/a.png?v=2"});
    EXPECT_EQ(urlsFromParams("http://h.test/a.png"), List{"http://h.test/a.png"});
    EXPECT_EQ(urlsFromParams("http://h.test/a.png?"), List{"http://h.test/a.png?"});
    // A pair without a name and a name without a value are both ignored, so this "ratio" selects
    // nothing.
    EXPECT_EQ(urlsFromParams("http://h.test/a.png?=p&ratio"), List{"http://h.test/a.png?=p&ratio"});
    // Unlike addresses with unknown parameters, unreadable ones give an empty list, even when they
    // carry a valid ratio.
    for (const char* unreadable :
         {"", "not an address", "http://h .test/a.png?ratio=p", "/relative/a.png?ratio=p"})
        EXPECT_TRUE(urlsFromParams(unreadable).empty()) << unreadable;
}

// Addresses without parameters come back as they are exactly when libcurl's URL parser reads them, whether or
// not the parser is asked: plain ones are answered without it.
TEST_F(URLParams, AddressesWithoutParametersAreReadAsTheURLParserReadsThem) {
    // The test needs a loaded libcurl, so a loading error stops it here with its message.
    const auto& curl = net::curlForURLs();
    ASSERT_TRUE(curl.error.empty()) << curl.error;
    // Asks libcurl directly whether it accepts an address. The handle belongs to this function and
    // is released after each question.
    auto parserReads = [&](const std::string& address) {
        CURLU* url = curl.curl_url();
        // The flag lets the parser accept schemes that libcurl can't transfer, such as "x-app+1.2"
        // below.
        bool read =
            curl.curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
        curl.curl_url_cleanup(url);
        return read;
    };
    // The list mixes ordinary addresses with ones at the border of the syntax: ports 65535 and
    // 65536, empty host labels, broken escapes, spaces and missing slashes. No expected result
    // stands beside them, because libcurl's own answer is the measure. An address that gets
    // special treatment without the parser belongs in this list.
    for (const char* address : {"http://h.test/a.png",
                                "https://cdn.example.com:8443/img/a-b_c~d.png",
                                "x-app+1.2://h-1.test/",
                                "http://h.test",
                                "http://h.test:65535/a%20b%2F.png",
                                "http://h.test/a/./b.png",
                                "http://h.test/a/../b.png",
                                "http://h.test/a!$&'()*+,;=:@.png",
                                "ftp://a.b.c.d/e//f",
                                "http://1.2.3.4/a.png",
                                "http://999999999999/",
                                "http://h.test:0/a.png",
                                "http://h.test:65536/a.png",
                                "http://h.test:/a.png",
                                "http://h..test/a.png",
                                "http://.h.test/a.png",
                                "http://h.test./a.png",
                                "http://-h.test/a.png",
                                "http://h_t.test/a.png",
                                "http://h.test/a%2.png",
                                "http://h.test/a%zz.png",
                                "http://h.test/a b.png",
                                "http://h.test/a\\b.png",
                                "http://h.test/a\tb.png",
                                "http://h.test/a\"b.png",
                                "http://h.test/a<b>.png",
                                "http://h.test/a{b}.png",
                                "http://h.test/a^b|c`.png",
                                "http://h.test#frag",
                                "http://u:p@h.test/a.png",
                                "http://[::1]/a.png",
                                "1http://h.test/a.png",
                                "http:/h.test/a.png",
                                "http//h.test/a.png",
                                "mailto:a@h.test",
                                "http:///a.png"}) {
        const std::string text(address);
        // Accepted means the very same text comes back, not a normalised form: "/a/../b.png" keeps
        // its dots.
        EXPECT_EQ(urlsFromParams(text), parserReads(text) ? List{text} : List{}) << text;
    }
}
