/*
 * Downloads the advertisement set, imports it into an object store and answers which ads belong to
 * a named placement. A reply is decoded on a background queue and imported on the main thread; the
 * new module then waits in importedModule_ until its pictures have ended, and only after that is
 * it saved, made current and announced. Views are counted in memory per placement and ad, and are
 * handed to the statistics manager on request. The store context and the counts belong to the main
 * thread.
 */
#include "Base/Engagement/HVAdsManager.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Engagement/HVXitiManager.h"
#include "Base/Model/HVAd.h"
#include "Base/Model/HVAdCfg.h"
#include "Base/Model/HVAdModule.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVFileLoader.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Predicate.h"

#include <charconv>
#include <fmt/format.h>

namespace {

constexpr const char* kClassName = "HVAdsManager";

// The objects of the entity (matching the predicate, when given) in the store's order; none on a fetch error.
template <class Entity>
std::vector<std::shared_ptr<Entity>> fetchAll(store::Context& context,
                                              std::shared_ptr<store::Predicate> predicate = nullptr) {
    store::FetchRequest request{std::string(Entity::entityName())};
    request.predicate = std::move(predicate);
    std::string error;
    auto objects = context.fetch(request, &error);
    std::vector<std::shared_ptr<Entity>> typed;
    if (!error.empty())
        return typed;
    for (auto& object : objects)
        if (auto one = std::dynamic_pointer_cast<Entity>(object))
            typed.push_back(std::move(one));
    return typed;
}

// The numbers of a "1,2,3" list; parts that are no number name no ad.
std::vector<std::int64_t> identifiers(const std::string& list) {
    // "12, x,7" gives 12 and 7. The whole part must be a number, so "12a" is dropped rather than
    // read as 12.
    std::vector<std::int64_t> numbers;
    for (const auto& part : componentsSeparatedBy(list, ',')) {
        std::string_view text = part;
        // from_chars does not skip leading blanks and would refuse " 7", so they are trimmed
        // first.
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        std::int64_t number = 0;
        auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (!text.empty() && failure == std::errc() && end == text.data() + text.size())
            numbers.push_back(number);
    }
    return numbers;
}

} // namespace

// Hands the download's answer and the picture callbacks to the manager while it exists.
class HVAdsManager::Relay : public HVConnectionDelegate, public HVFileLoaderDelegate {
public:
    explicit Relay(std::weak_ptr<HVAdsManager> manager) : manager_(std::move(manager)) {}

    void connectionDidFinishLoading(HVConnection& connection) override {
        if (auto manager = manager_.lock())
            manager->connectionDidFinishLoading(connection);
    }
    void connectionDidFailWithError(HVConnection&, const net::Error&) override {
        if (auto manager = manager_.lock())
            manager->connectionDidFail();
    }

    void didLoadFile(HVFileLoader&, const std::string&, const std::string& url,
                     const std::shared_ptr<void>&) override {
        if (auto manager = manager_.lock())
            manager->didLoadFile(url);
    }
    void didFailToLoadFileAtURL(HVFileLoader&, const std::string& url, const std::shared_ptr<void>&) override {
        if (auto manager = manager_.lock())
            manager->didFailToLoadFileAtURL(url);
    }

private:
    // Weak, because the manager owns the relay: a strong pointer back would keep both alive for
    // good. Callbacks that arrive after the manager has gone do nothing.
    std::weak_ptr<HVAdsManager> manager_;
};

HVAdsManager::HVAdsManager(std::int64_t eventId)
    : eventId_(eventId), fileLoader_(std::make_unique<HVFileLoader>(eventId)) {}

HVAdsManager::~HVAdsManager() {
    fileLoader_->reset();
}

// Created on first use rather than in the constructor, where weak_from_this would still be empty.
// The manager must therefore be owned by a shared_ptr before anything is downloaded or imported.
const std::shared_ptr<HVAdsManager::Relay>& HVAdsManager::relay() {
    if (!relay_)
        relay_ = std::make_shared<Relay>(weak_from_this());
    return relay_;
}

void HVAdsManager::setPersistentStoreCoordinator(std::shared_ptr<store::Coordinator> coordinator) {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the manager's context belongs to the main thread");
    // Setting the same coordinator again must not replace the context, since that would drop an
    // import still waiting for its pictures.
    if (coordinator == coordinator_)
        return;
    coordinator_ = std::move(coordinator);
    context_ = coordinator_ ? store::Context::create(coordinator_) : nullptr;
    // Both modules belong to the previous context, so they are let go before the last stored
    // module of the new one becomes current. Without a coordinator there is neither context nor
    // module.
    importedModule_.reset();
    adModule_.reset();
    if (context_) {
        auto modules = fetchAll<HVAdModule>(*context_);
        if (!modules.empty())
            adModule_ = modules.back();
    }
}

