// libFuzzer target: the JSON import of an event through the real mapping into an in-memory store. The first
// byte picks the text: 0 an event text of version 3, 1 a modules text of version 4, 2 a modules text of
// version 3, 3 an event text of version 4; the rest is the text. Each accepted import is saved, so that the save hooks run and the next
// input updates what is there, as an update does; the store starts again every 256 inputs.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Base/Model/ReplacedStructure.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct Import {
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> event;
    int inputs = 0;

    void startAgain() {
        event.reset();
        context.reset();
        coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        context = store::Context::create(coordinator, store::Context::Type::Private);
        event = HVEvent::insertInManagedObjectContext(*context);
        event->setIdValue(42);
        context->save();
    }
};

Import& import() {
    static Import state = [] {
        fnd::setLogSink([](std::string_view) {});
        Import made;
        made.startAgain();
        return made;
    }();
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    auto& state = import();
    if (++state.inputs % 256 == 0)
        state.startAgain();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string readError;
    const fnd::Value json = fnd::parseJSON(text, &readError);
    if (!readError.empty())
        return 0;
    ImportOperation parser;
    parser.setEvent(state.event);
    std::optional<HVError> error;
    bool imported = false;
    switch (data[0] % 4) {
    case 0:
        imported = state.event->parseJSON(json, &parser, 3, &error);
        break;
    case 1:
        imported = state.event->parseModulesJSON(json, &parser, 4, &error);
        break;
    case 2:
        imported = state.event->parseModulesJSON(json, &parser, 3, &error);
        break;
    default:
        imported = state.event->parseJSON(json, &parser, 4, &error);
        break;
    }
    if (imported) {
        deleteReplacedStructure(*state.context);
        std::string saveError;
        if (state.context->save(&saveError))
            return 0;
    }
    // A refused text leaves nothing behind.
    state.context->reset();
    state.event = std::dynamic_pointer_cast<HVEvent>(state.context->objectWithID(state.event->objectID()));
    if (!state.event)
        state.startAgain();
    return 0;
}
