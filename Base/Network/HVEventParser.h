// The import of one download (event JSON of API 3, modules JSON of API 4) into the event's store, run as an
// operation on the event manager's serial queue in an object context of its own.
#pragma once

#include "Base/Model/ImportOperation.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/OperationQueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HVError;
class HVEventParser;
namespace fnd {
class JSONParts;
class Value;
} // namespace fnd
namespace store {
class Context;
class Coordinator;
} // namespace store

// The callbacks of an import, all on the main thread. State texts and results come asynchronously; the two
// around the save are made while the import waits, so the save's notification falls between them.
class HVEventParserDelegate {
public:
    virtual ~HVEventParserDelegate() = default;
    virtual void eventParserState(HVEventParser& /*parser*/, const std::optional<std::string>& /*state*/) {}
    virtual void eventParserWillSave(HVEventParser& /*parser*/) {}
    virtual void eventParserDidSave(HVEventParser& /*parser*/) {}
    virtual void eventParserSucceded(HVEventParser& /*parser*/) {}
    virtual void eventParserFailed(HVEventParser& /*parser*/) {}
};

class HVEventParser : public fnd::Operation,
                      public ImportOperation,
                      public std::enable_shared_from_this<HVEventParser> {
public:
    // Either text may be absent. The coordinator is the running event's; without one nothing can be saved.
    HVEventParser(std::int64_t eventId, std::optional<std::string> eventJSON,
                  std::optional<std::string> modulesJSON, std::string version,
                  std::shared_ptr<store::Coordinator> coordinator);
    ~HVEventParser() override;

    void setDelegate(std::weak_ptr<HVEventParserDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<HVEventParserDelegate> delegate() const { return delegate_.lock(); }

    std::int64_t eventId() const { return eventId_; }
    // The texts as given; each is emptied once it was read and imported, before the save.
    const std::optional<std::string>& eventJSON() const { return eventJSON_; }
    const std::optional<std::string>& modulesJSON() const { return modulesJSON_; }
    const std::string& version() const { return version_; }
    // "HVEventParser cannot parse <description>" once the import failed.
    const std::optional<std::string>& error() const { return error_; }
    // Whether the failure was the store's save, after everything was read.
    bool saveFailed() const { return saveFailed_; }
    // The operation's own context; made on the operation's thread, used only there.
    const std::shared_ptr<store::Context>& managedObjectContext() const { return context_; }
    // Whether the event JSON made the file sets (an empty event JSON or modules alone do not).
    bool collectsFiles() const { return collectsFiles_; }

    // The request that brought the data, for the report of a failed import.
    void setRequest(std::optional<HVRequest> request) { request_ = std::move(request); }
    const std::optional<HVRequest>& request() const { return request_; }

    void cancel();
    bool isCancelled() const override { return fnd::Operation::isCancelled(); }
    // Keeps the text and hands it to the delegate on the main thread.
    void setState(const std::string& state) override;

    // Steps of the import, on the operation's thread. The modules step lets go of each module's values once
    // they are imported, where no one else holds them.
    bool parseEventJSON(fnd::Value json, std::optional<HVError>* error);
    bool parseModulesJSON(fnd::Value json, std::optional<HVError>* error);
    // The same from a text split at "modules": `json` holds the other members; a part that is no valid JSON
    // fails with its reason in *readError.
    bool parseModulesJSON(fnd::Value json, fnd::JSONParts& modules, std::optional<HVError>* error,
                          std::string* readError);
    static bool parseModulesErrorJSON(const fnd::Value* json, std::optional<HVError>* error);
    void loadEventWithId(std::int64_t eventId, bool allowNew);

protected:
    void main() override;
    void importTexts();
    bool parseModulesJSON(fnd::Value json, fnd::JSONParts* modules, std::optional<HVError>* error,
                          std::string* readError);
    void relinkCarriedData();

private:
    void handleParsingError(const std::optional<std::string>& description);
    void parsingFailed();
    // Calls fn with the delegate on the main thread and waits; skipped once cancelled.
    void callDelegateAndWait(void (HVEventParserDelegate::*callback)(HVEventParser&));
    void callDelegateLater(void (HVEventParserDelegate::*callback)(HVEventParser&));

    std::int64_t eventId_;
    std::optional<std::string> eventJSON_, modulesJSON_;
    std::string version_;
    std::shared_ptr<store::Coordinator> coordinator_;
    std::shared_ptr<store::Context> context_;
    std::weak_ptr<HVEventParserDelegate> delegate_;
    std::optional<std::string> error_;
    bool saveFailed_ = false;
    std::optional<HVRequest> request_;
    bool collectsFiles_ = false;
};
