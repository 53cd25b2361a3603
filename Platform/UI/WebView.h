// A web view for the pages an event shows: loads an address or an HTML text, reports loading and asks its
// delegate before following a link; a page can be handed to the system browser. Pages run on the browser
// engine (scripts, forms, media) when the view uses it; otherwise, and where the engine cannot run, they are
// laid out with their style and images (fetched over HTTP) without scripts.
#pragma once

#include "Platform/UI/HTMLPage.h"
#include "Platform/UI/ScrollView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net {
class Transfer;
}

namespace ui {

class WebView;
class WebEnginePage;

enum class WebViewNavigationType { LinkClicked, Reload, BackForward, Other };

struct WebViewError {
    int code = 0;
    std::string message;
    // The HTTP status of a server's refusal (404, 503); 0 when no server answered.
    int status = 0;
};

class WebViewDelegate : public ScrollViewDelegate {
public:
    // Before loading an address; false leaves the page as it is.
    virtual bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) {
        (void)url;
        (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    // The page and its images are loaded (images that failed are left out).
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const WebViewError& error) { (void)error; }

    // A page's dialogs. Its alert: a native alert with the message and one "global_ok" button; the call
    // returns at once, so the page goes on while the alert is shown.
    virtual void runJavaScriptAlertPanelWithMessage(WebView&, const std::string& message);
    // Its question: true for yes. Pages get no by default.
    virtual bool runJavaScriptConfirmPanelWithMessage(WebView&, const std::string& message) {
        (void)message;
        return false;
    }
    // Its text prompt: the typed text, or nothing. Pages get nothing unless a web view answers for itself.
    virtual std::optional<std::string> runJavaScriptTextInputPanelWithPrompt(WebView&,
                                                                             const std::string& prompt,
                                                                             const std::string& defaultText) {
        (void)prompt;
        (void)defaultText;
        return std::nullopt;
    }
};

class WebView : public ScrollView {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate);

    // Whether new web views show their pages on the browser engine (the program turns it on; off, pages are
    // laid out without scripts).
    static void setUsesEngineByDefault(bool engine);
    static bool usesEngineByDefault();
    // Whether the engine draws on the desktop's display (the window's) rather than a virtual one of its own.
    static void setEngineOnDesktopDisplay(bool desktop);
    // This view's choice, before its first page; the engine is not used where it cannot run.
    void setUsesEngine(bool engine) { usesEngine_ = engine; }
    // Whether the page shown runs on the engine.
    bool isOnEngine() const { return engine_ != nullptr; }
    // Runs a script in the page (engine pages only): `done` gets its result as text, or nothing when the
    // script threw or the page runs no scripts.
    void evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> done);
    // Ends the page's web process as a crash would (tests).
    void terminateWebProcess();

    // http and https addresses are fetched; file addresses are read from disk.
    void loadRequest(const std::string& url);
    // The text shown as a page whose links and images resolve against the base address.
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    void stopLoading();
    void reload();
    bool canGoBack() const;
    void goBack();
    bool isLoading() const { return loading_; }
    // The address of the page shown (the base address of an HTML text).
    const std::string& url() const { return url_; }
    std::string title() const;
    // Every link of the page shown (resolved), in order.
    std::vector<std::string> links() const;
    // Hands the page's address to the system browser.
    bool openInBrowser() const;

    // What a page's script would call for its dialogs (pages run no scripts here, so only the application
    // and tests call them): the delegate answers, or the delegate's defaults when there is none.
    virtual void runJavaScriptAlertPanelWithMessage(const std::string& message);
    virtual bool runJavaScriptConfirmPanelWithMessage(const std::string& message);
    virtual std::optional<std::string> runJavaScriptTextInputPanelWithPrompt(const std::string& prompt,
                                                                             const std::string& defaultText);

    // The page's default font, colours and margin (its own style sheet wins).
    HTMLPage::Style style;

    // The folder that "file:" pages, images and links are read from: a file outside it is refused (a page
    // fails, an image is left out). Empty, the default: any file.
    void setFileRoot(const std::string& folder);
    const std::string& fileRoot() const { return fileRoot_; }
    // Whether a "file:" address lies inside the file root (always without one).
    bool isFileAllowed(const std::string& url) const;

    // Where the link at the point (content coordinates) goes, or nothing.
    std::string linkAtPoint(Point point) const;
    // What a tap on a link does: asks the delegate, then loads the page (or lets the application open
    // other kinds of address).
    void followLink(const std::string& url);

    std::string text() const override;
    void layoutSubviews() override;
    // Typed text goes to the engine's page once it was tapped.
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void didMoveToWindow() override;
    std::string className() const override { return "WebView"; }

private:
    struct Entry {
        std::string url, html;
        bool isText = false;
    };
    void start(const Entry& entry, WebViewNavigationType type, bool record);
    void show(const std::string& html, const std::string& baseURL);
    void fetchImages();
    void imageDone();
    void fail(const WebViewError& error);
    void finishIfDone();
    void relayout();
    void draw(gfx::Context& context);
    class EngineClient;
    friend class EngineClient;
    // Whether a load goes to the engine: its page made (with the first load when the view uses the engine),
    // or the engine still starting, the load then waiting for it.
    bool startEngine();
    void load(const Entry& entry);
    // Shows the page as loading until the engine is up, then loads the latest entry asked for.
    void waitForEngine(const Entry& entry);
    void engineLayout();
    // Reads the page's text again, then runs `then` (unless the view is gone).
    void engineTextChanged(std::function<void(WebView&)> then);

    std::weak_ptr<WebViewDelegate> webDelegate_;
    std::string fileRoot_;
    std::vector<Entry> history_;
    std::string url_;
    std::unique_ptr<HTMLPage> html_;
    ViewPtr content_;
    bool gesturesAttached_ = false;
    std::shared_ptr<net::Transfer> page_;
    std::vector<std::shared_ptr<net::Transfer>> images_;
    int pendingImages_ = 0;
    bool loading_ = false;
    bool usesEngine_;
    bool editing_ = false;
    // The engine's page is a server's refusal, which is not drawn.
    bool refused_ = false;
    std::unique_ptr<EngineClient> engineClient_;
    std::optional<Entry> pendingLoad_;
    std::unique_ptr<WebEnginePage> engine_;
    std::string engineText_;
    // Bumped by each load: answers for an older load are ignored.
    unsigned generation_ = 0;
};

} // namespace ui
