/*
 * Holds one factory for the whole process: installing one replaces the last, and opening calls it
 * with the contents, or logs and returns none while it is empty.
 */
#include "Base/UI/HVMapScreenOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVMapScreenFactory& installedMapScreenFactory() {
    static HVMapScreenFactory factory;
    return factory;
}

} // namespace

void setMapScreenFactory(HVMapScreenFactory factory) {
    installedMapScreenFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> mapViewController(const HVMapScreenContents& contents) {
    if (!installedMapScreenFactory()) {
        fnd::log("No map screen to open");
        return nullptr;
    }
    return installedMapScreenFactory()(contents);
}
