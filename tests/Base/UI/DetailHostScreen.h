// A small detail screen for the tests of the detail rows, the header band and the mail composer: a header
// band over a grouped table of typed rows whose taps go through the shared tap rule.
#pragma once

#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Shows a grouped table of the given sections, with an optional header band on top. The screen is
// the data source and delegate of its own table: the table asks it for counts, titles and cells,
// which it reads straight from sections, and it passes each tap with those same sections to
// didSelectDetailRow. The table and band are built in viewDidLoad, so tableView and header are
// null until then.
class DetailHostScreen : public HVViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
public:
    struct Header {
        std::string iconURL, backgroundURL;
        std::optional<std::string> title, subtitle;
    };

    // The parameter hides the member of the same name: in sections(std::move(sections)) the outer
    // one is the member, the inner one the argument. Without a header the table gets no band.
    explicit DetailHostScreen(std::vector<std::shared_ptr<HVTableViewSection>> sections,
                              std::optional<Header> header = std::nullopt)
        : sections(std::move(sections)), header_(std::move(header)) {
        setTitle("Detail");
    }

    void viewDidLoad() override {
        HVViewController::viewDidLoad();
        auto content = mainView()->contentView();
        auto table = std::make_shared<ui::TableView>(content->bounds(), ui::TableViewStyle::Grouped);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        // Each pointer shares ownership with the screen's own shared_ptr but points at one of its
        // interfaces. The screen must therefore already be held by a shared_ptr when its view
        // loads.
        auto self = fnd::sharedSelf(this);
        table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
        table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
        if (header_) {
            double width = content->bounds().width();
            // The height is worked out from the same width, pictures and texts the band is then
            // built with; change one call and the other has to follow, or the band no longer fits
            // its content.
            double height = HVHeaderView::heightConstrainedToWidth(width, header_->iconURL, header_->backgroundURL,
                                                                   header_->title, header_->subtitle);
            header = std::make_shared<HVHeaderView>(ui::Rect{0, 0, width, height}, design(), header_->iconURL,
                                                    header_->backgroundURL, header_->title, header_->subtitle);
            table->setTableHeaderView(header);
        }
        content->addSubview(table);
        tableView = table;
    }

    void viewDidLayoutSubviews() override {
        HVViewController::viewDidLayoutSubviews();
        // Guards against a layout pass that comes before the table exists.
        if (tableView)
            updateInsetsWithScrollView(*this, *tableView, {});
    }

    int numberOfSectionsInTableView(ui::TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRowsInSection(ui::TableView&, int section) override {
        // The index is not checked; it relies on the table staying within the counts given here.
        // After changing sections a test has to reload the table.
        return static_cast<int>(sections[section]->rows.size());
    }
    std::string titleForHeaderInSection(ui::TableView&, int section) override { return sections[section]->title; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override {
        auto& row = *sections[path.section]->rows[path.row];
        // A new cell each time, with no reuse, so nothing from another row can linger in it.
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->textLabel().setText(row.title());
        cell->imageView().setImage(row.image());
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        // shared_from_this() yields a pointer to a base type, hence the cast back to the table.
        didSelectDetailRow(*this, sections, std::static_pointer_cast<ui::TableView>(table.shared_from_this()),
                           path);
    }

    std::vector<std::shared_ptr<HVTableViewSection>> sections;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<HVHeaderView> header;

private:
    // Kept until viewDidLoad, because the band's height depends on the content width.
    std::optional<Header> header_;
};

// A row of the type with a title and a link.
inline std::shared_ptr<HVTableViewRow> detailRow(std::int32_t type, std::string title, std::string url = {}) {
    auto row = std::make_shared<HVTableViewRow>(type);
    row->setTitle(std::move(title));
    // With an empty url the setter is not called at all, so the row stays as it was made, without
    // a link being assigned.
    if (!url.empty())
        row->setUrl(url);
    return row;
}
