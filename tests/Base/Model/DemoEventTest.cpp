#include "Base/Model/HVDefaultDesignMenu.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "ModelTestSupport.h"
#include "tools/demoevent/Bzip2.h"

#include <set>

namespace {

fnd::Value shippedDemoFile(const char* name) {
    auto text = demoevent::readBzip2File(std::string(SARVIK_SOURCE_DIR "/Resources/Event42/") + name);
    EXPECT_TRUE(text) << name;
    return text ? fnd::parseJSON(*text) : fnd::Value();
}

} // namespace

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
