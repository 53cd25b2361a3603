// The media galleries headless: a grid of 5,000 pictures scrolled one screen per frame (thumbnails at hand,
// as from the memory cache), and the picture pager swiped through 500 pages, each page at rest before the
// next swipe. Goals: under 4 ms a frame, and never more than four page views alive. The floor is the plain
// 10,000-row table of TableScrollBench's kind scrolled the same way in the same run.
#include "bench/TableScrollSupport.h"

#include "Base/Model/EventModel.h"
#include "Base/Model/HVMedium.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVListView.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Media/HVMediaGridViewController.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

class Services : public HVScreenServices {
public:
    std::shared_ptr<store::Context> context;
    std::shared_ptr<store::Context> managedObjectContext() const override { return context; }
};

// A store of `count` pictures, and thumbnails that arrive at once.
struct Gallery {
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::vector<std::shared_ptr<HVMedium>> media;
    gfx::ImagePtr thumbnail = gfx::Image::filled(160, 160, gfx::Color::rgb(0.3, 0.5, 0.7));
    gfx::ImagePtr picture = gfx::Image::filled(1024, 768, gfx::Color::rgb(0.6, 0.5, 0.3));

    explicit Gallery(int count) {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        services->context = store::Context::create(coordinator);
        for (int i = 0; i < count; ++i) {
            auto medium = HVMedium::insertInManagedObjectContext(*services->context);
            medium->setIdValue(i + 1);
            medium->setName("Picture " + std::to_string(i + 1));
            medium->setType("picture");
            medium->setPrioValue(i);
            medium->setThumb("https://bench.test/p" + std::to_string(i) + "_140.png");
            medium->setPath("https://bench.test/p" + std::to_string(i) + ".png");
            media.push_back(medium);
        }
        services->context->save();
        HVScreenServices::setShared(services);
        setImageLoader([this](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
            done(url.find("_280") != std::string::npos ? thumbnail : picture);
        });
    }
    ~Gallery() {
        setImageLoader({});
        HVScreenServices::setShared(nullptr);
    }
};

void BM_MediaGridScrollOneScreenPerFrame(benchmark::State& state) {
    Gallery gallery(5000);
    ui::Driver driver;
    auto grid = std::make_shared<HVMediaGridViewController>("picture");
    ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(grid));
    driver.settle();
    auto list = grid->listView();
    if (!list || list->numberOfElems() < 5000) {
        state.SkipWithError("the grid holds fewer than 5,000 items");
        return;
    }
    double height = list->bounds().height();
    double y = 0;
    std::size_t most = 0;
    for (auto _ : state) {
        y += height;
        if (y > list->maximumContentOffset().y)
            y = 0;
        list->setContentOffset({0, y});
        driver.settle();
        most = std::max(most, list->elemsForPos().size() + list->offScreenElems().size());
    }
    state.counters["items"] = static_cast<double>(list->numberOfElems());
    state.counters["tiles"] = static_cast<double>(most);
}
BENCHMARK(BM_MediaGridScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

// One page a swipe: the pager stops half-way (four pages exist) and then rests on the next page, a frame
// painted at each; the pictures of the new neighbour arrive at once. 500 swipes.
void BM_PagerSwipeThrough500Pages(benchmark::State& state) {
    Gallery gallery(500);
    ui::Driver driver;
    auto host = std::make_shared<HVViewController>();
    ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(host));
    driver.settle();
    auto pager = std::make_shared<HVMediaPicturesViewController>();
    pager->setMedia(gallery.media);
    host->presentModal(pager);
    driver.wait(1);
    auto scroll = pager->pagingScrollView();
    std::size_t page = 0, most = 0;
    for (auto _ : state) {
        std::size_t next = (page + 1) % gallery.media.size();
        double width = scroll->bounds().width();
        if (next > page) {
            scroll->setContentOffset({width * (static_cast<double>(page) + 0.5), 0});
            driver.settle();
            most = std::max(most, pager->visiblePages().size() + pager->recycledPages().size());
        }
        page = next;
        scroll->setContentOffset({width * static_cast<double>(page), 0});
        driver.settle();
        most = std::max(most, pager->visiblePages().size() + pager->recycledPages().size());
    }
    state.counters["pageViews"] = static_cast<double>(most);
    if (most > 4)
        state.SkipWithError("more than four page views alive");
}
BENCHMARK(BM_PagerSwipeThrough500Pages)->Iterations(500)->Unit(benchmark::kMillisecond);

// The floor.
void BM_PlainTableScrollOneScreenPerFrame(benchmark::State& state) {
    ui::Driver driver;
    auto rows = std::make_shared<benchtables::Rows>();
    auto table = std::make_shared<ui::TableView>(driver.mainWindow().bounds());
    table->setDataSource(rows);
    table->setDelegate(rows);
    driver.mainWindow().addSubview(table);
    driver.settle();
    benchtables::scrollOneScreenPerFrame(state, driver, *table);
}
BENCHMARK(BM_PlainTableScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
