// The exhibitor list as the list benchmarks configure the table base: the demo event's exhibitors by section
// and name, with the section index and the search, each row showing the name, the hall and stand, and the
// highlighted mark.
#pragma once

#include "Base/Model/HVExhibitor.h"
#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVTableViewCell.h"
#include "Platform/Store/FetchRequest.h"

namespace benchlists {

class ExhibitorList : public HVBiColorTableViewController {
public:
    ExhibitorList() {
        setEntityName("HVExhibitor");
        setSortDescriptors({store::SortDescriptor("sectionName"), store::SortDescriptor::caseInsensitive("name")});
        setSectionNameKeyPath("sectionName");
        setAllowSearch(true);
    }
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override {
        auto exhibitor = std::static_pointer_cast<HVExhibitor>(objectAtIndexPath(table, path));
        if (!exhibitor)
            return;
        cell.textLabel().setText(exhibitor->name());
        if (auto* detail = cell.detailTextLabel())
            detail->setText(exhibitor->hall() + ", " + exhibitor->stand());
        static_cast<HVTableViewCell&>(cell).setFavorite(exhibitor->highlightedValue());
    }
};

} // namespace benchlists
