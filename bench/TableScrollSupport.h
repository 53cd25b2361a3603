// What the table benchmarks share: a plain table of 10,000 rows in 26 sections filled from memory (the
// floor of the store-backed lists) and the scrolling of a table one screen per frame, headless.
#pragma once

#include "Platform/UI/Driver.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

#include <string>

namespace benchtables {

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int numberOfSectionsInTableView(ui::TableView&) override { return 26; }
    int numberOfRowsInSection(ui::TableView&, int section) override { return section < 16 ? 385 : 384; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Row");
        cell->textLabel().setText("Exhibitor " + std::to_string(path.section) + "." + std::to_string(path.row));
        cell->detailTextLabel()->setText("Hall " + std::to_string(path.row % 7) + ", stand " +
                                         std::to_string(path.row));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    std::string titleForHeaderInSection(ui::TableView&, int section) override {
        return std::string(1, char('A' + section));
    }
};

// Each iteration moves the table down by its height (back to the top at the end) and paints the frame.
inline void scrollOneScreenPerFrame(benchmark::State& state, ui::Driver& driver, ui::TableView& table) {
    double height = table.bounds().height();
    double y = 0;
    for (auto _ : state) {
        y += height;
        if (y > table.maximumContentOffset().y)
            y = 0;
        table.setContentOffset({0, y});
        driver.settle();
    }
    state.counters["cells"] = static_cast<double>(table.cellsCreated());
}

// The floor of the store-backed lists: the plain table of Rows, scrolled one screen per frame.
inline void plainTableScrollOneScreenPerFrame(benchmark::State& state) {
    ui::Driver driver;
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(driver.mainWindow().bounds());
    table->setDataSource(rows);
    table->setDelegate(rows);
    driver.mainWindow().addSubview(table);
    driver.settle();
    scrollOneScreenPerFrame(state, driver, *table);
}

} // namespace benchtables
