/*
 * Exercises the import of an event and its modules from JSON into stored model objects, using the
 * fixture's event, parser, error and context. Two shared JSON texts hold a whole event in the
 * version-3 layout and a modules document in the version-4 layout; importing the second over the
 * first shows how stored objects are matched and updated. Several imports are repeated on the same
 * event, and the counts read afterwards show that objects are reused. Other cases cover settings,
 * designs, launchers, notifications, identifier-based deltas and the event's time zone. Within a
 * test, later steps often build on what earlier imports stored, so their order matters.
 */
#include "Base/Model/DeltaList.h"
#include "Base/Model/HVDefaultDesignMenu.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVDesignModule.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/Model/HVModuleSetting.h"
#include "Base/Model/HVNotification.h"
#include "Base/Model/HVScreenSaverModule.h"
#include "ModelTestSupport.h"
#include "Platform/Graphics/Image.h"

#include <algorithm>

namespace {

// The start and end write their offsets in two forms, +02:00 and +0200. "Talks" carries a "prio"
// while the other buttons rely on their place, and "map" is an empty object that must still yield
// a module. Keep the exact spacing of the "borne" member, because the kiosk test searches for that
// text and replaces it.
const char* eventV3 = R"({
  "event": {
    "id": 42, "version": 3,
    "data": {"id": 42, "name": "Fair", "borne": 0, "start": "2014-05-21T09:00:00+02:00",
             "end": "2014-05-23T18:00:00+0200", "lat": 48.8, "lgt": 2.3, "splash": "http://h/s.png", "xtsite": "12"},
    "designMenu": {"hbgColor": "FF0000,0000FF", "htxtColor": "FFFFFF", "cbgImage": "http://h/bg.png"},
    "designModule": {"hbgColor": "336699", "htxtColor": "000000"},
    "menu": {"id": "m-menu", "type": "modern", "lines": 3, "layerColor": "80000000",
             "buttons": [{"title": "Exhibitors", "module": "exhibitor", "icon": "http://h/ex.png"},
                         {"title": "Map", "module": "map"},
                         {"title": "Talks", "module": "scheduler", "prio": 9}],
             "topbuttons": [{"title": "Search", "module": "search"}, {"title": "Interact", "module": "confi"}],
             "settings": [{"k": "grid", "bv": 1}, {"k": "since", "dv": "2014-05-01T00:00:00+0000"}]},
    "exhibitor": {"id": "m-ex", "design": {"hbgColor": "00FF00"}},
    "map": {},
    "screensaver": {"settings": []},
    "ressources": {"load": ["a.png", "dir/b.pdf"], "del": ["old.png"]}
  }
})";

// Identifiers sit under "_id" and each module name holds a list, so one name can carry several
// modules, as "lns" does. Module m-spk is named "Adverts" but its button says "Speakers", which
// lets the tests tell a module's own name from its button title. The start ends in 999
// milliseconds, which are dropped and not rounded up. A name such as "unknown-module" must not
// make the import fail.
const char* modulesV4 = R"({
  "version": 17,
  "infos": {"name": "Fair 2", "start": 1400659200999, "end": 1400832000000, "splash": "http://h/s1.png,http://h/s2.png"},
  "design": {"hbgColor": "112233"},
  "startup": {"module": "exhibitor", "moduleId": "m-ex"},
  "modules": {
    "menu": [{"_id": "m-menu", "template": {"type": "grid", "lines": 4, "bgColor": "FFFFFF", "textColor": "000000"},
              "buttons": [{"title": "Exhibitors", "module": "exhibitor", "moduleId": "m-ex"},
                          {"title": "News", "module": "lns", "moduleId": "m-news", "prio": 2},
                          {"title": "Speakers", "module": "lns", "moduleId": "m-spk", "icon": "http://h/spk.png"}],
              "topButtons": [{"title": "Alerts", "module": "notifcenter"}]}],
    "exhibitor": [{"_id": "m-ex", "settings": [{"k": "a", "sv": "x"}]}],
    "lns": [{"_id": "m-news", "name": "News"}, {"_id": "m-spk", "name": "Adverts"}],
    "events-launcher": [{"_id": "m-launch", "list": [{"id": 7, "name": "Other", "start": 1400659200000}]}],
    "unknown-module": [{"_id": "x"}]
  }
})";

