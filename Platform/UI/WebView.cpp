/*
 * Shows a web page inside a scroll view by one of two routes: a browser engine page held in
 * engine_, or an HTMLPage laid out and drawn here. A load goes through load(), which hands it to
 * the engine, parks it in pendingLoad_ while the engine starts, or passes it to start(). On the
 * laid-out route start() gets the body, show() lays it out and requests images, and finishIfDone()
 * tells the delegate once nothing is outstanding. Late network answers are dropped by comparing
 * generation_, and callbacks hold the view weakly, so a view may go away in the middle of a load.
 */
#include "Platform/UI/WebView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Net/HTTP.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/DrawingView.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/WebEngine.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace ui {

namespace {

// Pages and images larger than this are refused rather than held in memory.
constexpr std::size_t MaximumBodySize = 16 * 1024 * 1024;

bool hasScheme(const std::string& url, std::string_view scheme) {
    if (url.size() <= scheme.size() || url[scheme.size()] != ':')
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    return true;
}

bool isWeb(const std::string& url) {
    return hasScheme(url, "http") || hasScheme(url, "https");
}

// Without a '#', find() gives npos and substr() returns the whole address.
std::string withoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

// The path of a "file:" address ("file:///a/b" or "file:/a/b").
std::string filePath(const std::string& url) {
    std::string rest = url.substr(5);
    // After "file:" is cut off, "///a/b" has its next slash at index 2 and gives "/a/b"; a host is
    // skipped, so "//host/a" gives "/a". With no slash after the host the path is empty. "/a/b"
    // does not start with two slashes and is kept as it is.
    if (rest.rfind("//", 0) == 0)
        rest = rest.substr(rest.find('/', 2) == std::string::npos ? rest.size() : rest.find('/', 2));
    return rest;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // A file of exactly MaximumBodySize bytes still passes. The caller gets the same empty result
    // for a file that is too large as for one that cannot be opened.
    if (out.str().size() > MaximumBodySize)
        return std::nullopt;
    return out.str();
}

// Read once, in the constructor: changing it affects views made afterwards, not those that exist
// already.
bool webViewsUseEngine = false;

} // namespace

// What the engine's page tells the view.
class WebView::EngineClient final : public WebEnginePageClient {
public:
    // The view owns this client and the engine page that calls it, so a plain reference is enough.
    explicit EngineClient(WebView& view) : view_(view) {}

    // The delegate has the first word for any kind of address. After that web addresses pass, file
    // addresses pass only inside the file root, and the rest are opened outside the page, with
    // false returned so that the page stays where it is. followLink() calls this too, so both ways
    // of following a link obey the same rules.
    bool enginePageShouldNavigate(const std::string& url, bool clicked) override {
        if (auto d = view_.webDelegate_.lock();
            d && !d->shouldStartLoadWithRequest(
                     view_, url, clicked ? WebViewNavigationType::LinkClicked : WebViewNavigationType::Other))
            return false;
        if (isWeb(url) || hasScheme(url, "file"))
            return !hasScheme(url, "file") || view_.isFileAllowed(url);
        // Mail, telephone and the application's own addresses go to whoever handles them.
        Application::shared().openURL(url);
        return false;
    }
    void enginePageDidStart() override {
        // The delegate may let go of the last owner of the view during its call; this reference
        // keeps the view alive until the method returns.
        auto keep = view_.shared_from_this();
        view_.loading_ = true;
        // A new page lifts the block that fail() put on drawing after a server's refusal.
        view_.refused_ = false;
        view_.url_ = view_.engine_->url();
        if (auto d = view_.webDelegate_.lock())
            d->webViewDidStartLoad(view_);
    }
    void enginePageDidFinish() override {
        auto keep = view_.shared_from_this();
        view_.loading_ = false;
        view_.url_ = view_.engine_->url();
        // The delegate hears of the page once its text is in (the page is laid out and drawn by then): a
        // screen's progress stays over it until then. A load begun meanwhile tells of itself.
        view_.engineTextChanged([](WebView& view) {
            // The text arrives through a callback, so another load may have set loading_ again by
            // now; that load then reports its own finish.
            if (auto d = view.webDelegate_.lock(); d && !view.loading_)
                d->webViewDidFinishLoad(view);
        });
    }
    void enginePageDidFail(int code, const std::string& message, int status) override {
        auto keep = view_.shared_from_this();
        view_.fail({code, message, status});
    }
    void enginePageAlert(const std::string& message) override {
        view_.runJavaScriptAlertPanelWithMessage(message);
    }
    bool enginePageConfirm(const std::string& message) override {
        return view_.runJavaScriptConfirmPanelWithMessage(message);
    }
    std::optional<std::string> enginePagePrompt(const std::string& message,
                                                const std::string& defaultText) override {
        return view_.runJavaScriptTextInputPanelWithPrompt(message, defaultText);
    }
    void enginePageNeedsDisplay() override { view_.content_->setNeedsDisplay(); }

private:
    WebView& view_;
};

