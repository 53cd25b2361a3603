#include "Base/Network/HVEventManager.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Core/URLParams.h"
#include "Base/Model/CatalogueImport.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Network/HVFileLoader.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/Store/Model.h"

#include <bzlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

std::mutex& factoriesMutex() {
    static std::mutex mutex;
    return mutex;
}
HVEventManager::StatsManagerFactory& statsFactory() {
    static HVEventManager::StatsManagerFactory factory;
    return factory;
}
HVEventManager::AdsManagerFactory& adsFactory() {
    static HVEventManager::AdsManagerFactory factory;
    return factory;
}

// Store version identifiers compare as numbers: "10" comes after "6".
bool versionOrdersBefore(const std::string& version, double reference) {
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(version.c_str(), &end);
    if (end == version.c_str())
        return true; // no number at all counts as oldest
    return value < reference;
}

// Hands the prefetch's files to the manager, which may be gone by then.
class PrefetchDelegate : public HVFileLoaderDelegate {
public:
    explicit PrefetchDelegate(std::weak_ptr<HVEventManager> manager) : m_manager(std::move(manager)) {}
    void didLoadFile(HVFileLoader& loader, const std::string&, const std::string& url,
                     const std::shared_ptr<void>&) override {
        if (auto manager = m_manager.lock())
            manager->fileLoaderDidFinishFile(loader, url);
    }
    void didFailToLoadFileAtURL(HVFileLoader& loader, const std::string& url,
                                const std::shared_ptr<void>&) override {
        if (auto manager = m_manager.lock())
            manager->fileLoaderDidFinishFile(loader, url);
    }

private:
    std::weak_ptr<HVEventManager> m_manager;
};

// Removes the cached images of the files an import no longer uses. Only the image cache is touched, so this
// runs off the main thread.
void purgeDeletedFiles(HVEventParser& parser, unsigned version) {
    if (!parser.collectsFiles() || parser.filesToDelete().empty())
        return;
    fnd::DispatchQueue::global().async([files = parser.filesToDelete(), version] {
        for (const auto& address : files)
            for (const auto& url : urlsFromParamsWithVersion(address, version))
                HVFileLoader::deleteCacheForFileAtURL(url);
    });
}

bool isEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

std::string bodyText(const HVConnection& connection) {
    return HVDataJSON(connection.data()).value_or(std::string());
}

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standard();
}

} // namespace

// ---- life

std::shared_ptr<HVEventManager> HVEventManager::create(HVApplicationServices application) {
    std::shared_ptr<HVEventManager> manager(new HVEventManager());
    manager->m_application = std::move(application);
    manager->observeApplication();
    return manager;
}

HVEventManager::HVEventManager()
    : m_operationQueue(std::make_shared<fnd::OperationQueue>(1)),
      m_apiVersion(HVAppConfig::current()->apiVersion()) {}

HVEventManager::~HVEventManager() {
    m_applicationObserver.reset();
    resetFileLoader();
    if (m_connection)
        m_connection->cancel();
    // An import still running may be waiting for the main thread: cancel it, and let another thread wait
    // for it to end, so that the main thread never waits for an import.
    m_operationQueue->cancelAllOperations();
    if (m_operationQueue->operationCount() > 0)
        fnd::DispatchQueue::global().async(
            [queue = std::move(m_operationQueue)]() mutable { queue.reset(); });
}

void HVEventManager::observeApplication() {
    if (!m_application.observeBackground)
        return;
    std::weak_ptr<HVEventManager> weakSelf = weak_from_this();
    m_applicationObserver = m_application.observeBackground([weakSelf](bool background) {
        if (auto self = weakSelf.lock()) {
            if (background)
                self->applicationDidEnterBackground();
            else
                self->applicationWillEnterForeground();
        }
    });
}

void HVEventManager::setStatsManagerFactory(StatsManagerFactory factory) {
    std::lock_guard lock(factoriesMutex());
    statsFactory() = std::move(factory);
}