// Gives the button titles in menu order without relying on the order in which the buttons are
// returned. Each title is paired with its index and the pairs are sorted, so buttons with equal
// indexes fall back on alphabetical order.
template <class T> std::vector<std::string> titles(const std::vector<std::shared_ptr<T>>& buttons) {
    std::vector<std::pair<int, std::string>> ordered;
    for (const auto& b : buttons)
        ordered.emplace_back(b->indexValue(), b->title());
    // Pairs compare by index first and by title second: (0, "Search") comes before (1,
    // "Interact"), but with equal indexes "Interact" would come first.
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> out;
    for (auto& [index, title] : ordered)
        out.push_back(title);
    return out;
}

} // namespace

// Follows a version-3 event from its own members down to the files to fetch, then checks the
// lookups by module name, and last imports the same text again. The message after the assertion is
// evaluated only on failure, which is when error is expected to hold a value.
TEST_F(ModelTest, EventJSONVersion3FillsEventDesignsMenuAndFiles) {
    ASSERT_TRUE(event->parseJSON(json(eventV3), &parser, 3, &error)) << error->localizedDescription();
    EXPECT_EQ(event->parserVersionValue(), 3);
    EXPECT_EQ(event->idValue(), 42);
    EXPECT_EQ(event->name(), "Fair");
    EXPECT_EQ(event->lattitude(), fnd::Value(48.8));
    EXPECT_EQ(event->xitiSiteId(), "12");
    // 09:00 at +02:00 is 07:00 UTC, or 1400655600. Ignoring the offset would give 1400662800, two
    // hours more.
    EXPECT_EQ(event->start()->seconds, 1400655600);

    auto designMenu = event->designMenu();
    ASSERT_TRUE(designMenu);
    EXPECT_EQ(designMenu->contentBgImage(), "http://h/bg.png");
    // A light header text takes the mean of the header background list as the accent colour.
    EXPECT_EQ(designMenu->accentColor(), gfx::Color::rgb(0.5, 0, 0.5));
    // Black header text gives a black accent; the 336699 background is not used for it.
    EXPECT_EQ(event->designModule()->accentColor(), gfx::Color::black());

    auto menu = std::dynamic_pointer_cast<HVMenuModule>(event->moduleWithName("menu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->type(), "modern");
    EXPECT_EQ(menu->linesCountValue(), 3);
    EXPECT_EQ(menu->layerColor(), "80000000");
    // Positions give the order unless "prio" replaces them.
    EXPECT_EQ(titles(menu->menuButtons()), (std::vector<std::string>{"Exhibitors", "Map", "Talks"}));
    // "Search" before "Interact" is not alphabetical, so this also proves that top buttons get
    // their index from their place in the list.
    EXPECT_EQ(titles(menu->topButtons()), (std::vector<std::string>{"Search", "Interact"}));
    EXPECT_EQ(menu->settings().size(), 2u);

    auto exhibitors = event->moduleWithName("exhibitor");
    ASSERT_TRUE(std::dynamic_pointer_cast<HVExhibitorModule>(exhibitors));
    // The nested "design" belongs to this module alone and is separate from the event's module
    // design, whose header background is 336699.
    EXPECT_EQ(exhibitors->design()->headerBgColor(), "00FF00");
    EXPECT_TRUE(event->moduleWithName("map"));
    // A phone, or an event that is no kiosk, has no screen saver.
    EXPECT_FALSE(event->moduleWithName("screensaver"));

    // The set holds exactly the two "load" entries: this version-3 import adds neither the splash
    // nor the button icons to it.
    EXPECT_EQ(parser.filesToLoad(), (std::set<std::string>{"a.png", "dir/b.pdf"}));
    EXPECT_EQ(parser.filesToDelete(), (std::set<std::string>{"old.png"}));

    // Module lookups.
    EXPECT_EQ(event->nameForModuleWithName("exhibitor"), "Exhibitors");
    // No button names the screen saver, so the lookup gives an empty text.
    EXPECT_EQ(event->nameForModuleWithName("screensaver"), "");
    EXPECT_EQ(event->iconForModuleWithName("exhibitor"), "http://h/ex.png");
    EXPECT_EQ(event->iconForModuleWithName("map"), event->icon()); // no icon on its button
    // "confi" and "search" both appear only on top buttons in the JSON, yet the answers differ, so
    // a button alone does not make a module count as present.
    EXPECT_TRUE(event->hasModuleWithName("confi"));
    EXPECT_TRUE(event->hasModuleWithName("map"));
    EXPECT_FALSE(event->hasModuleWithName("search")); // no module of that name
    EXPECT_TRUE(exhibitors->activated());
    // With an identifier the title is looked up by identifier, else by name.
    EXPECT_EQ(exhibitors->fieldDescription(), "");
    EXPECT_EQ(event->moduleWithName("map")->fieldDescription(), "Map");

    // A second import updates the same objects.
    auto count = event->modules().size();
    // The count of modules must not grow, and menu still points at the object from the first
    // import. Its 3 menu buttons and 2 top buttons make 5; had the second import added to the old
    // ones there would be 10.
    ASSERT_TRUE(event->parseJSON(json(eventV3), &parser, 3, &error));
    EXPECT_EQ(event->modules().size(), count);
    EXPECT_EQ(menu->moduleButtons().size(), 5u);
}

TEST_F(ModelTest, KioskTabletImportsTheScreenSaver) {
    // Set before the import, because whether a screen saver is created is settled while the event
    // is parsed.
    parser.setPad(true);
    std::string kiosk = eventV3;
    // The replaced text is exactly 10 characters long. If the spacing in eventV3 changed, find
    // would return npos and replace would throw std::out_of_range.
    kiosk.replace(kiosk.find("\"borne\": 0"), 10, "\"borne\": 1");
    ASSERT_TRUE(event->parseJSON(json(kiosk), &parser, 3, &error));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVScreenSaverModule>(event->moduleWithName("screensaver")));
    // The visit module is never offered on a kiosk.
    auto menu = std::dynamic_pointer_cast<HVMenuModule>(event->moduleWithName("menu"));
    EXPECT_TRUE(menu->containsModuleNamed("map"));
    EXPECT_FALSE(menu->containsModuleNamed("visit"));
}

// The version-3 import has to come first: it leaves a menu m-menu and an exhibitor module m-ex,
// which the version-4 import must find by identifier and update. The version passed to the second
// call, not the first, is the one the event then reports.
TEST_F(ModelTest, ModulesJSONVersion4FillsModulesByName) {
    ASSERT_TRUE(event->parseJSON(json(eventV3), &parser, 3, &error));
    ASSERT_TRUE(event->parseModulesJSON(json(modulesV4), &parser, 4, &error))
        << error->localizedDescription();
    EXPECT_EQ(event->parserVersionValue(), 4);
    EXPECT_EQ(event->modulesVersionValue(), 17);
    EXPECT_EQ(event->name(), "Fair 2");
    // Version-4 dates are milliseconds, read with the version-4 transformer after a version-3 import.
    EXPECT_EQ(event->start()->seconds, 1400659200);
    // The splash is a comma-separated list here, and each address in it becomes a file to load of
    // its own.
    EXPECT_TRUE(parser.filesToLoad().count("http://h/s1.png") &&
                parser.filesToLoad().count("http://h/s2.png"));
    EXPECT_EQ(event->designModule()->headerBgColor(), "112233");
    EXPECT_EQ(event->startupModule(), "exhibitor");
    EXPECT_EQ(event->startupModuleId(), "m-ex");

    auto menu = std::dynamic_pointer_cast<HVMenuModule>(event->moduleWithId("m-menu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu, event->moduleWithName("menu")); // matched by identifier: the version-3 menu took it
    // In this layout the type and the number of lines come from the menu's "template" object, not
    // from the menu itself.
    EXPECT_EQ(menu->type(), "grid");
    EXPECT_EQ(menu->linesCountValue(), 4);
    EXPECT_EQ(menu->menuButtons().size(), 3u);
    // Only "News" has a "prio", so only its index is set; the others keep a null index. This
    // differs from version 3, where the place in the list provides the order.
    for (const auto& button : menu->menuButtons())
        EXPECT_EQ(button->index().isNull(), button->title() != "News") << button->title();
    EXPECT_EQ(menu->topButtons().size(), 1u);
    EXPECT_EQ(menu->topButtons()[0]->indexValue(), 0);
    // "Alerts" has no icon in the JSON, so the default image follows from its module name,
    // "notifcenter".
    EXPECT_EQ(menu->topButtons()[0]->defaultImageName(), "envelope");
    auto design = event->designMenu();
    // The background colour is given in the menu's template but is stored on the event's menu
    // design.
    EXPECT_EQ(design->contentBgColor(), "FFFFFF");
    EXPECT_TRUE(design->contentBgImage().empty()); // absent from the template: cleared

    auto ex = event->moduleWithId("m-ex");
    ASSERT_TRUE(ex);
    // Both lookups must lead to one object. A twin made for m-ex would leave two modules called
    // "exhibitor", and a name shared by two modules finds nothing, as "lns" shows below.
    EXPECT_EQ(ex, event->moduleWithName("exhibitor"));
    EXPECT_EQ(ex->settings().size(), 1u);

    // Two entity modules: found by identifier only, listed by title.
    EXPECT_FALSE(event->moduleWithName("lns"));
    ASSERT_TRUE(event->entityModuleWithId("m-news"));
    ASSERT_TRUE(event->entityModuleWithId("m-spk"));
    auto entityModules = event->entityModules();
    ASSERT_EQ(entityModules.size(), 2u);
    // The order follows the modules' own names: "Adverts" comes before "News". Sorting by button
    // title would put m-news first, since "News" precedes "Speakers".
    EXPECT_EQ(entityModules[0]->id(), "m-spk");
    EXPECT_EQ(event->nameForModuleWithId("m-news"), "News");
    // The icon comes from the button whose "moduleId" is m-spk; the module's own entry carries
    // none.
    EXPECT_EQ(event->iconForModuleWithId("m-spk"), "http://h/spk.png");
    EXPECT_EQ(event->entityModuleWithId("m-news")->fieldDescription(), "News");

    auto launchers = std::dynamic_pointer_cast<HVLauncherModule>(event->moduleWithId("m-launch"));
    // The cast gives null unless the name "events-launcher" was turned into this class.
    ASSERT_TRUE(launchers);
    ASSERT_EQ(launchers->launchers().size(), 1u);
    EXPECT_EQ(launchers->launchers()[0]->name(), "Other");
    EXPECT_EQ(launchers->launchers()[0]->start()->seconds, 1400659200);

    // Modules identified under "_id" only are matched again: a re-import piles up nothing.
    auto count = event->modules().size();
    ASSERT_TRUE(event->parseModulesJSON(json(modulesV4), &parser, 4, &error));
    EXPECT_EQ(event->modules().size(), count);
    // launchers still points at the module of the first import. Its list was replaced, so one
    // launcher remains and not two.
    EXPECT_EQ(launchers->launchers().size(), 1u);
}

// The import lets go of each module's values once it is imported; values the caller still holds stay whole.
TEST_F(ModelTest, ModulesJSONTakenOverLeavesWhatOthersHoldIntact) {
    const fnd::Value kept = json(modulesV4);
    // This text is the measure: if the import emptied values that kept shares with given, toJSON
    // would differ afterwards.
    const std::string before = kept.toJSON();
    fnd::Value given = kept;
    ASSERT_TRUE(event->parseModulesJSON(std::move(given), &parser, 4, &error));
    EXPECT_EQ(kept.toJSON(), before);
    EXPECT_EQ(event->modulesVersionValue(), 17);
    EXPECT_EQ(event->startupModuleId(), "m-ex");
    ASSERT_TRUE(event->moduleWithId("m-news"));
    EXPECT_TRUE(event->moduleWithId("m-launch"));
    // Taken over or only read, the same values import the same: nothing piles up.
    const auto count = event->modules().size();
    // kept is const, so this call can only read it, while the next one is given a temporary that
    // it may take over.
    ASSERT_TRUE(event->parseModulesJSON(kept, &parser, 4, &error));
    ASSERT_TRUE(event->parseModulesJSON(json(modulesV4), &parser, 4, &error));
    EXPECT_EQ(event->modules().size(), count);
}

// Version 3 lists its modules as objects with "type" and "data". The element whose "data" is 3 and
// the bare text are skipped without failing the import. Importing twice still leaves one module,
// because e1 is matched by its identifier.
TEST_F(ModelTest, ModulesJSONVersion3ListsEntityModules) {
    const char* modules =
        R"({"version": 5, "modules": [{"type": "lns", "data": {"id": "e1", "name": "Startups"}},
                                                        {"data": 3}, "x"]})";
    ASSERT_TRUE(event->parseModulesJSON(json(modules), &parser, 3, &error));
    ASSERT_TRUE(event->parseModulesJSON(json(modules), &parser, 3, &error));
    EXPECT_EQ(event->modulesVersionValue(), 5);
    ASSERT_EQ(event->entityModules().size(), 1u);
    // The two texts are easy to mix up: the "name" inside "data" becomes the title, while the
    // module's name is its type, "lns".
    EXPECT_EQ(event->entityModuleWithId("e1")->title(), "Startups");
    EXPECT_EQ(event->entityModuleWithId("e1")->name(), "lns");
    // A version-4 modules JSON whose "modules" is a list is read as version 3.
    ASSERT_TRUE(
        event->parseModulesJSON(json(R"({"modules": [{"data": {"id": "e2"}}]})"), &parser, 4, &error));
    // e2 comes without a "type" and still counts as an entity module. e1 is not in this list and
    // stays, which makes 2.
    EXPECT_EQ(event->entityModules().size(), 2u);
}

