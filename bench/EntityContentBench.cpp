// The entity screens' content: a 20 KB HTML field rendered into attributed text in the rows' one font, with
// the height of its row measured in a 320-point table (goal: under 10 ms; rows keep the texts they rendered
// last, so the field shown again and a field never rendered are measured apart); an entity of 40 fields in 6
// sections composed into its detail table (goal: under 1 ms).
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldSection.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Entities/HVEntityTableViewRow.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/HTMLRenderer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// About 20 KB of the markup event texts use: headings, paragraphs with bold, italic and links, lists.
std::string htmlOf20KB() {
    std::string html;
    int n = 0;
    while (html.size() < 20 * 1024) {
        ++n;
        html += "<h2>Part " + std::to_string(n) + "</h2><p>Makers, <b>robots</b> and <i>food</i> from all over "
                "the world meet in the halls of the fair. Read <a href=\"https://fair.example/" +
                std::to_string(n) + "\">the guide</a> before you come.</p><ul><li>Hall " + std::to_string(n) +
                "</li><li>Stand " + std::to_string(n * 3) + "</li></ul>";
    }
    return html;
}

struct Store {
    std::shared_ptr<store::Coordinator> coordinator = store::Coordinator::create(eventModel());
    std::shared_ptr<store::Context> context;
    Store() {
        coordinator->addInMemoryStore();
        context = store::Context::create(coordinator);
    }
    std::shared_ptr<HVField> field(const std::string& id, const std::string& type, int prio, const std::string& text,
                                   const std::shared_ptr<HVFieldSection>& section = nullptr) {
        auto description = HVFieldDescription::insertInManagedObjectContext(*context);
        description->setId(fnd::Value(id));
        description->setType(fnd::Value(type));
        description->setPrioValue(prio);
        if (section)
            description->setSection(section);
        auto out = HVField::insertInManagedObjectContext(*context);
        out->setStringVal(fnd::Value(text));
        out->setEntityFieldDescription(description);
        return out;
    }
};

// The floor: the same text laid out as plain text, without parsing HTML.
void BM_LayOutThePlainTextOfTheField(benchmark::State& state) {
    ui::Driver driver;
    Store store;
    HVEntityTableViewRow row;
    row.setField(store.field("body", "html", 0, htmlOf20KB()));
    gfx::AttributedString plain(row.attributedText()->string(), {{gfx::attr::Font, HVEntityTableViewRow::htmlFont()}});
    auto cell = std::make_shared<HVAttributedTextTableViewCell>();
    cell->setFrame({0, 0, 320, 44});
    for (auto _ : state) {
        cell->setAttributedText(plain);
        cell->layoutIfNeeded();
        benchmark::DoNotOptimize(cell->requiredRowHeightInTableView(nullptr));
    }
}
BENCHMARK(BM_LayOutThePlainTextOfTheField)->Unit(benchmark::kMillisecond);

void BM_RenderAnHTMLFieldAndMeasureItsRow(benchmark::State& state) {
    ui::Driver driver;
    Store store;
    std::string html = htmlOf20KB();
    auto field = store.field("body", "html", 0, html);
    auto cell = std::make_shared<HVAttributedTextTableViewCell>();
    cell->setFrame({0, 0, 320, 44});
    double height = 0;
    for (auto _ : state) {
        HVEntityTableViewRow row;
        row.setField(field);
        cell->setAttributedText(*row.attributedText());
        cell->layoutIfNeeded();
        height = cell->requiredRowHeightInTableView(nullptr);
        benchmark::DoNotOptimize(height);
    }
    state.counters["bytes"] = double(html.size());
    state.counters["height"] = height;
}
BENCHMARK(BM_RenderAnHTMLFieldAndMeasureItsRow)->Unit(benchmark::kMillisecond);

// The same with a text the rows have not rendered yet (64 fields in turn, more than the rows keep): what the
// first opening of an entity's screen pays.
void BM_RenderANewHTMLFieldAndMeasureItsRow(benchmark::State& state) {
    ui::Driver driver;
    Store store;
    std::vector<std::shared_ptr<HVField>> fields;
    for (int i = 0; i < 64; ++i)
        fields.push_back(store.field("body" + std::to_string(i), "html", 0,
                                     "<p>Version " + std::to_string(i) + "</p>" + htmlOf20KB()));
    auto cell = std::make_shared<HVAttributedTextTableViewCell>();
    cell->setFrame({0, 0, 320, 44});
    std::size_t next = 0;
    for (auto _ : state) {
        HVEntityTableViewRow row;
        row.setField(fields[next++ % fields.size()]);
        cell->setAttributedText(*row.attributedText());
        cell->layoutIfNeeded();
        benchmark::DoNotOptimize(cell->requiredRowHeightInTableView(nullptr));
    }
}
BENCHMARK(BM_RenderANewHTMLFieldAndMeasureItsRow)->Unit(benchmark::kMillisecond);

// The HTML renderer's share of it.
void BM_RenderAnHTMLFieldOnly(benchmark::State& state) {
    Store store;
    auto field = store.field("body", "html", 0, htmlOf20KB());
    for (auto _ : state) {
        HVEntityTableViewRow row;
        row.setField(field);
        benchmark::DoNotOptimize(row.attributedText());
    }
}
BENCHMARK(BM_RenderAnHTMLFieldOnly)->Unit(benchmark::kMillisecond);

// The renderer alone, without the rows' one font.
void BM_HTMLRendererOnly(benchmark::State& state) {
    std::string html = htmlOf20KB();
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::attributedStringFromHTML(html));
}
BENCHMARK(BM_HTMLRendererOnly)->Unit(benchmark::kMillisecond);

class PlainEntityScreen : public HVEntityBaseViewController {
public:
    using HVEntityBaseViewController::HVEntityBaseViewController;
};

void BM_ComposeAnEntityOf40FieldsIn6Sections(benchmark::State& state) {
    Store store;
    auto module = HVEntityModule::insertInManagedObjectContext(*store.context);
    module->setTitle(fnd::Value("Partners"));
    auto entity = HVEntity::insertInManagedObjectContext(*store.context);
    entity->setId(fnd::Value("e1"));
    entity->setModule(module);
    const char* types[] = {"text", "phone", "email", "url", "address", "textarea", "fax", "file"};
    int n = 0;
    for (int s = 0; s < 6; ++s) {
        auto section = HVFieldSection::insertInManagedObjectContext(*store.context);
        section->setName(fnd::Value("Section " + std::to_string(s)));
        section->setPrioValue(5 - s);
        section->setModule(module);
        for (int f = 0; f < (s < 4 ? 7 : 6); ++f, ++n)
            store.field("f" + std::to_string(n), types[n % 8], 10 - f, "Value " + std::to_string(n), section)
                ->setParent(entity);
    }
    store.context->save();
    auto screen = HVEntityBaseViewController::make<PlainEntityScreen>(entity);
    for (auto _ : state) {
        screen->loadSectionsAndFields();
        benchmark::DoNotOptimize(screen->sections().size());
    }
    state.counters["fields"] = n;
    state.counters["sections"] = double(screen->sections().size());
}
BENCHMARK(BM_ComposeAnEntityOf40FieldsIn6Sections)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