void WebView::setUsesEngineByDefault(bool engine) {
    webViewsUseEngine = engine;
}

bool WebView::usesEngineByDefault() {
    return webViewsUseEngine;
}

void WebView::setEngineOnDesktopDisplay(bool desktop) {
    WebEnginePage::setUsesDesktopDisplay(desktop);
}

// The engine itself is not made here but with the first load, which leaves time for
// setUsesEngine() to change this view's choice.
WebView::WebView(const Rect& frame) : ScrollView(frame), usesEngine_(webViewsUseEngine) {
    setBackgroundColor(Color::white());
    alwaysBounceVertical = true;
    // Both routes draw through this one view: draw() picks the engine's picture or the laid-out
    // page each time.
    content_ = std::make_shared<DrawingView>([this](gfx::Context& context) { draw(context); }, "WebContent");
    addSubview(content_);
}

// Recognisers attach once the view is owned and in a window (a view under construction has no owner yet).
void WebView::didMoveToWindow() {
    ScrollView::didMoveToWindow();
    if (!window() || gesturesAttached_)
        return;
    // Set once and not cleared, so moving the view to another window does not add a second pair of
    // recognisers, which would handle each tap twice.
    gesturesAttached_ = true;
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(this, [this](GestureRecognizer& g) {
        if (g.state() != GestureStateRecognized)
            return;
        if (engine_) {
            // Focus is taken before the click is passed on, so the view is already the one
            // receiving typed text when the page reacts to the click.
            becomeFirstResponder();
            engine_->click(g.location());
            return;
        }
        std::string link = linkAtPoint(g.location());
        if (!link.empty())
            followLink(link);
    });
    addGestureRecognizer(*this, tap);
    // The engine's page scrolls itself: a drag scrolls it by as much as the finger moved.
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addTarget(this, [this](GestureRecognizer& g) {
        auto& drag = static_cast<PanGestureRecognizer&>(g);
        if (!engine_ || (g.state() != GestureState::Began && g.state() != GestureState::Changed))
            return;
        Point moved = drag.translation();
        // Setting the translation back to zero makes the next event report only the new movement.
        // For a finger that moves 10 and then 5 points, the page is scrolled by 10 and 5; without
        // the reset it would get 10 and then 15.
        drag.setTranslation({0, 0});
        engine_->scroll(g.location(), -moved.x, -moved.y);
    });
    addGestureRecognizer(*this, pan);
}

WebView::~WebView() {
    // Cancels the transfers and bumps generation_ first; the engine page is then dropped while the
    // view's other members still exist, because its client refers back to them.
    stopLoading();
    engine_.reset();
}

