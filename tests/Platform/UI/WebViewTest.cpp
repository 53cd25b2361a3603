/*
 * Checks how a web view loads pages, extracts text and links, keeps history, reports errors,
 * draws, and handles script dialogs. Pages and pictures are written to a scratch folder and reach
 * the view over HTTP from a local event server, or as an HTML string with a file base address.
 * Loading goes on after loadRequest() returns, so tests run the main run loop until the recording
 * delegate's counts change. To tap a link they first search the view for a point that belongs to
 * it.
 */
#include "Platform/UI/WebView.h"
#include "GoldenPicture.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/Net/HTTP.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "tools/eventserver/EventServer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Returns this test's own folder and creates it when absent. Files of an earlier run stay there
// and are overwritten by name.
std::filesystem::path scratch() {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "WebViewTest";
    std::filesystem::create_directories(dir);
    return dir;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A 60 x 40 picture: blue with a red left half.
void writePicture(const std::filesystem::path& path) {
    // The red half is painted over the full blue area, so the order of the two fills matters. Both
    // colours are pure, which allows exact comparison in a screenshot.
    gfx::BitmapContext c({60, 40});
    c.setFillColor(Color::rgb(0, 0, 1));
    c.fillRect({0, 0, 60, 40});
    c.setFillColor(Color::rgb(1, 0, 0));
    c.fillRect({0, 0, 30, 40});
    c.makeImage()->writePNG(path.string());
}

// Records loads and can refuse them through allow. The lists asked and types grow together, so the
// same index in both describes one request.
class WebViewRecorder : public WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
        asked.push_back(url);
        types.push_back(type);
        return allow;
    }
    void webViewDidStartLoad(WebView&) override { ++starts; }
    void webViewDidFinishLoad(WebView&) override { ++finishes; }
    void didFailLoadWithError(WebView&, const WebViewError& error) override { errors.push_back(error); }
    std::vector<std::string> asked;
    std::vector<WebViewNavigationType> types;
    int starts = 0, finishes = 0;
    std::vector<WebViewError> errors;
    bool allow = true;
};

// The screen point of the link to `url` in the web view (searched over its visible content).
std::optional<Point> linkPoint(const WebView& web, const std::string& url) {
    // Walks the visible content from the top left in steps of 3 points, in bounds coordinates, so
    // a scrolled view is searched where it is scrolled to. The first hit wins; with no hit the
    // result is empty and the caller has to check it.
    Rect b = web.bounds();
    for (double y = b.y(); y < b.maxY(); y += 3)
        for (double x = b.x(); x < b.maxX(); x += 3)
            if (web.linkAtPoint({x, y}) == url)
                return web.convertPointTo({x + 2, y + 1}, nullptr);
    return std::nullopt;
}

// Runs the main run loop until the condition holds, for 20 seconds at most, and returns false when
// the time is up.
bool waitFor(const std::function<bool()>& done) {
    return fnd::RunLoop::main().runUntil(done, 20);
}

} // namespace

