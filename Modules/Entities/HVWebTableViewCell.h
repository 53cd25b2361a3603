// A row of server HTML in an entity screen: the HTML wrapped in the shipped page template, shown in a web
// view that does not scroll, whose height the page reports so that the table grows the row to fit; links
// open in a modal web screen.
#pragma once

#include "Platform/UI/TableViewCell.h"
#include "Platform/UI/WebView.h"

#include <memory>
#include <optional>
#include <string>

class HVModule;
class HVWebTableViewCellContent;
namespace ui {
class TableView;
}

class HVWebTableViewCell : public ui::TableViewCell, public ui::WebViewDelegate {
public:
    // The tallest height a page may report, in points; a larger one is ignored.
    static constexpr long kMaximumReportedHeight = 100000;

    explicit HVWebTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                std::string reuseIdentifier = {});

    // The table whose row heights are asked again after a report.
    std::shared_ptr<ui::TableView> parentTableView() const { return parentTableView_.lock(); }
    void setParentTableView(const std::shared_ptr<ui::TableView>& table) { parentTableView_ = table; }
    // Given to the web screen a link opens.
    const std::shared_ptr<HVModule>& module() const { return module_; }
    void setModule(std::shared_ptr<HVModule> module) { module_ = std::move(module); }
    std::shared_ptr<ui::WebView> webView() const { return webView_.lock(); }
    const std::shared_ptr<HVWebTableViewCellContent>& content() const { return content_; }

    // Shows the content: its page built from the template, loaded with the template's folder as base, the
    // only folder the page may read files from.
    void updateWithContent(std::shared_ptr<HVWebTableViewCellContent> content);

    ui::Rect webViewFrame();
    void layoutSubviews() override;
    // Presents a web screen of the address, in a modal navigation controller, over the application's
    // navigation controller.
    void openModalWithURL(const std::string& url);

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    // Height reports ("ready:" addresses) are taken and refused; "file:" pages inside the template's folder
    // load; anything else opens in a modal web screen and the page stays.
    bool shouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                     ui::WebViewNavigationType type) override;

    std::string className() const override { return "HVWebTableViewCell"; }

    // The template file, found in the application bundle; nothing when it is missing.
    static std::optional<std::string> templatePath();
    // The template with its three markers replaced in one pass: text the replacements bring in (the server's
    // body included) is never scanned for markers again.
    static std::string pageWithTemplate(const std::string& pageTemplate, const HVWebTableViewCellContent& content);

private:
    // A "ready" report of the page: applied when it names the current content with a new, sane height.
    void takeHeightReport(const std::string& url);
    // Measures the laid-out page and reports its height the way the page would, on the next pass of the
    // main loop (the table may be laying itself out now).
    void scheduleHeightReport();
    void reportPageHeight();

    std::weak_ptr<ui::TableView> parentTableView_;
    std::shared_ptr<HVModule> module_;
    std::weak_ptr<ui::WebView> webView_;
    std::shared_ptr<HVWebTableViewCellContent> content_;
    // The folder of the template, the page's base and file root; empty when the template could not be read.
    std::string pageFolder_;
    bool reportScheduled_ = false;
};