// True does not promise an engine page: engine_ can still be null, which means the engine is
// starting and the caller has to wait. False means the page is to be laid out here. While a load
// is pending it answers true at once, so later loads join the same wait.
bool WebView::startEngine() {
    if (engine_ || pendingLoad_)
        return true;
    if (!usesEngine_)
        return false;
    // The engine starts off the main loop; the load waits for it.
    if (!WebEnginePage::isStarted())
        return true;
    // The client has to exist before the page, which is made with a reference to it. In the class
    // it is declared before engine_ as well, so it is destroyed after it.
    engineClient_ = std::make_unique<EngineClient>(*this);
    engine_ = WebEnginePage::make(*engineClient_);
    if (!engine_) {
        // Where the engine cannot run, pages are laid out without it.
        usesEngine_ = false;
        return false;
    }
    // The engine's page does its own scrolling, so the scroll view's must not move the content as
    // well.
    setScrollEnabled(false);
    engineLayout();
    return true;
}

// Needs engine_ to be set. The content is made exactly as large as the view and put back at its
// starting offset, so the engine's picture fills the view and the scroll view has nothing to
// scroll.
void WebView::engineLayout() {
    Rect b = bounds();
    content_->setFrame({0, 0, b.width(), b.height()});
    setContentSize({b.width(), b.height()});
    setContentOffset(minimumContentOffset());
    engine_->setSize({b.width(), b.height()}, Screen::main().scale());
    content_->setNeedsDisplay();
}

// The script's answer comes through a callback that holds the view weakly: if the view is gone,
// neither the text is stored nor `then` called. The script yields an empty string for a document
// without a body, and a missing result is stored as empty text too.
void WebView::engineTextChanged(std::function<void(WebView&)> then) {
    std::weak_ptr<View> weak = weak_from_this();
    engine_->evaluateScript("document.body ? document.body.innerText : ''",
                            [weak, then = std::move(then)](std::optional<std::string> text) {
                                auto view = std::static_pointer_cast<WebView>(weak.lock());
                                if (!view)
                                    return;
                                view->engineText_ = text.value_or("");
                                then(*view);
                            });
}

void WebView::evaluateJavaScript(const std::string& script,
                                 std::function<void(std::optional<std::string>)> done) {
    if (!engine_) {
        // Without an engine page `done` is called before this method returns, so callers must be
        // ready for an immediate answer.
        done(std::nullopt);
        return;
    }
    engine_->evaluateScript(script, std::move(done));
}

void WebView::terminateWebProcess() {
    if (engine_)
        engine_->terminateWebProcess();
}

bool WebView::canBecomeFirstResponder() const {
    return engine_ != nullptr;
}

bool WebView::becomeFirstResponder() {
    if (!engine_)
        return false;
    // Already editing counts as success, so repeated taps neither take the focus nor show the
    // keyboard again.
    if (editing_)
        return true;
    if (!takeInputFocus(*this, window()))
        return false;
    // Set only after the focus was granted; resignFirstResponder() relies on it to know that there
    // is focus to give back.
    editing_ = true;
    Keyboard::shared().show(this);
    return true;
}

bool WebView::resignFirstResponder() {
    if (editing_) {
        // Cleared before the focus is released, so isFirstResponder() already answers false during
        // that call.
        editing_ = false;
        releaseInputFocus(*this, window());
    }
    return true;
}

bool WebView::isFirstResponder() const {
    return editing_;
}

void WebView::insertText(const std::string& text) {
    if (!engine_)
        return;
    // A line break ends the field's input as the Return key does (a form sends itself).
    std::size_t start = 0;
    // Cuts the text at its line breaks: "a\nb" inserts "a", presses Return and inserts "b" after
    // the loop. Empty pieces are skipped, so "\n\n" is just two presses of Return.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end > start)
            engine_->insertText(text.substr(start, end - start));
        engine_->pressReturn();
    }
    if (start < text.size())
        engine_->insertText(text.substr(start));
}

void WebView::deleteBackward() {
    if (engine_)
        engine_->deleteBackward();
}

