/*
 * Checks the screen that shows one entity: which kind of screen a module's type leads to, how the
 * entity's fields become table sections, how openings are counted and how visit changes reach an
 * open screen. The entities come from the demo event or are put together in the fixture's store,
 * and a screen composes its sections once, so the store has to be filled first. Screens are made
 * directly, through the factory or through the registry, and the last two depend on screen makers
 * set for each kind. Those makers are static state, so the tests that use them install or remove
 * what they need before asking for a screen.
 */
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVDesignModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitEntity.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "tests/Modules/Entities/EntityFixtures.h"
#include "tests/Modules/Entities/EntityTestScreen.h"

namespace {

// Adds short readings of a composed screen to the entity fixture, so that whole lists of titles
// and field ids can be compared in one step.
class EntityBaseTest : public EntityFixtureTest {
protected:
    // Makes the test screen directly and so needs no screen maker, unlike the factory and the
    // registry.
    std::shared_ptr<EntityTestScreen> screenFor(const std::shared_ptr<HVEntity>& entity) {
        return HVEntityBaseViewController::make<EntityTestScreen>(entity);
    }
    static std::vector<std::string> titles(const EntityTestScreen& screen) {
        std::vector<std::string> out;
        for (const auto& section : screen.sections())
            out.push_back(section->title);
        return out;
    }
    // Reads the ids in row order, so one comparison covers both the selection and the order of the
    // fields. The cast is unchecked and relies on the rows being entity rows, as they are in
    // sections composed from an entity's fields.
    static std::vector<std::string> fieldIds(const HVTableViewSection& section) {
        std::vector<std::string> out;
        for (const auto& row : section.rows)
            out.push_back(static_cast<HVEntityTableViewRow&>(*row).field()->entityFieldDescription()->id());
        return out;
    }
};

// Remembers the kind whose maker created it, which lets a test see which maker the factory called.
class KindScreen : public EntityTestScreen {
public:
    KindScreen(std::shared_ptr<HVEntity> entity, HVEntityScreenKind kind)
        : EntityTestScreen(std::move(entity)), kind(kind) {}
    HVEntityScreenKind kind;
};

} // namespace

TEST_F(EntityBaseTest, TheFactoryPicksTheScreenByTheExactModuleType) {
    // The type is compared as it stands: "Abstract" with a capital or "abstract " with a trailing
    // space is not "abstract" and falls back to Detail, as do unknown and empty types.
    const std::pair<std::string, HVEntityScreenKind> cases[] = {
        {"abstract", HVEntityScreenKind::Abstract}, {"news", HVEntityScreenKind::News},
        {"Abstract", HVEntityScreenKind::Detail},   {"NEWS", HVEntityScreenKind::Detail},
        {"abstract ", HVEntityScreenKind::Detail},  {"generic", HVEntityScreenKind::Detail},
        {"", HVEntityScreenKind::Detail},
    };
    // A maker is set for each of the three kinds before the first screen is asked for. The lambda
    // captures the kind by value because it is called long after the loop variable is gone.
    for (auto kind : {HVEntityScreenKind::Detail, HVEntityScreenKind::Abstract, HVEntityScreenKind::News})
        HVEntityBaseViewController::setScreenMaker(kind, [kind](const std::shared_ptr<HVEntity>& entity) {
            return HVEntityBaseViewController::make<KindScreen>(entity, kind);
        });
    for (const auto& [type, kind] : cases) {
        SCOPED_TRACE(type);
        // The mapping is checked by itself first, then through a screen, so a failure tells
        // whether the mapping or the choice of maker is wrong.
        EXPECT_EQ(HVEntityBaseViewController::screenKindForModuleType(type), kind);
        auto entity = fixtureEntity(type);
        auto screen = std::dynamic_pointer_cast<KindScreen>(HVEntityBaseViewController::entityViewControllerWithEntity(entity));
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->kind, kind);
        // Compares pointers: the screen has to hold the very entity passed in, not an equal one.
        EXPECT_EQ(screen->entity(), entity);
    }
    // The demo event's three modules.
    EXPECT_EQ(std::dynamic_pointer_cast<KindScreen>(
                  HVEntityBaseViewController::entityViewControllerWithEntity(demoEntity("lns-news-e1")))
                  ->kind,
              HVEntityScreenKind::News);
    EXPECT_EQ(std::dynamic_pointer_cast<KindScreen>(
                  HVEntityBaseViewController::entityViewControllerWithEntity(demoEntity("lns-partners-e1")))
                  ->kind,
              HVEntityScreenKind::Detail);

    // Through the registry, as cards and the search reach it; nothing without a maker for the kind.
    registerEntitiesScreens(*registry);
    // Set after the registration, so this maker is the one in place whatever the registration
    // installed.
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Abstract, [](const std::shared_ptr<HVEntity>& entity) {
        return HVEntityBaseViewController::make<KindScreen>(entity, HVEntityScreenKind::Abstract);
    });
    auto viaRegistry = std::dynamic_pointer_cast<KindScreen>(registry->itemScreen(demoEntity("lns-startups-e2")));
    ASSERT_TRUE(viaRegistry);
    EXPECT_EQ(viaRegistry->kind, HVEntityScreenKind::Abstract);
    // An empty function takes the maker away, after which the same entity that worked above gives
    // no screen.
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Abstract, {});
    EXPECT_FALSE(registry->itemScreen(demoEntity("lns-startups-e2")));
    // A null entity gives a null screen, so callers can pass on a failed lookup.
    EXPECT_FALSE(HVEntityBaseViewController::entityViewControllerWithEntity(nullptr));
}

