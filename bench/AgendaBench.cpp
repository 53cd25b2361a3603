// The personal agenda headless on the phone preset, over 30 days of 50 events each (a group added to the demo
// event in memory): one frame of the day strip moving 40 points, swiped back and forth across the days, and
// the layout of a day page holding 100 events that all overlap. The floor is a frame of the same screen
// with nothing moved, in the same run. Goals: under 8 ms a frame and under 5 ms a layout.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMyAgendaEvent.h"
#include "Base/Model/HVMyAgendaEventsGroup.h"
#include "Base/Model/HVMyAgendaModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Visit/HVMyAgendaView.h"
#include "Modules/Visit/HVMyAgendaViewController.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "bench/BenchEvent.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int daysCount = 30;
constexpr int eventsPerDay = 50;
// Midnight in Paris of 2026-06-09, the demo's first day.
constexpr double firstDay = 1780956000;

using Services = BenchServices;

struct Agenda {
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<HVMyAgendaEventsGroup> group;
    bool ready = false;

    Agenda() {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        auto context = store::Context::create(coordinator);
        auto imported = importBenchEvent(*context, SARVIK_DEMO_EVENT);
        if (!imported)
            return;
        auto module = std::dynamic_pointer_cast<HVMyAgendaModule>(imported->moduleWithName("myagenda"));
        if (!module) {
            std::fprintf(stderr, "The demo event has no agenda\n");
            return;
        }
        group = HVMyAgendaEventsGroup::insertInManagedObjectContext(*context);
        group->setName(fnd::Value("Fair"));
        module->addEventsGroupsObject(group);
        // Fifty events a day from 08:00, every ten minutes, each half an hour to an hour and a half long.
        for (int day = 0; day < daysCount; ++day)
            for (int i = 0; i < eventsPerDay; ++i) {
                const double start = firstDay + day * 86400 + 8 * 3600 + i * 600;
                auto made = HVMyAgendaEvent::insertInManagedObjectContext(*context);
                made->setName(fnd::Value("Meeting " + std::to_string(i + 1)));
                made->setStartDate(fnd::Value(fnd::Date(start)));
                made->setEndDate(fnd::Value(fnd::Date(start + 1800 + (i % 3) * 1800)));
                group->addEventsObject(made);
            }
        context->save();
        services->context = context;
        services->running = imported;
        HVScreenServices::setShared(services);
        ready = true;
    }
    ~Agenda() { HVScreenServices::setShared(nullptr); }
};

Agenda& agenda() {
    static Agenda a;
    return a;
}

// Swipes the strip 40 points a frame, back and forth across the days, painting each frame.
void strip(benchmark::State& state, double step) {
    if (!agenda().ready) {
        state.SkipWithError("no agenda");
        return;
    }
    ui::Driver driver;
    if (auto clock = std::dynamic_pointer_cast<fnd::VirtualClock>(fnd::Clock::current()))
        clock->setWallTime(firstDay - 86400);
    auto screen = std::make_shared<HVMyAgendaViewController>();
    ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(screen));
    driver.settle();
    driver.wait(1);
    auto scrolled = screen->pagingScrollView();
    const double largest = scrolled->contentSize().width - scrolled->bounds().width();
    double x = 0, direction = 1;
    for (auto _ : state) {
        x += direction * step;
        if (x > largest || x < 0) {
            direction = -direction;
            x += 2 * direction * step;
        }
        scrolled->setContentOffset({x, scrolled->contentOffset().y});
        driver.settle();
    }
    state.counters["days"] = static_cast<double>(screen->days().size());
    ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
    driver.settle();
}

void BM_AgendaStripFrame(benchmark::State& state) {
    strip(state, 40);
}
BENCHMARK(BM_AgendaStripFrame)->Unit(benchmark::kMillisecond);

// The floor: a frame of the same screen with nothing moved.
void BM_AgendaStillFrame(benchmark::State& state) {
    strip(state, 0);
}
BENCHMARK(BM_AgendaStillFrame)->Unit(benchmark::kMillisecond);

void BM_AgendaDayOf100OverlappingEvents(benchmark::State& state) {
    if (!agenda().ready) {
        state.SkipWithError("no agenda");
        return;
    }
    std::vector<std::shared_ptr<HVMyAgendaEvent>> events;
    for (int i = 0; i < 100; ++i) {
        auto made = HVMyAgendaEvent::insertInManagedObjectContext(*agenda().services->context);
        made->setName(fnd::Value("Overlap " + std::to_string(i + 1)));
        made->setStartDate(fnd::Value(fnd::Date(firstDay + 9 * 3600 + i * 30)));
        made->setEndDate(fnd::Value(fnd::Date(firstDay + 12 * 3600)));
        events.push_back(made);
    }
    auto page = std::make_shared<HVMyAgendaView>();
    page->setFrame({0, 0, 320, 1500});
    page->setDay(fnd::Date(firstDay));
    page->setEvents(events);
    for (auto _ : state)
        page->layoutSubviews();
    state.counters["boxes"] = static_cast<double>(page->eventsButtons().size());
}
BENCHMARK(BM_AgendaDayOf100OverlappingEvents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
