// The detail screen of a generic entity of 30 fields in three sections (ten HTML texts, contact rows, two
// galleries of six pictures, two tag clouds and plain texts) under a header with three action buttons,
// headless on the phone preset: opened to its first frame (goal: under 50 ms; the HTML texts are more than the
// rows keep rendered, so each opening renders them again), and scrolled one screen per frame (goal: under 4 ms
// a frame). The floor is an empty screen opened the same way in the same run.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldAction.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldFile.h"
#include "Base/Model/HVFieldSection.h"
#include "Base/Model/HVVisitModule.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "bench/FirstFrameSupport.h"
#include "bench/TableScrollSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Services = BenchServices;

// About 1.5 KB of the markup event texts use, different for each n.
std::string htmlText(int n) {
    std::string html = "<h2>Topic " + std::to_string(n) + "</h2>";
    for (int p = 0; p < 5; ++p)
        html += "<p>Paragraph " + std::to_string(p) + " of topic " + std::to_string(n) +
                ": makers, <b>robots</b> and <i>food</i> from all over the world meet in the halls of the fair. "
                "Read <a href=\"https://fair.example/" +
                std::to_string(n) + "\">the guide</a> before you come.</p>";
    return html;
}

// Cycles through three logo files, so i of 0, 1, 2, 3 gives logo1, logo2, logo3, logo1. The file
// URLs point into the source tree the bench was built from, so no picture needs a network.
std::string picture(int i) {
    return "file://" SARVIK_SOURCE_DIR "/Resources/Event42/logo" + std::to_string(1 + i % 3) + ".png";
}

// An event with a visit plan and a generic module whose one entity has the 30 fields, in memory.
struct Fixture {
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<HVEntity> entity;
    std::shared_ptr<HVEntityModule> module;
    // Running count of the fields made so far, shared by the three sections. It numbers the
    // descriptions and also orders them, and it ends at 30.
    int descriptions = 0;

    Fixture() {
        installScreensOnce(registerEntitiesScreens);
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        // The reference stays valid because services holds the context for the whole life of the
        // fixture. The calls to section() and field() below reach the same context through
        // services.
        auto& context = *(services->context = store::Context::create(coordinator));
        services->running = HVEvent::insertInManagedObjectContext(context);
        auto visit = HVVisitModule::insertInManagedObjectContext(context);
        visit->setName(fnd::Value("visit"));
        services->running->addModulesObject(visit);
        module = HVEntityModule::insertInManagedObjectContext(context);
        module->setId(fnd::Value("bench-module"));
        module->setTitle(fnd::Value("Partners"));
        module->setType(fnd::Value("generic"));
        services->running->addModulesObject(module);
        entity = HVEntity::insertInManagedObjectContext(context);
        entity->setId(fnd::Value("bench-e1"));
        entity->setName(fnd::Value("Bench partner with a name long enough for two lines"));
        entity->setDesc(fnd::Value("A partner of the fair"));
        entity->setImg(fnd::Value(picture(0)));
        entity->setModule(module);
        // The three actions take priorities 0, 1 and 2 in the order of the list.
        int prio = 0;
        for (const char* type : {"fav", "note", "loc"}) {
            auto action = HVFieldAction::insertInManagedObjectContext(context);
            action->setName(fnd::Value(std::string("Action ") + type));
            action->setType(fnd::Value(type));
            action->setWhereValue(1);
            action->setPrioValue(prio++);
            action->setModule(module);
        }

        auto about = section("About", 0);
        for (int i = 0; i < 10; ++i)
            field(about, "html", htmlText(i));
        auto contact = section("Contact", 1);
        field(contact, "phone", "+33 1 23 45 67 89");
        field(contact, "email", "hello@partner.example");
        field(contact, "url", "https://partner.example");
        field(contact, "address", "1 rue de la Foire, 75015 Paris");
        field(contact, "fax", "+33 1 23 45 67 80");
        // Five text rows after the five typed ones bring this section to ten fields, as many as
        // each of the other two.
        for (int i = 0; i < 5; ++i)
            field(contact, "text", "Contact line " + std::to_string(i));
        auto media = section("Media", 2);
        for (int g = 0; g < 2; ++g) {
            // The pictures of a gallery are not in the field's text: each is a file object of its
            // own, tied to the field by setField and ordered by its priority.
            auto gallery = field(media, "gallery", "");
            for (int i = 0; i < 6; ++i) {
                auto file = HVFieldFile::insertInManagedObjectContext(context);
                file->setType(fnd::Value("image"));
                // Shifting by g starts the second gallery one logo later: the first runs 1, 2, 3,
                // 1, 2, 3 and the second 2, 3, 1, 2, 3, 1. Picture and thumbnail are the same
                // file.
                file->setUrl(fnd::Value(picture(g + i)));
                file->setThumbnail(fnd::Value(picture(g + i)));
                file->setPrioValue(i);
                file->setField(gallery);
            }
        }
        for (int t = 0; t < 2; ++t) {
            std::string tags;
            // Joins the twelve tags with the ASCII record separator, with none before the first:
            // "Tag 0.0", separator, "Tag 0.1" and so on.
            for (int i = 0; i < 12; ++i)
                tags += (i ? "\x1e" : "") + std::string("Tag ") + std::to_string(t) + "." + std::to_string(i);
            // The tags travel in the field's array value; its string value is just a placeholder.
            field(media, "tags", "x")->setArrayVal(fnd::Value(tags));
        }
        // With the two galleries and the two tag clouds these six make ten fields here, and 30 in
        // the whole entity.
        for (int i = 0; i < 6; ++i)
            field(media, "textarea",
                  "A longer plain text of the partner, number " + std::to_string(i) +
                      ", that wraps over a few lines of the phone's width in the row's font.");
        context.save();
        HVScreenServices::setShared(services);
    }
    ~Fixture() { HVScreenServices::setShared(nullptr); }

