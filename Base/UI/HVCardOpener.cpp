/*
 * Keeps one card factory per entity name in a map: setCardFactory fills, replaces or removes an
 * entry, and cardViewControllerForItem runs the entry with the request.
 */
#include "Base/UI/HVCardOpener.h"

#include "Platform/Foundation/Log.h"

#include <map>

namespace {

std::map<std::string, HVCardFactory>& factories() {
    // Built at the first call, so a factory can be installed even during static initialization.
    static std::map<std::string, HVCardFactory> installed;
    return installed;
}

} // namespace

void setCardFactory(const std::string& entityName, HVCardFactory factory) {
    if (factory)
        factories()[entityName] = std::move(factory);
    else
        factories().erase(entityName);
}

std::shared_ptr<HVViewController> cardViewControllerForItem(const std::string& entityName,
                                                            const HVCardRequest& request) {
    auto found = factories().find(entityName);
    if (found == factories().end()) {
        fnd::log("No card to open for {}", entityName);
        return nullptr;
    }
    return found->second(request);
}
