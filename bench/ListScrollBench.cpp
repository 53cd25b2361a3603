// The store-backed list of the 30,000 exhibitors of the demo event scaled x100, headless: scrolling one
// screen per frame with sections and their headers (rows faulted in batches of 20 from the store file), and
// one keystroke of a five-letter search to the reloaded search table; and the catalogue's exhibitor list
// switching between its sorting modes to the first frame, and scrolled by hall. The scrolls' floor is the
// plain 10,000-row table of TableScrollBench's kind scrolled the same way in the same run; the switch to the
// hall mode's floor is its order and sections read by plain SQL. The ratios are printed after the table.
#include "bench/BenchEvent.h"
#include "bench/ExhibitorListSupport.h"
#include "bench/FixedCount.h"
#include "bench/FloorRatio.h"
#include "bench/TableScrollSupport.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTableViewCell.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <strings.h>
#include <vector>

namespace {

// The x100 event imported once into a store file of this run.
BenchEventFile& benchStore() {
    static BenchEventFile s("sarvik-list-bench", SARVIK_BENCH_EVENT);
    return s;
}

using Services = BenchServices;

// As the exhibitor list configures the base, with the rows of the catalogue.
class ExhibitorList : public benchlists::ExhibitorList {
public:
    ExhibitorList() { setRowHeight(44); }
};

struct Screen {
    ui::Driver driver;
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<ExhibitorList> list;

    Screen() {
        services->context = store::Context::create(benchStore().coordinator, store::Context::Type::Main);
        HVScreenServices::setShared(services);
        list = std::make_shared<ExhibitorList>();
        ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(list));
        driver.settle();
    }
    ~Screen() { HVScreenServices::setShared(nullptr); }
};

void BM_ExhibitorListScrollOneScreenPerFrame(benchmark::State& state) {
    Screen screen;
    auto table = screen.list->tableView();
    int rows = 0;
    for (int s = 0; s < table->numberOfSections(); ++s)
        rows += table->numberOfRowsInSection(s);
    if (rows < int(bench::atEventScale(30000)))
        state.SkipWithError("fewer exhibitors than the x100 event holds (30,000)");
    benchtables::scrollOneScreenPerFrame(state, screen.driver, *table);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ExhibitorListScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The catalogue's exhibitor list itself (sorting modes, highlighted first, visit rows with icons).
struct CatalogueScreen {
    ui::Driver driver;
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<HVExhibitorsViewController> list;

    CatalogueScreen() {
        services = benchStore().services();
        HVScreenServices::setShared(services);
        list = std::make_shared<HVExhibitorsViewController>();
        ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(list));
        driver.settle();
    }
    ~CatalogueScreen() { HVScreenServices::setShared(nullptr); }
};

// From the alphabetical mode to the hall mode, to the first frame, the hall's sections computed afresh.
void BM_ExhibitorListSwitchToHall(benchmark::State& state) {
    CatalogueScreen screen;
    if (screen.list->sortingModes().size() < 2)
        state.SkipWithError("the list has no hall mode");
    for (auto _ : state) {
        state.PauseTiming();
        screen.list->sort(0);
        screen.driver.settle();
        store::FetchedResultsController::deleteCacheWithName("cacheHVExhibitorsViewControllerHallHighlightedTop");
        state.ResumeTiming();
        screen.list->sort(1);
        screen.driver.settle();
    }
    state.counters["rows"] = static_cast<double>(screen.list->fetchedResultsController()->fetchedObjects().size());
}
BENCHMARK(BM_ExhibitorListSwitchToHall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The floor of the switch: the hall mode's order and its sections by plain SQL on a connection of its own,
// in the faster of two forms, each a statement prepared once: SQLite sorts the rows (taking the store's index
// where one serves), or the rows are read unordered and sorted here with std::sort. The sections are the runs
// of equal halls. Both fold ASCII letters only, less than the list does; the floor draws no frame.
struct HallRow {
    std::int64_t id;
    std::string hall, stand, name;
};

std::size_t hallOrderBySQLite(sqlite3_stmt* st, std::vector<std::int64_t>& ids,
                              std::vector<std::pair<std::string, std::size_t>>& sections) {
    ids.clear();
    sections.clear();
    while (sqlite3_step(st) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(st, 0));
        auto hall = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const std::string_view name(hall ? hall : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
        if (sections.empty() || sections.back().first != name)
            sections.emplace_back(std::string(name), ids.size() - 1);
    }
    sqlite3_reset(st);
    return ids.size();
}

std::size_t hallOrderBySort(sqlite3_stmt* st, std::vector<std::int64_t>& ids,
                            std::vector<std::pair<std::string, std::size_t>>& sections) {
    auto text = [st](int column) {
        auto t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
    };
    std::vector<HallRow> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(st, 0), text(1), text(2), text(3)});
    sqlite3_reset(st);
    std::sort(rows.begin(), rows.end(), [](const HallRow& a, const HallRow& b) {
        if (int c = a.hall.compare(b.hall))
            return c < 0;
        if (int c = strcasecmp(a.stand.c_str(), b.stand.c_str()))
            return c < 0;
        if (int c = strcasecmp(a.name.c_str(), b.name.c_str()))
            return c < 0;
        return a.id < b.id;
    });
    ids.clear();
    sections.clear();
    for (const auto& row : rows) {
        ids.push_back(row.id);
        if (sections.empty() || sections.back().first != row.hall)
            sections.emplace_back(row.hall, ids.size() - 1);
    }
    return ids.size();
}

