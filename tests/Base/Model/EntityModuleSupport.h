// A generic entity module in an in-memory event store, with lookups by identifier, for the entity tests.
#pragma once

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityCategory.h"
#include "Base/Model/HVEntityFilter.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEntitySortingMode.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldAction.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldSection.h"
#include "ModelTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

// Gives each test a new module named "lns", attached to the fixture's event. The lookups keep no
// index: each call walks the module's current relations, so the result reflects whatever the last
// import left there.
class EntityModuleTest : public ModelTest {
protected:
    // The base set-up runs first, because the lines after it use its context and event.
    void SetUp() override {
        ModelTest::SetUp();
        module = HVEntityModule::insertInManagedObjectContext(*context);
        module->setName("lns");
        event->addModulesObject(module);
    }

    // Clears error first, so a message left by an earlier import can't be taken for this one's.
    // Repeated calls parse into the same module, which lets a test import over existing content.
    bool import(std::string_view text, unsigned version) {
        error.reset();
        return module->parseJSON(json(text), &parser, version, &error);
    }

    std::shared_ptr<HVEntity> entity(const std::string& id) const {
        for (auto& child : module->children())
            if (child->id() == id)
                return child;
        return nullptr;
    }
    std::shared_ptr<HVEntityCategory> category(const std::string& id) const {
        for (auto& c : module->categories())
            if (c->id() == id)
                return c;
        return nullptr;
    }
    // Searches section by section and returns the first match, so an id present in two sections
    // yields the one met first.
    std::shared_ptr<HVFieldDescription> description(const std::string& id) const {
        for (auto& section : module->sections())
            for (auto& d : section->entityFieldDescriptions())
                if (d->id() == id)
                    return d;
        return nullptr;
    }
    // Sorted, so tests can compare texts without relying on the order of the relation; duplicates
    // stay in.
    static std::vector<std::string> fieldTexts(const HVEntity& entity) {
        std::vector<std::string> out;
        for (auto& field : entity.entityFields())
            out.push_back(field->stringVal());
        std::sort(out.begin(), out.end());
        return out;
    }
    // "prio type name id" for each filter in menu order, "*" marking the display flag.
    std::vector<std::string> filters() const {
        // Sorts a copy. Filters of equal priority may come out in either order, since std::sort is
        // not stable.
        auto list = module->filters();
        std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a->prioValue() < b->prioValue(); });
        std::vector<std::string> out;
        for (auto& f : list)
            out.push_back(std::to_string(f->prioValue()) + " " + f->type() + " " + f->name() + " " + f->id() +
                          (f->displayValue() ? "*" : ""));
        return out;
    }
    // Takes the list by value, so the caller's own order stays as it was.
    template <class T> static std::vector<std::shared_ptr<T>> byPrio(std::vector<std::shared_ptr<T>> list) {
        std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a->prioValue() < b->prioValue(); });
        return list;
    }

    std::shared_ptr<HVEntityModule> module;
};
