/*
 * Shows an HTML fragment in a table row and makes the row as high as the page. updateWithContent()
 * fills a bundled template and loads it; after a load or a change of width, a measurement is
 * posted to the run loop and handed as a "ready" address to the method that decides on page loads.
 * An accepted height is stored in the content and the table updates its rows. Links with schemes
 * other than "ready" and "file" open in a modal screen. An empty pageFolder_ means no page is
 * shown, and it blocks file loads and measurements.
 */
#include "Modules/Entities/HVWebTableViewCell.h"

#include "Base/Core/LinkURL.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Entities/HVWebTableViewCellContent.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"

#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// The template lives in a folder of its own, so that the only files a page may read are the template's.
constexpr std::string_view kTemplateFolder = "WebContent";

// The address's scheme in lower case; empty for a text without one.
std::string schemeOf(const std::string& url) {
    auto link = LinkURL::parse(url);
    std::string scheme = link ? link->scheme : std::string();
    // Schemes ignore case, so "FILE" must compare equal to "file". The cast matters because
    // tolower() is undefined for negative values other than EOF.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// A reported height: digits only, from 0 to the maximum.
std::optional<long> reportedHeight(const std::string& text) {
    // Six digits reach 999999 at most, so the sum below cannot overflow a long.
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        // "120" goes through 1 and 12 to 120; a sign or a decimal point has already been refused.
        value = value * 10 + (c - '0');
    }
    if (value > HVWebTableViewCell::kMaximumReportedHeight)
        return std::nullopt;
    return value;
}

} // namespace

HVWebTableViewCell::HVWebTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    auto webView = std::make_shared<ui::WebView>(webViewFrame());
    // The row's height comes from the laid-out page at once, which the engine's pages cannot give.
    webView->setUsesEngine(false);
    // layoutSubviews() sets the frame itself and compares widths. Automatic resizing would change
    // the width beforehand and hide the change from that comparison.
    webView->setAutoresizingMask(ui::Autoresizing::None);
    webView->setBackgroundColor(gfx::Color::clear());
    // The row grows to the page's height, so scrolling is left to the table.
    webView->setScrollEnabled(false);
    webView->scrollsToTop = false;
    contentView().addSubview(webView);
    // The content view owns the web view; the other methods lock this weak reference and stop when
    // it is gone.
    webView_ = webView;
}

std::optional<std::string> HVWebTableViewCell::templatePath() {
    return fnd::Bundle::main()->pathForResource("HVWebTableViewCell" + std::string("Template"), "html",
                                                kTemplateFolder);
}

// Goes through the template once and does not search the inserted text, so a body that happens to
// contain "[[content_id]]" keeps it as written. For "a[[content_id]]b" and the id 7 it copies "a",
// appends "7", skips the marker's 14 characters and copies "b".
std::string HVWebTableViewCell::pageWithTemplate(const std::string& pageTemplate,
                                                 const HVWebTableViewCellContent& content) {
    const std::array<std::pair<std::string_view, std::string_view>, 3> markers = {{
        {"[[should_monitor_size]]", "true"},
        {"[[content_body]]", content.body()},
        {"[[content_id]]", content.id()},
    }};
    std::string page;
    page.reserve(pageTemplate.size() + content.body().size());
    std::size_t at = 0;
    while (at < pageTemplate.size()) {
        std::size_t next = pageTemplate.find("[[", at);
        if (next == std::string::npos) {
            page.append(pageTemplate, at, std::string::npos);
            break;
        }
        page.append(pageTemplate, at, next - at);
        bool replaced = false;
        for (const auto& [marker, replacement] : markers) {
            if (std::string_view(pageTemplate).substr(next, marker.size()) == marker) {
                page.append(replacement);
                at = next + marker.size();
                replaced = true;
                break;
            }
        }
        // An unknown marker stays in the page. Stepping past its two brackets keeps the loop
        // moving forward.
        if (!replaced) {
            page.append("[[");
            at = next + 2;
        }
    }
    return page;
}

void HVWebTableViewCell::updateWithContent(std::shared_ptr<HVWebTableViewCellContent> content) {
    content_ = std::move(content);
    auto webView = webView_.lock();
    if (!webView)
        return;
    // The cell answers its web view from the first page on (it is owned by then).
    webView->setDelegate(std::static_pointer_cast<HVWebTableViewCell>(weak_from_this().lock()));
    // Cleared first, so that if the template cannot be read, a measurement still pending for the
    // previous page finds no folder and stops.
    pageFolder_.clear();
    std::optional<std::string> pageTemplate;
    if (auto path = templatePath())
        if ((pageTemplate = fnd::readFile(*path)))
            pageFolder_ = std::filesystem::path(*path).parent_path().string();
    if (!content_ || !pageTemplate) {
        // Nothing to show: an empty page that reports nothing, so the row stays 0 high.
        webView->setFileRoot("/nonexistent/");
        webView->loadHTMLString("", {});
        return;
    }
    // The root is set before the load, so it already applies when the page asks for its files. The
    // folder is also the base address, against which the template's relative links resolve.
    webView->setFileRoot(pageFolder_);
    webView->loadHTMLString(pageWithTemplate(*pageTemplate, *content_), "file://" + pageFolder_ + "/");
}