// MARK: Download

void HVAdsManager::downloadAds() {
    HVRequest request = HVRequest::postRequest("data/advert", HVRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // The version is sent only when a current module has one, so a first download goes out without
    // it.
    if (adModule_ && !adModule_->version().isNull())
        request["version"] = fnd::Value(std::int64_t(adModule_->versionValue()));
    HVConnection::connectionWithRequest(std::move(request), relay());
}

void HVAdsManager::connectionDidFail() {
    // The stored ads stay.
    ++repliesHandled_;
}

void HVAdsManager::connectionDidFinishLoading(HVConnection& connection) {
    auto text = HVDataJSON(connection.data());
    // An answer without text counts as handled and leaves the stored ads alone; no error is sent
    // to the request.
    if (!text || text->empty()) {
        ++repliesHandled_;
        return;
    }
    // The text is decoded away from the main thread; the import belongs to the context's thread.
    std::weak_ptr<HVAdsManager> weak = weak_from_this();
    // Only a weak pointer crosses to the queue, so decoding does not prolong the manager's life.
    // The text goes along because the message for a failed decode quotes it.
    fnd::DispatchQueue::global().async([weak, request = connection.request(), text = std::move(*text)] {
        std::string error;
        fnd::Value json = fnd::parseJSON(text, &error);
        fnd::RunLoop::main().post(fnd::bindWeak(
            weak, [request, text, json = std::move(json), decoded = error.empty()](HVAdsManager& manager) {
                manager.replyDidDecode(request, text, json, decoded);
            }));
    });
}

void HVAdsManager::replyDidDecode(const HVRequest& request, const std::string& text, const fnd::Value& json,
                                  bool decoded) {
    // Counted before the outcome is known, so replies that fail to decode or import count too. The
    // empty and failed replies, which do not get here, are counted where they end.
    ++repliesHandled_;
    if (!decoded) {
        request.sendError(fmt::format("{} cannot parse {}", kClassName, text));
        return;
    }
    std::optional<HVError> error;
    if (!parseJSON(json, 3, &error))
        request.sendError(error ? error->localizedDescription() : fmt::format("{} cannot parse", kClassName));
}

// MARK: Import

bool HVAdsManager::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    // The new module is filled before anything old is deleted, so a reply that cannot be read
    // leaves the earlier set in place. A true result means that the data was accepted; the switch
    // to it comes later, in finish. Without a context there is nowhere to import, and the call
    // fails.
    if (!json.isDictionary())
        return failParsing(kClassName, json, error);
    if (!context_) {
        if (error)
            *error = unknownParsingErrorWithJSON(kClassName, json);
        return false;
    }
    auto module = HVAdModule::insertInManagedObjectContext(*context_);
    if (!module->parseJSON(json, version, error)) {
        // Its ads and placements go with it; what was stored before is untouched.
        context_->deleteObject(module);
        save();
        return false;
    }
    for (const auto& old : fetchAll<HVAdModule>(*context_)) {
        // The new module is already in the context and must not be removed along with its
        // predecessors.
        if (old == module)
            continue;
        for (const auto& cfg : old->cfgs())
            context_->deleteObject(cfg);
        for (const auto& ad : old->ads())
            context_->deleteObject(ad);
        context_->deleteObject(old);
    }
    // The old module has just been deleted, so it must not stay current. Until finish runs there
    // is no current module, and a download started meanwhile sends no version.
    adModule_.reset();
    importedModule_ = module;
    // Both pictures of an ad are fetched, whatever the orientation now.
    for (const auto& ad : module->ads())
        for (const auto& address : componentsSeparatedBy(ad->src(), ','))
            fileLoader_->loadFileAtURL(address, relay(), module, false);
    // With nothing to wait for, no picture callback would arrive to complete the import, so it is
    // completed here.
    if (fileLoader_->pendingFilesCount() > 0)
        fileLoader_->start();
    else
        finish();
    return true;
}

void HVAdsManager::didLoadFile(const std::string&) {
    pictureDidEnd();
}

void HVAdsManager::didFailToLoadFileAtURL(const std::string&) {
    pictureDidEnd();
}

void HVAdsManager::pictureDidEnd() {
    // Only the last picture switches to the new set, whether it loaded or not.
    if (fileLoader_->pendingFilesCount() == 0)
        finish();
}