// An object without "_id" ends its list quietly: a is stored, {"id": 5} stops the reading, and c
// is not reached although the import succeeds. The list under the unknown name "nothing" is
// ignored, even with a number in it.
TEST_F(ModelTest, ModuleListsStopAtAnElementWithoutIdentifier) {
    ASSERT_TRUE(event->parseModulesJSON(
        json(R"({"modules": {"lns": [{"_id": "a"}, {"id": 5}, {"_id": "c"}], "nothing": [1]}})"), &parser, 4,
        &error));
    EXPECT_TRUE(event->entityModuleWithId("a"));
    EXPECT_FALSE(event->entityModuleWithId("c"));
    // A text inside a known list is a failure, unlike the object without identifier above.
    EXPECT_FALSE(event->parseModulesJSON(json(R"({"modules": {"lns": ["text"]}})"), &parser, 4, &error));
    EXPECT_FALSE(event->parseModulesJSON(json(R"({"modules": 3})"), &parser, 4, &error));
    // The message names the class and repeats the refused value as compact JSON, so the space
    // after the colon in the input is gone.
    EXPECT_EQ(error->localizedDescription(), R"(HVEvent cannot parse {"modules":3})");
}

// All calls share one event and one parser. The cancellation comes last, so that no other import
// of this test runs with a cancelled parser.
TEST_F(ModelTest, FailuresAndCancellation) {
    EXPECT_FALSE(event->parseJSON(json(R"({"error": "Unknown event"})"), &parser, 3, &error));
    // A text under "error" makes the import fail and becomes the description word for word, under
    // code 110.
    EXPECT_EQ(error->code(), 110);
    EXPECT_EQ(error->localizedDescription(), "Unknown event");
    // An "error" that is no text is ignored.
    EXPECT_TRUE(event->parseJSON(json(R"({"error": 1, "event": {}})"), &parser, 3, &error));
    EXPECT_FALSE(event->parseJSON(json(R"([1])"), &parser, 3, &error));
    EXPECT_EQ(error->localizedDescription(), "HVEvent cannot parse [1]");
    EXPECT_FALSE(event->parseJSON(json(R"({"event": {"designMenu": 3}})"), &parser, 3, &error));
    // The same empty "event" is accepted for version 3, so this refusal comes from the version
    // number alone.
    EXPECT_FALSE(event->parseJSON(json(R"({"event": {}})"), &parser, 2, &error));
    EXPECT_EQ(error->localizedDescription(), "HVEvent has no selector for API 2");
    // Version 5 falls back on version 4.
    EXPECT_TRUE(event->parseJSON(json(R"({"name": "Five"})"), &parser, 5, &error));
    EXPECT_EQ(event->name(), "Five");
    // The event records the version asked for, 5, and not the version 4 whose reading was used.
    EXPECT_EQ(event->parserVersionValue(), 5);

    parser.cancel();
    // A cancelled import still returns true, so success alone does not mean that everything was
    // read. The name stays "Five" from the import above.
    ASSERT_TRUE(event->parseJSON(json(eventV3), &parser, 3, &error));
    EXPECT_EQ(event->idValue(), 42);       // scalar members of "event" are mapped
    EXPECT_NE(event->name(), "Fair");      // "data" is not
    EXPECT_TRUE(event->modules().empty()); // nor the modules
}