void WebView::setDelegate(std::weak_ptr<WebViewDelegate> delegate) {
    webDelegate_ = delegate;
    // The base class keeps its own reference for scroll events, so the same object must be handed
    // to it as well. A delegate that has already expired becomes an empty one there.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void WebView::setFileRoot(const std::string& folder) {
    std::error_code error;
    // The root is resolved the same way as the addresses in isFileAllowed(), so links and ".." are
    // worked out on both sides before they are compared. An empty folder stays empty, which means
    // no limit.
    fileRoot_ = folder.empty() ? std::string() : std::filesystem::weakly_canonical(folder, error).string();
    // A root that cannot be resolved lets nothing through rather than everything.
    if (!folder.empty() && (error || fileRoot_.empty()))
        fileRoot_ = "/nonexistent/";
}

bool WebView::isFileAllowed(const std::string& url) const {
    if (fileRoot_.empty())
        return true;
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(filePath(url), error);
    if (error)
        return false;
    // Component by component, so that "/root-other" is not taken for inside "/root".
    std::filesystem::path root(fileRoot_);
    // The file is inside when the comparison runs through the whole root: "/root" against
    // "/root/a.html" ends at the root's end. A root written "/root/" has an empty last component,
    // which the second test below accepts as the only one left unmatched.
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    (void)pathAt;
    return rootEnd == root.end() || (std::next(rootEnd) == root.end() && rootEnd->empty());
}

void WebView::loadRequest(const std::string& url) {
    // An address is put to the delegate before anything changes, so a refusal leaves the current
    // page and its loading as they were. loadHTMLString() does not ask.
    if (auto d = webDelegate_.lock();
        d && !d->shouldStartLoadWithRequest(*this, url, WebViewNavigationType::Other))
        return;
    load({url, {}, false});
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    load({baseURL, html, true});
}

void WebView::load(const Entry& entry) {
    if (!startEngine()) {
        start(entry, WebViewNavigationType::Other, true);
        return;
    }
    url_ = entry.url;
    // startEngine() said yes but there is no page yet, so the engine is still starting.
    if (!engine_)
        waitForEngine(entry);
    else if (entry.isText)
        engine_->loadHTML(entry.html, entry.url);
    else if (hasScheme(entry.url, "file") && !isFileAllowed(entry.url))
        fail({-1102, "The file lies outside the page's folder: " + entry.url});
    else
        engine_->loadURL(entry.url);
}

void WebView::waitForEngine(const Entry& entry) {
    // Read before pendingLoad_ is overwritten. Only the first waiting load registers a callback;
    // later ones just replace the entry, so three requests during the start lead to one load, of
    // the last.
    const bool waiting = pendingLoad_.has_value();
    pendingLoad_ = entry;
    loading_ = true;
    // The delegate may call stopLoading() or ask for another page here. Both work through
    // pendingLoad_, which the callback below looks at only when the engine has answered.
    if (auto d = webDelegate_.lock())
        d->webViewDidStartLoad(*this);
    if (waiting)
        return;
    std::weak_ptr<View> weak = weak_from_this();
    WebEnginePage::startSoon([weak] {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        if (!view)
            return;
        // Stopped meanwhile: nothing to load.
        auto entry = std::exchange(view->pendingLoad_, std::nullopt);
        if (!entry)
            return;
        view->loading_ = false;
        // On the engine now, or laid out without it where it cannot run.
        view->load(*entry);
    });
}

void WebView::stopLoading() {
    pendingLoad_.reset();
    if (engine_)
        engine_->stop();
    // Makes the callbacks of the transfers cancelled below out of date: a completion that still
    // arrives finds another number and returns without touching the view. The delegate is not told
    // that the load stopped.
    ++generation_;
    if (page_)
        page_->cancel();
    page_.reset();
    for (auto& transfer : images_)
        transfer->cancel();
    images_.clear();
    pendingImages_ = 0;
    loading_ = false;
}

