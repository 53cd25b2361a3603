/*
 * Checks how stored model objects are created, read, observed and linked, and how JSON values are
 * mapped onto their attributes. The tests build their objects in the fixture's context, then write
 * through accessors, relationship sets or JSON mapping and read the result back. The two
 * table-driven tests run their cases in order on shared objects, so a value accepted by one case
 * is what the next one starts from. A refused value must report code 110 with a message saying
 * what could not be mapped.
 */
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEventInfo.h"
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/Model/HVModuleSetting.h"
#include "Base/Model/HVNote.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Store/Any.h"
#include "ModelTestSupport.h"

TEST_F(ModelTest, BothCreationPathsGiveTheSameEntity) {
    auto a = HVLauncher::insertInManagedObjectContext(*context);
    auto b = context->insert<HVLauncher>("HVLauncher");
    ASSERT_TRUE(a && b);
    // Compares addresses, not just names: both paths must lead to one shared entity description.
    EXPECT_EQ(&a->entity(), &b->entity());
    EXPECT_EQ(a->entity().name(), HVLauncher::entityName());
    EXPECT_EQ(HVLauncher::entityInManagedObjectContext(*context), &a->entity());
    // Every module table entry makes an object of its own entity.
    for (auto name : HVEvent::moduleNames()) {
        auto moduleClass = HVEvent::moduleClassWithModuleName(name);
        // Stops the test here, since the next line dereferences the pointer.
        ASSERT_TRUE(moduleClass) << name;
        auto module = moduleClass->insert(*context);
        ASSERT_TRUE(module) << name;
        EXPECT_EQ(module->entity().name(), moduleClass->entityName);
    }
    // Pins the size of the table, as the loop alone would also pass if entries were lost or the
    // list were empty. Adding a module means raising this number.
    EXPECT_EQ(HVEvent::moduleNames().size(), 19u);
}

TEST_F(ModelTest, ScalarAccessorsBoxAndUnbox) {
    auto launcher = HVLauncher::insertInManagedObjectContext(*context);
    // An unset attribute reads as 0 through the scalar accessor while the boxed one still tells it
    // apart as null.
    EXPECT_EQ(launcher->idValue(), 0);
    EXPECT_TRUE(launcher->id().isNull());
    launcher->setIdValue(7);
    EXPECT_EQ(launcher->id(), fnd::Value(7));
    EXPECT_EQ(launcher->primitiveIdValue(), 7);

    auto setting = HVModuleSetting::insertInManagedObjectContext(*context);
    EXPECT_FALSE(setting->boolValueValue());
    EXPECT_EQ(setting->floatValueValue(), 0.f);
    setting->setFloatValueValue(1.5f);
    setting->setBoolValueValue(true);
    // 1.5 is exact both as a float and as a double, so the boxed value compares equal without a
    // tolerance.
    EXPECT_EQ(setting->floatValue(), fnd::Value(1.5));
    EXPECT_TRUE(setting->boolValueValue());

    // The primitive setter writes without counting as a change.
    ASSERT_TRUE(context->save());
    // The save comes first so that pending changes from the insertion and the setters above do not
    // blur the check on what this write records.
    setting->setPrimitiveIntValueValue(4);
    EXPECT_EQ(setting->intValueValue(), 4);
    EXPECT_FALSE(setting->changedValues().count("intValue"));
}

TEST_F(ModelTest, ObserversOfScalarAccessorsHearTheAttribute) {
    // The scalar name depends on the boxed attribute, which is how a change of id reaches an
    // observer of idValue. A plain attribute such as name depends on nothing else and gives an
    // empty list.
    EXPECT_EQ(HVLauncher::keyPathsForValuesAffectingValueForKey("idValue"), std::vector<std::string>{"id"});
    EXPECT_EQ(HVEvent::keyPathsForValuesAffectingValueForKey("borneValue"),
              std::vector<std::string>{"borne"});
    EXPECT_TRUE(HVEvent::keyPathsForValuesAffectingValueForKey("name").empty());

    auto launcher = HVLauncher::insertInManagedObjectContext(*context);
    std::vector<std::string> heard;
    // The observation is held in a variable while id changes. heard is declared before it and so
    // outlives it, which the captured reference needs.
    auto observation =
        launcher->observe("idValue", [&](store::Object&, const std::string& key) { heard.push_back(key); });
    launcher->setId(3);
    EXPECT_FALSE(heard.empty());
}