// Follows one settings list through an import that carries it, one that omits it, one that empties
// it and one that is refused. The integer 1 under "fv" is accepted for a float value, and "av"
// does no harm.
TEST_F(ModelTest, ModuleSettingsAreReplacedByEachList) {
    auto module = HVExhibitorModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(module->parseJSON(json(R"({"settings": [{"k": "a", "iv": 3, "fv": 1, "av": "x"}]})"), &parser,
                                  3, &error));
    ASSERT_EQ(module->settings().size(), 1u);
    auto setting = module->settings()[0];
    EXPECT_EQ(setting->key(), "a");
    EXPECT_EQ(setting->intValueValue(), 3);
    EXPECT_EQ(setting->floatValueValue(), 1.f);
    ASSERT_TRUE(module->parseJSON(json(R"({"design": {"hbgColor": "FF0000"}})"), &parser, 3, &error));
    EXPECT_EQ(module->settings().size(), 1u); // absent: kept
    ASSERT_TRUE(module->parseJSON(json(R"({"settings": []})"), &parser, 3, &error));
    EXPECT_TRUE(module->settings().empty()); // empty: all removed
    // The key must be a text and the module itself an object, so a number under "k" and a bare
    // text are both refused.
    EXPECT_FALSE(module->parseJSON(json(R"({"settings": [{"k": 1}]})"), &parser, 3, &error));
    EXPECT_FALSE(module->parseJSON(json(R"("text")"), &parser, 3, &error));
}

