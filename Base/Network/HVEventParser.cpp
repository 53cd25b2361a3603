#include "Base/Network/HVEventParser.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVError.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ReplacedStructure.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/JSONErrorLocation.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/Relink.h"

namespace {

constexpr const char* kClassName = "HVEventParser";

// A text no longer read: its memory goes back at once, not after the save.
void letGoOf(std::string& text) {
    std::string().swap(text);
}

HVError cancelledError() {
    return HVError::errorWithCode(HVErrorCodeLocalFailure, "cancelled");
}

} // namespace

HVEventParser::HVEventParser(std::int64_t eventId, std::optional<std::string> eventJSON,
                             std::optional<std::string> modulesJSON, std::string version,
                             std::shared_ptr<store::Coordinator> coordinator)
    : eventId_(eventId), eventJSON_(std::move(eventJSON)), modulesJSON_(std::move(modulesJSON)),
      version_(std::move(version)), coordinator_(std::move(coordinator)) {}

HVEventParser::~HVEventParser() = default;

void HVEventParser::cancel() {
    fnd::Operation::cancel();
    ImportOperation::cancel();
}

void HVEventParser::setState(const std::string& state) {
    ImportOperation::setState(state);
    std::weak_ptr<HVEventParser> weakSelf = weak_from_this();
    fnd::RunLoop::main().post([weakSelf, state] {
        auto self = weakSelf.lock();
        if (!self || self->isCancelled())
            return;
        if (auto delegate = self->delegate())
            delegate->eventParserState(*self, state);
    });
}

void HVEventParser::callDelegateAndWait(void (HVEventParserDelegate::*callback)(HVEventParser&)) {
    if (isCancelled() || delegate_.expired())
        return;
    auto self = shared_from_this();
    // The main thread may itself be waiting for this import to end (the program's exit waits for a cancelled
    // import): once cancelled, the import stops waiting for a call that has not started.
    fnd::RunLoop::main().postAndWait(
        [self, callback] {
            if (self->isCancelled())
                return;
            if (auto delegate = self->delegate())
                ((*delegate).*callback)(*self);
        },
        [self] { return self->isCancelled(); });
}

void HVEventParser::callDelegateLater(void (HVEventParserDelegate::*callback)(HVEventParser&)) {
    if (isCancelled())
        return;
    // The result is dropped when the operation is cancelled before the main thread gets to it: a cancelled
    // import reports nothing.
    auto self = shared_from_this();
    fnd::RunLoop::main().post([self, callback] {
        if (self->isCancelled())
            return;
        if (auto delegate = self->delegate())
            ((*delegate).*callback)(*self);
    });
}

void HVEventParser::main() {
    // A text too large for memory fails its import, with nothing saved, rather than the application.
    try {
        importTexts();
    } catch (const std::bad_alloc&) {
        handleParsingError("there is not enough memory to import the event");
    }
}

void HVEventParser::importTexts() {
    if (coordinator_)
        context_ = store::Context::create(coordinator_, store::Context::Type::Private);

    // Each text is read, then imported; the first failure ends the import with nothing saved.
    using Step = bool (HVEventParser::*)(fnd::Value, std::optional<HVError>*);
    for (auto [text, step] :
         {std::pair<std::optional<std::string>*, Step>{&eventJSON_, &HVEventParser::parseEventJSON},
          {&modulesJSON_, &HVEventParser::parseModulesJSON}}) {
        if (!*text)
            continue;
        // The reason, where, and a short excerpt there: the text itself may be hundreds of megabytes.
        auto readFailed = [&, text = text](const std::string& readError) {
            const std::size_t at = readError.empty() ? 0 : fnd::jsonErrorOffset(**text);
            handleParsingError(fmt::format("{} near: {}",
                                           readError.empty() ? "a text without content" : readError,
                                           fnd::excerptAround(**text, at)));
        };
        std::string readError;
        std::optional<HVError> error;
        // The modules are read a kind at a time where the text allows it: the values of a large event then
        // never all exist beside its objects.
        fnd::JSONParts parts;
        if (text == &modulesJSON_ && parts.split(**text, "modules")) {
            fnd::Value head = parts.head(&readError);
            if (!readError.empty()) {
                // Said as the whole text's reading says it.
                std::string whole;
                fnd::parseJSON(**text, &whole);
                readFailed(whole.empty() ? readError : whole);
                return;
            }
            // The text is the parts' from now on, each kind's pages going once it is read: the import holds
            // only the kinds it has still to read.
            parts.keep(std::move(**text));
            letGoOf(**text);
            if (parseModulesJSON(std::move(head), parts, &error, &readError))
                continue;
            if (!readError.empty()) {
                handleParsingError(fmt::format("{} near: {}", readError, parts.excerptOfFailure()));
            } else {
                handleParsingError(error ? std::optional(error->localizedDescription()) : std::nullopt);
            }
            return;
        }
        fnd::Value json = fnd::parseJSON(**text, &readError);
        if (!readError.empty() || json.isNull()) {
            readFailed(readError);
            return;
        }
        if (!(this->*step)(std::move(json), &error)) {
            handleParsingError(error ? std::optional(error->localizedDescription()) : std::nullopt);
            return;
        }
        letGoOf(**text);
    }

    // What the import replaced and nothing refers to any more goes in the same save.
    if (context_)
        deleteReplacedStructure(*context_);
    callDelegateAndWait(&HVEventParserDelegate::eventParserWillSave);
    if (isCancelled()) {
        // Cancelled up to the save: nothing of it reaches the store, so that the next start imports afresh
        // rather than finding an event whose loading was cancelled.
        setEvent(nullptr);
        if (context_)
            context_->reset();
        return;
    }
    std::string saveError;
    bool saved = true;
    if (context_ && context_->hasChanges()) {
        saved = context_->save(&saveError);
        if (!saved)
            fnd::log("Unable to save the HVEventParser context: {}", saveError);
    } else if (!context_) {
        // Without a store nothing reaches the event: that is no success.
        saved = false;
        saveError = "no store";
    }
    if (saved && context_)
        relinkCarriedData();
    callDelegateAndWait(&HVEventParserDelegate::eventParserDidSave);
    setEvent(nullptr);
    if (context_)
        context_->reset();

    if (!saved) {
        // A save that failed leaves the store as it was: report it, never as a success.
        saveFailed_ = true;
        handleParsingError(saveError);
        return;
    }
    callDelegateLater(&HVEventParserDelegate::eventParserSucceded);
}