ui::Rect HVWebTableViewCell::webViewFrame() {
    ui::Rect bounds = contentView().bounds();
    return {0, 0, bounds.width(), bounds.height()};
}

void HVWebTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    auto webView = webView_.lock();
    if (!webView)
        return;
    // Read before the frame changes. A change of height alone, as after an accepted report, asks
    // for no new measurement.
    double width = webView->frame().width();
    webView->setFrame(webViewFrame());
    // A new width lays the page out again, which may change its height.
    if (width != webView->frame().width())
        scheduleHeightReport();
}

void HVWebTableViewCell::openModalWithURL(const std::string& url) {
    auto web = std::make_shared<HVWebViewController>();
    web->setModule(module_);
    web->setUrl(url);
    web->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    auto navigation = HVScreenServices::shared()->navigationController();
    if (!navigation)
        return;
    auto modal = HVModalNavigationController::make(web);
    // The wrapper is the controller being presented, so it needs the transition style too.
    modal->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    navigation->presentViewController(modal, true);
}

void HVWebTableViewCell::webViewDidStartLoad(ui::WebView& webView) {
    // The page is invisible while it loads and comes back when the load finishes, so an unfinished
    // layout is not seen in the row.
    webView.setAlpha(0);
}

void HVWebTableViewCell::webViewDidFinishLoad(ui::WebView& webView) {
    webView.setAlpha(1);
    scheduleHeightReport();
}

// Returns whether the web view may load the address itself. A height report is consumed here, and
// a link with another scheme opens elsewhere while the row keeps its page.
bool HVWebTableViewCell::shouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                                    ui::WebViewNavigationType) {
    std::string scheme = schemeOf(url);
    if (scheme == "ready") {
        takeHeightReport(url);
        return false;
    }
    if (scheme == "file")
        return !pageFolder_.empty() && webView.isFileAllowed(url);
    openModalWithURL(url);
    return false;
}

// "ready:/<identifier>/<height>", with or without a host: the path's first piece names the content, the
// second is the height.
void HVWebTableViewCell::takeHeightReport(const std::string& url) {
    if (!content_)
        return;
    auto link = LinkURL::parse(url);
    if (!link || !link->path.starts_with('/'))
        return;
    auto pieces = pathArray(url);
    if (pieces.size() < 2 || pieces[0] != content_->id())
        return;
    auto height = reportedHeight(pieces[1]);
    // An unchanged height stops here, which keeps a report from setting off table updates without
    // end.
    if (!height || double(*height) == content_->height())
        return;
    content_->setHeight(double(*height));
    setNeedsDisplay();
    if (auto table = parentTableView_.lock()) {
        // An empty update has the table ask for its row heights again without reloading the cells,
        // so the page stays loaded.
        table->beginUpdates();
        table->endUpdates();
    }
}

void HVWebTableViewCell::scheduleHeightReport() {
    // Several requests before the posted call runs end in one measurement.
    if (reportScheduled_ || pageFolder_.empty())
        return;
    auto self = std::static_pointer_cast<HVWebTableViewCell>(weak_from_this().lock());
    if (!self)
        return;
    reportScheduled_ = true;
    // Bound weakly, so a pending measurement does not keep a discarded cell alive.
    fnd::RunLoop::main().post(fnd::bindWeak(this, [](HVWebTableViewCell& cell) {
        // Cleared before measuring, so that a layout set off by the new height can schedule the
        // next report.
        cell.reportScheduled_ = false;
        cell.reportPageHeight();
    }));
}

void HVWebTableViewCell::reportPageHeight() {
    auto webView = webView_.lock();
    // A page still loading or without width has no useful height; the end of the load or a new
    // width schedules another try.
    if (!webView || !content_ || pageFolder_.empty() || webView->isLoading() || webView->bounds().width() <= 0)
        return;
    webView->layoutIfNeeded();
    // Rounded up so the last line is not cut: 120.2 becomes 121.
    auto height = static_cast<long>(std::ceil(webView->contentSize().height));
    // Takes the same path as an address coming from the page, so the identifier, the maximum and
    // the unchanged height are checked in one place.
    shouldStartLoadWithRequest(*webView, "ready://size/" + content_->id() + "/" + std::to_string(height),
                               ui::WebViewNavigationType::Other);
}
