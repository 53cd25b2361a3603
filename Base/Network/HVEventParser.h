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
class Value;
}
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

    void setDelegate(std::weak_ptr<HVEventParserDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<HVEventParserDelegate> delegate() const { return m_delegate.lock(); }

    std::int64_t eventId() const { return m_eventId; }
    const std::optional<std::string>& eventJSON() const { return m_eventJSON; }
    const std::optional<std::string>& modulesJSON() const { return m_modulesJSON; }
    const std::string& version() const { return m_version; }
    // "HVEventParser cannot parse <description>" once the import failed.
    const std::optional<std::string>& error() const { return m_error; }
    // The operation's own context; made on the operation's thread, used only there.
    const std::shared_ptr<store::Context>& managedObjectContext() const { return m_context; }
    // Whether the event JSON made the file sets (an empty event JSON or modules alone do not).
    bool collectsFiles() const { return m_collectsFiles; }

    // The request that brought the data, for the report of a failed import.
    void setRequest(std::optional<HVRequest> request) { m_request = std::move(request); }
    const std::optional<HVRequest>& request() const { return m_request; }

    void cancel();
    bool isCancelled() const override { return fnd::Operation::isCancelled(); }
    // Keeps the text and hands it to the delegate on the main thread.
    void setState(const std::string& state) override;

    // Steps of the import, on the operation's thread.
    bool parseEventJSON(const fnd::Value& json, std::optional<HVError>* error);
    bool parseModulesJSON(const fnd::Value& json, std::optional<HVError>* error);
    static bool parseModulesErrorJSON(const fnd::Value* json, std::optional<HVError>* error);
    void loadEventWithId(std::int64_t eventId, bool allowNew);

protected:
    void main() override;
    void importTexts();
    void relinkCarriedData();

private:
    void handleParsingError(const std::optional<std::string>& description);
    void parsingFailed();
    // Calls fn with the delegate on the main thread and waits; skipped once cancelled.
    void callDelegateAndWait(void (HVEventParserDelegate::*callback)(HVEventParser&));
    void callDelegateLater(void (HVEventParserDelegate::*callback)(HVEventParser&));

    std::int64_t m_eventId;
    std::optional<std::string> m_eventJSON, m_modulesJSON;
    std::string m_version;
    std::shared_ptr<store::Coordinator> m_coordinator;
    std::shared_ptr<store::Context> m_context;
    std::weak_ptr<HVEventParserDelegate> m_delegate;
    std::optional<std::string> m_error;
    std::optional<HVRequest> m_request;
    bool m_collectsFiles = false;
};
