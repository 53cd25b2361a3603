// Opening a card to its first frame when its item links 200 items of four kinds (50 conferences, exhibitors,
// speakers and entities of the demo event), headless on the phone preset: the card's sections are fetched
// and built, and the first screen of rows laid out and painted. The floor is an empty screen opened the
// same way in the same run. Goal: under 30 ms.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/ImportOperation.h"
#include "Base/UI/HVCardViewController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVTableViewSection.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "bench/FirstFrameSupport.h"
#include "tools/demoevent/Bzip2.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class Services : public HVScreenServices {
public:
    std::shared_ptr<HVEvent> running;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> event() const override { return running; }
    std::shared_ptr<store::Context> managedObjectContext() const override { return context; }
};

// A card that shows only what links to its item, as the catalogue cards end their sections.
class LinkedCard : public HVCardViewController {
public:
    std::string cardClassName() const override { return "LinkedCard"; }
    void viewDidLoad() override {
        HVCardViewController::viewDidLoad();
        loadLinkedModuleItems();
    }
};

std::string idList(const char* prefix, int count) {
    std::string list;
    for (int i = 1; i <= count; ++i)
        list += (i > 1 ? "," : "") + std::string(prefix) + std::to_string(i);
    return list;
}

// The demo event in memory, its first product linked to 200 items.
struct Demo {
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<HVProduct> product;

    Demo() {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        services->context = store::Context::create(coordinator);
        services->running = HVEvent::insertInManagedObjectContext(*services->context);
        ImportOperation parser;
        parser.setEvent(services->running);
        std::optional<HVError> error;
        auto read = [](const char* name) {
            return fnd::parseJSON(
                demoevent::readBzip2File(std::string(SARVIK_DEMO_EVENT) + "/" + name).value_or(""));
        };
        if (!services->running->parseJSON(read("Event.json"), &parser, 3, &error) ||
            !services->running->parseModulesJSON(read("Modules.json"), &parser, 4, &error) ||
            !services->context->save())
            std::fprintf(stderr, "The demo event did not import\n");
        store::FetchRequest request{"HVProduct"};
        request.predicate = store::Predicate::format("id == %@", 1);
        auto found = services->context->fetch(request);
        product = found.empty() ? nullptr : std::dynamic_pointer_cast<HVProduct>(found.front());
        if (!product)
            return;
        product->setConferences(idList("", 50));
        product->setExhibitors(idList("", 50));
        product->setSpeakers(idList("", 50));
        product->setEntities(idList("lns-startups-e", 25) + "," + idList("lns-news-e", 25));
        HVScreenServices::setShared(services);
    }
    ~Demo() { HVScreenServices::setShared(nullptr); }
};

Demo& demo() {
    static Demo d;
    return d;
}

void BM_CardWith200LinkedItemsToFirstFrame(benchmark::State& state) {
    auto& d = demo();
    if (!d.product) {
        state.SkipWithError("no demo product");
        return;
    }
    std::size_t rows = 0;
    openToFirstFrame(state, [&] {
        auto card = std::make_shared<LinkedCard>();
        card->setModule(d.services->running->moduleWithName("product"));
        card->setItemKey("product");
        card->setItem(d.product);
        card->loadViewIfNeeded();
        rows = 0;
        for (const auto& section : card->sections())
            rows += section->rows.size();
        return card;
    });
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CardWith200LinkedItemsToFirstFrame)->Unit(benchmark::kMillisecond);

// The floor: an empty screen opened the same way.
void BM_EmptyScreenToFirstFrame(benchmark::State& state) {
    demo();
    openToFirstFrame(state, [] { return std::make_shared<HVViewController>(); });
}
BENCHMARK(BM_EmptyScreenToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
