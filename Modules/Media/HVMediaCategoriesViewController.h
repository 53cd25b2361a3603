// One level of the media category tree for one media type: the categories under a parent (or the top ones)
// that themselves hold items of the type, each with the count of its items. A tap goes a level down, or
// opens the category's items: the list for videos, the grid otherwise.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"

#include <memory>
#include <string>

class HVMediaCategory;

class HVMediaCategoriesViewController : public HVBiColorTableViewController {
public:
    explicit HVMediaCategoriesViewController(std::string type);

    const std::string& type() const { return type_; }
    const std::shared_ptr<HVMediaCategory>& parentCategory() const { return parentCategory_; }
    // None for the top level. Set before the view loads.
    void setParentCategory(std::shared_ptr<HVMediaCategory> parent) { parentCategory_ = std::move(parent); }
    std::shared_ptr<HVModule> mediaModule() const { return mediaModule_; }

    void viewDidLoad() override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    std::string type_;
    std::shared_ptr<HVMediaCategory> parentCategory_;
    std::shared_ptr<HVModule> mediaModule_;
};