// Mapping skips Object::setValue only for a class that keeps it: a hand-written setter still runs, and a value
// stored straight into its attribute is still heard and recorded.
TEST_F(ModelTest, MappedValuesReachHandWrittenSettersAndObservers) {
    EXPECT_FALSE(context->entity("HVConference")->keepsObjectSetValue());
    // Fatal on purpose: if HVLauncher did not keep the inherited setter, the rest would pass
    // through it and prove nothing about storing directly.
    ASSERT_TRUE(context->entity("HVLauncher")->keepsObjectSetValue());

    auto launcher = HVLauncher::insertInManagedObjectContext(*context);
    std::vector<std::string> heard;
    auto observation =
        launcher->observe("name", [&](store::Object&, const std::string& key) { heard.push_back(key); });
    ASSERT_TRUE(launcher->parseJSON(json(R"({"id": 4, "name": "Fair"})"), &parser, 3, &error));
    // Exactly one entry: name is reported once, and the id mapped from the same JSON does not
    // reach this observer.
    EXPECT_EQ(heard, std::vector<std::string>{"name"});
    EXPECT_EQ(launcher->name(), "Fair");
    EXPECT_TRUE(launcher->isChanged("name"));
}

TEST_F(ModelTest, ToManySetsAreLive) {
    auto menu = HVMenuModule::insertInManagedObjectContext(*context);
    auto button = HVMenuButton::insertInManagedObjectContext(*context);
    // Adding through the set writes the relationship itself and its inverse, so button->menu() is
    // filled without being assigned. Removing through the module clears both sides again.
    menu->moduleButtonsSet().add(button);
    EXPECT_EQ(button->menu(), menu);
    EXPECT_EQ(menu->moduleButtons().size(), 1u);
    menu->removeModuleButtonsObject(button);
    EXPECT_TRUE(menu->moduleButtonsSet().empty());
    EXPECT_FALSE(button->menu());
}

TEST_F(ModelTest, StoredObjectsRefuseValuesOfTheWrongType) {
    auto launcher = HVLauncher::insertInManagedObjectContext(*context);
    struct Case {
        const char* json;
        bool accepted;
    };
    // All cases write to the same launcher. The unknown key counts as accepted: mapping passes
    // over it without an error.
    for (const auto& c :
         {Case{R"({"name": 12})", false}, Case{R"({"id": "12"})", false}, Case{R"({"id": 12.5})", false},
          Case{R"({"start": "2014-05-21T10:00:00+0200"})", true}, Case{R"({"id": true})", true},
          Case{R"({"name": "Fair"})", true}, Case{R"({"unknown": [1]})", true}}) {
        // Without the reset, the error of an earlier refused case would satisfy the check for a
        // later one.
        error.reset();
        EXPECT_EQ(launcher->parseJSON(json(c.json), &parser, 3, &error), c.accepted) << c.json;
        if (!c.accepted) {
            ASSERT_TRUE(error) << c.json;
            EXPECT_EQ(error->code(), 110);
            EXPECT_TRUE(error->localizedDescription().starts_with("cannot map "))
                << error->localizedDescription();
        }
    }
    // The 1 comes from the case that maps true to id, as a boolean fills an integer attribute with
    // 0 or 1. The refused "12" and 12.5 left nothing behind.
    EXPECT_EQ(launcher->idValue(), 1);
    EXPECT_EQ(launcher->name(), "Fair");
    EXPECT_TRUE(launcher->start());

    // Numbers fill booleans, integers fill reals.
    ASSERT_TRUE(
        event->parseJSON(json(R"({"event": {"data": {"borne": 1, "lat": 48}}})"), &parser, 3, &error));
    EXPECT_TRUE(event->borneValue());
    // The integer 48 arrives under the key "lat" and is held as the real 48.0.
    EXPECT_EQ(event->lattitude(), fnd::Value(48.0));
}

