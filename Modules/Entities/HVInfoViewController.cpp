/*
 * Shows the running event's details in a header above a web view holding the "info" module's HTML.
 * The constructor finds the module and sets up the tab, viewDidLoad creates both views and queues
 * the HTML, and viewDidLayoutSubviews places them. The content view owns the two views; the screen
 * holds them weakly and skips layout while either is missing.
 */
#include "Modules/Entities/HVInfoViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Entities/HVContentLinkRule.h"
#include "Platform/Foundation/RunLoop.h"

HVInfoViewController::HVInfoViewController() {
    if (auto running = event())
        infoModule_ = std::dynamic_pointer_cast<HVInfoModule>(running->moduleWithName("info"));
    if (infoModule_) {
        setModule(infoModule_);
        tabBarItem().title = infoModule_->descname();
    }
    tabBarItem().image = imageNamed("informations");
    tabBarItem().tag = 0;
    setPanelWidth(1.0);
}

// Builds the text from whatever parts exist. Both dates, venue "Hall 4", city "Lyon" and country
// "France" give three lines: the dates joined by " - ", then "Hall 4", then "Lyon (France)". A
// single date stands without the dash, and a country without a city is left out.
std::string HVInfoViewController::subtitleForEvent(const HVEventInfo& event) {
    std::vector<std::string> dates;
    for (const auto& date : {event.start(), event.end()})
        if (date)
            dates.push_back(event.dateFormatterDayMediumStyle().string(*date));
    std::string text;
    for (const auto& date : dates)
        text += (text.empty() ? "" : " - ") + date;
    // Puts the line break before a part only when text precedes it, so a missing date or venue
    // leaves no blank first line.
    auto line = [&text](const std::string& part) {
        if (!text.empty())
            text += "\n";
        text += part;
    };
    if (isNotEmpty(event.venue()))
        line(event.venue());
    if (isNotEmpty(event.city()))
        line(isNotEmpty(event.country()) ? event.city() + " (" + event.country() + ")" : event.city());
    return text;
}

void HVInfoViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto main = mainView();
    auto running = event();
    if (!main || !running)
        return;
    auto content = main->contentView();
    std::string icon = isNotEmpty(running->icon()) ? running->icon() : std::string();
    std::string subtitle = subtitleForEvent(*running);
    // The height has to be known before the header is made, and it is measured from the same icon,
    // name and subtitle that the header receives. Later layout passes reuse this height.
    double height = HVHeaderView::heightConstrainedToWidth(main->bounds().width(), icon, "", running->name(), subtitle);
    auto header = std::make_shared<HVHeaderView>(ui::Rect{0, 0, content->bounds().width(), height}, design(), icon,
                                                 "", running->name(), subtitle);
    header->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);

    auto web = std::make_shared<ui::WebView>(content->bounds());
    web->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(shared_from_this()));
    web->setOpaque(false);
    // Over a background picture the page is 66% white so the picture shows through, which also
    // needs the web view to be non-opaque. Without a picture it is solid white.
    bool picture = design() && isNotEmpty(design()->contentBgImage());
    web->setBackgroundColor(picture ? gfx::Color::white().withAlpha(0.66) : gfx::Color::white());
    web->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content->addSubview(web);
    content->addSubview(header);
    headerView_ = header;
    webView_ = web;
    // Loaded once the view is in place, from the main thread's queue.
    std::weak_ptr<ui::WebView> weakWeb = web;
    // The HTML is copied into the queued task and the web view is held weakly, so the task neither
    // needs this screen nor keeps the view alive; if the view is gone, nothing is loaded.
    std::string html = infoModule_ ? infoModule_->desc() : std::string();
    fnd::RunLoop::main().post([weakWeb, html] {
        if (auto view = weakWeb.lock())
            view->loadHTMLString(html);
    });
}

void HVInfoViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    auto main = mainView();
    auto header = headerView();
    auto web = webView();
    if (!main || !header || !web)
        return;
    ui::EdgeInsets insets = optimalContentInsets(*this);
    ui::EdgeInsets ads = main->advertisementInsets();
    auto content = main->contentView();
    double width = content->bounds().width();
    // The header starts below the bars and any top banner, and the web view takes the rest. With a
    // top inset of 64, no top banner, a header of 100, a content height of 568 and 99 for bottom
    // inset and banner, the header sits at 64 and the web view at 164 with a height of 305.
    header->setFrame({0, insets.top + ads.top, width, header->frame().height()});
    double top = header->frame().maxY();
    web->setFrame({0, top, width, content->bounds().height() - top - (insets.bottom + ads.bottom)});
}

bool HVInfoViewController::shouldStartLoadWithRequest(ui::WebView&, const std::string& url,
                                                      ui::WebViewNavigationType type) {
    return contentWebViewShouldStartLoad(*this, url, type);
}