// The content background image and colour are cleared by an import that does not carry them, while
// the other content colours keep their last value. The second import holds only "chColor", so
// EEEEEE survives and both background values end up empty.
TEST_F(ModelTest, DesignsReplaceTheContentBackgroundEveryTime) {
    auto design = HVDesignModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(design->parseJSON(
        json(R"({"cbgImage": "a.png", "cbgColor": "FFFFFF", "coddColor": "EEEEEE"})"), &parser, 3, &error));
    ASSERT_TRUE(design->parseJSON(json(R"({"chColor": "DDDDDD"})"), &parser, 3, &error));
    EXPECT_TRUE(design->contentBgImage().empty());
    EXPECT_TRUE(design->contentBgColor().empty());
    EXPECT_EQ(design->contentOddColor(), "EEEEEE");
    EXPECT_EQ(design->contentHighlightColor(), "DDDDDD");
    // Without a header background the accent colour is clear.
    design->setHeaderTxtColor("FFFFFF");
    // White text calls for the mean of the header backgrounds. With none to average, the result is
    // clear and not white.
    EXPECT_EQ(design->accentColor(), gfx::Color::clear());
}

// Each row colour that is set yields an image, and a missing colour yields null, so callers must
// check before drawing.
TEST_F(ModelTest, DesignsMakeStretchableRowBackgrounds) {
    auto design = HVDesignModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(
        design->parseJSON(json(R"({"coddColor": "80FF0000", "chColor": "00FF00"})"), &parser, 3, &error));
    ASSERT_TRUE(design->oddBgImage());
    EXPECT_EQ(design->oddBgImage()->size(), gfx::Size(22, 26));
    // Caps of 10 out of 22 and 12 out of 26 keep the left and top edges from being stretched.
    EXPECT_EQ(design->oddBgImage()->leftCapWidth(), 10);
    EXPECT_EQ(design->oddBgImage()->topCapHeight(), 12);
    EXPECT_TRUE(design->highlightBgImage());
    EXPECT_FALSE(design->evenBgImage()); // no colour, no image
    EXPECT_FALSE(design->selectionBgImage());

    // A fetch in another context makes them again there.
    ASSERT_TRUE(context->save());
    // The other context reads what was saved, so the save has to come first. The object is reached
    // there by its identifier, and its images are derived anew from the stored colours.
    auto other = store::Context::create(coordinator);
    auto fetched = std::dynamic_pointer_cast<HVDesign>(other->existingObjectWithID(design->objectID()));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->contentOddColor(), "80FF0000");
    EXPECT_TRUE(fetched->oddBgImage());
}

