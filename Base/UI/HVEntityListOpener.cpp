/*
 * Keeps one process-wide maker of entity lists and hands each request to it. While none is set,
 * the module's id is logged and the caller gets null.
 */
#include "Base/UI/HVEntityListOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVEntityFilterListMaker& installedMaker() {
    static HVEntityFilterListMaker maker;
    return maker;
}

} // namespace

void setEntityFilterListMaker(HVEntityFilterListMaker maker) {
    installedMaker() = std::move(maker);
}

std::shared_ptr<HVViewController> entityFilterViewController(const HVEntityFilterListRequest& request) {
    if (!installedMaker()) {
        fnd::log("No entity list to open for module {}", request.moduleId);
        return nullptr;
    }
    return installedMaker()(request);
}
