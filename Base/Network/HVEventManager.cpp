/*
 * Gets one event onto the device and keeps it current, in a store that also holds the visitor's
 * own data. start() is done at once when the store has the event; otherwise shipped files or two
 * server answers are parsed by an import on operationQueue_, merged into the main context and
 * followed by a prefetch of files. Updates take the same import after a check and its downloads.
 * Each connection carries a context number that picks the next step. eventJSON_ and modulesJSON_
 * hold the texts between steps, while updateFile_ and updateModules_ tell an update from a first
 * start.
 */
#include "Base/Network/HVEventManager.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Core/URLParams.h"
#include "Base/Model/CatalogueImport.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Network/HVFileLoader.h"
#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DynamicLibrary.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Predicate.h"

#include <bzlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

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
    // Reads the leading number only: against 6, "5.2.1" reads as 5.2 and orders before, "10" does
    // not.
    double value = std::strtod(version.c_str(), &end);
    if (end == version.c_str())
        return true; // no number at all counts as oldest
    return value < reference;
}

// Hands the prefetch's files to the manager, which may be gone by then.
class PrefetchDelegate : public HVFileLoaderDelegate {
public:
    // Weak because the manager owns this delegate through fileLoaderDelegate_; a strong reference
    // would keep both alive for good.
    explicit PrefetchDelegate(std::weak_ptr<HVEventManager> manager) : manager_(std::move(manager)) {}
    void didLoadFile(HVFileLoader& loader, const std::string&, const std::string& url,
                     const std::shared_ptr<void>&) override {
        if (auto manager = manager_.lock())
            manager->fileLoaderDidFinishFile(loader, url);
    }
    // A failed file counts as finished just as a loaded one does, so a missing file cannot hold up
    // the first start.
    void didFailToLoadFileAtURL(HVFileLoader& loader, const std::string& url,
                                const std::shared_ptr<void>&) override {
        if (auto manager = manager_.lock())
            manager->fileLoaderDidFinishFile(loader, url);
    }

private:
    std::weak_ptr<HVEventManager> manager_;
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

// The answer as text; an answer that is not UTF-8 text is none, and `problem` says so.
std::string bodyText(const HVConnection& connection, std::string& problem) {
    // Cleared first, so that a complaint about an earlier answer is not reported for this one. A
    // body that is not UTF-8 comes back as empty text, which the callers treat like an answer that
    // never came.
    problem.clear();
    if (auto text = HVDataJSON(connection.data()))
        return std::move(*text);
    problem = fmt::format("The answer of {} ({} bytes) is not UTF-8 text", connection.request().URL(),
                          connection.data().size());
    fnd::log("{}", problem);
    return std::string();
}

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standard();
}

} // namespace

// ---- life

std::shared_ptr<HVEventManager> HVEventManager::create(HVApplicationServices application) {
    std::shared_ptr<HVEventManager> manager(new HVEventManager());
    manager->application_ = std::move(application);
    // Weak references to the manager exist only once a shared_ptr owns it, so the observer is set
    // up here and not in the constructor.
    manager->observeApplication();
    return manager;
}

HVEventManager::HVEventManager()
    : operationQueue_(std::make_shared<fnd::OperationQueue>(1)),
      apiVersion_(HVAppConfig::current()->apiVersion()) {}

HVEventManager::~HVEventManager() {
    // The observer goes first, so that no change to background or foreground reaches a manager
    // half taken down.
    applicationObserver_.reset();
    resetFileLoader();
    if (connection_)
        connection_->cancel();
    // An import still running may be waiting for the main thread: cancel it, and let another thread wait
    // for it to end, so that the main thread never waits for an import (the program's exit does).
    fnd::OperationQueue::finishInBackground(std::move(operationQueue_));
}

void HVEventManager::observeApplication() {
    if (!application_.observeBackground)
        return;
    applicationObserver_ =
        application_.observeBackground(fnd::bindWeak(this, [](HVEventManager& self, bool background) {
            if (background)
                self.applicationDidEnterBackground();
            else
                self.applicationWillEnterForeground();
        }));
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
    return (std::filesystem::path(HVAppConfig::current()->cachePathForEventId(eventId_)) / "event.sqlite")
        .string();
}

void HVEventManager::addStore(store::Coordinator& coordinator, const std::string& path) {
    std::string error;
    if (coordinator.addStore(path, &error))
        return;
    // The last resort gives up the whole file. Its companions go with it, so that nothing written
    // for the old file is met by the new one; if the second open fails too, the coordinator stays
    // without a store.
    fnd::log("The persistent store coordinator must be deleted: {}", error);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    for (const char* suffix : store::kStoreCompanionSuffixes)
        std::filesystem::remove(path + suffix, ignored);
    error.clear();
    if (!coordinator.addStore(path, &error))
        fnd::log("Unable to create the persistent store coordinator : {}", error);
}