// The switch is posted to the main loop instead of being made inside the loader's callback or
// parseJSON. The module is captured now and compared later, so a call made for an import that has
// since been replaced does nothing.
void HVAdsManager::finish() {
    std::weak_ptr<HVAdsManager> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, module = importedModule_] {
        // Calling finish twice for one module is harmless: the first run clears importedModule_,
        // and the second no longer finds its module there.
        auto self = weak.lock();
        // A later import that still waits for pictures takes over.
        if (!self || !module || self->importedModule_ != module)
            return;
        // Saved and made current before the notification goes out, so observers that query the
        // manager at once meet the new set.
        self->save();
        self->adModule_ = std::exchange(self->importedModule_, nullptr);
        fnd::NotificationCenter::defaultCenter().post(HVAdsManagerUpdateNotification);
    });
}

// A failed save is logged and not reported to the caller, so the steps that follow still run.
void HVAdsManager::save() {
    std::string error;
    if (context_ && context_->hasChanges() && !context_->save(&error))
        fnd::log("unable to save the HVAdsManager context : {}", error);
}

// MARK: Placements

std::shared_ptr<HVAdCfg> HVAdsManager::adCfgForModuleNamed(const std::string& name) {
    if (!context_)
        return nullptr;
    // When several placements match the name, the last one in the store's order is used.
    auto cfgs = fetchAll<HVAdCfg>(*context_, store::Predicate::format("mod LIKE %@", name));
    return cfgs.empty() ? nullptr : cfgs.back();
}

// Nothing means that the placement lists no ads or there is no store; an empty vector means that
// it lists some but none was found. The ads come in the store's order, not in the order of the
// list.
std::optional<std::vector<std::shared_ptr<HVAd>>> HVAdsManager::adsForAdCfg(const HVAdCfg& cfg) {
    if (cfg.adv().empty() || !context_)
        return std::nullopt;
    std::vector<store::Any> ids;
    for (std::int64_t id : identifiers(cfg.adv()))
        ids.emplace_back(fnd::Value(id));
    return fetchAll<HVAd>(*context_, store::Predicate::format("id IN %@", store::Any(std::move(ids))));
}

std::optional<HVAdSet> HVAdsManager::adSetForModuleNamed(const std::string& name) {
    auto cfg = adCfgForModuleNamed(name);
    if (!cfg)
        return std::nullopt;
    HVAdSet set;
    set.loc = cfg->loc();
    set.rotate = cfg->rotateValue();
    // A placement without ads still gives a set, with its position and rotation and an empty list,
    // whereas an unknown name gives none.
    if (auto ads = adsForAdCfg(*cfg))
        for (const auto& ad : *ads)
            set.ads.push_back(adInfo(*ad));
    return set;
}

HVAdInfo HVAdsManager::adInfo(const HVAd& ad) {
    HVAdInfo info;
    info.id = std::to_string(ad.idValue());
    info.name = ad.name();
    info.target = ad.target();
    info.targettype = ad.targettype();
    info.src = ad.src();
    // A missing time leaves the field at its default, so that it is not taken for a time of zero.
    if (!ad.time().isNull())
        info.time = ad.timeValue();
    return info;
}

// MARK: Counts

void HVAdsManager::moduleNamedDidShowAd(const std::string& moduleName, const HVAdInfo& ad) {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the display counts are kept on the main thread");
    if (moduleName.empty())
        return;
    // Both lookups create what is missing, so the first view of an ad starts from zero and counts
    // as 1.
    ++viewCounts_[moduleName][ad.id];
    // Portrait is assumed when no orientation callback is set.
    bool portrait = !portrait_ || portrait_();
    HVXitiManager::sharedManager().sendAdvertisementWithName(ad.name, ad.targettype, ad.target, portrait, true,
                                                             moduleName, {"Advert"});
}

void HVAdsManager::addStatistics() {
    // The call empties the inner map but keeps the placement's entry. Erasing that entry would
    // invalidate this loop's iterator.
    for (const auto& [moduleName, counts] : viewCounts_)
        addStatisticsWithModuleName(moduleName);
}

void HVAdsManager::addStatisticsWithModuleName(const std::string& moduleName) {
    auto found = viewCounts_.find(moduleName);
    if (found == viewCounts_.end())
        return;
    for (const auto& [adId, count] : found->second)
        addStatisticsWithAvertisementIdentifier(adId, moduleName, count);
    // Emptied after reporting, so the next call passes on only the views counted since.
    found->second.clear();
}

void HVAdsManager::addStatisticsWithAvertisementIdentifier(const std::string& adId, const std::string& moduleName,
                                                          std::optional<std::uint64_t> count) {
    if (!count || !statsManager_)
        return;
    // Three views of ad 12 in placement "home" are reported as "12__home__3".
    statsManager_->addStatCode("ADVERTCOUNT", fmt::format("{}__{}__{}", adId, moduleName, *count));
}
