// The comments screen on a news item with 2,000 comments, headless: opening it to its first frame (the fetch
// and every row's height, measured from the text) and scrolling it one screen per frame. The floor is the
// plain 10,000-row table of TableScrollBench's kind scrolled the same way in the same run.
#include "bench/TableScrollSupport.h"

#include "Base/Model/EventModel.h"
#include "Base/Model/HVComment.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVCommentsViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kComments = 2000;

class Services : public HVScreenServices {
public:
    std::shared_ptr<store::Context> context;
    std::shared_ptr<store::Context> managedObjectContext() const override { return context; }
};

// An in-memory store holding one news item and its comments: short and long messages, some waiting.
struct CommentsStore {
    std::shared_ptr<store::Coordinator> coordinator = store::Coordinator::create(eventModel());
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEntity> item;

    CommentsStore() {
        coordinator->addInMemoryStore();
        context = store::Context::create(coordinator, store::Context::Type::Main);
        auto module = std::static_pointer_cast<HVEntityModule>(context->insertObject("HVEntityModule"));
        module->setId(fnd::Value("lns-news"));
        module->setSocialBarParameters(fnd::Value("like,text,commentLike,commentReport"));
        item = HVEntity::insertInManagedObjectContext(*context);
        item->setId(fnd::Value("lns-news-e1"));
        item->setModule(module);
        const std::string words = "the fair opens its doors to makers robots food and the talks of the day ";
        for (int i = 0; i < kComments; ++i) {
            auto comment = HVComment::insertInManagedObjectContext(*context);
            comment->setId(fnd::Value("k" + std::to_string(i)));
            comment->setAuthor(fnd::Value("Author " + std::to_string(i % 37)));
            std::string message;
            for (int w = 0; w <= i % 5; ++w)
                message += words;
            comment->setMessage(fnd::Value(message));
            comment->setDate(fnd::Value(fnd::Date(1780900000.0 + i * 60)));
            comment->setLikesValue(i % 7);
            comment->setStatus(fnd::Value(i % 11 == 0 ? "waiting" : "published"));
            comment->setParent(item);
        }
        context->save();
    }
};

CommentsStore& commentsStore() {
    static CommentsStore s;
    return s;
}

struct Screen {
    ui::Driver driver;
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<HVScreenRegistry> registry = std::make_shared<HVScreenRegistry>();

    Screen() {
        services->context = commentsStore().context;
        HVScreenServices::setShared(services);
        HVScreenRegistry::setShared(registry);
        registerAccountsScreens(*registry);
    }
    ~Screen() {
        HVScreenServices::setShared(nullptr);
        HVScreenRegistry::setShared(nullptr);
    }

    std::shared_ptr<HVCommentsViewController> open() {
        auto screen = HVCommentsViewController::make(commentsStore().item, false);
        ui::ViewController::setRootViewController(driver.mainWindow(),
                                                  HVModalNavigationController::make(screen));
        driver.settle();
        return screen;
    }
};

void BM_CommentsOpen(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        auto shown = screen.open();
        benchmark::DoNotOptimize(shown);
        state.PauseTiming();
        ui::ViewController::setRootViewController(screen.driver.mainWindow(), nullptr);
        screen.driver.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CommentsOpen)->Unit(benchmark::kMillisecond);

// The part of the opening that measures the messages: every comment's row height, from its text alone.
void BM_CommentsRowHeights(benchmark::State& state) {
    auto comments = commentsStore().item->comments();
    for (auto _ : state)
        for (const auto& comment : comments)
            benchmark::DoNotOptimize(HVCommentView::estimatedHeightWithMessage(comment->message(), 320));
}
BENCHMARK(BM_CommentsRowHeights)->Unit(benchmark::kMillisecond);

void BM_CommentsScrollOneScreenPerFrame(benchmark::State& state) {
    Screen screen;
    auto shown = screen.open();
    auto table = shown->tableView();
    if (table->numberOfRowsInSection(0) != kComments)
        state.SkipWithError("the list does not hold every comment");
    benchtables::scrollOneScreenPerFrame(state, screen.driver, *table);
}
BENCHMARK(BM_CommentsScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

// The floor: the plain table of TableScrollBench, scrolled the same way in the same run.
void BM_PlainTableScrollOneScreenPerFrame(benchmark::State& state) {
    benchtables::plainTableScrollOneScreenPerFrame(state);
}
BENCHMARK(BM_PlainTableScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
