// What the information and directions screens do with a link tapped in their server HTML: web addresses open
// over the screen in a modal web screen, "file" and "javascript" links are refused, anything else (mail,
// phone) is left to the web view, as are loads that are not taps (frames, redirects).
#pragma once

#include "Platform/UI/WebView.h"

#include <string>

class HVViewController;

// Whether the web view may load the address itself.
bool contentWebViewShouldStartLoad(HVViewController& screen, const std::string& url, ui::WebViewNavigationType type);
