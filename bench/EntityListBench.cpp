// The list screen of a generic entity module of 20,000 entities with 8 fields and 200 categories (the module
// of EntityImportBench, read from a store file of this run by a fresh context each time), headless on the
// phone preset: the list of every entity, the top categories, a category level, a sub-category's entities and
// a category's all row opened to their first frame, a switch of the sorting mode, each without its cache
// (goal: under 50 ms a list); and a typed search over names and searchable fields to its painted results
// (goal: under 100 ms). The floor is an empty screen opened the same way in the same run.
#include "Platform/Store/Predicate.h"
#include "bench/EntityModuleSupport.h"
#include "bench/FirstFrameSupport.h"

#include "Base/Model/HVEntityCategory.h"
#include "Base/Model/HVEntityFilter.h"
#include "Base/Model/HVEntitySortingMode.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVEntityFilterViewController.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TextField.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// The module imported once into a store file of this run.
struct BenchStore {
    std::string folder = "sarvik-entity-list-bench-" + std::to_string(::getpid());
    std::shared_ptr<store::Coordinator> coordinator;

    BenchStore() {
        installScreensOnce(registerEntitiesScreens);
        std::string path;
        {
            benchentities::Store imported(true, folder);
            if (!imported.import() || !imported.context->save())
                std::fprintf(stderr, "The bench module did not import\n");
            path = imported.path;
        }
        // A fresh coordinator: nothing of the import stays in memory.
        coordinator = store::Coordinator::create(eventModel());
        coordinator->addStore(path);
    }
    ~BenchStore() { std::filesystem::remove_all(std::filesystem::temp_directory_path() / folder); }
};

BenchStore& benchStore() {
    static BenchStore s;
    return s;
}

using Services = BenchServices;

template <class Object> std::shared_ptr<Object> fetchOne(store::Context& context, const char* entity,
                                                        const char* format, const fnd::Value& value) {
    store::FetchRequest request(entity);
    request.predicate = store::Predicate::format(format, value);
    auto found = context.fetch(request);
    return found.empty() ? nullptr : std::dynamic_pointer_cast<Object>(found.front());
}

// What one opening of a list starts from: a new main context on the store file, as after a launch.
struct Session {
    std::shared_ptr<Services> services = std::make_shared<Services>();

    Session() { HVScreenServices::setShared(services); }
    ~Session() { HVScreenServices::setShared(nullptr); }

    void renew() {
        services->context = store::Context::create(benchStore().coordinator, store::Context::Type::Main);
        auto events = services->context->fetch(store::FetchRequest("HVEvent"));
        services->running = events.empty() ? nullptr : std::static_pointer_cast<HVEvent>(events.front());
    }
    std::shared_ptr<HVEntityFilter> filter(const std::string& name) const {
        return fetchOne<HVEntityFilter>(*services->context, "HVEntityFilter", "name == %@", name);
    }
    std::shared_ptr<HVEntityCategory> category(const std::string& id) const {
        return fetchOne<HVEntityCategory>(*services->context, "HVEntityCategory", "id == %@", id);
    }
};

// The list of every entity shown, outside any timing.
std::shared_ptr<HVEntityFilterViewController> showListOfAll(ui::Driver& driver, Session& session) {
    benchStore();
    fnd::UserDefaults::standard().setBool(true, HVEntityFilterViewController::displayedMenuKey("bench"));
    session.renew();
    auto list = std::make_shared<HVEntityFilterViewController>("bench", session.filter("All"), nullptr);
    ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(list));
    driver.settle();
    return list;
}

// Opens the list `make` gives to its first frame once per iteration, each from a new context and without
// the list's cache; the list's row count goes into the counters.
template <class Make> void openListToFirstFrame(benchmark::State& state, Make make) {
    benchStore();
    ui::Driver driver;
    Session session;
    // The filter menu was seen already: it does not open over the list.
    fnd::UserDefaults::standard().setBool(true, HVEntityFilterViewController::displayedMenuKey("bench"));
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.renew();
        state.ResumeTiming();
        std::shared_ptr<HVEntityFilterViewController> list = make(session);
        if (!list->entityModule()) {
            state.SkipWithError("the bench module is not in the store");
            break;
        }
        ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(list));
        driver.settle();
        state.PauseTiming();
        auto results = list->fetchedResultsController();
        rows = results ? results->fetchedObjects().size() : 0;
        store::FetchedResultsController::deleteCacheWithName(list->fetchedResultsControllerCacheName());
        ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
        list.reset();
        driver.settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_EmptyScreenToFirstFrame(benchmark::State& state) {
    openToFirstFrame(state, [] { return std::make_shared<HVViewController>(); });
}
BENCHMARK(BM_EmptyScreenToFirstFrame)->Unit(benchmark::kMillisecond);

