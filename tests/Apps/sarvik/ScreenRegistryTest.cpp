/*
 * Checks that the screens installed by sarvik::installScreens cover what the application performs.
 * The first test gathers operation names into one set, from the fixture's event, from the event
 * folders under Resources and from a fixed list, then asks for each whether it resolves or is
 * listed as not built. The others tap a menu entry that has no screen, look up the typed opener
 * slots, and follow a linked entity from a card to its screen. Each test calls installScreens on
 * the fixture's registry first, since the lookups that follow depend on it.
 */
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVAbstractReaderOpener.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVCardViewController.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVCommentsOpener.h"
#include "Base/UI/HVContactOpener.h"
#include "Base/UI/HVDocumentationOpener.h"
#include "Base/UI/HVEntityListOpener.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVPicturePagerOpener.h"
#include "Base/UI/HVSocialSharing.h"
#include "Base/UI/HVTableViewSection.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "tests/Apps/sarvik/ScreensNotBuiltYet.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tools/eventserver/EventServer.h"

#include <set>

namespace {

// The operations that a module opens through, as the menu and the dispatch perform them; none for the
// modules that open no screen.
std::vector<std::string> operationsOfModule(const std::string& name) {
    // Answered before the general rule below, because this module is opened with an id and its
    // operation takes an argument.
    if (name == "lns")
        return {"goToEntityModuleWithId:"};
    // One launcher launches its event; several are listed on a screen of their own.
    if (name == "events-launcher")
        return {"goToLauncherModule:"};
    // An empty result adds nothing to the collected set, so these modules are never asked for a
    // screen.
    if (name == "beacon" || name == "screensaver")
        return {};
    // The remaining names go through the application's own naming function, so the test follows
    // its rule instead of repeating it.
    auto operation = HVViewController::operationNameWithModuleName(name, "", false);
    // The menus open the pages of these modules, alone or as tabs.
    if (name == "info" || name == "media" || name == "live")
        return {operation, "pages of " + name};
    return {operation};
}

// What the rest of the application performs besides the module entries: ad targets, links, notifications,
// the visit lists, the about option, the submodules and the resumed openings.
const char* const otherOperations[] = {
    "goToExhibitorFromViewController:",
    "goToExhibitorId:fromViewController:",
    "goToProductFromViewController:",
    "goToProductId:fromViewController:",
    "goToSpeakerFromViewController:",
    "goToSpeakerId:fromViewController:",
    "goToSchedulerFromViewController:",
    "goToSchedulerId:fromViewController:",
    "goToSchedulerNowFromViewController:",
    "goToInfoDesc",
    "goToInfoAccess",
    "goToInfoPartners",
    "goToInfoPartnerId:fromViewController:",
    "goToLiveNews",
    "goToLiveWall",
    "goToLiveTwitter",
    "goToWebUrl:fromViewController:",
    "goToBadgeInternal",
    "goToNetworkingInternal",
    "goToPhotoboothWithModuleId:",
    "goToEntityWithId:",
    "goToNotifcenter",
    "goToCredits",
    "goToVisit",
};

class ScreenRegistryTest : public ScreenTest {
protected:
    // The operations the modules and menu entries of an event perform.
    static void collect(const HVEvent& event, std::set<std::string>& out) {
        // The set drops duplicates: a module that is also a menu entry, or that occurs in several
        // events, is checked once.
        for (const auto& module : event.modules())
            for (auto& operation : operationsOfModule(module->name()))
                out.insert(operation);
        // The cast gives null when the event has no such module or it is of another type; then
        // only the modules themselves are collected.
        if (auto menu = std::dynamic_pointer_cast<HVMenuModule>(event.moduleWithName("menu"))) {
            // `auto` makes a copy, so appending the top buttons leaves the menu's own list as it
            // was.
            auto entries = menu->menuButtons();
            for (const auto& entry : menu->topButtons())
                entries.push_back(entry);
            for (const auto& entry : entries)
                for (auto& operation : operationsOfModule(entry->module()))
                    out.insert(operation);
        }
    }

    // Imports an event the stand-in serves into a store of its own.
    bool collectServed(const eventserver::EventContent& content, std::set<std::string>& out) {
        // A separate coordinator and in-memory store keep the imported objects out of the
        // fixture's context, which holds the event the other checks use.
        auto served = store::Context::create([&] {
            auto c = store::Coordinator::create(eventModel());
            c->addInMemoryStore();
            return c;
        }());
        auto ev = HVEvent::insertInManagedObjectContext(*served);
        ImportOperation import;
        import.setEvent(ev);
        std::optional<HVError> error;
        // The event is parsed first and its modules second; when the first fails, the second is
        // not tried and nothing is collected.
        if (!ev->parseJSON(fnd::parseJSON(content.eventJSON), &import, 3, &error) ||
            !ev->parseModulesJSON(fnd::parseJSON(content.modulesJSON), &import, 4, &error))
            return false;
        // Only strings go into `out`, so nothing in it refers to the local context once this
        // returns.
        collect(*ev, out);
        return true;
    }
};

} // namespace