void WebView::reload() {
    if (engine_) {
        engine_->reload();
        return;
    }
    // The last history entry is the current page. It is loaded without being recorded, so
    // reloading does not add a step for goBack().
    if (!history_.empty())
        start(history_.back(), WebViewNavigationType::Reload, false);
}

bool WebView::canGoBack() const {
    // One entry is the page shown itself, so going back takes at least two.
    return engine_ ? engine_->canGoBack() : history_.size() > 1;
}

void WebView::goBack() {
    if (engine_) {
        engine_->goBack();
        return;
    }
    if (!canGoBack())
        return;
    const Entry& previous = history_[history_.size() - 2];
    if (auto d = webDelegate_.lock();
        d && !previous.isText &&
        !d->shouldStartLoadWithRequest(*this, previous.url, WebViewNavigationType::BackForward))
        return;
    // The current page is dropped only after the delegate agreed; the previous entry is then the
    // last one and is started without being recorded again.
    history_.pop_back();
    start(history_.back(), WebViewNavigationType::BackForward, false);
}

bool WebView::openInBrowser() const {
    // Only web addresses are handed over; for a file page or a text without a web base address
    // this is false and nothing is opened.
    return isWeb(url_) && Application::shared().openURL(url_);
}

void WebViewDelegate::runJavaScriptAlertPanelWithMessage(WebView&, const std::string& message) {
    AlertView::make("", message, fnd::localizedString("global_ok"))->show();
}

void WebView::runJavaScriptAlertPanelWithMessage(const std::string& message) {
    if (auto d = webDelegate_.lock())
        d->runJavaScriptAlertPanelWithMessage(*this, message);
    else
        WebViewDelegate().runJavaScriptAlertPanelWithMessage(*this, message);
}

bool WebView::runJavaScriptConfirmPanelWithMessage(const std::string& message) {
    auto d = webDelegate_.lock();
    // No delegate counts as "no", the same answer as the delegate's default.
    return d && d->runJavaScriptConfirmPanelWithMessage(*this, message);
}

std::optional<std::string> WebView::runJavaScriptTextInputPanelWithPrompt(const std::string& prompt,
                                                                          const std::string& defaultText) {
    if (auto d = webDelegate_.lock())
        return d->runJavaScriptTextInputPanelWithPrompt(*this, prompt, defaultText);
    return std::nullopt;
}

