// The event's information page: a header with the event's name, dates and place over the "info" module's
// description, a page of HTML whose web links open over the screen.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/UI/WebView.h"

#include <memory>
#include <string>

class HVEventInfo;
class HVHeaderView;
class HVInfoModule;

class HVInfoViewController : public HVViewController, public ui::WebViewDelegate {
public:
    HVInfoViewController();

    const std::shared_ptr<HVInfoModule>& infoModule() const { return infoModule_; }
    std::shared_ptr<HVHeaderView> headerView() const { return headerView_.lock(); }
    std::shared_ptr<ui::WebView> webView() const { return webView_.lock(); }

    // The dates joined by " - ", then the venue, then "city (country)", each on its own line when present.
    static std::string subtitleForEvent(const HVEventInfo& event);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    bool shouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                    ui::WebViewNavigationType type) override;

private:
    std::shared_ptr<HVInfoModule> infoModule_;
    std::weak_ptr<HVHeaderView> headerView_;
    std::weak_ptr<ui::WebView> webView_;
};