TEST(WebView, LoadsAPageWithImagesFromTheServerAndAsksBeforeFollowingLinks) {
    std::filesystem::path files = scratch() / "files";
    std::filesystem::create_directories(files / "img");
    // The page holds a script, an image that does not exist and a mailto link, to show that the
    // script's output is left out, a missing image does not fail the load, and other schemes are
    // still listed as links.
    writeText(files / "page.html", R"(<html><head><title>Floor plan</title>
        <script>document.write("never")</script></head><body>
        <h1>Hall 7</h1><p>Read the <a href="next.html">next page</a> or
        <a href="mailto:info@example.org">write to us</a>.</p>
        <img src="img/plan.png"><img src="img/missing.png" width="50" height="50">
        <p>End of page.</p></body></html>)");
    writeText(files / "next.html",
              "<html><head><title>Next</title></head><body><p>Second page</p></body></html>");
    writePicture(files / "img" / "plan.png");
    eventserver::EventServer server({});
    ASSERT_TRUE(server.start());
    eventserver::EventContent content;
    content.eventJSON = "{}";
    content.modulesJSON = "{}";
    content.filesFolder = files;
    // Publishing under 42 makes the folder available below /files/42/, the base address used from
    // here on.
    server.publish(42, content);
    std::string base = server.baseURL() + "/files/42/";

    Driver driver;
    auto web = std::make_shared<WebView>(Rect{0, 20, 320, 548});
    auto recorder = std::make_shared<WebViewRecorder>();
    web->setDelegate(recorder);
    driver.mainWindow().addSubview(web);
    web->loadRequest(base + "page.html");
    EXPECT_TRUE(web->isLoading());
    // Also ends on an error, so a failed load is reported at once and not after the full wait.
    ASSERT_TRUE(waitFor([&] { return recorder->finishes == 1 || !recorder->errors.empty(); }));
    driver.settle();
    EXPECT_TRUE(recorder->errors.empty());
    EXPECT_EQ(recorder->starts, 1);
    EXPECT_EQ(web->title(), "Floor plan");
    // Each block becomes a line, the line breaks inside the paragraph's source turn into spaces,
    // and the images add nothing.
    EXPECT_EQ(web->text(), "Hall 7\nRead the next page or write to us.\nEnd of page.");
    // The relative address has been resolved against the page's own, while the mailto address is
    // kept as written.
    EXPECT_EQ(web->links(), (std::vector<std::string>{base + "next.html", "mailto:info@example.org"}));
    EXPECT_EQ(server.requests("/img/plan.png").size(), 1u) << "images come over HTTP";
    // The picture is drawn at its own size, in red and blue.
    gfx::ImagePtr shot = driver.screenshot();
    // Looking at every second pixel is enough, since each half of the picture is 30 by 40 points
    // of one colour.
    bool red = false, blue = false;
    for (int y = 0; y < shot->pixelHeight(); y += 2)
        for (int x = 0; x < shot->pixelWidth(); x += 2) {
            Color c = shot->pixel(x, y);
            red = red || c == Color::rgb(1, 0, 0);
            blue = blue || c == Color::rgb(0, 0, 1);
        }
    EXPECT_TRUE(red && blue);

    // The delegate refuses the first tap on a link, then lets the second through.
    auto next = linkPoint(*web, base + "next.html");
    ASSERT_TRUE(next);
    recorder->allow = false;
    driver.tap(*next);
    // The delegate is asked even though it refuses, and the view's address is unchanged
    // afterwards.
    ASSERT_EQ(recorder->asked.back(), base + "next.html");
    EXPECT_EQ(recorder->types.back(), WebViewNavigationType::LinkClicked);
    EXPECT_EQ(web->url(), base + "page.html");
    recorder->allow = true;
    driver.tap(*next);
    // The count rises by one for each finished page: 1 for the first, 2 for the link, 3 after
    // going back.
    ASSERT_TRUE(waitFor([&] { return recorder->finishes == 2; }));
    EXPECT_EQ(web->title(), "Next");
    EXPECT_TRUE(web->canGoBack());
    web->goBack();
    ASSERT_TRUE(waitFor([&] { return recorder->finishes == 3; }));
    EXPECT_EQ(web->title(), "Floor plan");
    // The first page is again at the start of the history, so nothing lies before it.
    EXPECT_FALSE(web->canGoBack());

    // Other kinds of address go to the application.
    Application::shared().setURLOpener([](const std::string&) { return true; });
    web->followLink("mailto:info@example.org");
    EXPECT_EQ(Application::shared().openedURLs().back(), "mailto:info@example.org");
    EXPECT_EQ(web->title(), "Floor plan");
    Application::shared().setURLOpener({});

    // A missing page fails and keeps what is shown.
    web->loadRequest(base + "gone.html");
    ASSERT_TRUE(waitFor([&] { return !recorder->errors.empty(); }));
    // No error has been recorded up to this point, so the first one belongs to the missing page.
    EXPECT_EQ(recorder->errors.front().code, net::ErrorBadServerResponse);
    EXPECT_EQ(web->title(), "Floor plan");
    web->loadRequest("ftp://example.org/x");
    // There is no wait before this check: an unsupported scheme is reported before loadRequest()
    // returns.
    EXPECT_EQ(recorder->errors.back().code, net::ErrorUnsupportedURL);
}