// Loads a page on the laid-out route. Texts and files are shown before this returns, so the
// delegate can hear of the start and the finish within one call; web pages finish later in the
// completion callback. The entry is recorded before its body is fetched, so a page that fails is
// part of the history too.
void WebView::start(const Entry& entry, WebViewNavigationType, bool record) {
    stopLoading();
    // Taken after stopLoading() has bumped the counter, so this number stands for this load alone.
    unsigned generation = generation_;
    if (record)
        history_.push_back(entry);
    url_ = entry.url;
    loading_ = true;
    if (auto d = webDelegate_.lock())
        d->webViewDidStartLoad(*this);
    // The delegate may have stopped this load or begun another in its call. Going on would
    // overwrite the newer load, and `entry` may refer to a history element that is no longer
    // there.
    if (generation != generation_)
        return;
    if (entry.isText) {
        show(entry.html, entry.url);
        return;
    }
    if (hasScheme(entry.url, "file")) {
        if (!isFileAllowed(entry.url))
            fail({-1102, "The file lies outside the page's folder: " + entry.url});
        else if (auto body = readFile(filePath(entry.url)))
            show(*body, entry.url);
        else
            fail({-1100, "The file could not be read: " + entry.url});
        return;
    }
    if (!isWeb(entry.url)) {
        fail({net::ErrorUnsupportedURL, "Unsupported address: " + entry.url});
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    // The three callbacks share these values, which live as long as a callback holds them and do
    // not depend on the view.
    auto status = std::make_shared<std::int64_t>(0);
    auto finalURL = std::make_shared<std::string>(entry.url);
    auto body = std::make_shared<std::string>();
    auto tooLarge = std::make_shared<bool>(false);
    net::TransferCallbacks callbacks;
    callbacks.response = [status, finalURL](const net::Response& response) {
        *status = response.statusCode;
        if (!response.url.empty())
            *finalURL = response.url;
    };
    // A chunk that would pass the limit is not stored but sets a flag, which the completion checks
    // so that a shortened page is not shown.
    callbacks.data = [body, tooLarge](std::string_view chunk) {
        if (body->size() + chunk.size() > MaximumBodySize)
            *tooLarge = true;
        else
            body->append(chunk);
    };
    callbacks.completion = [weak, generation, status, finalURL, body,
                            tooLarge](const std::optional<net::Error>& error) {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        // Covers both a view that is gone and a load that has been replaced or stopped.
        if (!view || view->generation_ != generation)
            return;
        // Has to come before show(): finishIfDone() treats a set page_ as a load still under way,
        // and the finish would not be reported.
        view->page_.reset();
        if (error)
            view->fail({error->code, error->message});
        else if (*tooLarge)
            view->fail({net::ErrorCannotDecodeContentData, "The page is too large"});
        else if (*status >= 400)
            view->fail({net::ErrorBadServerResponse,
                        "The server answered with status " + std::to_string(*status),
                        static_cast<int>(*status)});
        else {
            // Relative links of a redirected page resolve against where it ended up.
            view->url_ = *finalURL;
            view->show(*body, *finalURL);
        }
    };
    net::Request request;
    request.url = entry.url;
    page_ = net::Transfer::start(std::move(request), std::move(callbacks));
}

// Replaces the page, returns to the top and lays the text out before its images are there. A page
// with no web images to wait for is reported as finished by the last call.
void WebView::show(const std::string& html, const std::string& baseURL) {
    html_ = std::make_unique<HTMLPage>(html, baseURL, style);
    setContentOffset(minimumContentOffset());
    relayout();
    fetchImages();
    finishIfDone();
}

void WebView::fetchImages() {
    unsigned generation = generation_;
    std::weak_ptr<View> weak = weak_from_this();
    for (const std::string& source : html_->imageSources()) {
        if (hasScheme(source, "file")) {
            // A file outside the root is skipped without counting as pending, so it does not hold
            // up the finish.
            if (!isFileAllowed(source))
                continue;
            if (auto image = gfx::Image::fromFile(filePath(source)))
                html_->setImage(source, image);
            continue;
        }
        if (!isWeb(source))
            continue;
        // Counted before its transfer starts; the completion takes it off through imageDone().
        // Images read from files are not counted, since they are set at once.
        ++pendingImages_;
        auto body = std::make_shared<std::string>();
        auto status = std::make_shared<std::int64_t>(0);
        net::TransferCallbacks callbacks;
        callbacks.response = [status](const net::Response& response) { *status = response.statusCode; };
        callbacks.data = [body](std::string_view chunk) {
            if (body->size() + chunk.size() <= MaximumBodySize)
                body->append(chunk);
        };
        callbacks.completion = [weak, generation, body, status,
                                source](const std::optional<net::Error>& error) {
            auto view = std::static_pointer_cast<WebView>(weak.lock());
            // A newer load has its own html_ and its own count of pending images, and an old
            // answer must change neither.
            if (!view || view->generation_ != generation)
                return;
            // A broken or missing image is left out; the page still finishes.
            if (!error && *status < 400)
                if (auto image =
                        gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(body->data()), body->size()))
                    view->html_->setImage(source, image);
            // An image can change the height of the page, so it is laid out again before the
            // finish may be reported.
            view->relayout();
            view->imageDone();
        };
        net::Request request;
        request.url = source;
        request.maximumBodySize = net::kMaximumImageSize;
        images_.push_back(net::Transfer::start(std::move(request), std::move(callbacks)));
    }
    // Pictures read from files are there already.
    relayout();
}

