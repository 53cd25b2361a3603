/*
 * Registers factories that build a statistics manager and an ads manager on demand, and a resolver
 * that turns a module name and an item id into the item's stored name. Installing builds neither
 * manager: the factories run when an event's services are wanted, and the resolver asks for the
 * running event at each call. The ads manager is handed the statistics manager it reports its
 * counts to. A lookup gives no name when the event, the entity or the item is absent.
 */
#include "Base/Engagement/HVEngagementServices.h"

#include "Base/Engagement/HVAdsManager.h"
#include "Base/Engagement/HVStatsManager.h"
#include "Base/Engagement/HVXitiManager.h"
#include "Base/Network/HVEventManager.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

#include <charconv>
#include <string_view>

namespace {

// The item entity of each module name that analytics hits can name, and its relationship to its module.
struct ItemKind {
    std::string_view moduleName;
    const char* entity;
    // Takes the place of %K in the predicate of itemName, so it must be a relationship of the
    // entity beside it.
    const char* moduleKey;
};
constexpr ItemKind kItemKinds[] = {
    {"exhibitor", "HVExhibitor", "exhibitorModule"},
    {"scheduler", "HVConference", "conferenceModule"},
    {"speaker", "HVSpeaker", "speakerModule"},
    {"product", "HVProduct", "productModule"},
};

std::optional<std::string> itemName(HVEventManager& manager, const std::string& type, const std::string& id) {
    const ItemKind* kind = nullptr;
    for (const auto& candidate : kItemKinds)
        if (candidate.moduleName == type)
            kind = &candidate;
    std::int64_t identifier = 0;
    auto [end, failure] = std::from_chars(id.data(), id.data() + id.size(), identifier);
    // The whole id must be a decimal integer: "42" is looked up, while "" and "42a" give no name.
    if (!kind || failure != std::errc() || end != id.data() + id.size())
        return std::nullopt;
    auto context = manager.managedObjectContext();
    if (!context || !context->entity(kind->entity))
        return std::nullopt;
    store::FetchRequest request{std::string(kind->entity)};
    // The module name is matched as well as the id, so an item with the same id under another
    // module of the same entity is not taken.
    request.predicate = store::Predicate::format("id == %@ AND %K.name == %@", identifier,
                                                 std::string(kind->moduleKey), type);
    request.fetchLimit = 1;
    std::string error;
    auto results = context->fetch(request, &error);
    if (!error.empty() || results.empty())
        return std::nullopt;
    auto name = results.front()->attributeValue("name");
    if (!name.isText())
        return std::nullopt;
    return std::string(name.asText());
}

} // namespace

void HVInstallEngagementServices(std::function<std::shared_ptr<net::Reachability>()> hostReach,
                                 std::function<std::shared_ptr<HVEventManager>()> runningEventManager,
                                 std::function<bool()> portrait) {
    HVEventManager::setStatsManagerFactory(
        [hostReach](std::shared_ptr<store::Coordinator> coordinator) -> std::shared_ptr<HVStatsManaging> {
            auto stats = std::make_shared<HVStatsManager>();
            stats->setPersistentStoreCoordinator(std::move(coordinator));
            if (hostReach)
                stats->setHostReach(hostReach());
            return stats;
        });
    HVEventManager::setAdsManagerFactory([portrait](std::int64_t eventId,
                                                    std::shared_ptr<store::Coordinator> coordinator,
                                                    std::shared_ptr<HVStatsManaging> stats)
                                             -> std::shared_ptr<HVAdsManaging> {
        auto ads = std::make_shared<HVAdsManager>(eventId);
        ads->setPersistentStoreCoordinator(std::move(coordinator));
        ads->setStatsManager(std::move(stats));
        ads->setPortraitSource(portrait);
        return ads;
    });
    HVXitiManager::sharedManager().setItemNameResolver(
        [runningEventManager](const std::string& type, const std::string& id) -> std::optional<std::string> {
            // Held as a shared_ptr until the fetch is done, so the event's manager outlives the
            // lookup even if the event closes.
            auto manager = runningEventManager ? runningEventManager() : nullptr;
            return manager ? itemName(*manager, type, id) : std::nullopt;
        });
}