void BM_ExhibitorListSwitchToHallFloor(benchmark::State& state) {
    auto& store = benchStore();
    store.coordinator->waitForCheckpoint();
    sqlite3* db = nullptr;
    sqlite3_open_v2((store.folder / "event.sqlite").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    // The store's own reading cache.
    sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    using Form = std::size_t (*)(sqlite3_stmt*, std::vector<std::int64_t>&,
                                 std::vector<std::pair<std::string, std::size_t>>&);
    const std::pair<const char*, Form> forms[] = {
        {"SELECT Z_PK, \"A_sectionHall\" FROM \"T_HVExhibitor\" ORDER BY \"A_sectionHall\", \"A_stand\" "
         "COLLATE NOCASE, \"A_name\" COLLATE NOCASE, Z_PK",
         hallOrderBySQLite},
        {"SELECT Z_PK, \"A_sectionHall\", \"A_stand\", \"A_name\" FROM \"T_HVExhibitor\"", hallOrderBySort}};
    sqlite3_stmt* statements[2] = {nullptr, nullptr};
    for (int form = 0; form < 2; ++form)
        if (sqlite3_prepare_v2(db, forms[form].first, -1, &statements[form], nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            for (auto* st : statements)
                sqlite3_finalize(st);
            sqlite3_close(db);
            return;
        }
    std::vector<std::int64_t> ids;
    std::vector<std::pair<std::string, std::size_t>> sections; // each one's hall and first row
    // The faster form over a few runs of each.
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 3; ++round)
        for (int form = 0; form < 2; ++form) {
            const auto started = std::chrono::steady_clock::now();
            forms[form].second(statements[form], ids, sections);
            best[form] = std::min(
                best[form], std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
    const int fastest = best[1] < best[0] ? 1 : 0;
    state.SetLabel(fastest ? "sorted here" : "sorted by SQLite");
    for (auto _ : state) {
        forms[fastest].second(statements[fastest], ids, sections);
        benchmark::DoNotOptimize(sections.data());
    }
    state.counters["rows"] = static_cast<double>(ids.size());
    state.counters["sections"] = static_cast<double>(sections.size());
    for (auto* st : statements)
        sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_ExhibitorListSwitchToHallFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Back and forth between two modes whose caches exist, to the first frame each time.
void BM_ExhibitorListSwitchBetweenCachedModes(benchmark::State& state) {
    CatalogueScreen screen;
    screen.list->sort(1);
    screen.driver.settle();
    std::size_t mode = 0;
    for (auto _ : state) {
        screen.list->sort(mode);
        screen.driver.settle();
        mode = 1 - mode;
    }
}
BENCHMARK(BM_ExhibitorListSwitchBetweenCachedModes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ExhibitorListByHallScrollOneScreenPerFrame(benchmark::State& state) {
    CatalogueScreen screen;
    screen.list->sort(1);
    screen.driver.settle();
    benchtables::scrollOneScreenPerFrame(state, screen.driver, *screen.list->tableView());
}
BENCHMARK(BM_ExhibitorListByHallScrollOneScreenPerFrame)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The floor: the plain table of TableScrollBench, scrolled the same way in the same run.
void BM_PlainTableScrollOneScreenPerFrame(benchmark::State& state) {
    benchtables::plainTableScrollOneScreenPerFrame(state);
}
BENCHMARK(BM_PlainTableScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The fifth letter of a search: the fetch runs at once and the search table is reloaded and painted.
void BM_ExhibitorSearchFifthKeystroke(benchmark::State& state) {
    Screen screen;
    auto bar = screen.list->searchBar();
    screen.driver.tap(screen.driver.screenCenter(bar->searchField()));
    screen.driver.settle();
    // A word of a real name, so that the search finds something.
    auto any = std::static_pointer_cast<HVExhibitor>(screen.list->fetchedResultsController()->fetchedObjects()[100]);
    std::string word = any->name().substr(0, 5);
    screen.list->searchBarSetText(word.substr(0, 4));
    screen.list->setSearchText(word.substr(0, 4));
    screen.driver.settle();
    for (auto _ : state) {
        screen.driver.type(word.substr(4, 1));
        screen.driver.settle();
        state.PauseTiming();
        // Back to four letters: their search waits on the clock, which does not move here.
        screen.driver.type("\b");
        screen.driver.settle();
        state.ResumeTiming();
    }
    state.counters["found"] = static_cast<double>(screen.list->searchFetchedResultsController()->fetchedObjects().size());
}
BENCHMARK(BM_ExhibitorSearchFifthKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(
        argc, argv,
        {{"BM_ExhibitorListScrollOneScreenPerFrame", "BM_PlainTableScrollOneScreenPerFrame"},
         {"BM_ExhibitorListByHallScrollOneScreenPerFrame", "BM_PlainTableScrollOneScreenPerFrame"},
         {"BM_ExhibitorListSwitchToHall", "BM_ExhibitorListSwitchToHallFloor"}});
}
