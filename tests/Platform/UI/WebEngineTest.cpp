// Pages on the browser engine, served by the stand-in over loopback and shown headless.
#include "Platform/UI/WebEngine.h"
#include "GoldenPicture.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/WebView.h"
#include "Platform/UI/Window.h"
#include "tests/EngineSanitizerOptions.h"
#include "tools/eventserver/EventServer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace ui;

namespace {

// Returns a folder for the test's files, created if needed; an existing one is kept. The
// environment variable chooses the parent, with /tmp as the fallback.
std::filesystem::path engineScratch() {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "WebEngineTest";
    std::filesystem::create_directories(dir);
    return dir;
}

// Lets every load go ahead and keeps what it was told, in order of arrival. Tests wait on finishes
// and errors, as loading goes on in the background.
class EngineRecorder : public WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
        asked.emplace_back(url, type);
        return true;
    }
    void webViewDidFinishLoad(WebView&) override { ++finishes; }
    void didFailLoadWithError(WebView&, const WebViewError& error) override { errors.push_back(error); }
    void runJavaScriptAlertPanelWithMessage(WebView&, const std::string& message) override {
        alerts.push_back(message);
    }
    std::optional<std::string> runJavaScriptTextInputPanelWithPrompt(WebView&, const std::string& prompt,
                                                                     const std::string&) override {
        prompts.push_back(prompt);
        return answer;
    }
    std::vector<std::pair<std::string, WebViewNavigationType>> asked;
    std::vector<std::string> alerts, prompts;
    std::vector<WebViewError> errors;
    // Returned to the page's prompt. Left empty, the script receives null.
    std::optional<std::string> answer;
    int finishes = 0;
};

// Whether any pixel of the area is darker than mid grey on average (text, a link): the page has been drawn.
bool showsText(const gfx::ImagePtr& image, gfx::Rect area) {
    // The area is given in points and the picture is read in pixels, so both edges are scaled. The
    // right and bottom edges are also cut to the picture, which keeps the loops inside it when the
    // area is larger.
    double scale = image->scale();
    int right = std::min(image->pixelWidth(), static_cast<int>(area.maxX() * scale));
    int bottom = std::min(image->pixelHeight(), static_cast<int>(area.maxY() * scale));
    for (int y = static_cast<int>(area.y() * scale); y < bottom; ++y)
        for (int x = static_cast<int>(area.x() * scale); x < right; ++x) {
            Color::RGBA c = image->pixel(x, y).rgba();
            // A sum under 1.5 over three channels is an average under 0.5. Pure blue sums to 1 and
            // counts as text, white sums to 3 and does not. The alpha test keeps transparent black
            // from passing as ink.
            if (c.alpha > 0.5 && c.red + c.green + c.blue < 1.5)
                return true;
        }
    return false;
}

