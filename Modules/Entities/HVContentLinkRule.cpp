#include "Modules/Entities/HVContentLinkRule.h"

#include "Base/UI/HVViewController.h"
#include "Base/UI/HVWebViewController.h"

#include <algorithm>
#include <cctype>

namespace {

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