TEST_F(ScreenRegistryTest, EveryModuleOfTheDemoAndServedEventsOpensThroughTheRegistryOrIsListedAsNotBuilt) {
    sarvik::installScreens(*registry);
    ASSERT_TRUE(registry->menuFactory());

    std::set<std::string> performed;
    collect(*event, performed);
    std::size_t served = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SARVIK_SOURCE_DIR "/Resources")) {
        // `rfind` with position 0 is a prefix test: "EventX" gives 0 and is loaded, while
        // "MyEvent" gives npos and is skipped, as are plain files.
        if (!entry.is_directory() || entry.path().filename().string().rfind("Event", 0) != 0)
            continue;
        SCOPED_TRACE(entry.path().string());
        std::string error;
        auto content = eventserver::EventServer::loadEventFolder(entry.path(), &error);
        // A folder that can't be loaded ends the test here, because a set with operations missing
        // would make the later checks weaker.
        ASSERT_TRUE(content) << error;
        ASSERT_TRUE(collectServed(*content, performed));
        ++served;
    }
    // Without this, a Resources folder with no matching directory would let the test pass on the
    // fixture's event alone.
    EXPECT_GE(served, 1u);
    for (const char* operation : otherOperations)
        performed.insert(operation);

    // A plain base controller is asked, so no operation can be answered by a subclass's own
    // method.
    auto screen = std::make_shared<HVViewController>();
    auto resolves = [&](const std::string& name) {
        // The prefix has nine characters: "pages of info" leaves "info", which is looked up among
        // the registered pages instead of as an operation.
        if (name.rfind("pages of ", 0) == 0)
            return static_cast<bool>(registry->pages(name.substr(9)));
        return screen->respondsToOperation(name);
    };
    // The list is checked both ways: a listed name must not resolve, an unlisted one must, and a
    // listed name that nothing performs fails too. While the list is empty, every performed name
    // has to resolve.
    for (const auto& name : performed) {
        SCOPED_TRACE(name);
        if (screensNotBuiltYet.count(name))
            EXPECT_FALSE(resolves(name)) << "registered now: remove it from ScreensNotBuiltYet.h";
        else
            EXPECT_TRUE(resolves(name)) << "no screen registered and not listed as not built yet";
    }
    // The list names only what something performs.
    for (const auto& name : screensNotBuiltYet)
        EXPECT_TRUE(performed.count(name)) << name << " is performed by nothing";
}

TEST_F(ScreenRegistryTest, AMenuEntryWithoutAScreenLogsItsNameAndStaysOnTheMenu) {
    sarvik::installScreens(*registry);
    // An entry of a module that no library opens, first on the menu's first page.
    auto entry = HVMenuButton::insertInManagedObjectContext(*context);
    entry->setTitle(fnd::Value("Unbuilt"));
    entry->setModule(fnd::Value("unbuilt"));
    entry->setIndexValue(-1);
    menuModule()->moduleButtonsSet().add(entry);
    const std::string title = "Unbuilt", operation = "goToUnbuilt";
    // The rest of the test means something only while this operation is unregistered.
    ASSERT_FALSE(registry->contains(operation));
    std::vector<std::string> lines;
    // Keeps only the lines about missing screens, so that other logging can't upset the exact
    // comparison at the end.
    auto previous = fnd::setLogSink([&](std::string_view line) {
        if (line.find("No screen") != std::string_view::npos)
            lines.emplace_back(line);
    });
    auto menu = std::dynamic_pointer_cast<HVMenuViewController>(registry->menuFactory()("grid"));
    ASSERT_TRUE(menu);
    auto nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    // The title is looked up afresh in each pass and only buttons are tapped, not other views with
    // the same text. One log line is expected in all, so tapping again must not add a second.
    for (int i = 0; i < 2; ++i)
        for (const auto& view : driver.findAll(title))
            if (auto button = std::dynamic_pointer_cast<HVButton>(view)) {
                driver.tap(driver.screenCenter(*button));
                driver.settle();
            }
    fnd::setLogSink(previous);
    EXPECT_EQ(nav->topViewController(), menu);
    // The whole list is compared: no line means the tap never reached the dispatch, and the one
    // expected reads: No screen registered for "goToUnbuilt".
    EXPECT_EQ(lines, std::vector<std::string>{"No screen registered for \"" + operation + "\""});
}