// Gives each test its own server, driver, recorder and engine-backed web view. The helpers all
// rest on waitFor(), which runs the main run loop so that the engine's results can arrive.
class WebEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        testsupport::checkLeaksBeforeEngineTeardown();
        WebEnginePage::setDataFolders((engineScratch() / "data").string(),
                                      (engineScratch() / "cache").string());
        // A fatal failure here or at the server start ends the setup, and the test body is not
        // run.
        ASSERT_TRUE(WebEnginePage::isAvailable(&why)) << why;
        ASSERT_TRUE(server.start());
        web = std::make_shared<WebView>(Rect{0, 0, 320, 480});
        // The engine is chosen and the delegate attached before anything loads, so the first page
        // already uses both.
        web->setUsesEngine(true);
        web->setDelegate(recorder);
        driver.mainWindow().addSubview(web);
    }
    void TearDown() override {
        // Taking the view out of the window first means the reset below drops the fixture's
        // reference with the window no longer holding one, while the driver and server still
        // exist.
        web->removeFromSuperview();
        web.reset();
    }

    // The engine works on its own processes: a test waits for what it checks, up to a bound for a stuck run.
    bool waitFor(const std::function<bool()>& done) { return fnd::RunLoop::main().runUntil(done, 60); }
    // Waits for one more finish than before the call, or for an error so that a failed load does
    // not use up the whole wait. Any error still in the recorder makes it return false, so a test
    // that provoked one has to clear the list first.
    bool loaded(const std::string& url) {
        int before = recorder->finishes;
        web->loadRequest(url);
        return waitFor([&] { return recorder->finishes > before || !recorder->errors.empty(); }) &&
               recorder->errors.empty();
    }
    // Polls the text, because a script can add to the page after the load has been reported as
    // finished.
    bool textShows(const std::string& text) {
        return waitFor([&] { return web->text().find(text) != std::string::npos; });
    }
    // Turns the callback-based evaluation into a plain call by running the run loop until the
    // callback has come. A missing value is returned as "<threw>", so a comparison fails with a
    // readable text.
    std::string script(const std::string& source) {
        std::optional<std::string> result;
        bool done = false;
        web->evaluateJavaScript(source, [&](std::optional<std::string> value) {
            result = std::move(value);
            done = true;
        });
        waitFor([&] { return done; });
        return result.value_or("<threw>");
    }

    // Declared before the driver and the view, so it is destroyed after them and is there for as
    // long as they are.
    eventserver::EventServer server{{}};
    Driver driver;
    std::shared_ptr<EngineRecorder> recorder = std::make_shared<EngineRecorder>();
    std::shared_ptr<WebView> web;
};

} // namespace

TEST_F(WebEngineTest, APageBuildsItsTextByScriptAndItIsDrawn) {
    ASSERT_TRUE(loaded(server.baseURL() + "/web/script"));
    EXPECT_TRUE(web->isOnEngine());
    ASSERT_TRUE(textShows("Built by the page script 42"));
    EXPECT_TRUE(waitFor([&] { return web->title() == "Script"; })) << web->title();
    // Text can be readable before it has been painted. Without this wait the golden comparison
    // could be given an empty picture.
    ASSERT_TRUE(waitFor([&] { return showsText(driver.screenshot(), {0, 0, 320, 60}); }));
    EXPECT_TRUE(
        testgolden::matches(gfx::croppedImage(driver.screenshot(), {0, 0, 320, 60}), "web-engine-script"));
}

TEST_F(WebEngineTest, AlertAndPromptGoToTheDelegateAndTheAnswerToTheScript) {
    // Set before the load, since the page opens its prompt from its own script without further
    // input.
    recorder->answer = "Ada";
    ASSERT_TRUE(loaded(server.baseURL() + "/web/dialogs"));
    // The page puts the answer it received into its title, which shows that the value made the
    // whole way back into the script.
    ASSERT_TRUE(waitFor([&] { return web->title() == "answer:Ada"; })) << web->title();
    EXPECT_EQ(recorder->alerts, std::vector<std::string>{"Welcome to the fair"});
    EXPECT_EQ(recorder->prompts, std::vector<std::string>{"Your name?"});

    // No answer: the script gets null.
    recorder->answer.reset();
    // Runs the page's script afresh, this time with no answer in the recorder.
    web->reload();
    ASSERT_TRUE(waitFor([&] { return web->title() == "answer:null"; })) << web->title();
}

TEST_F(WebEngineTest, ATypedFormPostsToTheServer) {
    ASSERT_TRUE(loaded(server.baseURL() + "/web/form"));
    // The tap below goes to a fixed point, so the form has to be laid out and drawn first.
    ASSERT_TRUE(waitFor([&] { return showsText(driver.screenshot(), {0, 0, 320, 120}); }));
    int before = recorder->finishes;
    driver.tap(Point{100, 32});
    ASSERT_TRUE(web->isFirstResponder());
    // The line break at the end submits the form, so no button is tapped.
    driver.type("Ada Lovelace\n");
    // Needs both a further finish and the new text, as the two may not arrive together.
    ASSERT_TRUE(waitFor(
        [&] { return recorder->finishes > before && web->text().find("Thanks") != std::string::npos; }));
    EXPECT_NE(web->text().find("Thanks, Ada Lovelace"), std::string::npos) << web->text();
    auto posts = server.requests("/web/form");
    // The first request is the one that fetched the form, the second is its submission, hence
    // index 1 below.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].method, "POST");
    // The body is form-encoded, so it is decoded before the comparison; the space in the name
    // would not appear as it was typed.
    EXPECT_EQ(eventserver::decodeForm(posts[1].body)["name"], "Ada Lovelace");
}

