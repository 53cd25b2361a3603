/*
 * Hosts one web view and keeps the overlay, failure panel and bar buttons in step with its
 * loading. viewDidLoad builds the view and posts loadContent for a later turn of the main loop;
 * from then on the web view's delegate calls drive the screen: start shows the overlay, finish and
 * failure hide it and end the pending work. Address, text and browser setting are plain fields
 * read at those moments, so they must be set before them.
 */
#include "Base/UI/HVWebViewController.h"

#include "Base/Core/LinkURL.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVWebView.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PendingWork.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"

#include <algorithm>
#include <utility>

std::optional<std::string> URLWithString(const std::string& text) {
    // Bytes are compared as unsigned, so UTF-8 bytes from 0x80 up pass; as signed char they would
    // be negative and count as control characters. "page.html" fails further down for want of a
    // scheme, "mailto:a b" here for its space.
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
        return std::nullopt;
    auto parsed = LinkURL::parse(text);
    if (!parsed || parsed->scheme.empty())
        return std::nullopt;
    return text;
}

std::shared_ptr<HVWebViewController> webViewControllerWithUrl(const std::string& url) {
    auto screen = std::make_shared<HVWebViewController>();
    screen->setUrl(url);
    screen->setPanelWidth(1.0);
    return screen;
}

HVWebViewController::HVWebViewController() {
    setDoNotShowAds(true);
}

void HVWebViewController::configureForLinkModule(std::shared_ptr<HVModule> module, const std::string& link) {
    setModule(std::move(module));
    // An unusable link becomes an empty address; with no text set either, loadContent then loads
    // nothing.
    setUrl(URLWithString(link).value_or(""));
    setPanelWidth(1.0);
    setDoNotOpenInSafari(true);
    setDoNotShowAds(false);
}

HVWebViewController::~HVWebViewController() {
    if (auto web = webView_.lock()) {
        // The delegate goes first, so that stopping the load cannot call back into a screen that
        // is being destroyed.
        web->setDelegate({});
        web->stopLoading();
    }
}

void HVWebViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto ev = event();
    bool kiosk = ev && ev->borneValue();
    if (!kiosk && !doNotOpenInSafari_)
        options.addCustomOption(fnd::localizedString("global_safari"), nullptr,
                                fnd::bindWeak(this, &HVWebViewController::openInSafari));

    auto content = mainView()->contentView();
    auto web = std::make_shared<HVWebView>(content->bounds());
    web->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    web->setOpaque(false);
    web->setBackgroundColor(backgroundColor_);
    web->setDelegate(std::shared_ptr<ui::WebViewDelegate>(fnd::sharedSelf(this), this));
    content->addSubview(web);
    webView_ = web;
    // Taken once, before any layout: each layout pass starts from this base, so the bars' insets
    // do not pile up from pass to pass.
    webViewInsets_ = web->contentInset();

    // After the view is set up, on the next turn of the main queue.
    fnd::RunLoop::main().post(fnd::bindWeak(this, &HVWebViewController::loadContent));
}

void HVWebViewController::loadContent() {
    auto web = webView_.lock();
    if (!web)
        return;
    if (!url_.empty()) {
        // The label stops at the query; without a '?' find gives npos and substr keeps the whole
        // address.
        loading_ = std::make_unique<fnd::PendingWork>("web page " + url_.substr(0, url_.find('?')));
        loading_->begin();
        web->loadRequest(url_);
    } else if (!path_.empty()) {
        // A text page waits for the engine as an address does, and for what it embeds.
        loading_ = std::make_unique<fnd::PendingWork>("web page of text");
        loading_->begin();
        web->loadHTMLString(path_);
    }
}

void HVWebViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (auto web = webView_.lock())
        updateInsetsWithScrollView(*this, *web, webViewInsets_);
}

void HVWebViewController::setBackgroundColor(const gfx::Color& color) {
    // Kept as well as applied, because a colour set before the view loads is only picked up in
    // viewDidLoad.
    backgroundColor_ = color;
    if (auto web = webView_.lock())
        web->setBackgroundColor(color);
}

void HVWebViewController::openInSafari() {
    if (!url_.empty())
        ui::Application::shared().openURL(url_);
}

void HVWebViewController::goBack() {
    if (auto web = webView_.lock(); web && web->canGoBack()) {
        web->goBack();
        return;
    }
    HVViewController::goBack();
}