// A new list replaces the launchers as a whole, without merging by identifier and without rolling
// back when an element fails.
TEST_F(ModelTest, LauncherListsReplaceTheLaunchers) {
    auto module = HVLauncherModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(module->parseJSON(json(R"({"list": [{"id": 1}, {"id": 2}]})"), &parser, 4, &error));
    EXPECT_EQ(module->launchers().size(), 2u);
    // A failure on the second element leaves the first created and the old ones deleted.
    EXPECT_FALSE(module->parseJSON(json(R"({"list": [{"id": 3}, {"id": "x"}]})"), &parser, 4, &error));
    ASSERT_EQ(module->launchers().size(), 1u);
    EXPECT_EQ(module->launchers()[0]->idValue(), 3);
    // A "list" that is no array is ignored and reported as success, so launcher 3 stays.
    ASSERT_TRUE(module->parseJSON(json(R"({"list": 1})"), &parser, 4, &error));
    EXPECT_EQ(module->launchers().size(), 1u);
}

// Notifications are merged by identifier, unlike launcher lists: n2 is missing from the second
// list and stays, so adding n3 takes the count from 2 to 3. An entry without a title takes the
// event's name, and the number 3 in the first list is skipped.
TEST_F(ModelTest, NotificationsKeepTheirFlags) {
    event->setName("Fair");
    ASSERT_TRUE(event->parseNotificationsJSON(
        json(R"([{"id": "n1", "title": "Hello", "date": 1400659200000}, {"id": "n2"}, 3])"), 4, &error));
    ASSERT_EQ(event->notifications().size(), 2u);
    for (const auto& n : event->notifications()) {
        EXPECT_TRUE(n->unreadValue());
        EXPECT_FALSE(n->hiddenValue());
        if (n->id() == "n2")
            EXPECT_EQ(n->title(), "Fair");
        else
            EXPECT_EQ(n->date()->seconds, 1400659200);
        // Marking each one as read lets the next import show that flags are kept, since a new
        // notification starts unread.
        n->setUnreadValue(false);
    }
    ASSERT_TRUE(event->parseNotificationsJSON(json(R"([{"id": "n1"}, {"id": "n3"}])"), 4, &error));
    ASSERT_EQ(event->notifications().size(), 3u);
    // Only n3 is new and therefore unread; n1 was updated and n2 not mentioned, and both stay
    // read.
    for (const auto& n : event->notifications())
        EXPECT_EQ(n->unreadValue(), n->id() == "n3") << n->id();
    // The top level must be an array; an empty object is a failure, not an empty list.
    EXPECT_FALSE(event->parseNotificationsJSON(json(R"({})"), 4, &error));

    // Without an event name the title is the localised default.
    event->setName("");
    ASSERT_TRUE(event->parseNotificationsJSON(json(R"([{"id": "n4"}])"), 4, &error));
    for (const auto& n : event->notifications()) {
        if (n->id() == "n4") {
            EXPECT_EQ(n->title(), "Notification");
        }
    }
}