void HVEventManager::setAdsManagerFactory(AdsManagerFactory factory) {
    std::lock_guard lock(factoriesMutex());
    adsFactory() = std::move(factory);
}

// ---- store and contexts

std::shared_ptr<const store::Model> HVEventManager::managedObjectModel() {
    return eventModel();
}

std::string HVEventManager::storePath() const {
    return (std::filesystem::path(HVAppConfig::current()->cachePathForEventId(m_eventId)) / "event.sqlite")
        .string();
}

void HVEventManager::addStore(store::Coordinator& coordinator, const std::string& path) {
    std::string error;
    if (coordinator.addStore(path, &error))
        return;
    fnd::log("The persistent store coordinator must be deleted: {}", error);
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ignored);
    error.clear();
    if (!coordinator.addStore(path, &error))
        fnd::log("Unable to create the persistent store coordinator : {}", error);
}

std::shared_ptr<store::Coordinator> HVEventManager::persistentStoreCoordinator() {
    if (m_coordinator)
        return m_coordinator;
    auto model = managedObjectModel();
    if (!model)
        return nullptr;
    const std::string path = storePath();
    std::optional<std::string> storeVersion;
    if (auto metadata = store::Coordinator::metadataForStore(path);
        metadata && !metadata->versionIdentifiers.empty())
        storeVersion = metadata->versionIdentifiers.back();
    m_coordinator = store::Coordinator::create(model);
    m_coordinator->setCarryOver({visitorEntities(), "id"});
    addStore(*m_coordinator, path);
    if (!m_coordinator->movedAsidePath().empty())
        fnd::log("The event store would not open and was moved to {}", m_coordinator->movedAsidePath());
    else if (storeVersion && versionOrdersBefore(*storeVersion, 6))
        updatePeristentStoreTo6();
    return m_coordinator;
}

std::shared_ptr<store::Context> HVEventManager::managedObjectContext() {
    // Without a store the context still answers, with empty fetches and failing saves.
    if (!m_context)
        if (auto coordinator = persistentStoreCoordinator())
            m_context = store::Context::create(coordinator, store::Context::Type::Main);
    return m_context;
}

void HVEventManager::updatePeristentStoreTo6() {
    auto context = managedObjectContext();
    if (!context)
        return;
    // The section and sort keys of the catalogue, derived before each save, are computed again.
    catalogue::recomputeDerivedKeys(*context);
}

std::shared_ptr<HVEvent> HVEventManager::event() {
    if (m_event)
        return m_event;
    auto context = managedObjectContext();
    if (!context)
        return nullptr;
    store::FetchRequest request{std::string(HVEvent::entityName())};
    request.predicate = store::Predicate::format("id == %@", m_eventId);
    std::string error;
    auto results = context->fetch(request, &error);
    if (error.empty() && !results.empty())
        m_event = std::dynamic_pointer_cast<HVEvent>(results.front());
    return m_event;
}

std::shared_ptr<store::Object> HVEventManager::itemOfType(std::string_view entityName,
                                                          std::int64_t identifier) {
    auto context = managedObjectContext();
    if (!context || !context->entity(entityName))
        return nullptr;
    store::FetchRequest request{std::string(entityName)};
    request.predicate = store::Predicate::format("id == %@", identifier);
    std::string error;
    auto results = context->fetch(request, &error);
    if (!error.empty() || results.empty())
        return nullptr;
    return results.back();
}

void HVEventManager::saveContext() {
    if (!m_context || !m_context->hasChanges())
        return;
    std::string error;
    if (!m_context->save(&error))
        fnd::log("unable to save the HVEventManager context : {}", error);
}

std::size_t HVEventManager::pendingImportCount() const {
    return m_operationQueue->operationCount();
}

// ---- first start