// A number its attribute cannot hold is refused with the error of a wrong type, naming the entity and the key,
// instead of being stored saturated or wrapped; the attribute keeps what it held.
TEST_F(ModelTest, NumbersBeyondTheirAttributeAreRefusedLikeWrongTypes) {
    auto launcher = HVLauncher::insertInManagedObjectContext(*context);
    auto menu = HVMenuModule::insertInManagedObjectContext(*context);
    auto note = HVNote::insertInManagedObjectContext(*context);
    auto account = HVAccount::insertInManagedObjectContext(*context);
    auto info = HVEventInfo::insertInManagedObjectContext(*context);
    // Only start has an option: its numbers go through the date transformer, while the other keys
    // are mapped without one.
    const MapperOptionTable dates{{"start", MapperOptions::transformer(transformers::date(4))}};
    struct Case {
        // A plain pointer, valid because the shared pointers above hold the objects until the test
        // ends.
        store::Object* object;
        const char* json;
        // Looked up as a part of the description, so a case can give just the tail and leave open
        // how the number is printed.
        const char* message; // nullptr: accepted
    };
    // The cases sit on both sides of each limit: id takes 2147483647 but not 2147483648,
    // linesCount takes -32768 but not 32768, rating takes 65535 but not 65536. Negative numbers
    // are refused for id and the version keys, yet -0.0 passes as zero.
    const Case cases[] = {
        {launcher.get(), R"({"id": 1e30})", "cannot map 1e+30 to key id of object HVLauncher"},
        {launcher.get(), R"({"id": 2147483648})", "cannot map 2147483648 to key id of object HVLauncher"},
        {launcher.get(), R"({"id": -2147483649})", "cannot map -2147483649 to key id of object HVLauncher"},
        {launcher.get(), R"({"id": 9223372036854775808})", "to key id of object HVLauncher"},
        {launcher.get(), R"({"id": 2147483647})", nullptr},
        {launcher.get(), R"({"id": -1})", "cannot map -1 to key id of object HVLauncher"},
        {launcher.get(), R"({"id": -0.0})", nullptr},
        {launcher.get(), R"({"id": 0})", nullptr},
        {info.get(), R"({"version": -1})", "cannot map -1 to key version of object HVEventInfo"},
        {info.get(), R"({"modulesVersion": -3.0})", "to key modulesVersion of object HVEventInfo"},
        {info.get(), R"({"version": 12})", nullptr},
        {launcher.get(), R"({"start": 1e300})", "cannot map 1e+300 to key start of object HVLauncher"},
        {launcher.get(), R"({"start": -1e19})", "to key start of object HVLauncher"},
        {launcher.get(), R"({"start": 1400000000000})", nullptr},
        {menu.get(), R"({"linesCount": 32768})", "cannot map 32768 to key linesCount of object HVMenuModule"},
        {menu.get(), R"({"linesCount": -32768})", nullptr},
        {note.get(), R"({"rating": 65536})", "cannot map 65536 to key rating of object HVNote"},
        {note.get(), R"({"rating": 65535})", nullptr},
        {account.get(), R"({"lastUpdate": 9223372036854775808})", "to key lastUpdate of object HVAccount"},
        {account.get(), R"({"lastUpdate": 1e19})", "cannot map 1e+19 to key lastUpdate of object HVAccount"},
        {account.get(), R"({"lastUpdate": 9223372036854775807})", nullptr},
    };
    for (const auto& c : cases) {
        // Each case has a single key, so the first entry of its JSON names the attribute to watch.
        const auto before = c.object->attributeValue(json(c.json).asDictionary().begin()->first);
        error.reset();
        const bool mapped = mapJSON(json(c.json), *c.object, &dates, 4, &error);
        EXPECT_EQ(mapped, !c.message) << c.json;
        if (!c.message)
            continue;
        ASSERT_TRUE(error) << c.json;
        EXPECT_EQ(error->code(), 110);
        EXPECT_NE(error->localizedDescription().find(c.message), std::string::npos)
            << error->localizedDescription();
        // The value kept is that of the last accepted case. When -1 is refused, for example, id
        // must still hold 2147483647.
        EXPECT_EQ(c.object->attributeValue(json(c.json).asDictionary().begin()->first), before) << c.json;
    }
    // The last accepted id was 0, which replaced the earlier 2147483647.
    EXPECT_EQ(launcher->idValue(), 0);
    EXPECT_EQ(note->ratingValue(), 65535);
    // Shows that large integers are not passed through a double, which would round this one up to
    // 9223372036854775808, one past the limit.
    EXPECT_EQ(account->lastUpdateValue(), INT64_MAX);
}
