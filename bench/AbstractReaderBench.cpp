// The abstract reader headless on the phone preset, over a start-up of the demo event (in memory) whose abstract
// holds about 50 KB of text with 200 annotations (highlights and notes in turn): opened to its first frame
// (goal: under 100 ms), and a highlight merged into it and shown in the next frame (goal: under 5 ms). Each
// merged highlight covers one annotation exactly, so the count stays at 200 from one iteration to the next.
// The floor is an empty screen opened the same way in the same run.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/UI/TroviTextView.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVAbstractViewController.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "bench/FirstFrameSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int abstractNotes = 200;
constexpr int abstractNoteSpacing = 240;
constexpr int abstractNoteLength = 40;

// About 50 KB of paragraphs under headings, each paragraph different.
std::string longAbstract() {
    std::string html;
    for (int p = 0; html.size() < 50 * 1024; ++p) {
        if (p % 8 == 0)
            html += "<h2>Chapter " + std::to_string(p / 8 + 1) + "</h2>";
        html += "<p>Paragraph " + std::to_string(p) +
                ": the workshop kits of the start-up reach schools and makers' spaces of the region, who repair "
                "them with parts they can buy nearby. <b>Every kit</b> comes with its plans and a guide in the "
                "language of its users, and the team answers their questions within a day.</p>";
    }
    return html;
}

// The demo event in memory, with the first start-up's abstract replaced by the long one and annotated.
struct AbstractFixture {
    std::shared_ptr<BenchServices> services = std::make_shared<BenchServices>();
    std::shared_ptr<HVEntity> entity;
    std::shared_ptr<HVField> field;

    AbstractFixture() {
        installScreensOnce(registerEntitiesScreens);
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        auto context = store::Context::create(coordinator);
        services->running = importBenchEvent(*context, SARVIK_DEMO_EVENT);
        services->context = context;
        store::FetchRequest request("HVEntity");
        request.predicate = store::Predicate::format("id == %@", fnd::Value("lns-startups-e1"));
        auto found = context->fetch(request);
        entity = found.empty() ? nullptr : std::dynamic_pointer_cast<HVEntity>(found.front());
        if (!entity)
            return;
        for (const auto& candidate : entity->entityFields())
            if (candidate->entityFieldDescription() &&
                candidate->entityFieldDescription()->id() == "lns-startups-abstract")
                field = candidate;
        if (!field)
            return;
        field->setStringVal(fnd::Value(longAbstract()));
        for (int i = 0; i < abstractNotes; ++i) {
            auto note = HVFieldNote::insertInManagedObjectContext(*context);
            note->setLocationValue(i * abstractNoteSpacing);
            note->setLengthValue(abstractNoteLength);
            note->setText(i % 2 ? fnd::Value("Note " + std::to_string(i)) : fnd::Value());
            field->addNotesObject(note);
        }
        context->save();
        HVScreenServices::setShared(services);
    }
    ~AbstractFixture() { HVScreenServices::setShared(nullptr); }

    std::shared_ptr<HVAbstractViewController> screen() const {
        return std::dynamic_pointer_cast<HVAbstractViewController>(
            HVEntityBaseViewController::make<HVAbstractViewController>(entity));
    }
};

// The rich text cell of the abstract, once the screen shows it.
std::shared_ptr<HVAttributedTextTableViewCell> abstractCell(const HVAbstractViewController& screen) {
    auto table = screen.tableView();
    if (!table)
        return nullptr;
    for (const auto& cell : table->visibleCells())
        if (auto text = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(cell);
            text && text->attributedText().length() > 40000)
            return text;
    return nullptr;
}

// The floor: an empty screen in the same navigation, opened the same way.
void BM_AbstractFloorEmptyScreenToFirstFrame(benchmark::State& state) {
    openToFirstFrame(state, [] { return std::make_shared<HVViewController>(); });
}
BENCHMARK(BM_AbstractFloorEmptyScreenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_Abstract50KBWith200NotesToFirstFrame(benchmark::State& state) {
    std::unique_ptr<AbstractFixture> fixture;
    openToFirstFrame(
        state, [&] { return fixture->screen(); },
        [&] {
            fixture = std::make_unique<AbstractFixture>();
            if (!fixture->field)
                state.SkipWithError("the demo event has no start-up abstract");
        });
}
BENCHMARK(BM_Abstract50KBWith200NotesToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_AbstractHighlightMergedAndShown(benchmark::State& state) {
    ui::Driver driver;
    AbstractFixture fixture;
    if (!fixture.field) {
        state.SkipWithError("the demo event has no start-up abstract");
        return;
    }
    auto screen = fixture.screen();
    ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(screen));
    driver.settle();
    auto cell = abstractCell(*screen);
    if (!cell) {
        state.SkipWithError("the abstract's cell is not shown");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        cell->attributedTextView()->setSelectedRange(
            {std::size_t(next * abstractNoteSpacing), std::size_t(abstractNoteLength)});
        next = (next + 1) % abstractNotes;
        if (!screen->addNoteWithText(std::nullopt))
            state.SkipWithError("no highlight was merged");
        driver.settle();
    }
    int kept = 0;
    for (const auto& note : fixture.field->notes())
        kept += note->isDeleted() ? 0 : 1;
    state.counters["annotations"] = kept;
    ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
    driver.settle();
}
BENCHMARK(BM_AbstractHighlightMergedAndShown)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
