#include "Base/Model/HVDefaultDesignMenu.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "ModelTestSupport.h"
#include "tests/Platform/Store/StoreFixture.h"
#include "tools/demoevent/Bzip2.h"

#include <set>

namespace {

fnd::Value shippedDemoFile(const char* name) {
    auto text = demoevent::readBzip2File(std::string(SARVIK_SOURCE_DIR "/Resources/Event42/") + name);
    EXPECT_TRUE(text) << name;
    return text ? fnd::parseJSON(*text) : fnd::Value();
}

// The rows of the demo event imported into the store file at `path`, its modules read as the application
// reads them: a kind at a time, each kind's text split into pieces (`inParts`), or the whole text at once.
std::string importedRows(const std::string& path, bool inParts) {
    auto modules = demoevent::readBzip2File(SARVIK_SOURCE_DIR "/Resources/Event42/Modules.json");
    if (!modules) {
        ADD_FAILURE() << "no shipped modules";
        return {};
    }
    auto coordinator = store::Coordinator::create(eventModel());
    std::string failure;
    EXPECT_TRUE(coordinator->addStore(path, &failure)) << failure;
    auto context = store::Context::create(coordinator);
    auto event = HVEvent::insertInManagedObjectContext(*context);
    ImportOperation parser;
    parser.setEvent(event);
    std::optional<HVError> error;
    EXPECT_TRUE(event->parseJSON(shippedDemoFile("Event.json"), &parser, 3, &error));
    if (inParts) {
        fnd::JSONParts parts;
        EXPECT_TRUE(parts.split(*modules, "modules"));
        const fnd::Value head = parts.head(&failure);
        EXPECT_EQ(failure, "");
        parts.keep(std::move(*modules));
        EXPECT_TRUE(event->parseModulesJSON(head, parts, &parser, &error, &failure)) << failure;
    } else {
        EXPECT_TRUE(event->parseModulesJSON(fnd::parseJSON(*modules), &parser, 4, &error));
    }
    EXPECT_TRUE(context->save(&failure)) << failure;
    // The store closes before its file is read.
    parser.setEvent(nullptr);
    event.reset();
    context.reset();
    coordinator.reset();
    std::string rows = storetest::storeSnapshot(path);
    // Every store file names itself with an identifier of its own.
    if (const std::size_t uuid = rows.find("\nUUID|"); uuid != std::string::npos)
        rows.erase(uuid + 1, rows.find('\n', uuid + 1) - uuid);
    return rows;
}

} // namespace

// The two readings of the modules map onto the same objects, attributes and relationships: every row of
// every table is the same, so that a reading that changes what the mapper is given fails here.
TEST(DemoEventStore, ModulesReadAKindAtATimeOrWholeStoreTheSameRows) {
    const std::string folder = storetest::tempDir();
    const std::string whole = importedRows(folder + "/whole.sqlite", false);
    EXPECT_NE(whole.find("[T_HVExhibitor]\n1|"), std::string::npos) << "no exhibitors stored";
    EXPECT_EQ(importedRows(folder + "/parts.sqlite", true), whole);
}

TEST_F(ModelTest, DemoEventImportsAtVersions3And4) {
    ASSERT_TRUE(event->parseJSON(shippedDemoFile("Event.json"), &parser, 3, &error)) << error->localizedDescription();
    EXPECT_EQ(event->idValue(), 42);
    EXPECT_EQ(event->timezone(), "Europe/Paris");
    ASSERT_TRUE(event->designMenu());
    auto v3Start = event->start();
    ASSERT_TRUE(v3Start);

    ASSERT_TRUE(event->parseModulesJSON(shippedDemoFile("Modules.json"), &parser, 4, &error))
        << error->localizedDescription();
    EXPECT_EQ(event->parserVersionValue(), 4);
    EXPECT_EQ(event->start(), v3Start); // the same instant, as ISO text and as milliseconds
    EXPECT_EQ(event->startupModule(), "menu");

    // Every module of the table, once each (the version-3 menu is matched by its identifier).
    for (auto name : HVEvent::moduleNames()) {
        if (name != "lns") {
            EXPECT_TRUE(event->moduleWithName(name)) << name;
        }
    }
    EXPECT_EQ(event->entityModules().size(), 3u);
    EXPECT_EQ(event->modules().size(), HVEvent::moduleNames().size() - 1 + 3);

    auto menu = std::dynamic_pointer_cast<HVMenuModule>(event->moduleWithName("menu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuButtons().size(), 19u);
    EXPECT_EQ(menu->topButtons().size(), 4u);
    EXPECT_EQ(event->nameForModuleWithId("lns-news"), "News");
    EXPECT_TRUE(event->hasModuleWithName("confi"));
    EXPECT_EQ(event->designMenu()->contentBgColor(), "1B3A5C");
    auto launchers = std::dynamic_pointer_cast<HVLauncherModule>(event->moduleWithName("events-launcher"));
    ASSERT_TRUE(launchers);
    ASSERT_EQ(launchers->launchers().size(), 3u);
    std::set<std::int64_t> launched;
    for (const auto& launcher : launchers->launchers())
        launched.insert(launcher->idValue());
    EXPECT_EQ(launched, (std::set<std::int64_t>{43, 44, 45}));

    ASSERT_TRUE(context->save());
    // An update with the same files changes nothing in the number of objects.
    auto count = event->modules().size();
    ASSERT_TRUE(event->parseModulesJSON(shippedDemoFile("Modules.json"), &parser, 4, &error));
    EXPECT_EQ(event->modules().size(), count);
    EXPECT_EQ(menu->moduleButtons().size(), 23u);
    ASSERT_TRUE(context->save());
}
