/*
 * Builds the web view that shows an event's own HTML and decides what a tapped link in such a view
 * does. The decision goes by the link's scheme alone: refuse it, open it in a modal web screen, or
 * let the view load it.
 */
#include "Modules/Entities/HVContentLinkRule.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/HVWebViewController.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <cctype>

namespace {

// Lowercasing makes "JavaScript:x" compare equal to "javascript". An address without a colon
// yields an empty scheme, which the caller leaves to the web view. The unsigned char parameter
// matters, as std::tolower is undefined for negative values.
std::string lowercaseScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

} // namespace

bool contentWebViewShouldStartLoad(HVViewController& screen, const std::string& url, ui::WebViewNavigationType type) {
    if (type != ui::WebViewNavigationType::LinkClicked)
        return true;
    const std::string scheme = lowercaseScheme(url);
    // Server HTML may not reach the device's files or run scripts through a link.
    if (scheme == "file" || scheme == "javascript")
        return false;
    if (scheme != "http" && scheme != "https")
        return true;
    auto web = std::make_shared<HVWebViewController>();
    web->setModule(screen.module());
    web->setUrl(url);
    screen.presentModal(web);
    return false;
}

std::shared_ptr<ui::WebView> contentWebView(HVViewController& screen, const ui::Rect& frame, const std::string& html) {
    auto web = std::make_shared<ui::WebView>(frame);
    // The event's own text in the screen's style: laid out at once, and it runs no script that came with it.
    web->setUsesEngine(false);
    // The screen must already be owned by a shared pointer, so this cannot run in its constructor.
    // A screen that is not a web view delegate gives a null delegate, and then the link rule is
    // not reached through it.
    web->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(screen.shared_from_this()));
    web->setOpaque(false);
    auto design = screen.design();
    bool picture = design && isNotEmpty(design->contentBgImage());
    web->setBackgroundColor(picture ? gfx::Color::white().withAlpha(0.66) : gfx::Color::white());
    std::weak_ptr<ui::WebView> weakWeb = web;
    // The queued load holds its own copy of the HTML but only a weak pointer to the view, so a
    // view released before its turn is neither kept alive nor loaded.
    fnd::RunLoop::main().post([weakWeb, html] {
        if (auto view = weakWeb.lock())
            view->loadHTMLString(html);
    });
    return web;
}