const std::vector<std::string>& HVEventManager::visitorEntities() {
    static const std::vector<std::string> entities = {
        "HVNote",           "HVNoteFile",        "HVFieldNote",     "HVVisit",
        "HVVisitExhibitor", "HVVisitProduct",    "HVVisitSpeaker",  "HVVisitConference",
        "HVVisitEntity",    "HVMyAgendaEvent",   "HVMyAgendaEventsGroup", "HVMeCard",
        "HVAccount"};
    return entities;
}

std::string HVEventManager::damagedStoreMessage(const std::set<std::string>& lostEntities) {
    // The kinds of data the visitor knows, in the order they are named.
    static const std::pair<const char*, std::vector<std::string_view>> kinds[] = {
        {"store_damaged_notes", {"HVNote", "HVNoteFile", "HVFieldNote"}},
        {"store_damaged_visit",
         {"HVVisit", "HVVisitExhibitor", "HVVisitProduct", "HVVisitSpeaker", "HVVisitConference", "HVVisitEntity"}},
        {"store_damaged_agenda", {"HVMyAgendaEvent", "HVMyAgendaEventsGroup"}},
        {"store_damaged_cards", {"HVMeCard"}},
        {"store_damaged_account", {"HVAccount"}},
    };
    auto model = eventModel();
    std::string lost;
    for (const auto& [key, bases] : kinds) {
        const bool any = std::any_of(lostEntities.begin(), lostEntities.end(), [&](const std::string& name) {
            const store::Entity* entity = model ? model->entityNamed(name) : nullptr;
            return std::any_of(bases.begin(), bases.end(), [&](std::string_view base) {
                const store::Entity* kind = model ? model->entityNamed(base) : nullptr;
                return entity && kind ? entity->isKindOf(kind) : name == base;
            });
        });
        if (any)
            lost += (lost.empty() ? "" : ", ") + fnd::localizedString(key);
    }
    if (lost.empty())
        return fnd::localizedString("store_damaged_all_kept");
    return fnd::localizedFormat("store_damaged_lost", lost);
}