std::shared_ptr<store::Coordinator> HVEventManager::persistentStoreCoordinator() {
    if (coordinator_)
        return coordinator_;
    auto model = managedObjectModel();
    if (!model)
        return nullptr;
    const std::string path = storePath();
    std::error_code ignored;
    const bool existed = std::filesystem::exists(path, ignored);
    coordinator_ = store::Coordinator::create(model);
    // Has to be known before the open, which is when a damaged file is moved aside and the
    // visitor's objects are carried over from it.
    coordinator_->setCarryOver({visitorEntities(), "id"});
    addStore(*coordinator_, path);
    // The versions that wrote the file last, as the open found them (a file of its own read beforehand would
    // have its whole schema read a second time).
    std::optional<std::string> storeVersion;
    if (const auto& found = coordinator_->metadataAtOpen().versionIdentifiers; !found.empty())
        storeVersion = found.back();
    // Damage met by a statement is told while the event is open, not only at the next start.
    coordinator_->setDamageObserver([weak = weak_from_this()](const std::string&) {
        // Posted to the main thread, as damage may be found by the background check below, and
        // held weakly, as the manager owns the coordinator that owns this observer.
        fnd::RunLoop::main().post([weak] {
            if (auto self = weak.lock())
                self->storeFoundDamaged();
        });
    });
    // The open checks only the visitor's tables; the rest of a file kept from before (a page no statement
    // reads yet, the last page of a torn write) is read whole in the background, and damage found there is
    // told and set aside as a statement's would be.
    if (existed && coordinator_->movedAsidePath().empty() && coordinator_->hasStore())
        fnd::DispatchQueue::global().async([weak = std::weak_ptr<store::Coordinator>(coordinator_)] {
            if (auto coordinator = weak.lock())
                coordinator->checkWholeFile();
        });
    // coordinator_ is already set, so the call that updatePeristentStoreTo6() makes back into this
    // method returns it at once instead of opening the store again. A store last written by "5.2"
    // is updated, one by "6" is not, and after a file was moved aside the update is skipped.
    if (!coordinator_->movedAsidePath().empty())
        fnd::log("The event store would not open and was moved to {}", coordinator_->movedAsidePath());
    else if (storeVersion && versionOrdersBefore(*storeVersion, 6))
        updatePeristentStoreTo6();
    return coordinator_;
}

std::shared_ptr<store::Context> HVEventManager::managedObjectContext() {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the main context belongs to the main thread");
    // Without a store the context still answers, with empty fetches and failing saves.
    if (!context_)
        if (auto coordinator = persistentStoreCoordinator())
            context_ = store::Context::create(coordinator, store::Context::Type::Main);
    return context_;
}

void HVEventManager::updatePeristentStoreTo6() {
    auto context = managedObjectContext();
    if (!context)
        return;
    // The section and sort keys of the catalogue, derived before each save, are computed again.
    catalogue::recomputeDerivedKeys(*context);
}

std::shared_ptr<HVEvent> HVEventManager::event() {
    // Only a found event is kept. A miss is asked of the store again at the next call, which is
    // how the event turns up here once a first import has been merged.
    if (event_)
        return event_;
    auto context = managedObjectContext();
    if (!context)
        return nullptr;
    store::FetchRequest request{std::string(HVEvent::entityName())};
    request.predicate = store::Predicate::format("id == %@", eventId_);
    std::string error;
    auto results = context->fetch(request, &error);
    if (error.empty() && !results.empty())
        event_ = std::dynamic_pointer_cast<HVEvent>(results.front());
    return event_;
}

std::shared_ptr<store::Object> HVEventManager::itemOfType(std::string_view entityName,
                                                          std::int64_t identifier) {
    auto context = managedObjectContext();
    return context ? itemOfType(*context, entityName, identifier) : nullptr;
}

std::shared_ptr<store::Object>
HVEventManager::itemOfType(store::Context& context, std::string_view entityName, std::int64_t identifier) {
    if (!context.entity(entityName))
        return nullptr;
    store::FetchRequest request{std::string(entityName)};
    request.predicate = store::Predicate::format("id == %@", identifier);
    std::string error;
    auto results = context.fetch(request, &error);
    if (!error.empty() || results.empty())
        return nullptr;
    return results.back();
}

void HVEventManager::saveContext() {
    // Reads context_ directly: going through managedObjectContext() would open the store just to
    // find nothing to save.
    if (!context_ || !context_->hasChanges())
        return;
    std::string error;
    if (!context_->save(&error))
        fnd::log("unable to save the HVEventManager context : {}", error);
}

std::size_t HVEventManager::pendingImportCount() const {
    return operationQueue_->operationCount();
}

// ---- first start

const std::vector<std::string>& HVEventManager::visitorEntities() {
    // damagedStoreMessage() sorts these same names into kinds; an entity added here needs a place
    // there too, or its loss would go unnamed unless it derives from a listed one.
    static const std::vector<std::string> entities = {
        "HVNote",           "HVNoteFile",      "HVFieldNote",           "HVVisit",
        "HVVisitExhibitor", "HVVisitProduct",  "HVVisitSpeaker",        "HVVisitConference",
        "HVVisitEntity",    "HVMyAgendaEvent", "HVMyAgendaEventsGroup", "HVMeCard",
        "HVAccount"};
    return entities;
}

