// A plain entity screen for the tests of the base, its rows and cells: the composed sections in a grouped
// table, HTML rows in attributed text cells, web rows in web cells, the rest as plain rows; it writes down
// the visit-action refreshes and the web row heights the table asks for.
#pragma once

#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Entities/HVEntityTableViewRow.h"
#include "Modules/Entities/HVWebTableViewCell.h"
#include "Modules/Entities/HVWebTableViewCellContent.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/TableView.h"

#include <memory>
#include <string>
#include <vector>

// Composition and display are separate here: the base composes the sections, and the table methods
// read them afresh through sections() on each call. After a new composition the table therefore
// has to be reloaded before old index paths are used again.
class EntityTestScreen : public HVEntityBaseViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
public:
    using HVEntityBaseViewController::HVEntityBaseViewController;

    int visitActionUpdates = 0;
    int compositions = 0;
    // Each height the table asked for a web row: "section.row=height".
    std::vector<std::string> webHeights;
    std::shared_ptr<ui::TableView> tableView;

    // Replaces the base's work and does not call it, so tests see the number of requests without
    // their effects.
    void updateVisitActions() override { ++visitActionUpdates; }
    // Counts after the base has finished, so the number stands for completed compositions.
    void loadSectionsAndFields() override {
        HVEntityBaseViewController::loadSectionsAndFields();
        ++compositions;
    }

    // Neither the indexes nor the row's class are checked: the path must lie inside the current
    // sections, and their rows must be entity rows.
    HVEntityTableViewRow& rowAt(ui::IndexPath path) const {
        return static_cast<HVEntityTableViewRow&>(*sections()[path.section]->rows[path.row]);
    }

    void viewDidLoad() override {
        HVEntityBaseViewController::viewDidLoad();
        auto content = mainView()->contentView();
        auto table = std::make_shared<ui::TableView>(content->bounds(), ui::TableViewStyle::Grouped);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        // The pointers made from self share ownership with the screen but point to its data source
        // and delegate parts. This lets one object serve as both without a second owner count.
        auto self = fnd::sharedSelf(this);
        table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
        table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
        // The two identifiers must be registered before the table asks for cells, as
        // cellForRowAtIndexPath dequeues by these names.
        table->registerCell("html", [] { return std::make_shared<HVAttributedTextTableViewCell>(); });
        table->registerCell("web", [] { return std::make_shared<HVWebTableViewCell>(); });
        content->addSubview(table);
        tableView = table;
    }

    void viewDidLayoutSubviews() override {
        HVEntityBaseViewController::viewDidLayoutSubviews();
        // The table is made in viewDidLoad; until then there is nothing to inset.
        if (tableView)
            updateInsetsWithScrollView(*this, *tableView, {});
    }

    int numberOfSectionsInTableView(ui::TableView&) override { return static_cast<int>(sections().size()); }
    int numberOfRowsInSection(ui::TableView&, int section) override {
        return static_cast<int>(sections()[section]->rows.size());
    }
    std::string titleForHeaderInSection(ui::TableView&, int section) override { return sections()[section]->title; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        auto& row = rowAt(path);
        if (row.type() == HVTableViewRowTypeHTML) {
            auto cell = table.dequeueReusableCell<HVAttributedTextTableViewCell>("html");
            // A dequeued cell may have shown another row before, so its selection is dropped
            // before the new text goes in.
            cell->deselect();
            cell->setAttributedText(row.attributedText() ? *row.attributedText() : gfx::AttributedString());
            return cell;
        }
        if (row.type() == HVTableViewRowTypeWebView) {
            auto cell = table.dequeueReusableCell<HVWebTableViewCell>("web");
            cell->setParentTableView(std::static_pointer_cast<ui::TableView>(table.shared_from_this()));
            cell->setModule(module());
            // Compares pointers: a cell that already shows this content object is left alone, so
            // asking for the same row again does not load its page again.
            if (cell->content() != row.webContent())
                cell->updateWithContent(row.webContent());
            return cell;
        }
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->textLabel().setText(row.title());
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        auto& row = rowAt(path);
        if (row.type() == HVTableViewRowTypeWebView) {
            // This is the height stored in the content, 0 on a new row. It is noted as a whole
            // number: 120.7 for the first row of the second section gives "1.0=120".
            double height = row.webContent()->height();
            webHeights.push_back(std::to_string(path.section) + "." + std::to_string(path.row) + "=" +
                                 std::to_string(static_cast<long>(height)));
            return height;
        }
        if (row.type() == HVTableViewRowTypeHTML) {
            // Measures with a cell of its own, as no shown cell may exist yet. Its width must be
            // the table's before the layout, because the text wraps to it; the 44 is just a
            // starting height.
            HVAttributedTextTableViewCell cell;
            cell.setFrame({0, 0, table.bounds().width(), 44});
            cell.setAttributedText(row.attributedText() ? *row.attributedText() : gfx::AttributedString());
            cell.layoutIfNeeded();
            return cell.requiredRowHeightInTableView(&table);
        }
        return 44.0;
    }
    // Passes the tap to the shared selection function, so tests go through the same handling of
    // row blocks and links as its other callers.
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        didSelectDetailRow(*this, sections(), std::static_pointer_cast<ui::TableView>(table.shared_from_this()), path);
    }
};