void WebView::imageDone() {
    if (pendingImages_ > 0)
        --pendingImages_;
    finishIfDone();
}

// Called after the page is shown and after each image; it goes on only when the page's transfer is
// gone and no image is pending. With two images, the first completion leaves a count of 1 and
// returns, the second reaches 0 and reports. Clearing loading_ keeps the finish from being
// reported twice.
void WebView::finishIfDone() {
    if (!loading_ || page_ || pendingImages_ > 0)
        return;
    loading_ = false;
    images_.clear();
    if (auto d = webDelegate_.lock())
        d->webViewDidFinishLoad(*this);
}

void WebView::fail(const WebViewError& error) {
    // Cleared before the delegate is called, so the delegate sees a view that is no longer loading
    // and may start another load from its call.
    loading_ = false;
    // The engine shows what the server sent with its refusal (its own words, or bare JSON): not for the
    // visitor, who is told what happened by the delegate.
    if (engine_ && error.status >= 400) {
        refused_ = true;
        engineText_.clear();
        content_->setNeedsDisplay();
    }
    if (auto d = webDelegate_.lock())
        d->didFailLoadWithError(*this, error);
}

void WebView::relayout() {
    if (engine_) {
        engineLayout();
        return;
    }
    Rect b = bounds();
    // The width is kept at 1 or more because a view may be laid out before it has a size. Without
    // a page the height is 0.
    double height = html_ ? html_->layout(std::max(1.0, b.width()), b.height()) : 0;
    // The drawn area fills at least the view while the scrollable size stays that of the page: a
    // page 300 high in a view 480 high gets a frame of 480 and a content size of 300.
    content_->setFrame({0, 0, b.width(), std::max(height, b.height())});
    setContentSize({b.width(), height});
    content_->setNeedsDisplay();
}

void WebView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // A changed size changes the line breaks of a laid-out page and the size of the engine's
    // picture, so both follow the view here.
    relayout();
}

void WebView::draw(gfx::Context& context) {
    if (engine_) {
        // For a refused page nothing is drawn, which leaves the view's background.
        if (!refused_)
            engine_->draw(context.cairo());
    } else if (html_)
        html_->draw(context, {0, 0}, context.clipBounds());
}

std::string WebView::linkAtPoint(Point point) const {
    return html_ ? html_->linkAtPoint(point) : std::string();
}

std::string WebView::title() const {
    if (engine_)
        return engine_->title();
    return html_ ? html_->title() : std::string();
}

std::vector<std::string> WebView::links() const {
    return html_ ? html_->links() : std::vector<std::string>();
}

// The delegate is asked before the kind of address is looked at, so it also hears of jumps within
// the page and of addresses opened elsewhere.
void WebView::followLink(const std::string& url) {
    if (engine_) {
        if (engineClient_->enginePageShouldNavigate(url, true))
            engine_->loadURL(url);
        return;
    }
    if (auto d = webDelegate_.lock();
        d && !d->shouldStartLoadWithRequest(*this, url, WebViewNavigationType::LinkClicked))
        return;
    // A jump within the page shown: the page stays.
    if (withoutFragment(url) == withoutFragment(url_) && url.find('#') != std::string::npos)
        return;
    if (isWeb(url) || hasScheme(url, "file")) {
        start({url, {}, false}, WebViewNavigationType::LinkClicked, true);
        return;
    }
    // Mail, telephone and the application's own addresses go to whoever handles them.
    Application::shared().openURL(url);
}

std::string WebView::text() const {
    // This is the text as read when the page last finished, not its present state; it is empty
    // after a server's refusal.
    if (engine_)
        return engineText_;
    return html_ ? html_->text() : std::string();
}

} // namespace ui
