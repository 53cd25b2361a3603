/*
 * Keeps a list of choices and serves it as a one-section table, where the row number is the index
 * into the list. Adding a choice reloads a table that exists already, each layout pass offers the
 * popover a size computed from the list, and a tap runs the choice's action.
 */
#include "Modules/Menu/HVPopOverContentViewController.h"

#include "Platform/UI/TableViewCell.h"

void HVPopOverContentViewController::addPopOverElem(const std::shared_ptr<HVPopOverElem>& elem) {
    if (!elem)
        return;
    elems_.push_back(elem);
    if (auto table = tableView())
        table->reloadData();
}

// Three choices at the default 44 points give 320 by 132. The default also stands in for a missing
// table or a negative row height, which would yield a negative size.
gfx::Size HVPopOverContentViewController::contentSize() const {
    auto table = tableView();
    double rowHeight = table ? table->rowHeight() : DefaultRowHeight;
    if (rowHeight < 0)
        rowHeight = DefaultRowHeight;
    return {Width, rowHeight * static_cast<double>(elems_.size())};
}

void HVPopOverContentViewController::viewWillAppear(bool animated) {
    ui::TableScreen::viewWillAppear(animated);
    // A popover shown again starts without the earlier choice highlighted.
    if (auto table = tableView())
        if (auto selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, false);
}

void HVPopOverContentViewController::viewDidLayoutSubviews() {
    ui::TableScreen::viewDidLayoutSubviews();
    setPreferredContentSize(contentSize());
}

int HVPopOverContentViewController::numberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? static_cast<int>(elems_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> HVPopOverContentViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                       ui::IndexPath path) {
    const std::string identifier = "EventMainPopOverCell";
    auto cell = table.dequeueReusableCell<ui::TableViewCell>(identifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->textLabel().setText(elems_.at(static_cast<std::size_t>(path.row))->name);
    return cell;
}

void HVPopOverContentViewController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    // The cast turns a negative row into a huge number, so one comparison covers both ends.
    if (static_cast<std::size_t>(path.row) >= elems_.size())
        return;
    // The action may close the popover and so release this table: keep both alive while it runs.
    auto self = shared_from_this();
    auto elem = elems_[static_cast<std::size_t>(path.row)];
    if (elem->action)
        elem->action();
}
