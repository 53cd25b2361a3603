#include "Base/UI/HVMapScreenOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVMapScreenFactory& installedFactory() {
    static HVMapScreenFactory factory;
    return factory;
}

} // namespace

void setMapScreenFactory(HVMapScreenFactory factory) {
    installedFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> mapViewController(const HVMapScreenContents& contents) {
    if (!installedFactory()) {
        fnd::log("No map screen to open");
        return nullptr;
    }
    return installedFactory()(contents);
}