TEST_F(ScreenRegistryTest, EveryTypedSlotIsFilledByTheModuleThatOwnsItsScreen) {
    sarvik::installScreens(*registry);
    // Each slot's label is paired with whether an opener was found, so the loop below can name
    // every empty slot in one run.
    const std::vector<std::pair<const char*, bool>> slots = {
        {HVAbstractReaderSlot::what, registry->opener<HVAbstractReaderSlot>() != nullptr},
        {HVAuthenticationSlot::what, registry->opener<HVAuthenticationSlot>() != nullptr},
        {HVCommentsScreenSlot::what, registry->opener<HVCommentsScreenSlot>() != nullptr},
        {HVConferenceListSlot::what, registry->opener<HVConferenceListSlot>() != nullptr},
        {HVDocumentationSlot::what, registry->opener<HVDocumentationSlot>() != nullptr},
        {HVEntityFilterListSlot::what, registry->opener<HVEntityFilterListSlot>() != nullptr},
        {HVMapScreenSlot::what, registry->opener<HVMapScreenSlot>() != nullptr},
        {HVNewContactSlot::what, registry->opener<HVNewContactSlot>() != nullptr},
        {HVNoteScreenSlot::what, registry->opener<HVNoteScreenSlot>() != nullptr},
        {HVPartnerListSlot::what, registry->opener<HVPartnerListSlot>() != nullptr},
        {HVPicturePagerSlot::what, registry->opener<HVPicturePagerSlot>() != nullptr},
        {HVSocialNetworkSelectionSlot::what, registry->opener<HVSocialNetworkSelectionSlot>() != nullptr},
        {HVTextEditSlot::what, registry->opener<HVTextEditSlot>() != nullptr},
        {HVVideoScreenSlot::what, registry->opener<HVVideoScreenSlot>() != nullptr},
    };
    for (const auto& [what, installed] : slots)
        EXPECT_TRUE(installed) << what;
    // The card slot is looked up per entity name, so one registered card doesn't vouch for the
    // others.
    for (const char* entity : {"HVExhibitor", "HVProduct", "HVSpeaker", "HVConference", "HVPartner"})
        EXPECT_TRUE(registry->opener<HVCardSlot>(entity)) << entity;
}

TEST_F(ScreenRegistryTest, ALinkedEntityOnACardOpensTheScreenItsModuleRegistered) {
    sarvik::installScreens(*registry);
    store::FetchRequest request{"HVExhibitor"};
    request.predicate = store::Predicate::format("id == %@", store::Any(fnd::Value(1)));
    auto exhibitors = context->fetch(request);
    ASSERT_EQ(exhibitors.size(), 1u);
    auto exhibitor = exhibitors.front();
    // The link is set before the card is made, so that the card's sections can include it.
    exhibitor->setValue("entities", fnd::Value("lns-startups-e1"));
    store::FetchRequest entityRequest{"HVEntity"};
    entityRequest.predicate = store::Predicate::format("id == %@", store::Any(fnd::Value("lns-startups-e1")));
    auto entities = context->fetch(entityRequest);
    ASSERT_EQ(entities.size(), 1u);
    // The row is found on screen by this name, so it is read from the entity rather than written
    // out here.
    const std::string name(entities.front()->attributeValue("name").asText());

    // The card as the program makes it, in a navigation as a list would push it.
    auto card = std::dynamic_pointer_cast<HVCardViewController>(cardViewControllerWithItem(exhibitor));
    ASSERT_TRUE(card);
    auto nav = HVNavigationControllerIPhone::make(card);
    show(nav);
    // The linked entities come last: scrolled to the end of the card, as a visitor would.
    ASSERT_FALSE(card->sections().empty());
    const auto& last = card->sections().back();
    // The scroll below aims at the last section, so this makes sure that it is the one with the
    // linked entities.
    ASSERT_EQ(last->type, HVTableViewSectionTypeEntities);
    // Section indexes start at 0: with five sections the target is {4, 0}, the first linked
    // entity.
    card->tableView()->scrollToRowAtIndexPath({int(card->sections().size()) - 1, 0},
                                              ui::TableViewScrollPosition::Middle, false);
    driver.settle();
    ASSERT_TRUE(driver.tap(name)) << driver.lastError();
    driver.wait(1);
    // If the tap pushed nothing, the card is still on top and the cast is expected to give null.
    auto opened = std::dynamic_pointer_cast<HVEntityBaseViewController>(nav->topViewController());
    ASSERT_TRUE(opened) << "the row opened nothing";
    // The right kind of screen isn't enough: it must show the very entity that was linked.
    EXPECT_EQ(opened->entity(), entities.front());
}
