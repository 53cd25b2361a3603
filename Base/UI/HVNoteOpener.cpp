#include "Base/UI/HVNoteOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVNoteScreenFactory& installedFactory() {
    static HVNoteScreenFactory factory;
    return factory;
}

} // namespace

void setNoteScreenFactory(HVNoteScreenFactory factory) {
    installedFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> noteViewController(const HVNoteRequest& request) {
    if (!installedFactory()) {
        fnd::log("No note screen for {}", request.noteName);
        return nullptr;
    }
    auto factory = installedFactory();
    return factory(request);
}
