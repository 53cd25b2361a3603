// The programme of 5,000 sessions over 5 days (the demo event's programme replaced, in a store file), headless
// on the phone preset: the programme's home counting the sessions of each day and of the coming hour, and the
// list of one day by hour (1,000 sessions), each opened to its first frame. The floor is an empty screen
// opened the same way in the same run. Goals: under 30 ms and under 50 ms.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Modules/Catalogue/HVConferenceDayViewController.h"
#include "Modules/Catalogue/HVConferencesViewController.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/UI/TableView.h"
#include "bench/FirstFrameSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int sessionsCount = 5000;
constexpr int daysCount = 5;
// Midnight in Paris of 2026-06-09, the demo's first day.
constexpr double firstDay = 1780956000;

using Services = BenchServices;

// The demo event imported into a store file of this run, its sessions replaced by 1,000 a day in five rooms,
// from 08:00 every five minutes a room.
struct Programme {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sarvik-programme-bench-" + std::to_string(::getpid()));
    std::shared_ptr<Services> services = std::make_shared<Services>();
    bool ready = false;

    Programme() {
        std::filesystem::create_directories(folder);
        auto path = (folder / "event.sqlite").string();
        if (!write(path))
            return;
        // A fresh coordinator: the screens read the store file as the application does.
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addStore(path);
        services->context = store::Context::create(coordinator);
        store::FetchRequest request("HVEvent");
        auto events = services->context->fetch(request);
        services->running = events.empty() ? nullptr : std::dynamic_pointer_cast<HVEvent>(events.front());
        if (!services->running)
            return;
        HVScreenServices::setShared(services);
        ready = true;
    }

    ~Programme() {
        HVScreenServices::setShared(nullptr);
        services.reset();
        std::filesystem::remove_all(folder);
    }

    static bool write(const std::string& path) {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addStore(path);
        auto context = store::Context::create(coordinator);
        auto imported = importBenchEvent(*context, SARVIK_DEMO_EVENT);
        if (!imported)
            return false;
        auto module = std::dynamic_pointer_cast<HVConferenceModule>(imported->moduleWithName("scheduler"));
        if (!module) {
            std::fprintf(stderr, "The demo event has no programme\n");
            return false;
        }
        auto categories = module->categories();
        for (const auto& session : module->conferences())
            context->deleteObject(session);
        const char* rooms[] = {"Auditorium", "Room Lumière", "Room Rhône", "Workshop stage", "Hall B"};
        const int perDay = sessionsCount / daysCount;
        for (int i = 0; i < sessionsCount; ++i) {
            const int inDay = i % perDay;
            const double start = firstDay + (i / perDay) * 86400 + 8 * 3600 + (inDay / 5) * 300;
            auto session = HVConference::insertInManagedObjectContext(*context);
            session->setId(fnd::Value(static_cast<std::int64_t>(10000 + i)));
            session->setName(fnd::Value("Session " + std::to_string(i + 1) + " in practice"));
            session->setConferenceModule(module);
            session->setStartDate(fnd::Value(fnd::Date(start)));
            session->setEndDate(fnd::Value(fnd::Date(start + 45 * 60)));
            session->setLocation(fnd::Value(std::string(rooms[i % 5])));
            if (!categories.empty())
                session->addCategoriesObject(categories[static_cast<std::size_t>(i) % categories.size()]);
            session->recomputeSectionKeys();
        }
        if (!context->save()) {
            std::fprintf(stderr, "The programme did not save\n");
            return false;
        }
        return true;
    }
};

Programme& programme() {
    static Programme p;
    return p;
}

// Within the second day: the coming hour holds sessions, and the day's list scrolls to 10:00.
void setTheClock() {
    if (auto clock = std::dynamic_pointer_cast<fnd::VirtualClock>(fnd::Clock::current()))
        clock->setWallTime(firstDay + 86400 + 10 * 3600);
}

void BM_ProgrammeHomeToFirstFrame(benchmark::State& state) {
    if (!programme().ready) {
        state.SkipWithError("no programme");
        return;
    }
    std::shared_ptr<HVConferenceDayViewController> home;
    openToFirstFrame(state, [&] {
        home = std::make_shared<HVConferenceDayViewController>();
        return home;
    }, setTheClock);
    unsigned long counted = 0;
    for (unsigned long count : home->daysCount())
        counted += count;
    state.counters["days"] = static_cast<double>(home->days().size());
    state.counters["sessions"] = static_cast<double>(counted);
}
BENCHMARK(BM_ProgrammeHomeToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_DayByHourToFirstFrame(benchmark::State& state) {
    if (!programme().ready) {
        state.SkipWithError("no programme");
        return;
    }
    std::shared_ptr<HVConferencesViewController> list;
    openToFirstFrame(state, [&] {
        list = std::make_shared<HVConferencesViewController>();
        list->setStartDate(fnd::Date(firstDay + 86400));
        list->setEndDate(fnd::Date(firstDay + 2 * 86400));
        return list;
    }, setTheClock);
    state.counters["rows"] = static_cast<double>(list->fetchedResultsController()->fetchedObjects().size());
    state.counters["sections"] = static_cast<double>(list->tableView()->numberOfSections());
}
BENCHMARK(BM_DayByHourToFirstFrame)->Unit(benchmark::kMillisecond);

// The floor: an empty screen opened the same way.
void BM_EmptyScreenToFirstFrame(benchmark::State& state) {
    programme();
    openToFirstFrame(state, [] { return std::make_shared<HVViewController>(); });
}
BENCHMARK(BM_EmptyScreenToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