TEST_F(EntityBaseTest, APartnerShowsItsSectionsAndFieldsInOrderUnderTheModuleTitle) {
    auto partner = demoEntity("lns-partners-e4");
    ASSERT_TRUE(partner);
    auto screen = screenFor(partner);
    EXPECT_EQ(screen->title(), "Partners");
    // Guards the title check above: it would prove nothing if the partner happened to be called
    // like its module.
    EXPECT_NE(screen->title(), partner->name());
    EXPECT_EQ(screen->module(), partner->module());
    EXPECT_EQ(screen->entityModule(), partner->module());
    EXPECT_EQ(titles(*screen), (std::vector<std::string>{"Contact", "Profile", "Links"}));
    // The ids of the demo event's field descriptions begin with their module's prefix, written
    // once here to keep the lists below readable.
    const std::string m = "lns-partners-";
    EXPECT_EQ(fieldIds(*screen->sections()[0]),
              (std::vector<std::string>{m + "phone", m + "fax", m + "email", m + "web", m + "address"}));
    auto& phone = *screen->sections()[0]->rows[0];
    EXPECT_EQ(phone.type(), HVTableViewRowTypePhone);
    // The image path is compared by its ending because the folder before it depends on where the
    // data lies.
    EXPECT_TRUE(phone.imageToLoad().ends_with("entity4.png"));
    // "Partner since" holds a date and no text: its row is left out.
    EXPECT_EQ(fieldIds(*screen->sections()[1]),
              (std::vector<std::string>{m + "country", m + "about", m + "abouti18n", m + "intro", m + "page",
                                        m + "pagei18n", m + "level"}));
    auto visitModule = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    ASSERT_TRUE(visitModule);
    // The screen finds the visit module through the event, although the partner belongs to another
    // module.
    EXPECT_EQ(screen->visitModule(), visitModule);
    EXPECT_EQ(screen->visit(), visitModule->visit());
    // Title, sections and rows have been read many times by now, and still the sections were
    // composed a single time.
    EXPECT_EQ(screen->compositions, 1);
}