    // A section belongs to the module, not to the entity, so module must be set before the first
    // call. A field reaches its section through its description.
    std::shared_ptr<HVFieldSection> section(const std::string& name, int prio) {
        auto made = HVFieldSection::insertInManagedObjectContext(*services->context);
        made->setName(fnd::Value(name));
        made->setPrioValue(prio);
        made->setModule(module);
        return made;
    }
    // Makes a field together with a description of its own. The description carries type, name,
    // order and section, while the field carries the value and its link to the entity, so both
    // context and entity must exist by then.
    std::shared_ptr<HVField> field(const std::shared_ptr<HVFieldSection>& in, const std::string& type,
                                   const std::string& text) {
        auto description = HVFieldDescription::insertInManagedObjectContext(*services->context);
        // The count goes up here, before the name and priority read it, so all three agree: the
        // phone field, coming after ten HTML texts, gets "d11", "Field 11" and priority 11.
        description->setId(fnd::Value("d" + std::to_string(++descriptions)));
        description->setName(fnd::Value("Field " + std::to_string(descriptions)));
        description->setType(fnd::Value(type));
        description->setPrioValue(descriptions);
        description->setSection(in);
        auto made = HVField::insertInManagedObjectContext(*services->context);
        made->setStringVal(fnd::Value(text));
        made->setEntityFieldDescription(description);
        made->setParent(entity);
        return made;
    }

    // Each call makes a new screen over the same entity, so an opening never reuses the views of
    // an earlier one.
    std::shared_ptr<HVEntityViewController> screen() const {
        return HVEntityBaseViewController::make<HVEntityViewController>(entity);
    }
};

// The floor: an empty screen in the same navigation, opened the same way.
void BM_EmptyScreenToFirstFrame(benchmark::State& state) {
    openToFirstFrame(state, [] { return std::make_shared<HVViewController>(); });
}
BENCHMARK(BM_EmptyScreenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_EntityDetailOf30FieldsToFirstFrame(benchmark::State& state) {
    // Empty until the last callable passed below fills it. The callable that makes the screen
    // dereferences it, so it must not run first.
    std::unique_ptr<Fixture> fixture;
    // Holds the number of sections, overwritten at each opening; the counter reports the last one.
    std::size_t rows = 0;
    openToFirstFrame(
        state,
        [&] {
            auto screen = fixture->screen();
            rows = screen->sections().size();
            return screen;
        },
        [&] { fixture = std::make_unique<Fixture>(); });
    state.counters["sections"] = static_cast<double>(rows);
}
BENCHMARK(BM_EntityDetailOf30FieldsToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_EntityDetailScrollOneScreenPerFrame(benchmark::State& state) {
    // Declared before the fixture, so it is destroyed after it.
    ui::Driver driver;
    Fixture fixture;
    auto screen = fixture.screen();
    ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(screen));
    driver.settle();
    auto table = screen->tableView();
    // The largest offset is the content height less one visible height, so three heights of travel
    // mean four screens of content: with 400 points visible, an offset of 1,200 and a content of
    // 1,600.
    if (!table || table->maximumContentOffset().y < 3 * table->bounds().height())
        state.SkipWithError("the screen is shorter than four screens");
    benchtables::scrollOneScreenPerFrame(state, driver, *table);
    // Length of the content in visible heights: 2,000 points in a table 400 high count as 5.
    state.counters["screens"] = table->contentSize().height / table->bounds().height();
    // Takes the screen off the window while the fixture still lives, since the fixture's
    // destructor withdraws the shared services.
    ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
    driver.settle();
}
BENCHMARK(BM_EntityDetailScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

// The floor of the scrolling: the plain table of TableScrollBench, scrolled the same way in the same run.
void BM_PlainTableScrollOneScreenPerFrame(benchmark::State& state) {
    benchtables::plainTableScrollOneScreenPerFrame(state);
}
BENCHMARK(BM_PlainTableScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
