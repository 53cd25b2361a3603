// What an import needs of the operation that runs it: cancellation, progress text, the files to load and
// delete, and the event being filled. The event parser of Base/Network derives from it.
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>

class HVEvent;

class ImportOperation {
public:
    virtual ~ImportOperation() = default;

    virtual bool isCancelled() const { return cancelled_; }
    void cancel() { cancelled_ = true; }

    // Progress text for the loading window.
    virtual void setState(const std::string& state) { state_ = state; }
    const std::string& state() const { return state_; }

    // File references as the JSON wrote them; expanded later by the event manager.
    std::set<std::string>& filesToLoad() { return filesToLoad_; }
    std::set<std::string>& filesToDelete() { return filesToDelete_; }

    const std::shared_ptr<HVEvent>& event() const { return event_; }
    void setEvent(std::shared_ptr<HVEvent> event) { event_ = std::move(event); }

    // A kiosk screen saver is imported only on a tablet.
    bool isPad() const { return pad_; }
    void setPad(bool pad) { pad_ = pad; }

private:
    std::atomic<bool> cancelled_{false};
    std::string state_;
    std::set<std::string> filesToLoad_, filesToDelete_;
    std::shared_ptr<HVEvent> event_;
    bool pad_ = false;
};