// The delta knows launchers only through its callbacks: how to read a stored identifier, create,
// remove and parse. The test supplies them for a launcher module and then checks creation, update,
// deletion and refusal on the same set of launchers.
TEST_F(ModelTest, DeltaListsCreateUpdateAndDelete) {
    auto module = HVLauncherModule::insertInManagedObjectContext(*context);
    DeltaList<HVLauncher, IntegerIdentifier> delta;
    delta.storedIdentifier = [](const HVLauncher& l) { return l.id(); };
    // A new launcher is linked to the module at once, because the next lookup is built from the
    // module's launchers. An unlinked one would be missed there and created again.
    delta.create = [&] {
        auto launcher = HVLauncher::insertInManagedObjectContext(*context);
        module->addLaunchersObject(launcher);
        return launcher;
    };
    // The launcher is unlinked as well as deleted, so that the module's list, which the lookup and
    // names() read, no longer holds it.
    delta.remove = [&](const std::shared_ptr<HVLauncher>& l) {
        module->removeLaunchersObject(l);
        context->deleteObject(l);
    };
    delta.parse = [&](const std::shared_ptr<HVLauncher>& l, const fnd::Value& element,
                      std::optional<HVError>* e) { return l->parseJSON(element, &parser, 4, e); };
    // The lookup is rebuilt for each call, so it contains the launchers that the previous call
    // created and none that it removed.
    auto apply = [&](const char* text) {
        auto lookup = delta.lookupOf(module->launchers());
        return delta.apply(json(text), lookup, &error);
    };
    // Sorting makes the comparison independent of the order in which the module returns its
    // launchers.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& l : module->launchers())
            out.push_back(std::to_string(l->idValue()) + ":" + l->name());
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_TRUE(apply(R"({"list": [{"id": 1, "name": "a"}, {"id": 2, "name": "b"}, "skipped"]})"));
    EXPECT_EQ(names(), (std::vector<std::string>{"1:a", "2:b"}));
    // Only the deletion of 2 takes effect: 99 is not stored, and "1" is a text, which does not
    // match the integer 1. Launcher 1 is then updated in place and 3 is created.
    ASSERT_TRUE(
        apply(R"({"delete": [2, 99, "1"], "list": [{"id": 1, "name": "A"}, {"id": 3, "name": "c"}]})"));
    EXPECT_EQ(names(), (std::vector<std::string>{"1:A", "3:c"}));
    ASSERT_TRUE(apply(R"({"delete": [404]})"));
    EXPECT_EQ(names(), (std::vector<std::string>{"1:A", "3:c"}));
    // An identifier listed twice is refused before anything changes, stored or not.
    for (const char* twice : {R"({"delete": [3], "list": [{"id": 5}, {"id": 6}, {"id": 5}]})",
                              R"({"list": [{"id": 1, "name": "B"}, {"id": 1, "name": "C"}]})"}) {
        // The first text also asks to delete 3, and the second lists the stored 1 twice. The names
        // stay 1:A and 3:c, so neither a deletion nor a first update has slipped through before
        // the refusal.
        EXPECT_FALSE(apply(twice)) << twice;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 110);
        EXPECT_NE(error->localizedDescription().find("is listed twice"), std::string::npos);
        EXPECT_EQ(names(), (std::vector<std::string>{"1:A", "3:c"}));
    }
    // The identifiers are fine here; the element's own parsing fails, because the number 3 cannot
    // be the name.
    EXPECT_FALSE(apply(R"({"list": [{"id": 1, "name": 3}]})"));
    EXPECT_EQ(error->code(), 110);
    ASSERT_TRUE(context->save());
}

