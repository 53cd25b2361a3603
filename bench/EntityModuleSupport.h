// What the benches of generic entity modules share: a module of 20,000 entities with 8 fields each (the first
// two searchable), 200 categories (20 top ones with 9 sub-categories each), 5 sorting modes and the filters
// "All", one per top category and "By category", as the organiser's server sends it, and a store to import it
// into (in memory or a file of its own).
#pragma once

#include "Base/Model/EventModel.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Base/Model/ReplacedStructure.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace benchentities {

constexpr int kEntities = 20000, kFields = 8, kTopCategories = 20, kSubCategories = 9;

inline fnd::Value moduleJSON() {
    using fnd::Value;
    fnd::Array descriptions;
    for (int f = 0; f < kFields; ++f)
        descriptions.push_back(Value::dictionary({{"id", "d" + std::to_string(f)},
                                                  {"name", "Field " + std::to_string(f)},
                                                  {"tp", "text"},
                                                  {"sc", f < 2 ? 1 : 0}}));
    fnd::Array categories;
    for (int c = 0; c < kTopCategories; ++c) {
        std::string top = "c" + std::to_string(c);
        categories.push_back(Value::dictionary(
            {{"_id", top}, {"name", top}, {"clr", "FF00" + std::to_string(10 + c)}, {"prio", c}}));
        for (int s = 0; s < kSubCategories; ++s)
            categories.push_back(Value::dictionary({{"_id", top + "-" + std::to_string(s)},
                                                    {"name", top + " sub " + std::to_string(s)},
                                                    {"parent", top},
                                                    {"sortId", 1 + s % 5}}));
    }
    fnd::Array sort;
    const char* types[] = {"field", "field", "field", "date", "alpha"};
    for (int m = 0; m < 5; ++m) {
        auto mode = Value::dictionary({{"sortId", m + 1}, {"name", types[m]}, {"type", types[m]}});
        if (m < 3)
            mode.set("fdid", "d" + std::to_string(m));
        sort.push_back(mode);
    }
    fnd::Array elements;
    for (int e = 0; e < kEntities; ++e) {
        fnd::Array fields;
        for (int f = 0; f < kFields; ++f)
            fields.push_back(Value::dictionary({{"fdid", "d" + std::to_string(f)},
                                                {"s", "value " + std::to_string((e * 7919 + f) % 10007)}}));
        int top = e % kTopCategories, sub = (e / kTopCategories) % kSubCategories;
        elements.push_back(
            Value::dictionary({{"_id", "e" + std::to_string(e)},
                               {"name", "Entity " + std::to_string((e * 31) % kEntities)},
                               {"start", Value(std::int64_t(1780988400000) + std::int64_t(e) * 60000)},
                               {"cats", Value::array({"c" + std::to_string(top) + "-" + std::to_string(sub),
                                                      "c" + std::to_string((top + 1) % kTopCategories)})},
                               {"f", Value(std::move(fields))}}));
    }
    return Value::dictionary(
        {{"_id", "bench"},
         {"name", "Bench"},
         {"structure",
          Value::dictionary({{"sections", Value::array({Value::dictionary(
                                              {{"name", "S"}, {"f", Value(std::move(descriptions))}})})}})},
         {"settings", Value::dictionary({{"sort", Value(std::move(sort))},
                                         {"filters", "all\x1E"
                                                     "All\x1E\x1D"
                                                     "categoriesfl\x1E"
                                                     "C\x1E\x1D"
                                                     "categories\x1E"
                                                     "By category\x1E"}})},
         {"categories", Value::dictionary({{"list", Value(std::move(categories))}})},
         {"elements", Value::dictionary({{"list", Value(std::move(elements))}})}});
}

inline const fnd::Value& json() {
    static const fnd::Value value = moduleJSON();
    return value;
}

// The store folder of this run, removed at its end: the bench of another work tree may run at the same time.
inline const std::string& defaultFolder() {
    static const struct Folder {
        std::string name = "sarvik-entity-bench-" + std::to_string(::getpid());
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() / name, ignored);
        }
    } folder;
    return folder.name;
}

struct Store {
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEntityModule> module;
    ImportOperation parser;
    std::string path;

    // In memory, or in a store file of a new folder of that name in the temporary folder.
    explicit Store(bool file, const std::string& folder = defaultFolder()) {
        coordinator = store::Coordinator::create(eventModel());
        if (file) {
            auto dir = std::filesystem::temp_directory_path() / folder;
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            path = (dir / "event.sqlite").string();
            coordinator->addStore(path);
        } else {
            coordinator->addInMemoryStore();
        }
        context = store::Context::create(coordinator);
        auto event = HVEvent::insertInManagedObjectContext(*context);
        event->setTimezone("Europe/Paris");
        parser.setEvent(event);
        module = HVEntityModule::insertInManagedObjectContext(*context);
        module->setName("lns");
        // The identifier the event's module list gives it.
        module->setId(fnd::Value("bench"));
        event->addModulesObject(module);
    }

    // As the program imports again: a new private context on the same store (the one before let go, with
    // everything it held), the event and the module read from the store. False when the store has no module.
    bool openNewContext() {
        dropContext();
        context = store::Context::create(coordinator);
        auto events = context->fetch(store::FetchRequest(std::string(HVEvent::entityName())));
        auto modules = context->fetch(store::FetchRequest(std::string(HVEntityModule::entityName())));
        if (events.size() != 1 || modules.size() != 1)
            return false;
        parser.setEvent(std::dynamic_pointer_cast<HVEvent>(events.front()));
        module = std::dynamic_pointer_cast<HVEntityModule>(modules.front());
        return module != nullptr;
    }

    // The context and its objects go; the store stays.
    void dropContext() {
        parser.setEvent(nullptr);
        module.reset();
        context.reset();
    }

    bool import() {
        std::optional<HVError> error;
        return module->parseJSON(json(), &parser, 4, &error);
    }

    // As the event parser ends an import: what it replaced and nothing refers to goes in the same save.
    bool save() {
        deleteReplacedStructure(*context);
        return context->save();
    }
};

} // namespace benchentities