void HVWebViewController::webViewDidStartLoad(ui::WebView& webView) {
    hideFailure();
    if (hud_)
        hud_->setShowing(true);
    else
        hud_ = ui::ProgressOverlay::show(webView);
}

void HVWebViewController::didFailLoadWithError(ui::WebView&, const ui::WebViewError& error) {
    loading_.reset();
    if (hud_)
        hud_->setShowing(false);
    fnd::log("Web page failed ({}): {}", error.code, error.message);
    showFailure(failureMessageKey(error));
}

const char* HVWebViewController::failureMessageKey(const ui::WebViewError& error) {
    // A page the server does not have is no matter of the connection, nor is its other refusals.
    if (error.status == 404 || error.status == 410)
        return "web_page_not_found";
    // 403 or 503 ends up here; statuses below 400 fall through to the connection message.
    if (error.status >= 400)
        return "web_page_refused";
    return "web_page_failed";
}

void HVWebViewController::showFailure(const char* messageKey) {
    auto main = mainView();
    auto content = main ? main->contentView() : nullptr;
    if (!content)
        return;
    // Two failures in a row would otherwise stack two panels, with only the last one removable.
    hideFailure();
    // Over the page's place, in the middle: what happened and the way to try again.
    gfx::Rect area = content->bounds();
    // Centred: in a content of 320 by 480 the panel is 280 wide and runs from y 180 to 300. The
    // flexible top and bottom margins keep it in the middle when the content is resized.
    auto panel = std::make_shared<ui::View>(gfx::Rect{20, area.height() / 2 - 60, area.width() - 40, 120});
    panel->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin |
                               ui::Autoresizing::FlexibleBottomMargin);
    panel->setAccessibilityIdentifier("web page failure");
    auto message = std::make_shared<ui::Label>(gfx::Rect{0, 0, panel->bounds().width(), 64});
    message->setText(fnd::localizedString(messageKey));
    message->setNumberOfLines(0);
    message->setTextAlignment(gfx::TextAlignment::Center);
    message->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    panel->addSubview(message);
    auto retry = ui::Button::make(ui::ButtonType::System);
    retry->setFrame({0, 72, panel->bounds().width(), 44});
    retry->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    retry->setTitle(fnd::localizedString("global_retry"));
    // The screen owns the panel, the panel the button and the button this action, so a strong
    // capture would close the circle. The retry loads the screen's own address or text, not a page
    // reached later through links.
    retry->addTarget(
        this,
        [weak = weakSelf()](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<HVWebViewController>(weak.lock())) {
                self->hideFailure();
                self->loadContent();
            }
        },
        ui::ControlEventTouchUpInside);
    panel->addSubview(retry);
    content->addSubview(panel);
    failureView_ = panel;
}

void HVWebViewController::hideFailure() {
    if (auto shown = std::exchange(failureView_, nullptr))
        shown->removeFromSuperview();
}

void HVWebViewController::webViewDidFinishLoad(ui::WebView&) {
    loading_.reset();
    if (hud_)
        hud_->setShowing(false);
    updateLeftBarButtonItems();
}

void HVWebViewController::updateLeftBarButtonItems() {
    auto weak = weakSelf();
    // The base class's member pointers still dispatch virtually: "back" reaches this class's
    // goBack, which tries the web view's history first.
    auto button = [weak](const char* image, void (HVViewController::*op)()) {
        auto item = barButtonItemWithImageName(image, [weak, op] {
            if (auto self = weak.lock())
                ((*self).*op)();
        });
        item->setStyle(ui::BarButtonItemStyle::Bordered);
        return item;
    };
    std::vector<ui::BarButtonItemPtr> items;
    bool phone = ui::Screen::main().idiom() != ui::Idiom::Pad;
    // A pushed phone screen has both buttons whatever the history, since goBack can leave the
    // screen too. Elsewhere back needs web history and close a modal or absent navigation
    // controller, so the list may stay empty.
    if (phone && !isModal()) {
        items.push_back(button("back", &HVViewController::goBack));
        items.push_back(button("home", &HVViewController::goToMenu));
    } else {
        auto web = webView_.lock();
        if (web && web->canGoBack())
            items.push_back(button("back", &HVViewController::goBack));
        auto navigation = navController();
        if (!navigation || std::dynamic_pointer_cast<HVModalNavigationController>(navigation))
            items.push_back(button("close", &HVViewController::dismissModal));
    }
    navigationItem().setLeftBarButtonItems(items);
}
