// A screen that is one table, the screen its own data source and delegate (forms, choice lists, licences);
// the table keeps clear of translucent bars.
#pragma once

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

namespace ui {

class TableScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableScreen(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}
    std::shared_ptr<TableView> tableView() const { return table_; }

    void loadView() override {
        table_ = std::make_shared<TableView>(Screen::main().bounds(), style_);
        table_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        auto self = std::dynamic_pointer_cast<TableScreen>(shared_from_this());
        table_->setDataSource(self);
        table_->setDelegate(self);
        setView(table_);
    }
    void viewWillLayoutSubviews() override {
        ViewController::viewWillLayoutSubviews();
        if (table_)
            table_->setContentInset({topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0});
    }

private:
    TableViewStyle style_;
    std::shared_ptr<TableView> table_;
};

// The main string table's text for the key, or the English text when the table has none.
inline std::string localizedText(const char* key, const char* english) {
    std::string found = fnd::localizedString(key);
    return found == key ? english : found;
}

} // namespace ui