// A server's refusal fails the load with its status, and what the server sent with it is never shown: not
// drawn, not read as the page's text; the next page that loads is drawn again.
TEST_F(WebEngineTest, AServersRefusalFailsWithItsStatusAndItsBodyIsNotDrawn) {
    web->loadRequest(server.baseURL() + "/web/no-such-page");
    ASSERT_TRUE(waitFor([&] { return !recorder->errors.empty(); }));
    EXPECT_EQ(recorder->errors[0].code, WebEnginePage::ErrorBadServerResponse);
    EXPECT_EQ(recorder->errors[0].status, 404);
    // The engine has the refusal's page in full ("Not found"), and would draw it.
    ASSERT_EQ(script("document.readyState + ' ' + document.body.innerText"), "complete Not found");
    // The script has just reported the refused page as complete, so an empty picture here cannot
    // be put down to a page that is still loading.
    EXPECT_FALSE(showsText(driver.screenshot(), {0, 0, 320, 120}));
    EXPECT_EQ(web->text().find("Not found"), std::string::npos) << web->text();
    // loaded() returns false while any error is recorded, so the expected one has to go before the
    // next page.
    recorder->errors.clear();
    ASSERT_TRUE(loaded(server.baseURL() + "/web/script"));
    ASSERT_TRUE(waitFor([&] { return showsText(driver.screenshot(), {0, 0, 320, 60}); }));
}

TEST_F(WebEngineTest, AnApplicationLinkGoesToTheDelegateAndTheApplication) {
    // Registered before the page loads, so the application already knows the scheme when its link
    // is tapped.
    Application::shared().registerScheme("sarvik-test");
    ASSERT_TRUE(loaded(server.baseURL() + "/web/link"));
    ASSERT_TRUE(waitFor([&] { return showsText(driver.screenshot(), {0, 0, 320, 120}); }));
    // The list is shared by the whole process, so the wait looks for growth and not for a fixed
    // size.
    std::size_t opened = Application::shared().openedURLs().size();
    driver.tap(Point{60, 40});
    ASSERT_TRUE(waitFor([&] { return Application::shared().openedURLs().size() > opened; }));
    EXPECT_EQ(Application::shared().openedURLs().back(), "sarvik-test://goToVote");
    ASSERT_FALSE(recorder->asked.empty());
    // Being asked last, the link is at the back; the page's own load may have been asked about
    // before it.
    EXPECT_EQ(recorder->asked.back().first, "sarvik-test://goToVote");
    EXPECT_EQ(recorder->asked.back().second, WebViewNavigationType::LinkClicked);
    EXPECT_EQ(web->title(), "Link") << "the page stays";
}

TEST_F(WebEngineTest, APageWithABadCertificateIsRefusedWithAnErrorPage) {
    auto certificate = engineScratch() / "cert.pem", key = engineScratch() / "key.pem";
    ASSERT_TRUE(eventserver::makeSelfSignedCertificate(certificate, key));
    eventserver::Options options;
    options.certificateFile = certificate;
    options.privateKeyFile = key;
    // A second server with its own certificate, next to the fixture's plain one. Nobody but itself
    // has signed that certificate, so the engine has no reason to accept it.
    eventserver::EventServer secure(options);
    ASSERT_TRUE(secure.start());
    // Calls loadRequest() directly, as loaded() is for pages that are expected to succeed.
    web->loadRequest(secure.baseURL() + "/web/script");
    ASSERT_TRUE(waitFor([&] { return !recorder->errors.empty(); }));
    EXPECT_EQ(recorder->errors[0].code, WebEnginePage::ErrorBadCertificate);
    ASSERT_TRUE(textShows("Reload"));
    EXPECT_EQ(web->text().find("Built by"), std::string::npos);
    // The connection is given up before a request is sent, so the server has none to list. An
    // error page alone would not prove that.
    EXPECT_TRUE(secure.requests("/web/script").empty());
}