TEST_F(EntityBaseTest, CompositionKeepsOnlySectionsWithRowsInPriorityOrder) {
    auto entity = fixtureEntity();
    // Added out of order: priorities decide.
    auto last = addSection(entity, "Last", 9);
    auto first = addSection(entity, "First", 1);
    // This section and the three after it have to vanish, each for a different reason: blank
    // texts, a gallery without files, no field of this entity, and no field descriptions at all.
    auto blank = addSection(entity, "Blank texts", 2);
    auto noFiles = addSection(entity, "Gallery without files", 3);
    auto noFields = addSection(entity, "No field of this entity", 4);
    addSection(entity, "No descriptions", 5);
    // Two sections share priority 6, which would make one of them disappear if sections were kept
    // in a map keyed by priority.
    auto tieA = addSection(entity, "Tie A", 6);
    auto tieB = addSection(entity, "Tie B", 6);

    // The fields go in with priorities 3, 1 and 2, so an order that merely followed insertion
    // would fail.
    addField(entity, addDescription(first, "f-c", "text", 3), "Third");
    addField(entity, addDescription(first, "f-a", "text", 1), "First");
    addField(entity, addDescription(first, "f-b", "text", 2), "Second");
    // A text of spaces counts as empty. Here it costs the section one row, while in the section of
    // blank texts it costs the section itself.
    addField(entity, addDescription(first, "f-blank", "text", 4), "   ");
    addField(entity, addDescription(last, "l-a", "phone", 0), "+33 1 00");
    addField(entity, addDescription(blank, "b-a", "text", 0), " \t");
    addField(entity, addDescription(blank, "b-b", "html", 1), "");
    // The field has a text, but a gallery is judged by its files, so the text does not save the
    // row.
    addField(entity, addDescription(noFiles, "g-a", "gallery", 0), "Photos");
    addDescription(noFields, "n-a", "text", 0);
    // The description has a field, but that field belongs to no entity, so looking at the
    // description alone would wrongly fill the section.
    addField(nullptr, noFields->entityFieldDescriptions().front(), "Someone else's");
    addField(entity, addDescription(tieA, "ta", "text", 0), "A");
    addField(entity, addDescription(tieB, "tb", "text", 0), "B");
    // A field whose description belongs to no section is not shown.
    addField(entity, addDescription(nullptr, "orphan", "text", 0), "Orphan");

    auto screen = screenFor(entity);
    auto got = titles(*screen);
    // Of eight sections four remain: "First", the two ties and "Last". The test stops here on
    // another count because the lines below index into the list.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "First");
    // Two sections of one priority both appear, in either order.
    EXPECT_TRUE((std::vector<std::string>(got.begin() + 1, got.begin() + 3) ==
                 std::vector<std::string>{"Tie A", "Tie B"}) ||
                (std::vector<std::string>(got.begin() + 1, got.begin() + 3) ==
                 std::vector<std::string>{"Tie B", "Tie A"}));
    EXPECT_EQ(got[3], "Last");
    // "f-blank" is absent although its section is shown, and the rest follow their priorities.
    EXPECT_EQ(fieldIds(*screen->sections()[0]), (std::vector<std::string>{"f-a", "f-b", "f-c"}));
    EXPECT_EQ(screen->sections()[0]->rows[0]->title(), "First");
    // The row type comes from the description's type, so the "phone" field in the last section
    // gives a phone row.
    EXPECT_EQ(screen->sections()[3]->rows[0]->type(), HVTableViewRowTypePhone);

    // The composition runs once: a later change of the store does not show.
    addField(entity, addDescription(blank, "b-c", "text", 2), "Now filled");
    // "Blank texts" now has a field with text and would make a fifth section if the screen
    // composed again.
    EXPECT_EQ(titles(*screen).size(), 4u);
}

TEST_F(EntityBaseTest, AModuleWithoutSectionsGivesAnEmptyScreen) {
    auto entity = fixtureEntity();
    addField(entity, addDescription(nullptr, "orphan", "text", 0), "Orphan");
    auto screen = screenFor(entity);
    EXPECT_TRUE(screen->sections().empty());
    EXPECT_EQ(screen->title(), "Fixture module");
    // Also puts the empty screen on display, to show that a table without sections can be laid out
    // and that the title still appears.
    show(HVNavigationControllerIPhone::make(screen));
    EXPECT_TRUE(driver.find("Fixture module"));
}

