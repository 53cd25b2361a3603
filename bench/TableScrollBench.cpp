// Scrolling a 10,000-row table one screen per frame, headless: layout, cell reuse and painting of a frame.
#include "Platform/UI/Driver.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

namespace {

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int numberOfSectionsInTableView(ui::TableView&) override { return 26; }
    int numberOfRowsInSection(ui::TableView&, int section) override { return section < 16 ? 385 : 384; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             ui::IndexPath path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Row");
        cell->textLabel().setText("Exhibitor " + std::to_string(path.section) + "." +
                                  std::to_string(path.row));
        cell->detailTextLabel()->setText("Hall " + std::to_string(path.row % 7) + ", stand " +
                                         std::to_string(path.row));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    std::string titleForHeaderInSection(ui::TableView&, int section) override {
        return std::string(1, char('A' + section));
    }
};

void ScrollOneScreenPerFrame(benchmark::State& state) {
    ui::Driver driver;
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(driver.mainWindow().bounds());
    table->setDataSource(rows);
    table->setDelegate(rows);
    driver.mainWindow().addSubview(table);
    table->reloadData();
    driver.settle();
    double height = table->bounds().height();
    double y = 0;
    for (auto _ : state) {
        y += height;
        if (y > table->maximumContentOffset().y)
            y = 0;
        table->setContentOffset({0, y});
        driver.settle();
    }
    state.counters["cells"] = static_cast<double>(table->cellsCreated());
}
BENCHMARK(ScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
