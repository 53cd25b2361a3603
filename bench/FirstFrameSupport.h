// What the benches of screens opened to their first frame share: the screen as the window's root,
// settled and painted, then taken down outside the timing.
#pragma once

#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "bench/BenchEvent.h"

#include <benchmark/benchmark.h>

// A screen registry of the bench's own, filled by the module's registration function (its screens and cells),
// once for the run.
template <class Register> void installScreensOnce(Register registerScreens) {
    static const bool installed = [&] {
        auto registry = std::make_shared<HVScreenRegistry>();
        HVScreenRegistry::setShared(registry);
        registerScreens(*registry);
        return true;
    }();
    (void)installed;
}

// Opens the screen `make` gives as the root of a phone's navigation and paints its first frame, once per
// iteration; `prepare` runs once the driver (and its virtual clock) is in place.
template <class Make, class Prepare>
void openToFirstFrame(benchmark::State& state, Make make, Prepare prepare) {
    ui::Driver driver;
    prepare();
    for (auto _ : state) {
        auto screen = make();
        ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(screen));
        driver.settle();
        state.PauseTiming();
        ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
        driver.settle();
        state.ResumeTiming();
    }
}

template <class Make> void openToFirstFrame(benchmark::State& state, Make make) {
    openToFirstFrame(state, make, [] {});
}