TEST_F(WebEngineTest, ACrashedPageShowsAnErrorWhoseReloadBringsItBack) {
    ASSERT_TRUE(loaded(server.baseURL() + "/web/script"));
    web->terminateWebProcess();
    ASSERT_TRUE(waitFor([&] { return !recorder->errors.empty(); }));
    EXPECT_EQ(recorder->errors[0].code, WebEnginePage::ErrorWebProcessEnded);
    ASSERT_TRUE(textShows("Reload"));
    // The link has to be on the screen before it can be tapped, and its text may be readable
    // earlier than that.
    ASSERT_TRUE(waitFor([&] { return showsText(driver.screenshot(), {0, 0, 320, 120}); }));
    // The link of the error page: find it by script, tap it as the user would.
    std::string box =
        script("(() => { const r = document.querySelector('a').getBoundingClientRect();"
               " return Math.round(r.left + 10) + ',' + Math.round(r.top + r.height / 2); })()");
    // The script returns the point as "x,y". For "30,200" the three reads give 30, the comma and
    // 200; "<threw>" fails at the first number and is printed.
    std::istringstream in(box);
    double x = 0, y = 0;
    char comma = 0;
    ASSERT_TRUE(in >> x >> comma >> y) << box;
    // The web view lies at the window's origin, so positions in the page serve as screen points
    // without conversion.
    driver.tap(Point{x, y});
    ASSERT_TRUE(textShows("Built by the page script"));
}

TEST_F(WebEngineTest, TheEmbedPagePlaysItsVideo) {
    // The clip is made on the spot: 45 frames at 15 a second give three seconds of video.
    auto video = engineScratch() / "clip.webm";
    std::string make =
        "gst-launch-1.0 -q videotestsrc num-buffers=45 ! video/x-raw,width=160,height=120,framerate=15/1"
        " ! vp8enc deadline=1 ! webmmux ! filesink location=" +
        video.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << "GStreamer's tools make the test's video";
    std::ifstream in(video, std::ios::binary);
    // The file is read whole, in binary mode, and handed to the server, which serves it to the
    // embed page.
    server.webPages().setVideo(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(loaded(server.baseURL() + "/embed/clip"));
    // The page reports its state in its title. Accepting "error" too ends the wait at once when
    // playback fails, and the check below then tells the two apart.
    ASSERT_TRUE(waitFor([&] { return web->title() == "playing" || web->title() == "error"; }));
    EXPECT_EQ(web->title(), "playing");
    // Asks the player itself as well: a readyState of 2 or more means that data for the current
    // position is there, so it is not merely marked as playing.
    EXPECT_EQ(script("(() => { const v = document.getElementById('player'); return String(!v.paused && "
                     "v.readyState >= 2); })()"),
              "true");
}

TEST_F(WebEngineTest, APageFromTheNetworkCannotReadLocalFiles) {
    auto secret = engineScratch() / "secret.txt";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the page asks for it.
    std::ofstream(secret) << "secret";
    ASSERT_TRUE(loaded(server.baseURL() + "/web/script"));
    // The fetch settles after the script has returned, so its outcome is put in the title, "read:"
    // with the content or "refused". The closing undefined keeps the promise from being the
    // script's result.
    script("fetch('file://" + secret.string() +
           "').then(r => r.text()).then(t => document.title = 'read:' + t, () => document.title = 'refused');"
           "undefined");
    // rfind with position 0 tests for the prefix "read:", whatever content follows it.
    ASSERT_TRUE(waitFor([&] { return web->title() == "refused" || web->title().rfind("read:", 0) == 0; }));
    EXPECT_EQ(web->title(), "refused");
}