TEST_F(EntityBaseTest, EveryOpeningCountsOnceWithTheEntityId) {
    registerEntitiesScreens(*registry);
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Detail, [](const std::shared_ptr<HVEntity>& e) {
        return HVEntityBaseViewController::make<EntityTestScreen>(e);
    });
    // Without a maker for News, the news entity near the end yields no screen.
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::News, {});
    // Takes away what has been recorded so far, so that the final reading holds just the openings
    // made below.
    services->take("stat");
    auto partner = demoEntity("lns-partners-e3");
    // The partner is opened directly, through the factory and through the registry. Each way must
    // count once, so the longer ways may not add a count of their own.
    screenFor(partner);
    HVEntityBaseViewController::entityViewControllerWithEntity(partner);
    registry->itemScreen(partner);
    // A screen the factory cannot make counts nothing.
    HVEntityBaseViewController::entityViewControllerWithEntity(demoEntity("lns-news-e2"));
    // The vector holds the same line three times; a fourth line from the failed news screen would
    // break the comparison.
    EXPECT_EQ(services->take("stat"), (std::vector<std::string>(3, "stat FLNS lns-partners-e3")));
}

TEST_F(EntityBaseTest, VisitChangesMadeAnywhereReachTheVisitActionsUntilTheScreenGoes) {
    auto partner = demoEntity("lns-partners-e5");
    auto screen = screenFor(partner);
    // Making the screen is not a change of the visit, so the count starts at 0 and the later
    // numbers are exact.
    ASSERT_EQ(screen->visitActionUpdates, 0);

    auto record = HVVisitEntity::insertInManagedObjectContext(*context);
    partner->setVisit(record);
    EXPECT_EQ(screen->visitActionUpdates, 1);
    // Removing the visit is a change as much as setting it, which is why the count rises by one
    // each time.
    partner->setVisit(nullptr);
    EXPECT_EQ(screen->visitActionUpdates, 2);
    // From the record's side of the relationship, and by deleting it.
    record->setEntityObject(partner);
    EXPECT_EQ(screen->visitActionUpdates, 3);
    // The count is read after the save, so deleting and saving together may give one update, not
    // two.
    context->deleteObject(record);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(screen->visitActionUpdates, 4);
    EXPECT_FALSE(partner->visit());

    // Other fields of the entity do not count.
    partner->setName(fnd::Value("Renamed"));
    // The observation is tied to the visit alone; renaming the entity leaves the count at 4.
    EXPECT_EQ(screen->visitActionUpdates, 4);

    // Gone: the observation ended with it.
    screen.reset();
    // Nothing is compared here. The change has to go through without reaching the destroyed
    // screen, which would otherwise be called through a dangling pointer.
    partner->setVisit(HVVisitEntity::insertInManagedObjectContext(*context));
}

TEST_F(EntityBaseTest, TheScreenKeepsTheEventDesignWhateverItsModuleHas) {
    auto partner = demoEntity("lns-partners-e1");
    auto design = HVDesignModule::insertInManagedObjectContext(*context);
    design->setHeaderBgColor(fnd::Value("ff0000"));
    // The module gets its design before the screen is made, so the screen has the chance to pick
    // it up and must not.
    partner->module()->setDesign(design);
    auto screen = screenFor(partner);
    show(HVNavigationControllerIPhone::make(screen));
    EXPECT_EQ(screen->module(), partner->module());
    // Both sides are brought to the common base type, so that the comparison is between addresses
    // of the same kind of object.
    EXPECT_EQ(screen->design().get(), static_cast<HVDesign*>(event->designModule().get()));
    EXPECT_NE(screen->design().get(), static_cast<HVDesign*>(design.get()));
}
