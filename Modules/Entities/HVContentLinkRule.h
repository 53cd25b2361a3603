// The page of server HTML of the information and directions screens, and what they do with a link tapped in it:
// web addresses open over the screen in a modal web screen, "file" and "javascript" links are refused,
// anything else (mail, phone) is left to the web view, as are loads that are not taps (frames, redirects).
#pragma once

#include "Platform/UI/WebView.h"

#include <memory>
#include <string>

class HVViewController;

// A web view of the frame for the screen (its delegate): not opaque, on white (see-through when the design has a
// content background picture), loading the HTML once the screen's view is in place, from the main queue.
std::shared_ptr<ui::WebView> contentWebView(HVViewController& screen, const ui::Rect& frame, const std::string& html);

// Whether the web view may load the address itself.
bool contentWebViewShouldStartLoad(HVViewController& screen, const std::string& url, ui::WebViewNavigationType type);
