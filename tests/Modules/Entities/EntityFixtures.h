// Small fixtures of generic entities for the tests of the entity screens: descriptions and fields of any
// type added to an entity of a module of the demo event's store, and the demo event's own entities by id.
#pragma once

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldFile.h"
#include "Base/Model/HVFieldSection.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "tests/Base/UI/ScreenTestSupport.h"

#include <memory>
#include <string>

// The builders insert into the context that the screen fixture provides and save nothing, so what
// they add is there for fetches on that context. They leave out the link to the event: a test that
// reaches its module through the demo event sets that link itself.
class EntityFixtureTest : public ScreenTest {
protected:
    explicit EntityFixtureTest(ui::Device device = ui::Device::iPhone()) : ScreenTest(std::move(device)) {}

    // The screen makers are set through static calls and outlive a test. Emptying them here keeps
    // a maker installed by an earlier test from deciding which screen this one opens.
    void SetUp() override {
        ScreenTest::SetUp();
        HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Detail, {});
        HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Abstract, {});
        HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::News, {});
    }
    // The same three makers go first, while the base fixture still stands, so that no maker with
    // references into this test is left behind.
    void TearDown() override {
        HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Detail, {});
        HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Abstract, {});
        HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::News, {});
        ScreenTest::TearDown();
    }

    // The count is an expectation, not an assertion: with no match the failure is recorded and
    // null comes back, with two matches the failure is recorded and the first is returned. Callers
    // use the result directly, so a wrong id fails here and then at its first use.
    std::shared_ptr<HVEntity> demoEntity(const std::string& id) {
        store::FetchRequest request("HVEntity");
        request.predicate = store::Predicate::format("id == %@", fnd::Value(id));
        auto found = context->fetch(request);
        EXPECT_EQ(found.size(), 1u) << id;
        return found.empty() ? nullptr : std::dynamic_pointer_cast<HVEntity>(found.front());
    }

    // A module of its own with one entity; sections and fields are added by the test.
    std::shared_ptr<HVEntity> fixtureEntity(const std::string& type = "generic") {
        // The identifiers are fixed. A second call in one test would give two modules with the id
        // "fixture-module"; a test that needs two entities adds the second to the first one's
        // module.
        auto module = HVEntityModule::insertInManagedObjectContext(*context);
        module->setId(fnd::Value("fixture-module"));
        module->setTitle(fnd::Value("Fixture module"));
        module->setType(fnd::Value(type));
        auto entity = HVEntity::insertInManagedObjectContext(*context);
        entity->setId(fnd::Value("fixture-e1"));
        entity->setName(fnd::Value("Fixture entity"));
        entity->setModule(module);
        return entity;
    }
    // The section hangs on the module of the entity, not on the entity, so the entity must have
    // its module by now.
    std::shared_ptr<HVFieldSection> addSection(const std::shared_ptr<HVEntity>& entity, const std::string& name,
                                               int prio) {
        auto section = HVFieldSection::insertInManagedObjectContext(*context);
        section->setName(fnd::Value(name));
        section->setPrioValue(prio);
        section->setModule(entity->module());
        return section;
    }
    // A null section is allowed and leaves the description outside any section.
    std::shared_ptr<HVFieldDescription> addDescription(const std::shared_ptr<HVFieldSection>& section,
                                                       const std::string& id, const std::string& type, int prio) {
        auto description = HVFieldDescription::insertInManagedObjectContext(*context);
        description->setId(fnd::Value(id));
        description->setType(fnd::Value(type));
        description->setPrioValue(prio);
        if (section)
            description->setSection(section);
        return description;
    }
    // A null entity is allowed and leaves the field without a parent, while its description is
    // still set.
    std::shared_ptr<HVField> addField(const std::shared_ptr<HVEntity>& entity,
                                      const std::shared_ptr<HVFieldDescription>& description, const std::string& text) {
        auto field = HVField::insertInManagedObjectContext(*context);
        field->setStringVal(fnd::Value(text));
        field->setEntityFieldDescription(description);
        if (entity)
            field->setParent(entity);
        return field;
    }
    std::shared_ptr<HVFieldFile> addFile(const std::shared_ptr<HVField>& field, const std::string& url) {
        auto file = HVFieldFile::insertInManagedObjectContext(*context);
        file->setUrl(fnd::Value(url));
        file->setType(fnd::Value("image"));
        file->setField(field);
        return file;
    }
    // A field of that type, outside any section, on no entity.
    std::shared_ptr<HVField> typedField(const std::string& type, const std::string& text) {
        // The counter keeps the ids apart when a test asks twice for one type: "text" gives
        // "d-text-1", then "d-text-2".
        return addField(nullptr, addDescription(nullptr, "d-" + type + "-" + std::to_string(++fieldCount), type, 0),
                        text);
    }

    // The test framework makes a new fixture object for each test, so the numbering starts at 1 in
    // each.
    int fieldCount = 0;
};