void HVEventManager::start() {
    resetUpTime();
    auto coordinator = persistentStoreCoordinator();
    if (coordinator && !coordinator->movedAsidePath().empty() && !m_toldOfDamagedStore) {
        m_toldOfDamagedStore = true;
        if (auto delegate = this->delegate())
            delegate->eventManagerRecoveredDamagedStore(*this,
                                                        damagedStoreMessage(coordinator->carryOverReport().incomplete));
    }
    {
        std::lock_guard lock(factoriesMutex());
        if (statsFactory())
            m_statsManager = statsFactory()(coordinator);
        if (adsFactory())
            m_adsManager = adsFactory()(m_eventId, coordinator, m_statsManager);
    }
    m_updateFile.reset();

    if (event()) {
        if (auto delegate = this->delegate())
            delegate->eventManagerDidStart(*this);
        return;
    }

    showLoadingWindow(fnd::localizedString("load"));
    if (!HVAppConfig::current()->eventId())
        m_loadingWindow->setCancellable(true);

    loadEventDataFromBundle();
    if (m_eventJSON) {
        auto eventJSON = std::move(m_eventJSON);
        auto modulesJSON = std::move(m_modulesJSON);
        m_eventJSON.reset();
        m_modulesJSON.reset();
        startParsingEventJSON(std::move(eventJSON), std::move(modulesJSON), nullptr);
        return;
    }
    HVRequest request =
        HVRequest::postRequest("data/event", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    sendConnection(std::move(request), HVEventManagerContextEvent);
}

void HVEventManager::loadEventDataFromBundle() {
    auto bundle = fnd::Bundle::main()->bundleForFolder(fmt::format("Event{}", m_eventId));
    if (!bundle)
        return;
    const std::string language = HVRequestEnvironment::current().device()->language();
    auto load = [&](const char* name) -> std::optional<std::string> {
        auto path = bundle->pathForResource(fmt::format("{}_{}", name, language), "json");
        if (!path)
            path = bundle->pathForResource(name, "json");
        if (!path)
            return std::nullopt;
        return loadEmbeddedFile(*path);
    };
    m_eventJSON = load("Event");
    m_modulesJSON = load("Modules");
}

std::optional<std::string> HVEventManager::loadEmbeddedFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return std::string();
    int bzError = BZ_OK;
    BZFILE* stream = BZ2_bzReadOpen(&bzError, file, 0, 0, nullptr, 0);
    if (bzError != BZ_OK) {
        BZ2_bzReadClose(&bzError, stream);
        std::fclose(file);
        return std::string();
    }
    std::unique_ptr<char[]> buffer;
    std::size_t size = 512 * 1024;
    for (; size >= 32 * 1024 && !buffer; size /= 2)
        buffer.reset(new (std::nothrow) char[size]);
    if (!buffer) {
        BZ2_bzReadClose(&bzError, stream);
        std::fclose(file);
        return std::nullopt;
    }
    size *= 2; // undo the last halving of the loop
    std::string bytes;
    bool complete = false;
    // A small file may unpack to far more than any event (a bzip2 bomb): the text stops at the largest event
    // text, and running out of memory fails the file rather than the application.
    try {
        for (;;) {
            int read = BZ2_bzRead(&bzError, stream, buffer.get(), int(size));
            if ((bzError == BZ_OK || bzError == BZ_STREAM_END) && read > 0) {
                if (static_cast<std::int64_t>(bytes.size()) + read > HVMaximumEventTextSize) {
                    fnd::log("The shipped file {} unpacks to more than {} bytes; it is not read", path,
                             HVMaximumEventTextSize);
                    break;
                }
                bytes.append(buffer.get(), std::size_t(read));
            }
            if (bzError == BZ_STREAM_END) {
                complete = true;
                break;
            }
            if (bzError != BZ_OK || read <= 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        fnd::log("Not enough memory to unpack the shipped file {}", path);
        complete = false;
    }
    BZ2_bzReadClose(&bzError, stream);
    std::fclose(file);
    // Only a stream that reached its end counts: a damaged or cut file must never import half an event.
    if (!complete)
        return std::string();
    try {
        return HVDataJSON(bytes).value_or(std::string());
    } catch (const std::bad_alloc&) {
        fnd::log("Not enough memory to read the shipped file {}", path);
        return std::string();
    }
}

// ---- loading window

void HVEventManager::showLoadingWindow(const std::string& text) {
    if (m_loadingWindow)
        m_loadingWindow->hideAnimated(false);
    m_loadingWindow = HVLoadingWindowInterface::make();
    m_loadingWindow->setDelegate(weak_from_this());
    m_loadingWindow->showAnimated(true);
    m_loadingWindow->setText(text);
}

void HVEventManager::hideLoadingWindow() {
    if (!m_loadingWindow)
        return;
    auto window = std::move(m_loadingWindow);
    m_loadingWindow.reset();
    window->setDelegate({});
    window->hideAnimated(true);
}

void HVEventManager::loadingWindowCanceled(HVLoadingWindowInterface&) {
    cancel();
}

void HVEventManager::loadingWindowSkipped(HVLoadingWindowInterface&) {
    cancel();
    didStart();
}

// ---- cancel, stop, up time

void HVEventManager::cancel() {
    if (m_connection) {
        auto connection = std::move(m_connection);
        m_connection.reset();
        connection->cancel();
    }
    m_eventJSON.reset();
    m_modulesJSON.reset();
    setCheckingUpdate(false);
    setApplyingUpdate(false);
    m_operationQueue->cancelAllOperations();
    resetFileLoader();
    hideLoadingWindow();
}

void HVEventManager::resetFileLoader() {
    if (!m_fileLoader)
        return;
    // Dropping the loader stops its downloads; none of them reports any more.
    auto loader = std::move(m_fileLoader);
    m_fileLoader.reset();
    loader->reset();
}

void HVEventManager::resetUpTime() {
    m_upTimeStart = fnd::Clock::current()->now();
}

double HVEventManager::upTime() const {
    return fnd::Clock::current()->now() - m_upTimeStart;
}

void HVEventManager::addUpTimeStat() {
    if (m_statsManager)
        m_statsManager->addStatCode("TIME", fmt::format("{}", static_cast<long>(std::trunc(upTime()))));
}

void HVEventManager::stop() {
    auto self = shared_from_this();
    auto task = std::make_shared<std::size_t>(0);
    auto valid = std::make_shared<bool>(true);
    *task = m_application.begin("HVEventManager.stop", [application = m_application, task, valid] {
        application.end(*task);
        *valid = false;
    });
    fnd::RunLoop::main().post([self, task, valid] {
        self->addUpTimeStat();
        self->saveContext();
        if (self->m_adsManager)
            self->m_adsManager->addStatistics();
        if (self->m_statsManager)
            self->m_statsManager->sendStats();
        if (*valid)
            self->m_application.end(*task);
    });
}

void HVEventManager::applicationWillEnterForeground() {
    resetUpTime();
}

void HVEventManager::applicationDidEnterBackground() {
    cancel();
    stop();
}

// ---- import and merge

void HVEventManager::startParsingEventJSON(std::optional<std::string> eventJSON,
                                           std::optional<std::string> modulesJSON, HVConnection* connection) {
    m_operationQueue->cancelAllOperations();
    auto parser = std::make_shared<HVEventParser>(m_eventId, std::move(eventJSON), std::move(modulesJSON),
                                                  m_apiVersion, persistentStoreCoordinator());
    parser->setDelegate(weak_from_this());
    if (connection)
        parser->setRequest(connection->request());
    m_operationQueue->addOperation(parser);
    if (m_loadingWindow) {
        m_loadingWindow->setText(fnd::localizedString("load_init_data"));
        m_loadingWindow->setProgress(-1);
    }
}

void HVEventManager::eventParserState(HVEventParser&, const std::optional<std::string>& state) {
    if (!m_loadingWindow)
        return;
    if (state)
        m_loadingWindow->setText(fmt::format("{}\n{}", fnd::localizedString("load_init_data"), *state));
    else
        m_loadingWindow->setText(fnd::localizedString("load_init_data"));
}

void HVEventManager::eventParserWillSave(HVEventParser& parser) {
    // The import waits meanwhile, so its context can be observed from here.
    if (auto context = parser.managedObjectContext()) {
        std::weak_ptr<HVEventManager> weakSelf = weak_from_this();
        m_mergeSource = context;
        m_mergeObserver = context->addDidSaveObserver([weakSelf](const store::SaveNotification& note) {
            // On the import's thread: the main context is touched only on the main thread.
            auto self = weakSelf.lock();
            if (!self)
                return;
            fnd::RunLoop::main().post([self, note] {
                if (auto context = self->managedObjectContext())
                    context->mergeChanges(note);
                fnd::NotificationCenter::defaultCenter().post(HVEventManagerNotificationDidSave, self.get());
            });
        });
    }
    if (m_loadingWindow) {
        m_loadingWindow->setCancellable(false);
        m_loadingWindow->setSkippable(false);
        m_loadingWindow->setText(fnd::localizedString("global_saving"));
    }
}

void HVEventManager::eventParserDidSave(HVEventParser&) {
    if (auto context = m_mergeSource.lock(); context && m_mergeObserver)
        context->removeDidSaveObserver(m_mergeObserver);
    m_mergeObserver = 0;
    m_mergeSource.reset();
    store::FetchedResultsController::deleteCacheWithName(std::nullopt);
}

void HVEventManager::eventParserSucceded(HVEventParser& parser) {
    setApplyingUpdate(false);
    resetFileLoader();
    m_fileLoader = std::make_unique<HVFileLoader>(m_eventId);
    if (!m_fileLoaderDelegate)
        m_fileLoaderDelegate = std::make_shared<PrefetchDelegate>(weak_from_this());

    const unsigned version = event() ? unsigned(event()->parserVersionValue()) : 3;
    if (parser.collectsFiles() && !parser.filesToLoad().empty()) {
        if (m_loadingWindow)
            m_loadingWindow->setSkippable(true);
        for (const auto& address : parser.filesToLoad())
            for (const auto& url : urlsFromParamsWithVersion(address, version))
                m_fileLoader->loadFileAtURL(url, m_fileLoaderDelegate, nullptr, false);
        m_prefetchTotal = m_fileLoader->pendingFilesCount();
        if (m_prefetchTotal == 0) {
            // Nothing expanded to an address: there is nothing to wait for.
            didStart();
        } else {
            updateLoadingStatus();
            if (m_fileLoader)
                m_fileLoader->start();
        }
    } else {
        didStart();
    }
    // The manager may be gone by now (its delegate heard of the start); the parser is still held.
    purgeDeletedFiles(parser, version);
}

void HVEventManager::fileLoaderDidFinishFile(HVFileLoader& loader, const std::string&) {
    if (&loader != m_fileLoader.get())
        return;
    updateLoadingStatus();
}

void HVEventManager::updateLoadingStatus() {
    if (!m_fileLoader)
        return;
    const std::size_t pending = m_fileLoader->pendingFilesCount();
    const std::size_t total = std::max(m_prefetchTotal, pending);
    if (m_loadingWindow && total > 0) {
        m_loadingWindow->setText(
            fmt::format("{}\n{}/{}", fnd::localizedString("global_loading"), total - pending, total));
        m_loadingWindow->setProgress(1.0 - double(pending) / double(total));
    }
    if (pending == 0)
        didStart();
}

void HVEventManager::didStart() {
    hideLoadingWindow();
    const bool firstStart = !m_updateFile && !m_updateModules;
    m_updateFile.reset();
    if (firstStart)
        if (auto delegate = this->delegate())
            delegate->eventManagerDidStart(*this);
}

void HVEventManager::failedToStart() {
    if (auto delegate = this->delegate())
        delegate->eventManagerFailedToStart(*this);
}

void HVEventManager::eventParserFailed(HVEventParser& parser) {
    setApplyingUpdate(false);
    hideLoadingWindow();
    fnd::log("The import of event {} failed: {}", m_eventId, parser.error().value_or("(no description)"));
    if (parser.request() && parser.error())
        parser.request()->sendError(*parser.error());
    if (m_updateFile || m_updateModules)
        updateFailed();
    else
        failedToStart();
    m_updateFile.reset();
}

// ---- the protocol

void HVEventManager::sendConnection(HVRequest request, HVEventManagerConnectionContext context) {
    if (context != HVEventManagerContextIsUpdated && context != HVEventManagerContextModulesUpdated)
        request.setMaximumBodySize(HVMaximumEventTextSize);
    m_connection = HVConnection::connectionWithRequest(std::move(request), shared_from_this(),
                                                       std::any(unsigned(context)));
}

void HVEventManager::connectionDidLoadRatio(HVConnection& connection, double ratio) {
    unsigned context = std::any_cast<unsigned>(connection.context());
    if (m_loadingWindow &&
        (context == HVEventManagerContextEvent || context == HVEventManagerContextUpdateFile ||
         context == HVEventManagerContextModules || context == HVEventManagerContextUpdateModules))
        m_loadingWindow->setProgress(std::min(ratio, 1.0));
}

void HVEventManager::connectionDidFinishLoading(HVConnection& connection) {
    auto self = shared_from_this();
    if (m_connection.get() == &connection)
        m_connection.reset();
    const unsigned context = std::any_cast<unsigned>(connection.context());
    std::string body = bodyText(connection);
    // Moved, not copied: the text keeps the spare capacity the JSON reader parses it in place with.
    if (context <= HVEventManagerContextIsUpdated)
        m_eventJSON = std::move(body);
    else
        m_modulesJSON = std::move(body);

    const std::string api = m_apiVersion;
    switch (context) {
    case HVEventManagerContextEvent:
        sendConnection(HVRequest::getRequest(fmt::format("v{}/events/{}/full", api, m_eventId),
                                             HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4),
                       HVEventManagerContextModules);
        break;
    case HVEventManagerContextModules:
        if (isEmpty(m_eventJSON) && isEmpty(m_modulesJSON)) {
            cancel();
            failedToStart();
            break;
        }
        startParsingEventJSON(std::move(m_eventJSON), std::move(m_modulesJSON), &connection);
        m_eventJSON.reset();
        m_modulesJSON.reset();
        break;
    case HVEventManagerContextIsUpdated:
        sendConnection(HVRequest::getRequest(fmt::format("v{}/events/{}/isupdated/{}", api, m_eventId,
                                                         event() ? event()->modulesVersionValue() : 0),
                                             HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4),
                       HVEventManagerContextModulesUpdated);
        break;
    case HVEventManagerContextModulesUpdated: {
        bool anyEmpty = false;
        for (const auto* reply : {&m_eventJSON, &m_modulesJSON})
            if (isEmpty(*reply)) {
                connection.request().sendError(reply->value_or(""));
                anyEmpty = true;
            }
        if (anyEmpty)
            cancel();
        else
            parseTestUpdateJSON();
        break;
    }
    case HVEventManagerContextUpdateFile:
        sendUpdateModulesRequest();
        break;
    case HVEventManagerContextUpdateModules: {
        bool failed = false;
        if (isEmpty(m_eventJSON) && m_updateFile) {
            connection.request().sendError(m_eventJSON.value_or(""));
            failed = true;
        }
        if (isEmpty(m_modulesJSON) && m_updateModules) {
            connection.request().sendError(m_modulesJSON.value_or(""));
            cancel();
            break;
        }
        if (failed) {
            cancel();
            break;
        }
        m_performUpdate = true;
        setCheckingUpdate(false);
        applyUpdate();
        break;
    }
    default:
        break;
    }
}

void HVEventManager::connectionDidFailWithError(HVConnection& connection, const net::Error& error) {
    auto self = shared_from_this();
    fnd::log("A request of event {} failed ({}): {}", m_eventId, error.code, error.message);
    if (m_connection.get() == &connection)
        m_connection.reset();
    switch (std::any_cast<unsigned>(connection.context())) {
    case HVEventManagerContextEvent:
    case HVEventManagerContextModules:
        m_eventJSON.reset();
        m_modulesJSON.reset();
        hideLoadingWindow();
        failedToStart();
        break;
    case HVEventManagerContextIsUpdated:
    case HVEventManagerContextModulesUpdated:
        if (error.code == net::ErrorNotConnectedToInternet)
            updateFailedNoNetwork();
        else
            updateFailed();
        break;
    default:
        updateFailed();
        break;
    }
}

void HVEventManager::setCheckingUpdate(bool checking) {
    if (m_checkingUpdate != checking)
        m_checkingUpdate = checking;
}

void HVEventManager::setApplyingUpdate(bool applying) {
    if (m_applyingUpdate != applying)
        m_applyingUpdate = applying;
}

void HVEventManager::checkUpdateWithThreshold(bool threshold) {
    if (m_checkingUpdate || m_applyingUpdate)
        return;
    auto& userDefaults = defaults();
    const fnd::Date now = fnd::Clock::current()->date();
    const std::string key = fmt::format("{}.{}", HVEventManagerLastUpdateKey, m_eventId);
    if (threshold)
        if (auto last = userDefaults.dateForKey(key); last && now.timeIntervalSince(*last) < 120)
            return;
    setCheckingUpdate(true);
    // Recorded before the request goes out, so a failing check is not retried by every screen.
    userDefaults.setDate(now, key);
    userDefaults.synchronize();
    m_updateFile.reset();

    HVRequest request =
        HVRequest::postRequest("data/isupdated", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    auto ev = event();
    request["version"] = fnd::Value(std::int64_t(ev ? ev->versionValue() : 0));
    sendConnection(std::move(request), HVEventManagerContextIsUpdated);
}

namespace {

// The size in kilobytes a check reply announces, only ever logged: a negative, fractional or absurd one reads
// as unknown (0) rather than overflowing the sum.
std::int64_t announcedSize(const fnd::Value& size) {
    if (!size.isNumber() || size.isBool() || size.asReal() < 0 || size.asReal() > double(std::int64_t(1) << 51))
        return 0;
    return size.asInt();
}

} // namespace

void HVEventManager::parseTestUpdateJSON() {
    std::int64_t size = 0;
    std::string message;
    std::string error;
    fnd::Value v3 = fnd::parseJSON(m_eventJSON.value_or(""), &error);
    if (error.empty()) {
        if (const auto& file = v3["file"]; file.isText() && !file.asText().empty()) {
            m_updateFile = file.asText();
            size = announcedSize(v3["size"]);
            if (const auto& m = v3["message"]; m.isText())
                message = m.asText();
        }
        fnd::Value v4 = fnd::parseJSON(m_modulesJSON.value_or(""), &error);
        if (error.empty()) {
            if (const auto& upToDate = v4["isuptodate"]; upToDate.isNumber())
                m_updateModules = !upToDate.asBool(upToDate.asInt() != 0);
            if (const auto& m = v4["message"]; m.isText())
                message = message.empty() ? m.asText() : fmt::format("{}, {}", message, m.asText());
            size = std::min(size + announcedSize(v4["size"]), std::int64_t(1) << 52);
        }
    }
    m_eventJSON.reset();
    m_modulesJSON.reset();
    if (!m_updateFile && !m_updateModules) {
        setCheckingUpdate(false);
        return;
    }
    fnd::log("Attempting to update silently ({} Ko): {}", size, message);
    update();
}

void HVEventManager::update() {
    if (m_updateFile) {
        HVRequest request = HVRequest::requestWithURL(*m_updateFile);
        request.setCachePolicy(HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
        request.setTimeoutInterval(15);
        sendConnection(std::move(request), HVEventManagerContextUpdateFile);
        return;
    }
    sendUpdateModulesRequest();
}

void HVEventManager::sendUpdateModulesRequest() {
    // The modules changed since the stored version; everything when the event has none.
    auto ev = event();
    std::string path =
        ev && !ev->modulesVersion().isNull()
            ? fmt::format("v{}/events/{}/full/{}", m_apiVersion, m_eventId, ev->modulesVersionValue())
            : fmt::format("v{}/events/{}/full", m_apiVersion, m_eventId);
    sendConnection(HVRequest::getRequest(path, HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4),
                   HVEventManagerContextUpdateModules);
}

bool HVEventManager::applyUpdate() {
    if (m_checkingUpdate || m_applyingUpdate || !m_performUpdate)
        return false;
    if ((isEmpty(m_eventJSON) && m_updateFile) || (isEmpty(m_modulesJSON) && m_updateModules)) {
        setApplyingUpdate(false);
        m_performUpdate = false;
        m_eventJSON.reset();
        m_modulesJSON.reset();
        return false;
    }
    setApplyingUpdate(true);
    showLoadingWindow(fnd::localizedString("global_saving"));
    m_loadingWindow->setCancellable(false);
    m_loadingWindow->setSkippable(false);
    startParsingEventJSON(m_eventJSON, m_modulesJSON, m_connection.get());
    m_performUpdate = false;
    m_eventJSON.reset();
    m_modulesJSON.reset();
    return true;
}

void HVEventManager::updateFailed() {
    setCheckingUpdate(false);
    hideLoadingWindow();
}

void HVEventManager::updateFailedNoNetwork() {
    updateFailed();
    auto& userDefaults = defaults();
    userDefaults.synchronize();
    if (userDefaults.boolForKey(HVEventManagerDoNotShowNetworkAlertView))
        return;
    if (auto delegate = m_delegate.lock())
        delegate->eventManagerUpdateFailedNoNetwork(*this);
}
