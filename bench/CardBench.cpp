// Opening a card to its first frame, headless on the phone preset: the card's sections are fetched and built,
// and the first screen of rows laid out and painted. The cards: one whose item links 200 items of four kinds
// (50 conferences, exhibitors, speakers and entities of the demo event; goal under 30 ms), and the card of an
// exhibitor with 10 booths and places on 3 maps and 50 linked items (goal under 50 ms), and that card as the
// first of a run opens it, reading whether mail can be sent (goal under 100 ms). The floor is an empty screen
// opened the same way in the same run.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/ImportOperation.h"
#include "Base/UI/HVCardViewController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVTableViewSection.h"
#include "Modules/Catalogue/HVExhibitorViewController.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "bench/FirstFrameSupport.h"
#include "tools/demoevent/Bzip2.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Services = BenchServices;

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

template <class Item> std::shared_ptr<Item> fetchById(store::Context& context, const char* entity, int id) {
    store::FetchRequest request{entity};
    request.predicate = store::Predicate::format("id == %@", id);
    auto found = context.fetch(request);
    return found.empty() ? nullptr : std::dynamic_pointer_cast<Item>(found.front());
}

// The demo event in memory, its maps with their booths and path finding; its first product linked to 200
// items, and its first exhibitor with 10 booths and 10 places on the 3 maps, linked to 50 items.
struct Demo {
    std::shared_ptr<Services> services = std::make_shared<Services>();
    ImportOperation parser;
    std::shared_ptr<HVProduct> product;
    std::shared_ptr<HVExhibitor> exhibitor;

    Demo() {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        services->context = store::Context::create(coordinator);
        services->running = HVEvent::insertInManagedObjectContext(*services->context);
        parser.setEvent(services->running);
        std::optional<HVError> error;
        auto read = [](const char* name) {
            return fnd::parseJSON(
                demoevent::readBzip2File(std::string(SARVIK_DEMO_EVENT) + "/" + name).value_or(""));
        };
        fnd::Value modules = read("Modules.json");
        // The shipped modules format leaves the maps' booths out: the map module is read again in the full
        // form.
        auto mapModule = [&] {
            return std::dynamic_pointer_cast<HVMapModule>(services->running->moduleWithName("map"));
        };
        if (!services->running->parseJSON(read("Event.json"), &parser, 3, &error) ||
            !services->running->parseModulesJSON(modules, &parser, 4, &error) || !mapModule() ||
            !mapModule()->parseJSON(modules["modules"]["map"][0], &parser, 3, &error) ||
            !services->context->save())
            std::fprintf(stderr, "The demo event did not import\n");
        HVScreenServices::setShared(services);
        auto& context = *services->context;
        product = fetchById<HVProduct>(context, "HVProduct", 1);
        if (product) {
            product->setConferences(idList("", 50));
            product->setExhibitors(idList("", 50));
            product->setSpeakers(idList("", 50));
            product->setEntities(idList("lns-startups-e", 25) + "," + idList("lns-news-e", 25));
        }
        exhibitor = fetchById<HVExhibitor>(context, "HVExhibitor", 1);
        if (exhibitor && !spreadOverThreeMaps(context))
            exhibitor = nullptr;
        if (exhibitor) {
            exhibitor->setConferences(idList("", 20));
            exhibitor->setProducts(idList("", 15));
            exhibitor->setSpeakers(idList("", 10));
            exhibitor->setEntities(idList("lns-startups-e", 5));
        }
        context.save();
    }

    // Booths 1 to 4 of the first hall's map, 1 to 3 of the second's and 3 new booths on the outdoor map
    // (which gains booths and path finding), and a place beside each booth.
    bool spreadOverThreeMaps(store::Context& context) {
        std::vector<std::shared_ptr<HVMapBooth>> booths;
        for (int mapId : {1, 2}) {
            auto map = fetchById<HVMap>(context, "HVMap", mapId);
            auto layer = map ? map->booths() : nullptr;
            if (!layer)
                return false;
            std::vector<std::shared_ptr<HVMapBooth>> onMap;
            for (const auto& booth : layer->booths())
                if (auto held = std::dynamic_pointer_cast<HVMapBooth>(booth);
                    held && held->idValue() <= 5 - mapId)
                    onMap.push_back(held);
            booths.insert(booths.end(), onMap.begin(), onMap.end());
        }
        auto outdoor = fetchById<HVMap>(context, "HVMap", 3);
        if (!outdoor || booths.size() != 7)
            return false;
        auto layer = HVMapBooths::insertInManagedObjectContext(context);
        layer->setMap(outdoor);
        auto pf = HVMapPF::insertInManagedObjectContext(context);
        pf->setMap(outdoor);
        for (int i = 1; i <= 3; ++i) {
            auto booth = HVMapBooth::insertInManagedObjectContext(context);
            booth->setIdValue(900 + i);
            booth->setName("3-" + std::to_string(i));
            booth->setBooths(layer);
            booths.push_back(booth);
        }
        for (std::size_t i = 0; i < booths.size(); ++i) {
            exhibitor->addBoothsObject(booths[i]);
            auto place = HVExhibitorLocation::insertInManagedObjectContext(context);
            auto map = booths[i]->waypointMap();
            place->setMapIdValue(map ? map->idValue() : 0);
            place->setXValue(100.0f + 50.0f * static_cast<float>(i));
            place->setYValue(200.0f);
            place->setExhibitor(exhibitor);
        }
        return true;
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

void BM_ExhibitorCardWith10BoothsOn3MapsToFirstFrame(benchmark::State& state) {
    auto& d = demo();
    if (!d.exhibitor) {
        state.SkipWithError("no demo exhibitor on three maps");
        return;
    }
    std::size_t rows = 0, maps = 0, routeEntries = 0;
    openToFirstFrame(state, [&] {
        auto card = std::make_shared<HVExhibitorViewController>();
        card->setExhibitor(d.exhibitor);
        card->loadViewIfNeeded();
        rows = 0;
        for (const auto& section : card->sections())
            rows += section->rows.size();
        maps = card->maps().size();
        auto starts = std::dynamic_pointer_cast<HVOptionGroup>(card->setStartOption());
        routeEntries = starts ? starts->optionsCount() : 0;
        return card;
    });
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["maps"] = static_cast<double>(maps);
    state.counters["routeStarts"] = static_cast<double>(routeEntries);
}
BENCHMARK(BM_ExhibitorCardWith10BoothsOn3MapsToFirstFrame)->Unit(benchmark::kMillisecond);

// The first card of a run with an e-mail row: whether the desktop can send mail is read then (the answer is
// forgotten before each opening). Goal under 100 ms: asked of xdg-mime, it took 0.2 to 1 s.
void BM_ExhibitorCardFirstOpeningWithAnEmailRow(benchmark::State& state) {
    auto& d = demo();
    if (!d.exhibitor) {
        state.SkipWithError("no demo exhibitor on three maps");
        return;
    }
    d.exhibitor->setEmail("contact@luga.example");
    openToFirstFrame(state, [&] {
        fnd::forgetDesktopHandlers();
        auto card = std::make_shared<HVExhibitorViewController>();
        card->setExhibitor(d.exhibitor);
        card->loadViewIfNeeded();
        return card;
    });
}
BENCHMARK(BM_ExhibitorCardFirstOpeningWithAnEmailRow)->Unit(benchmark::kMillisecond);

// The floor: an empty screen opened the same way.
void BM_EmptyScreenToFirstFrame(benchmark::State& state) {
    demo();
    openToFirstFrame(state, [] { return std::make_shared<HVViewController>(); });
}
BENCHMARK(BM_EmptyScreenToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
