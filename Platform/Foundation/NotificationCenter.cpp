/*
 * Keeps observers in a shared state under one mutex and calls them on the posting thread with that
 * mutex released. Posting first collects the matching entries, then rechecks each before its call.
 * Removal marks an entry inactive, takes it out of the map and waits for calls on other threads to
 * return. Tokens hold the state weakly, so they may outlive their centre.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Foundation/Notification.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace fnd {

namespace detail {

struct CenterState {
    struct Entry {
        std::string name;
        ObjectRef sender;
        ObjectRef owner;
        NotificationCenter::Callback callback;
        bool active = true;                   // guarded by the centre's mutex
        // One thread can appear more than once, when a callback posts again and reaches the same
        // observer.
        std::vector<std::thread::id> callers; // threads inside the callback, guarded likewise
    };

    std::mutex mutex;
    std::condition_variable callbackReturned;
    std::map<std::uint64_t, std::shared_ptr<Entry>> entries; // by id: the order observers were added
    std::uint64_t nextId = 1;

    // Takes `entry` out and waits until no other thread is inside its callback; the calling thread may be (an
    // observer removing itself), so it is not waited for.
    void removeLocked(std::unique_lock<std::mutex>& lock,
                      std::map<std::uint64_t, std::shared_ptr<Entry>>::iterator it) {
        // Keeps the entry alive after the erase, since the wait below still reads its callers.
        auto entry = it->second;
        entry->active = false;
        entries.erase(it);
        const auto self = std::this_thread::get_id();
        // Waiting releases the mutex, which lets the callers finish and also lets others change
        // the map: iterators held by the calling code may be invalid afterwards.
        callbackReturned.wait(lock, [&] {
            return std::all_of(entry->callers.begin(), entry->callers.end(),
                               [&](auto id) { return id == self; });
        });
    }

    void remove(std::uint64_t id) {
        std::unique_lock lock(mutex);
        auto it = entries.find(id);
        if (it != entries.end())
            removeLocked(lock, it);
    }
};

} // namespace detail

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : center_(std::move(other.center_)), id_(other.id_) {
    other.center_.reset();
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // The observer held so far is removed first, which may wait for its callback; otherwise
        // its id would be lost and it would stay registered.
        reset();
        center_ = std::move(other.center_);
        id_ = other.id_;
        other.center_.reset();
    }
    return *this;
}

void ObserverToken::reset() {
    // The locked pointer keeps the state alive through the removal. If the centre is already gone
    // there is nothing to remove.
    if (auto center = center_.lock())
        center->remove(id_);
    center_.reset();
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<detail::CenterState>()) {}

NotificationCenter::~NotificationCenter() {
    std::unique_lock lock(state_->mutex);
    // Starts from begin() each time because the map may have changed during the wait.
    while (!state_->entries.empty())
        state_->removeLocked(lock, state_->entries.begin());
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter(); // posted to until the process ends
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, ObjectRef sender, Callback callback,
                                              ObjectRef owner) {
    auto entry = std::make_shared<detail::CenterState::Entry>();
    entry->name = std::move(name);
    entry->sender = std::move(sender);
    entry->owner = std::move(owner);
    entry->callback = std::move(callback);
    std::lock_guard lock(state_->mutex);
    // Ids only grow and are not reused, so map order is the order of adding and an old token can't
    // remove a newer observer.
    std::uint64_t id = state_->nextId++;
    state_->entries.emplace(id, std::move(entry));
    return ObserverToken(state_, id);
}

void NotificationCenter::removeObserver(ObjectRef owner, std::string_view name, ObjectRef sender) {
    std::unique_lock lock(state_->mutex);
    // Collects ids, not iterators, and looks each up again, so an entry that someone else removed
    // during a wait is simply skipped.
    std::vector<std::uint64_t> ids;
    for (auto& [id, entry] : state_->entries)
        if (entry->owner.get() == owner.get() && (name.empty() || entry->name == name) &&
            (sender.isAny() || entry->sender.get() == sender.get()))
            ids.push_back(id);
    for (auto id : ids) { // each removal may wait, letting others change the map meanwhile
        auto it = state_->entries.find(id);
        if (it != state_->entries.end())
            state_->removeLocked(lock, it);
    }
}

void NotificationCenter::post(std::string_view name, const void* sender) {
    post(name, sender, Value());
}

void NotificationCenter::post(std::string_view name, const void* sender, Value userInfo) {
    // Moving out of the captured value is fine because postLazily calls the function at most once.
    postLazily(name, sender, [&userInfo] { return std::move(userInfo); });
}

void NotificationCenter::postLazily(std::string_view name, const void* sender,
                                    const std::function<Value()>& userInfo) {
    using Entry = detail::CenterState::Entry;
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(state_->mutex);
        for (auto it = state_->entries.begin(); it != state_->entries.end();) {
            auto& entry = it->second;
            // An entry with a call in progress stays in the map: if it were erased here, a removal
            // by id would find nothing and return without waiting for that call.
            if (!entry->owner.isAlive() && entry->callers.empty()) {
                entry->active = false; // its owner is gone: nothing left to tell
                it = state_->entries.erase(it);
                continue;
            }
            if ((entry->name.empty() || entry->name == name) &&
                (entry->sender.isAny() || entry->sender.matches(sender)))
                matching.push_back(entry);
            ++it;
        }
    }
    if (matching.empty())
        return;
    // Built once for all observers and outside the mutex, so making the user info may itself use
    // the centre.
    const Notification notification{std::string(name), sender, userInfo()};
    const auto self = std::this_thread::get_id();
    for (auto& entry : matching) {
        {
            std::lock_guard lock(state_->mutex);
            // An earlier callback or another thread may have removed this observer since matching.
            // Checking and registering as a caller under one lock means a removal either prevents
            // the call or sees it and waits.
            if (!entry->active || !entry->owner.isAlive())
                continue;
            entry->callers.push_back(self);
        }
        entry->callback(notification);
        {
            std::lock_guard lock(state_->mutex);
            // Erases a single occurrence, so an outer call of the same callback on this thread
            // stays recorded.
            entry->callers.erase(std::find(entry->callers.begin(), entry->callers.end(), self));
        }
        state_->callbackReturned.notify_all();
    }
}

} // namespace fnd
