// The demo event read into a bench's store, and the services through which the bench's screens see it.
#pragma once

#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Base/UI/HVScreenServices.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Store/Context.h"
#include "tools/demoevent/Bzip2.h"

#include <cstdio>
#include <memory>
#include <string>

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