TEST(WebView, Look) {
    // The name and folder have to match the img tag and the base address below, or the picture
    // would be missing from the comparison.
    std::filesystem::path picture = scratch() / "golden-picture.png";
    writePicture(picture);
    Driver driver;
    auto web = std::make_shared<WebView>(Rect{0, 0, 320, 300});
    driver.mainWindow().addSubview(web);
    // Set before the page is loaded, so the text is laid out in this font from the start.
    web->style.font = gfx::Font("Helvetica", 14);
    web->loadHTMLString(R"(<h2>Opening hours</h2>
        <p>The show is open <b>every day</b> from 9 to 18, <i>late night</i> on Thursday.
        See the <a href="programme.html">programme</a>.</p>
        <ul><li>Hall 1: exhibitors</li><li>Hall 2: <font color="#cc0000">talks</font></li></ul>
        <img src="golden-picture.png">)",
                        "file://" + scratch().string() + "/");
    // The page needs no server, so settling is enough and there is no delegate to wait on.
    driver.settle();
    EXPECT_TRUE(testgolden::matches(gfx::croppedImage(driver.screenshot(), {0, 0, 320, 300}), "web-page"));
}

TEST(WebView, APageAlertShowsANativeAlertAndAPromptGetsNothingUnlessTheDelegateAnswers) {
    Driver driver;
    auto web = std::make_shared<WebView>(Rect{0, 20, 320, 548});
    driver.mainWindow().addSubview(web);
    // Without a delegate: the alert is shown and the call has returned while it is up.
    web->runJavaScriptAlertPanelWithMessage("Doors open at nine");
    driver.settle();
    std::shared_ptr<AlertView> alert;
    // The search finds the view that carries the message, which may lie deep inside the alert. The
    // loop climbs the superviews to the alert itself and stops with null if there is none.
    for (ViewPtr v = driver.find("Doors open at nine"); v && !alert; v = v->superview())
        alert = std::dynamic_pointer_cast<AlertView>(v);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), fnd::localizedString("global_ok"));
    // Dismissed without animation, so the alert is out of the way for the rest of the test.
    alert->dismissWithClickedButtonIndex(0, false);
    // The default text "Ada" is not taken as an answer: without a delegate the prompt yields
    // nothing.
    EXPECT_EQ(web->runJavaScriptTextInputPanelWithPrompt("Your name?", "Ada"), std::nullopt);

    // Answers both dialogs itself, so the second half can tell the delegate's path from the
    // built-in one.
    class Answering : public WebViewDelegate {
    public:
        void runJavaScriptAlertPanelWithMessage(WebView&, const std::string& message) override { alerts.push_back(message); }
        std::optional<std::string> runJavaScriptTextInputPanelWithPrompt(WebView&, const std::string& prompt,
                                                                         const std::string&) override {
            return "answer to " + prompt;
        }
        std::vector<std::string> alerts;
    };
    auto delegate = std::make_shared<Answering>();
    web->setDelegate(delegate);
    web->runJavaScriptAlertPanelWithMessage("Hi");
    // The message reaches the delegate during the call, so no run loop or settling is needed
    // before this check.
    EXPECT_EQ(delegate->alerts, std::vector<std::string>{"Hi"});
    // The delegate's return value comes back unchanged, with the prompt passed through to it.
    EXPECT_EQ(web->runJavaScriptTextInputPanelWithPrompt("code", ""), "answer to code");
}
