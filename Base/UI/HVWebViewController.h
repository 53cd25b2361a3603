// The screen that shows a web page, or a piece of HTML when it has no address: the link modules, the
// server's pages, the web and file rows of the cards, ad links. A progress overlay covers the page while it
// loads; after each page the bar gets back, home or close buttons; the page can go to the desktop's browser.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/WebView.h"

#include <memory>
#include <optional>
#include <string>

class HVWebView;
namespace fnd {
class PendingWork;
}
namespace ui {
class ProgressOverlay;
}

class HVWebViewController : public HVViewController, public ui::WebViewDelegate {
public:
    HVWebViewController();
    ~HVWebViewController() override;

    std::shared_ptr<HVWebView> webView() const { return webView_.lock(); }
    // The page to load; empty for none.
    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    // The HTML shown when there is no address.
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    gfx::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const gfx::Color& color);
    bool doNotOpenInSafari() const { return doNotOpenInSafari_; }
    void setDoNotOpenInSafari(bool value) { doNotOpenInSafari_ = value; }
    // The page view's own insets, the base of the insets the bars and banner add.
    ui::EdgeInsets webViewInsets() const { return webViewInsets_; }
    std::shared_ptr<ui::ProgressOverlay> hud() const { return hud_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Hands the page's address to the desktop's browser.
    virtual void openInSafari();
    // Back one page inside the web view, else the screen's own back.
    void goBack() override;

    // The text key of what a failed page tells: "web_page_not_found" for a page the server does not have,
    // "web_page_refused" for the server's other refusals, "web_page_failed" (the connection) for the rest.
    static const char* failureMessageKey(const ui::WebViewError& error);

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const ui::WebViewError& error) override;

protected:
    // The screen of a link module: the module, the address its link forms (none when it forms none), the
    // whole iPad panel area, the ad banner and no browser option.
    void configureForLinkModule(std::shared_ptr<HVModule> module, const std::string& link);

private:
    void loadContent();
    void updateLeftBarButtonItems();
    // A page that failed to load says so where it would show, with a button that loads it again.
    void showFailure(const char* messageKey);
    void hideFailure();

    std::weak_ptr<HVWebView> webView_;
    std::string url_;
    std::string path_;
    gfx::Color backgroundColor_ = gfx::Color::clear();
    bool doNotOpenInSafari_ = false;
    ui::EdgeInsets webViewInsets_;
    std::shared_ptr<ui::ProgressOverlay> hud_;
    std::shared_ptr<ui::View> failureView_;
    // A page on its way counts as work in flight, so that settling waits for the page (on the browser
    // engine, it loads outside the application's own transfers).
    std::unique_ptr<fnd::PendingWork> loading_;
};

// A web screen for an address that takes the whole iPad panel area (ad targets, the personal agenda).
std::shared_ptr<HVWebViewController> webViewControllerWithUrl(const std::string& url);
// The address a link text forms: a scheme, and no white space or control character; nothing otherwise.
std::optional<std::string> URLWithString(const std::string& text);
