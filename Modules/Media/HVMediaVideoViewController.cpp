/*
 * Sorts a video link by the service named in it and prepares the web screen it derives from.
 * viewDidLoad fills in the page text or the address first, then runs the base class's viewDidLoad,
 * and only then sizes the web view. openInSafari depends on the same split: Dailymotion and Vimeo
 * leave an address, YouTube leaves originalPath_.
 */
#include "Modules/Media/HVMediaVideoViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/UI/HVWebView.h"
#include "Base/UI/StringExtensions.h"
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cctype>

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char of a non-ASCII link can hold.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
    auto found = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return found != text.end();
}

constexpr double playerSide = 320;

} // namespace

HVMediaVideoViewController::HVMediaVideoViewController() {
    auto running = event();
    mediaModule_ = running ? running->moduleWithName("media") : nullptr;
    setModule(mediaModule_);
    setDoNotShowAds(true);
}

void HVMediaVideoViewController::viewDidLoad() {
    std::string link = path();
    if (containsIgnoringCase(link, "youtube")) {
        originalPath_ = link;
        // A link that yields no player page leaves the path empty.
        setPath(youTubePathForSize(link, {playerSide, playerSide}).value_or(""));
    } else if (containsIgnoringCase(link, "dailymotion")) {
        setUrl(URLWithString(link).value_or(""));
        setPath("");
    } else if (containsIgnoringCase(link, "vimeo")) {
        setUrl(URLWithString(link).value_or(""));
        setPath("");
        fills_ = true;
    }
    HVWebViewController::viewDidLoad();

    auto web = webView();
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (!web || !content)
        return;
    gfx::Rect area = content->bounds();
    if (fills_) {
        web->setFrame(area);
        web->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        return;
    }
    // Centres the square: in a 768 x 1024 area it sits at x 224, y 352. The flexible margins keep
    // it centred when the area changes.
    web->setFrame(
        {(area.width() - playerSide) / 2, (area.height() - playerSide) / 2, playerSide, playerSide});
    web->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
                             ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    web->setScrollEnabled(false);
}

void HVMediaVideoViewController::openInSafari() {
    if (!url().empty()) {
        ui::Application::shared().openURL(url());
        return;
    }
    if (auto link = URLWithString(originalPath_))
        ui::Application::shared().openURL(*link);
}