void HVEventParser::relinkCarriedData() {
    // The visitor's data carried from a damaged store finds the exhibitors, sessions and modules it belonged
    // to once an import brought them back.
    auto tied = store::relinkCarriedObjects(*context_);
    if (tied.empty())
        return;
    std::string error;
    if (context_->save(&error))
        coordinator_->forgetPendingLinks(tied);
    else
        fnd::log("Unable to link the carried data again: {}", error);
}

void HVEventParser::handleParsingError(const std::optional<std::string>& description) {
    // A failure without description still fails, so that the manager never waits for ever.
    error_ = fmt::format("{} cannot parse {}", kClassName, description.value_or("(no description)"));
    setEvent(nullptr);
    if (context_)
        context_->reset();
    parsingFailed();
}

void HVEventParser::parsingFailed() {
    callDelegateLater(&HVEventParserDelegate::eventParserFailed);
}

bool HVEventParser::parseEventJSON(fnd::Value json, std::optional<HVError>* error) {
    if (json.isDictionary() && json.empty())
        return true;
    loadEventWithId(eventId_, true);
    filesToLoad().clear();
    filesToDelete().clear();
    collectsFiles_ = true;
    if (isCancelled()) {
        *error = cancelledError();
        return false;
    }
    if (!json.isDictionary()) {
        *error = unknownParsingErrorWithJSON(kClassName, json);
        return false;
    }
    if (!event()) {
        *error = HVError::errorWithCode(HVErrorCodeLocalFailure, "No event available for parsing.");
        return false;
    }
    if (!event()->parseJSON(json, this, 3, error))
        return false;
    if (isCancelled()) {
        *error = cancelledError();
        return false;
    }
    if (!HVAppConfig::current()->eventId()) {
        // The catalogue build shows each event's splash before opening it: fetch those images too.
        std::string splash = event()->splash();
        std::size_t start = 0;
        while (!splash.empty()) {
            auto end = splash.find(',', start);
            filesToLoad().insert(splash.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return true;
}

bool HVEventParser::parseModulesErrorJSON(const fnd::Value* json, std::optional<HVError>* error) {
    if (!json || !json->isDictionary())
        return true;
    const auto& code = (*json)["code"];
    if (code.isNumber() && !code.isBool() && (code.asInt() == 400 || code.asInt() == 403))
        return true;
    const auto& message = (*json)["devMsge"];
    if (message.isText())
        *error = HVError::errorWithCode(HVErrorCodeLocalFailure, std::string(message.asText()));
    return false;
}

bool HVEventParser::parseModulesJSON(fnd::Value json, std::optional<HVError>* error) {
    return parseModulesJSON(std::move(json), nullptr, error, nullptr);
}

bool HVEventParser::parseModulesJSON(fnd::Value json, fnd::JSONParts& modules, std::optional<HVError>* error,
                                     std::string* readError) {
    return parseModulesJSON(std::move(json), &modules, error, readError);
}

bool HVEventParser::parseModulesJSON(fnd::Value json, fnd::JSONParts* modules, std::optional<HVError>* error,
                                     std::string* readError) {
    if (json.isDictionary()) {
        const fnd::Value* errorJSON = json.find("error");
        if (!parseModulesErrorJSON(errorJSON, error))
            return false;
        if (errorJSON && errorJSON->isDictionary()) // passed: code 400 or 403, nothing to import
            return true;
    }
    if (!event())
        loadEventWithId(eventId_, false);
    if (!event()) {
        *error = HVError::errorWithCode(HVErrorCodeLocalFailure, "No event available for modules parsing.");
        return false;
    }
    if (!json.isDictionary()) {
        *error = unknownParsingErrorWithJSON(kClassName, json);
        return false;
    }
    if (json.empty() && !modules)
        return true;
    if (isCancelled()) {
        *error = cancelledError();
        return false;
    }
    if (modules ? !event()->parseModulesJSON(json, *modules, this, error, readError)
                : !event()->parseModulesJSON(std::move(json), this, 4, error))
        return false;
    if (isCancelled()) {
        *error = cancelledError();
        return false;
    }
    return true;
}

void HVEventParser::loadEventWithId(std::int64_t eventId, bool allowNew) {
    if (!context_)
        return;
    store::FetchRequest request{std::string(HVEvent::entityName())};
    request.predicate = store::Predicate::format("id == %@", eventId);
    std::string fetchError;
    auto results = context_->fetch(request, &fetchError);
    if (fetchError.empty() && !results.empty()) {
        setEvent(std::dynamic_pointer_cast<HVEvent>(results.front()));
        return;
    }
    if (allowNew)
        setEvent(HVEvent::insertInManagedObjectContext(*context_));
}