// The top list of the "all" filter: every entity of the module, in the default sorting mode.
void BM_EntityListOfAllToFirstFrame(benchmark::State& state) {
    openListToFirstFrame(state, [](Session& session) {
        return std::make_shared<HVEntityFilterViewController>("bench", session.filter("All"), nullptr);
    });
}
BENCHMARK(BM_EntityListOfAllToFirstFrame)->Unit(benchmark::kMillisecond);

// The top list of the "categories" filter: the 20 top categories with their counts and stripes.
void BM_EntityListTopCategoriesToFirstFrame(benchmark::State& state) {
    openListToFirstFrame(state, [](Session& session) {
        return std::make_shared<HVEntityFilterViewController>("bench", session.filter("By category"), nullptr);
    });
}
BENCHMARK(BM_EntityListTopCategoriesToFirstFrame)->Unit(benchmark::kMillisecond);

// A category level: the 9 sub-categories of a top category.
void BM_EntityListCategoryLevelToFirstFrame(benchmark::State& state) {
    openListToFirstFrame(state, [](Session& session) {
        return std::make_shared<HVEntityFilterViewController>("bench", session.filter("By category"), session.category("c3"));
    });
}
BENCHMARK(BM_EntityListCategoryLevelToFirstFrame)->Unit(benchmark::kMillisecond);

// A sub-category (no sub-categories of its own): the entities it lists.
void BM_EntityListSubCategoryToFirstFrame(benchmark::State& state) {
    openListToFirstFrame(state, [](Session& session) {
        return std::make_shared<HVEntityFilterViewController>("bench", session.filter("By category"),
                                                               session.category("c3-4"));
    });
}
BENCHMARK(BM_EntityListSubCategoryToFirstFrame)->Unit(benchmark::kMillisecond);

// The all row of a top category: every entity that names it.
void BM_EntityListAllRowOfACategoryToFirstFrame(benchmark::State& state) {
    openListToFirstFrame(state, [](Session& session) {
        return std::make_shared<HVEntityFilterViewController>("bench", session.filter("By category"), session.category("c3"),
                                                               true);
    });
}
BENCHMARK(BM_EntityListAllRowOfACategoryToFirstFrame)->Unit(benchmark::kMillisecond);

// The list of every entity shown, then another sorting mode chosen, to the first frame, without its cache;
// in turn a "field" mode and the date mode.
void BM_EntityListSwitchSortingMode(benchmark::State& state) {
    ui::Driver driver;
    Session session;
    auto list = showListOfAll(driver, session);
    auto modes = list->orderedSortingModes();
    std::size_t field = modes.size(), date = modes.size();
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i]->type() == "field" && field == modes.size())
            field = i;
        if (modes[i]->type() == "date")
            date = i;
    }
    if (field == modes.size() || date == modes.size()) {
        state.SkipWithError("the module has no field or date mode");
        return;
    }
    std::size_t next = field;
    for (auto _ : state) {
        list->sort(next);
        driver.settle();
        state.PauseTiming();
        store::FetchedResultsController::deleteCacheWithName(list->fetchedResultsControllerCacheName());
        next = next == field ? date : field;
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(list->fetchedResultsController()->fetchedObjects().size());
    ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
    driver.settle();
}
BENCHMARK(BM_EntityListSwitchSortingMode)->Unit(benchmark::kMillisecond);

// A search typed into the list of every entity, to its painted results: a text held by a searchable field of
// a few entities, and one that most names and fields hold.
void searchToResults(benchmark::State& state, const std::string& text) {
    ui::Driver driver;
    Session session;
    auto list = showListOfAll(driver, session);
    if (auto bar = list->searchBar()) {
        driver.tap(driver.screenCenter(bar->searchField()));
        driver.settle();
    }
    std::size_t found = 0;
    for (auto _ : state) {
        list->searchBarSetText(text);
        list->setSearchText(text);
        driver.settle();
        state.PauseTiming();
        auto results = list->searchFetchedResultsController();
        found = results ? results->fetchedObjects().size() : 0;
        list->setSearchText("");
        driver.settle();
        state.ResumeTiming();
    }
    state.counters["found"] = static_cast<double>(found);
    ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
    driver.settle();
}

void BM_EntityListSearchAFieldValue(benchmark::State& state) {
    // "value 7919" is in a field of a few entities (searchable or not), and in no name.
    searchToResults(state, "value 7919");
}
BENCHMARK(BM_EntityListSearchAFieldValue)->Unit(benchmark::kMillisecond);

void BM_EntityListSearchACommonText(benchmark::State& state) {
    searchToResults(state, "ntity 1");
}
BENCHMARK(BM_EntityListSearchACommonText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