// Names each kind of lost data once, in table order: {"HVNoteFile", "HVMeCard"} gives the texts of
// store_damaged_notes and store_damaged_cards joined by a comma. An entity counts for a kind when
// it is, or derives from, one of its bases; without a model only equal names match. An empty set
// gives the message that all was kept.
std::string HVEventManager::damagedStoreMessage(const std::set<std::string>& lostEntities) {
    // The kinds of data the visitor knows, in the order they are named.
    static const std::pair<const char*, std::vector<std::string_view>> kinds[] = {
        {"store_damaged_notes", {"HVNote", "HVNoteFile", "HVFieldNote"}},
        {"store_damaged_visit",
         {"HVVisit", "HVVisitExhibitor", "HVVisitProduct", "HVVisitSpeaker", "HVVisitConference",
          "HVVisitEntity"}},
        {"store_damaged_agenda", {"HVMyAgendaEvent", "HVMyAgendaEventsGroup"}},
        {"store_damaged_cards", {"HVMeCard"}},
        {"store_damaged_account", {"HVAccount"}},
    };
    auto model = eventModel();
    std::string lost;
    for (const auto& [key, kindBases] : kinds) {
        const auto& bases =
            kindBases; // a lambda below reads it, which clang 14 refuses of a structured binding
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

// Tries the sources in turn: the event in the store, then the files shipped for it, then the
// server. With a stored event the delegate is told from here; the other two go through the import,
// whose callbacks lead to didStart() or failedToStart().
void HVEventManager::start() {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the first start reads the main context");
    resetUpTime();
    failedForLackOfStorage_ = false;
    failure_ = HVEventManagerFailure::None;
    auto coordinator = persistentStoreCoordinator();
    if (coordinator && !coordinator->movedAsidePath().empty() && !toldOfDamagedStore_) {
        toldOfDamagedStore_ = true;
        if (auto delegate = this->delegate())
            delegate->eventManagerRecoveredDamagedStore(
                *this, damagedStoreMessage(coordinator->carryOverReport().incomplete));
    }
    {
        // The lock is held while the factories run, so a factory must not call either setter.
        // Statistics come first because the ads factory is given the statistics manager.
        std::lock_guard lock(factoriesMutex());
        if (statsFactory())
            statsManager_ = statsFactory()(coordinator);
        if (adsFactory())
            adsManager_ = adsFactory()(eventId_, coordinator, statsManager_);
    }
    // A file address left from an earlier update would make didStart() take this start for an
    // update and keep it from the delegate.
    updateFile_.reset();

    if (event()) {
        if (auto delegate = this->delegate())
            delegate->eventManagerDidStart(*this);
        return;
    }

    showLoadingWindow(fnd::localizedString("load"));
    if (!HVAppConfig::current()->eventId())
        loadingWindow_->setCancellable(true);

    loadEventDataFromBundle();
    if (eventJSON_) {
        // Moving the text out leaves an optional that still has a value, so both are reset: what
        // is left must not pass for an answer later. This import gets no connection, hence no
        // request to report a failure with.
        auto eventJSON = std::move(eventJSON_);
        auto modulesJSON = std::move(modulesJSON_);
        eventJSON_.reset();
        modulesJSON_.reset();
        startParsingEventJSON(std::move(eventJSON), std::move(modulesJSON), nullptr);
        return;
    }
    HVRequest request =
        HVRequest::postRequest("data/event", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    sendConnection(std::move(request), HVEventManagerContextEvent);
}

void HVEventManager::loadEventDataFromBundle() {
    auto bundle = fnd::Bundle::main()->bundleForFolder(fmt::format("Event{}", eventId_));
    if (!bundle)
        return;
    const std::string language = HVRequestEnvironment::current().device()->language();
    // The file of the device's language is preferred to the plain one: for "fr", Event_fr.json is
    // tried before Event.json. A file that is not shipped leaves its text absent.
    auto load = [&](const char* name) -> std::optional<std::string> {
        auto path = bundle->pathForResource(fmt::format("{}_{}", name, language), "json");
        if (!path)
            path = bundle->pathForResource(name, "json");
        if (!path)
            return std::nullopt;
        return loadEmbeddedFile(*path);
    };
    eventJSON_ = load("Event");
    modulesJSON_ = load("Modules");
    // Kept aside until the import has succeeded, since notifications are added to an event that
    // must already be in the store.
    shippedNotificationsJSON_ = load("Notifications");
}

// libbz2 is opened when a first shipped file is unpacked: a start on an event already in the store unpacks
// none, and linking it cost each start its loading and relocation.
#define SARVIK_BZIP2_FUNCTIONS(X)                                                                            \
    X(BZ2_bzReadOpen)                                                                                        \
    X(BZ2_bzRead)                                                                                            \
    X(BZ2_bzReadClose)

namespace {

SARVIK_DYNAMIC_TABLE(Bzip2Library, SARVIK_BZIP2_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(Bzip2Library, bzip2Library, "libbz2.so.1.0", SARVIK_BZIP2_FUNCTIONS)

} // namespace

// Unpacks a shipped bzip2 file into text, all or nothing. Empty text stands for a library that did
// not load or a file that could not be opened, unpacked to its end or read as UTF-8; an absent
// result means that no working buffer could be had.
std::optional<std::string> HVEventManager::loadEmbeddedFile(const std::string& path) {
    const Bzip2Library& bz = bzip2Library();
    if (!bz.error.empty()) {
        fnd::log("The shipped file {} cannot be unpacked: {}", path, bz.error);
        return std::string();
    }
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return std::string();
    int bzError = BZ_OK;
    BZFILE* stream = bz.BZ2_bzReadOpen(&bzError, file, 0, 0, nullptr, 0);
    if (bzError != BZ_OK) {
        // bzip2 wants the handle closed after a failed open as well, to free what was set up.
        bz.BZ2_bzReadClose(&bzError, stream);
        std::fclose(file);
        return std::string();
    }
    std::unique_ptr<char[]> buffer;
    // Tries 512 KB, then halves down to 32 KB. The halving also runs after the try that worked:
    // when 256 KB is granted, size is 128 KB on leaving the loop, and the doubling below brings
    // back 256 KB.
    std::size_t size = 512 * 1024;
    for (; size >= 32 * 1024 && !buffer; size /= 2)
        buffer.reset(new (std::nothrow) char[size]);
    if (!buffer) {
        bz.BZ2_bzReadClose(&bzError, stream);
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
            int read = bz.BZ2_bzRead(&bzError, stream, buffer.get(), int(size));
            // The last bytes may come together with BZ_STREAM_END, so they are appended before the
            // end is tested.
            if ((bzError == BZ_OK || bzError == BZ_STREAM_END) && read > 0) {
                // Checked before the append, so the text never grows past the limit; leaving with
                // `complete` still false throws away what was read so far.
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
    // Closing the bzip2 handle leaves the FILE open, so it is closed separately and afterwards,
    // here as on the failing paths.
    bz.BZ2_bzReadClose(&bzError, stream);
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
    // Each call brings a new window, so the cancel and skip settings of the one before do not
    // carry over; callers set them again after this.
    if (loadingWindow_)
        loadingWindow_->hideAnimated(false);
    loadingWindow_ = HVLoadingWindowInterface::make();
    loadingWindow_->setDelegate(weak_from_this());
    loadingWindow_->showAnimated(true);
    loadingWindow_->setText(text);
}

void HVEventManager::hideLoadingWindow() {
    if (!loadingWindow_)
        return;
    // The member is emptied and the delegate removed before hiding, so that neither a nested call
    // nor a callback of the closing window can start this over.
    auto window = std::move(loadingWindow_);
    loadingWindow_.reset();
    window->setDelegate({});
    window->hideAnimated(true);
}

void HVEventManager::loadingWindowCanceled(HVLoadingWindowInterface&) {
    cancel();
}

void HVEventManager::loadingWindowSkipped(HVLoadingWindowInterface&) {
    // Skipping is switched on once the import has succeeded, when only files are outstanding.
    // cancel() drops their loader, and didStart() then goes on as though they had all come.
    cancel();
    didStart();
}

// ---- cancel, stop, up time

void HVEventManager::cancel() {
    // Ends a running request, import and prefetch without a word to the delegate; a caller that
    // wants one sends it afterwards, as the failing paths do. A cancelled connection drops its
    // delegate, so no answer of it arrives later.
    if (connection_) {
        auto connection = std::move(connection_);
        connection_.reset();
        connection->cancel();
    }
    eventJSON_.reset();
    modulesJSON_.reset();
    setCheckingUpdate(false);
    setApplyingUpdate(false);
    operationQueue_->cancelAllOperations();
    resetFileLoader();
    hideLoadingWindow();
}

void HVEventManager::resetFileLoader() {
    if (!fileLoader_)
        return;
    // Dropping the loader stops its downloads; none of them reports any more.
    auto loader = std::move(fileLoader_);
    fileLoader_.reset();
    loader->reset();
}

void HVEventManager::resetUpTime() {
    upTimeStart_ = fnd::Clock::current()->now();
}

double HVEventManager::upTime() const {
    return fnd::Clock::current()->now() - upTimeStart_;
}

void HVEventManager::addUpTimeStat() {
    // Whole seconds since the start or the last return to the foreground, cut and not rounded:
    // 83.9 is recorded as "83".
    if (statsManager_)
        statsManager_->addStatCode("TIME", fmt::format("{}", static_cast<long>(std::trunc(upTime()))));
}

// Does its last work under a background task. The task number is shared through a pointer because
// the expiry block is made before begin() has returned it; `valid` keeps the task from being ended
// a second time when it has expired first.
void HVEventManager::stop() {
    auto self = shared_from_this();
    auto task = std::make_shared<std::size_t>(0);
    auto valid = std::make_shared<bool>(true);
    *task = application_.begin("HVEventManager.stop", [application = application_, task, valid] {
        application.end(*task);
        *valid = false;
    });
    fnd::RunLoop::main().post([self, task, valid] {
        // The up time and the ads statistics are added before sendStats(), so that they leave with
        // this sending.
        self->addUpTimeStat();
        self->saveContext();
        if (self->adsManager_)
            self->adsManager_->addStatistics();
        if (self->statsManager_)
            self->statsManager_->sendStats();
        if (*valid)
            self->application_.end(*task);
    });
}

void HVEventManager::applicationWillEnterForeground() {
    resetUpTime();
}

void HVEventManager::applicationDidEnterBackground() {
    // Whatever is loading or importing is given up before the statistics go out; coming back to
    // the foreground restarts the up time and resumes none of it.
    cancel();
    stop();
}

// ---- import and merge

void HVEventManager::startParsingEventJSON(std::optional<std::string> eventJSON,
                                           std::optional<std::string> modulesJSON, HVConnection* connection) {
    // An import just cancelled may still be winding down, which is why the store is trimmed only
    // when the queue has become empty.
    operationQueue_->cancelAllOperations();
    // The WAL starts the import empty: should the disk fill up, every page the import wrote there is one that
    // no commit needs, and emptying it needs no room in the store file (see eventParserFailed).
    if (auto coordinator = persistentStoreCoordinator();
        coordinator && operationQueue_->operationCount() == 0) {
        std::string error;
        if (!coordinator->releaseSpace(&error))
            fnd::log("The store's WAL was not emptied before the import: {}", error);
    }
    auto parser = std::make_shared<HVEventParser>(eventId_, std::move(eventJSON), std::move(modulesJSON),
                                                  apiVersion_, persistentStoreCoordinator());
    parser->setDelegate(weak_from_this());
    // eventParserFailed() sends its error report with this request; an import without a connection
    // reports nothing to the server.
    if (connection)
        parser->setRequest(connection->request());
    operationQueue_->addOperation(parser);
    if (loadingWindow_) {
        loadingWindow_->setText(fnd::localizedString("load_init_data"));
        loadingWindow_->setProgress(-1);
    }
}

void HVEventManager::eventParserState(HVEventParser&, const std::optional<std::string>& state) {
    if (!loadingWindow_)
        return;
    if (state)
        loadingWindow_->setText(fmt::format("{}\n{}", fnd::localizedString("load_init_data"), *state));
    else
        loadingWindow_->setText(fnd::localizedString("load_init_data"));
}

void HVEventManager::eventParserWillSave(HVEventParser& parser) {
    // The import waits meanwhile, so its context can be observed from here.
    if (auto context = parser.managedObjectContext()) {
        std::weak_ptr<HVEventManager> weakSelf = weak_from_this();
        mergeSource_ = context;
        mergeObserver_ = context->addDidSaveObserver([weakSelf](const store::SaveNotification& note) {
            // On the import's thread: the main context is touched only on the main thread.
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The merge runs before the notification, so whoever listens reads the new data. The
            // block holds the manager itself, as the save has already happened and must still
            // reach the main context.
            fnd::RunLoop::main().post([self, note] {
                if (auto context = self->managedObjectContext())
                    context->mergeChanges(note);
                fnd::NotificationCenter::defaultCenter().post(HVEventManagerNotificationDidSave, self.get());
            });
        });
    }
    if (loadingWindow_) {
        loadingWindow_->setCancellable(false);
        loadingWindow_->setSkippable(false);
        loadingWindow_->setText(fnd::localizedString("global_saving"));
    }
}

void HVEventManager::eventParserDidSave(HVEventParser&) {
    if (auto context = mergeSource_.lock(); context && mergeObserver_)
        context->removeDidSaveObserver(mergeObserver_);
    mergeObserver_ = 0;
    mergeSource_.reset();
    store::FetchedResultsController::deleteCacheWithName(std::nullopt);
}

void HVEventManager::eventParserSucceded(HVEventParser& parser) {
    setApplyingUpdate(false);
    // Taken out of the member, so the shipped notifications are imported once, after the first
    // import, and not again after an update.
    if (auto shipped = std::exchange(shippedNotificationsJSON_, std::nullopt); shipped && !shipped->empty()) {
        std::string problem;
        fnd::Value list = fnd::parseJSON(*shipped, &problem);
        std::optional<HVError> error;
        // event() asks the store again if it had found nothing before, so it can return what the
        // import has just brought in; the notifications are added to that event.
        auto running = event();
        auto context = managedObjectContext();
        if (!problem.empty() || !running || !context || !running->parseNotificationsJSON(list, 4, &error))
            fnd::log("The shipped notifications were not imported");
        else
            context->save();
    }
    resetFileLoader();
    fileLoader_ = std::make_unique<HVFileLoader>(eventId_);
    if (!fileLoaderDelegate_)
        fileLoaderDelegate_ = std::make_shared<PrefetchDelegate>(weak_from_this());

    // Read before didStart(), whose delegate may let the manager go; purgeDeletedFiles() needs the
    // same version to rebuild the addresses. Without an event 3 is used.
    const unsigned version = event() ? unsigned(event()->parserVersionValue()) : 3;
    if (parser.collectsFiles() && !parser.filesToLoad().empty()) {
        if (loadingWindow_)
            loadingWindow_->setSkippable(true);
        for (const auto& address : parser.filesToLoad())
            for (const auto& url : urlsFromParamsWithVersion(address, version))
                fileLoader_->loadFileAtURL(url, fileLoaderDelegate_, nullptr, false);
        // Counted from the loader, as one address may expand to several URLs or to none, and
        // before start(), while no file has finished yet.
        prefetchTotal_ = fileLoader_->pendingFilesCount();
        if (prefetchTotal_ == 0) {
            // Nothing expanded to an address: there is nothing to wait for.
            didStart();
        } else {
            updateLoadingStatus();
            if (fileLoader_)
                fileLoader_->start();
        }
    } else {
        didStart();
    }
    // The manager may be gone by now (its delegate heard of the start); the parser is still held.
    purgeDeletedFiles(parser, version);
}

void HVEventManager::fileLoaderDidFinishFile(HVFileLoader& loader, const std::string&) {
    // A file of a loader that has since been replaced or dropped must not move the progress of the
    // present one, nor end its start.
    if (&loader != fileLoader_.get())
        return;
    updateLoadingStatus();
}

void HVEventManager::updateLoadingStatus() {
    if (!fileLoader_)
        return;
    const std::size_t pending = fileLoader_->pendingFilesCount();
    // The larger of the two keeps the subtraction from going below zero if more files are pending
    // than were counted. With 8 counted and 6 pending the window shows 2/8 and a progress of 0.25.
    const std::size_t total = std::max(prefetchTotal_, pending);
    if (loadingWindow_ && total > 0) {
        loadingWindow_->setText(
            fmt::format("{}\n{}/{}", fnd::localizedString("global_loading"), total - pending, total));
        loadingWindow_->setProgress(1.0 - double(pending) / double(total));
    }
    if (pending == 0)
        didStart();
}

void HVEventManager::didStart() {
    hideLoadingWindow();
    // Worked out before updateFile_ is cleared, or an update of the file alone would look like a
    // first start. An update ends here without a call to the delegate.
    const bool firstStart = !updateFile_ && !updateModules_;
    updateFile_.reset();
    if (firstStart)
        if (auto delegate = this->delegate())
            delegate->eventManagerDidStart(*this);
}

void HVEventManager::failedToStart() {
    if (auto delegate = this->delegate())
        delegate->eventManagerFailedToStart(*this);
}

void HVEventManager::storeFoundDamaged() {
    if (toldOfDamageInUse_)
        return;
    toldOfDamageInUse_ = true;
    if (auto delegate = this->delegate())
        delegate->eventManagerFoundDamagedStore(*this, fnd::localizedString("store_damaged_in_use"));
}

// Sorts the failure into lack of storage, another failed save, which gets no name, or unreadable
// data, then splits on what the import was for. A failed update leaves a stored event to go on
// with, so the delegate hears only of unreadable data; a failed first start has nothing to show
// and ends in failedToStart().
void HVEventManager::eventParserFailed(HVEventParser& parser) {
    setApplyingUpdate(false);
    hideLoadingWindow();
    fnd::log("The import of event {} failed: {}", eventId_, parser.error().value_or("(no description)"));
    // A full disk is no network failure: the visitor is told so, and the space the import took (its WAL,
    // side files) is given back, so that the device is not left full.
    failedForLackOfStorage_ = parser.error() && store::Coordinator::isStorageFullError(*parser.error());
    // What could not be read is the server's data; a save that failed otherwise has no better words.
    failure_ = failedForLackOfStorage_ ? HVEventManagerFailure::Storage
               : parser.saveFailed()   ? HVEventManagerFailure::None
                                       : HVEventManagerFailure::UnreadableData;
    if (failedForLackOfStorage_ && coordinator_) {
        std::string error;
        if (!coordinator_->releaseSpace(&error))
            fnd::log("The space of the failed import was not all given back: {}", error);
    }
    if (parser.request() && parser.error())
        parser.request()->sendError(*parser.error());
    if (updateFile_ || updateModules_) {
        updateFailed();
        if (failure_ == HVEventManagerFailure::UnreadableData)
            tellOfUpdateFailure();
    } else {
        failedToStart();
    }
    updateFile_.reset();
}

// ---- the protocol

void HVEventManager::sendConnection(HVRequest request, HVEventManagerConnectionContext context) {
    // The two check replies keep their request's own size limit; the others carry event texts and
    // get the limit of such a text.
    if (context != HVEventManagerContextIsUpdated && context != HVEventManagerContextModulesUpdated)
        request.setMaximumBodySize(HVMaximumEventTextSize);
    // The connection owns its delegate while it runs, so the manager lives at least until the
    // answer or cancel(). The context is stored as unsigned because the callbacks read it with an
    // any_cast to unsigned, which would throw on the enumeration type itself.
    connection_ = HVConnection::connectionWithRequest(std::move(request), shared_from_this(),
                                                      std::any(unsigned(context)));
}

void HVEventManager::connectionDidLoadRatio(HVConnection& connection, double ratio) {
    unsigned context = std::any_cast<unsigned>(connection.context());
    if (loadingWindow_ &&
        (context == HVEventManagerContextEvent || context == HVEventManagerContextUpdateFile ||
         context == HVEventManagerContextModules || context == HVEventManagerContextUpdateModules))
        loadingWindow_->setProgress(std::min(ratio, 1.0));
}

void HVEventManager::connectionDidFinishLoading(HVConnection& connection) {
    auto self = shared_from_this();
    // Emptied before the switch, where sendConnection() stores the next request; the answer of an
    // older connection leaves the present one in place.
    if (connection_.get() == &connection)
        connection_.reset();
    // The order of the context numbers matters: answers up to HVEventManagerContextIsUpdated go
    // into eventJSON_, later ones into modulesJSON_, so a new context has to be numbered on the
    // side of the text it brings.
    const unsigned context = std::any_cast<unsigned>(connection.context());
    // Only a success is event data: a failure's body (an error page, or a cache's stale copy) is never read.
    if (connection.statusCode() < 200 || connection.statusCode() >= 300) {
        fnd::log("A request of event {} was answered with status {}: its body ({} bytes) is not read",
                 eventId_, connection.statusCode(), connection.data().size());
        answerFailed(context, HVEventManagerFailure::Server);
        return;
    }
    // Moved, not copied: the text keeps the spare capacity the JSON reader parses it in place with.
    if (context <= HVEventManagerContextIsUpdated)
        eventJSON_ = bodyText(connection, eventJSONProblem_);
    else
        modulesJSON_ = bodyText(connection, modulesJSONProblem_);

    const std::string api = apiVersion_;
    switch (context) {
    case HVEventManagerContextEvent:
        sendConnection(HVRequest::getRequest(fmt::format("v{}/events/{}/full", api, eventId_),
                                             HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4),
                       HVEventManagerContextModules);
        break;
    case HVEventManagerContextModules:
        // Either text is enough to import; the start fails only when both are empty. cancel()
        // comes first, as it clears the texts and the window before the delegate hears of the
        // failure.
        if (isEmpty(eventJSON_) && isEmpty(modulesJSON_)) {
            cancel();
            failure_ = HVEventManagerFailure::UnreadableData;
            failedToStart();
            break;
        }
        startParsingEventJSON(std::move(eventJSON_), std::move(modulesJSON_), &connection);
        eventJSON_.reset();
        modulesJSON_.reset();
        break;
    // The second half of a check, asking by the stored modules version: for event 42 at version 7
    // the path ends in events/42/isupdated/7, and in 0 with no event stored.
    case HVEventManagerContextIsUpdated:
        sendConnection(HVRequest::getRequest(fmt::format("v{}/events/{}/isupdated/{}", api, eventId_,
                                                         event() ? event()->modulesVersionValue() : 0),
                                             HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4),
                       HVEventManagerContextModulesUpdated);
        break;
    case HVEventManagerContextModulesUpdated: {
        // Both replies are looked at before giving up, so each empty one is reported. A check
        // needs the two of them, and cancel() ends it quietly with checkingUpdate_ cleared.
        bool anyEmpty = false;
        for (const auto& [reply, problem] :
             {std::pair{&eventJSON_, &eventJSONProblem_}, std::pair{&modulesJSON_, &modulesJSONProblem_}})
            if (isEmpty(*reply)) {
                connection.request().sendError(problem->empty() ? reply->value_or("") : *problem);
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
        // Only an announced part has to have content: an empty modules text is accepted when
        // updateModules_ is false, as the modules are asked for even when only the file was
        // announced.
        bool failed = false;
        if (isEmpty(eventJSON_) && updateFile_) {
            connection.request().sendError(eventJSONProblem_.empty() ? eventJSON_.value_or("")
                                                                     : eventJSONProblem_);
            failed = true;
        }
        if (isEmpty(modulesJSON_) && updateModules_) {
            connection.request().sendError(modulesJSONProblem_.empty() ? modulesJSON_.value_or("")
                                                                       : modulesJSONProblem_);
            failed = true;
        }
        if (failed) {
            cancel();
            answerFailed(context, HVEventManagerFailure::UnreadableData);
            break;
        }
        // applyUpdate() refuses while a check is running or performUpdate_ is unset, so both are
        // put right before the call.
        performUpdate_ = true;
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
    fnd::log("A request of event {} failed ({}): {}", eventId_, error.code, error.message);
    if (connection_.get() == &connection)
        connection_.reset();
    const unsigned context = std::any_cast<unsigned>(connection.context());
    // The connection was fine: what came could not be read (larger than any event once unpacked, or
    // compressed wrongly).
    if (error.code == net::ErrorDataLengthExceedsMaximum || error.code == net::ErrorCannotDecodeContentData) {
        answerFailed(context, HVEventManagerFailure::UnreadableData);
        return;
    }
    // A first start ends here with the network as its cause. Only the two check requests can lead
    // to the message about a missing network; a download broken off later ends quietly in
    // updateFailed().
    switch (context) {
    case HVEventManagerContextEvent:
    case HVEventManagerContextModules:
        failure_ = HVEventManagerFailure::Network;
        eventJSON_.reset();
        modulesJSON_.reset();
        hideLoadingWindow();
        failedToStart();
        break;
    case HVEventManagerContextIsUpdated:
    case HVEventManagerContextModulesUpdated:
        failure_ = HVEventManagerFailure::Network;
        if (error.code == net::ErrorNotConnectedToInternet)
            updateFailedNoNetwork();
        else
            updateFailed();
        break;
    default:
        failure_ = HVEventManagerFailure::Network;
        updateFailed();
        break;
    }
}

void HVEventManager::answerFailed(unsigned context, HVEventManagerFailure failure) {
    failure_ = failure;
    eventJSON_.reset();
    modulesJSON_.reset();
    if (context == HVEventManagerContextEvent || context == HVEventManagerContextModules) {
        hideLoadingWindow();
        failedToStart();
        return;
    }
    // Nothing of this check is applied later: the stored event stays as it was.
    updateFile_.reset();
    updateModules_ = false;
    performUpdate_ = false;
    updateFailed();
    // A failed check only leaves the event as it is, as a check without network does; an update the server
    // announced and then failed to give is content the visitor goes without, and is told of.
    if (context == HVEventManagerContextUpdateFile || context == HVEventManagerContextUpdateModules)
        tellOfUpdateFailure();
}

void HVEventManager::tellOfUpdateFailure() {
    if (toldOfUpdateFailure_)
        return;
    toldOfUpdateFailure_ = true;
    if (auto delegate = this->delegate())
        delegate->eventManagerUpdateFailed(*this);
}

void HVEventManager::setCheckingUpdate(bool checking) {
    if (checkingUpdate_ != checking)
        checkingUpdate_ = checking;
}

void HVEventManager::setApplyingUpdate(bool applying) {
    if (applyingUpdate_ != applying)
        applyingUpdate_ = applying;
}

// Starts a check unless one, or the import of an update, is under way. With the threshold, a check
// less than 120 seconds after the last one for the same event is skipped: after 90 seconds it
// returns, after 120 it goes out. The times are kept per event, so a check of one does not hold
// back another's.
void HVEventManager::checkUpdateWithThreshold(bool threshold) {
    if (checkingUpdate_ || applyingUpdate_)
        return;
    auto& userDefaults = defaults();
    const fnd::Date now = fnd::Clock::current()->date();
    const std::string key = fmt::format("{}.{}", HVEventManagerLastUpdateKey, eventId_);
    if (threshold)
        if (auto last = userDefaults.dateForKey(key); last && now.timeIntervalSince(*last) < 120)
            return;
    // Stays set through the check and the downloads that follow. Each way out has to clear it, as
    // cancel(), updateFailed() and the answer of the last download do, or no further check would
    // start.
    setCheckingUpdate(true);
    failure_ = HVEventManagerFailure::None;
    // Recorded before the request goes out, so a failing check is not retried by every screen.
    userDefaults.setDate(now, key);
    userDefaults.synchronize();
    updateFile_.reset();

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
    if (!size.isNumber() || size.isBool() || size.asReal() < 0 ||
        size.asReal() > double(std::int64_t(1) << 51))
        return 0;
    return size.asInt();
}

} // namespace

void HVEventManager::parseTestUpdateJSON() {
    std::int64_t size = 0;
    std::string message;
    std::string error;
    // The second reply is read only when the first one parses. A file counts as an update when its
    // address is text and not empty; with neither a file nor changed modules, the check ends
    // below.
    fnd::Value v3 = fnd::parseJSON(eventJSON_.value_or(""), &error);
    if (error.empty()) {
        if (const auto& file = v3["file"]; file.isText() && !file.asText().empty()) {
            updateFile_ = file.asText();
            size = announcedSize(v3["size"]);
            if (const auto& m = v3["message"]; m.isText())
                message = m.asText();
        }
        fnd::Value v4 = fnd::parseJSON(modulesJSON_.value_or(""), &error);
        if (error.empty()) {
            // The server says whether the modules are current, as a boolean or a number: false or
            // 0 asks for an update, true or 1 does not.
            if (const auto& upToDate = v4["isuptodate"]; upToDate.isNumber())
                updateModules_ = !upToDate.asBool(upToDate.asInt() != 0);
            if (const auto& m = v4["message"]; m.isText())
                message = message.empty() ? m.asText() : fmt::format("{}, {}", message, m.asText());
            size = std::min(size + announcedSize(v4["size"]), std::int64_t(1) << 52);
        }
    }
    eventJSON_.reset();
    modulesJSON_.reset();
    if (!updateFile_ && !updateModules_) {
        setCheckingUpdate(false);
        return;
    }
    fnd::log("Attempting to update silently ({} Ko): {}", size, message);
    update();
}

void HVEventManager::update() {
    // The file goes first and its answer asks for the modules, so applyUpdate() finds both texts
    // together.
    if (updateFile_) {
        HVRequest request = HVRequest::requestWithURL(*updateFile_);
        // Caches between the device and the server are passed over as well, so that an update just
        // announced is not answered with an older copy.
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
            ? fmt::format("v{}/events/{}/full/{}", apiVersion_, eventId_, ev->modulesVersionValue())
            : fmt::format("v{}/events/{}/full", apiVersion_, eventId_);
    sendConnection(HVRequest::getRequest(path, HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4),
                   HVEventManagerContextUpdateModules);
}

bool HVEventManager::applyUpdate() {
    // Returns whether an import was queued. performUpdate_ is set once the downloads are in and
    // cleared by the attempt, so one download is applied at most once.
    if (checkingUpdate_ || applyingUpdate_ || !performUpdate_)
        return false;
    if ((isEmpty(eventJSON_) && updateFile_) || (isEmpty(modulesJSON_) && updateModules_)) {
        setApplyingUpdate(false);
        performUpdate_ = false;
        eventJSON_.reset();
        modulesJSON_.reset();
        return false;
    }
    setApplyingUpdate(true);
    showLoadingWindow(fnd::localizedString("global_saving"));
    loadingWindow_->setCancellable(false);
    loadingWindow_->setSkippable(false);
    // applyingUpdate_ stays set until the parser reports success or failure, and keeps a new check
    // from starting during the import.
    startParsingEventJSON(std::move(eventJSON_), std::move(modulesJSON_), connection_.get());
    performUpdate_ = false;
    eventJSON_.reset();
    modulesJSON_.reset();
    return true;
}

void HVEventManager::updateFailed() {
    setCheckingUpdate(false);
    hideLoadingWindow();
}

void HVEventManager::updateFailedNoNetwork() {
    // The check is closed before the delegate is called, so the delegate could start a new one.
    // The stored setting can silence the message, but the update still counts as failed.
    updateFailed();
    auto& userDefaults = defaults();
    userDefaults.synchronize();
    if (userDefaults.boolForKey(HVEventManagerDoNotShowNetworkAlertView))
        return;
    if (auto delegate = delegate_.lock())
        delegate->eventManagerUpdateFailedNoNetwork(*this);
}
