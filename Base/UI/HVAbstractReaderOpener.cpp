/*
 * Keeps one process-wide maker of reader screens; until one is installed, opening logs a line and
 * returns null.
 */
#include "Base/UI/HVAbstractReaderOpener.h"

#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/Log.h"

namespace {

HVAbstractReaderFactory& installedFactory() {
    static HVAbstractReaderFactory factory;
    return factory;
}

} // namespace

void setAbstractReaderFactory(HVAbstractReaderFactory factory) {
    installedFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> abstractViewController(const std::shared_ptr<HVEntity>& entity) {
    if (!installedFactory()) {
        fnd::log("No abstract reader to open");
        return nullptr;
    }
    // Calling a copy keeps the running function alive if it installs another maker.
    auto factory = installedFactory();
    return factory(entity);
}
