// The demo event read into a bench's store, and the services through which the bench's screens see it.
#pragma once

#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Base/UI/HVScreenServices.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"
#include "tools/demoevent/Bzip2.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

// The services a bench's screens read: its store context and its event, set by the bench.
class BenchServices : public HVScreenServices {
public:
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> running;
    std::shared_ptr<store::Context> managedObjectContext() const override { return context; }
    std::shared_ptr<HVEvent> event() const override { return running; }
};

// The event of `folder` (its compressed Event.json and Modules.json) inserted into `context`, not saved;
// null, with a line on standard error, when it does not import.
inline std::shared_ptr<HVEvent> importBenchEvent(store::Context& context, const std::string& folder) {
    auto imported = HVEvent::insertInManagedObjectContext(context);
    ImportOperation parser;
    parser.setEvent(imported);
    std::optional<HVError> error;
    auto read = [&](const char* name) {
        return fnd::parseJSON(demoevent::readBzip2File(folder + "/" + name).value_or(""));
    };
    if (!imported->parseJSON(read("Event.json"), &parser, 3, &error) ||
        !imported->parseModulesJSON(read("Modules.json"), &parser, 4, &error)) {
        std::fprintf(stderr, "The bench event of %s did not import\n", folder.c_str());
        return nullptr;
    }
    return imported;
}

// The event of `source` in a store file of its own folder under the temporary one (removed with the object),
// as `prepare` leaves it before the save; read through a fresh coordinator, so nothing of the import stays in
// memory.
struct BenchEventFile {
    std::filesystem::path folder;
    std::shared_ptr<store::Coordinator> coordinator;

    BenchEventFile(const std::string& name, const std::string& source,
                   const std::function<void(store::Context&, const std::shared_ptr<HVEvent>&)>& prepare = {})
        : folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder);
        auto path = (folder / "event.sqlite").string();
        {
            auto importer = store::Coordinator::create(eventModel());
            importer->addStore(path);
            auto context = store::Context::create(importer);
            auto imported = importBenchEvent(*context, source);
            if (prepare)
                prepare(*context, imported);
            if (!context->save())
                std::fprintf(stderr, "The bench event was not saved\n");
        }
        coordinator = store::Coordinator::create(eventModel());
        coordinator->addStore(path);
    }
    ~BenchEventFile() { std::filesystem::remove_all(folder); }

    // Services over a new main-queue context of the file, with its event.
    std::shared_ptr<BenchServices> services() const {
        auto made = std::make_shared<BenchServices>();
        made->context = store::Context::create(coordinator, store::Context::Type::Main);
        auto events = made->context->fetch(store::FetchRequest("HVEvent"));
        made->running = events.empty() ? nullptr : std::static_pointer_cast<HVEvent>(events.front());
        return made;
    }
};
