// Scrolling a 10,000-row table one screen per frame, headless: layout, cell reuse and painting of a frame.
#include "bench/TableScrollSupport.h"

#include "Platform/UI/Window.h"

namespace {

void ScrollOneScreenPerFrame(benchmark::State& state) {
    ui::Driver driver;
    auto rows = std::make_shared<benchtables::Rows>();
    auto table = std::make_shared<ui::TableView>(driver.mainWindow().bounds());
    table->setDataSource(rows);
    table->setDelegate(rows);
    driver.mainWindow().addSubview(table);
    table->reloadData();
    driver.settle();
    benchtables::scrollOneScreenPerFrame(state, driver, *table);
}
BENCHMARK(ScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