// The event's zone drives formatters that are cached per zone. On that date Paris is two hours
// ahead of UTC, so 12:30 reads 14:30, and New York four hours behind, so the hour reads 08.
TEST_F(ModelTest, EventTimeZoneDrivesItsFormattersAndCalendar) {
    // 2024-05-01 12:30 UTC.
    const fnd::Date noon{1714566600};
    event->setTimezone(fnd::Value("Europe/Paris"));
    ASSERT_TRUE(event->timeZone());
    EXPECT_EQ(event->timeZone()->name(), "Europe/Paris");
    EXPECT_EQ(event->dateFormatterHour().string(noon), "14");
    EXPECT_EQ(event->dateFormatterTimeShort().string(noon), "14:30");
    EXPECT_EQ(event->dateFormatterDayUS().string(noon), "2024-05-01");
    EXPECT_EQ(event->calendar().timeZone().name(), "Europe/Paris");
    // The address is kept rather than the output, because a formatter rebuilt for the same zone
    // would print the same text.
    const auto* cachedHour = &event->dateFormatterHour();

    // The same name keeps the cached formatters; another name rebuilds them in the new zone.
    event->setTimezone(fnd::Value("Europe/Paris"));
    EXPECT_EQ(&event->dateFormatterHour(), cachedHour);
    event->setTimezone(fnd::Value("America/New_York"));
    EXPECT_EQ(event->dateFormatterHour().string(noon), "08");
    EXPECT_EQ(event->calendar().timeZone().name(), "America/New_York");

    // An unknown or missing name gives no zone: the device's zone serves.
    event->setTimezone(fnd::Value("Nowhere/Atlantis"));
    EXPECT_FALSE(event->timeZone());
    EXPECT_EQ(event->dateFormatterDayUS().timeZone(), fnd::TimeZone::current());
    event->setTimezone(fnd::Value());
    EXPECT_FALSE(event->timeZone());

    EXPECT_EQ(HVEventInfo::oneDayComponents().day, 1);
    EXPECT_EQ(HVEventInfo::oneHourComponents().hour, 1);
}
