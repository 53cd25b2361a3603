// Named notifications, delivered synchronously on the posting thread to the observers that match them.
// Observers and posters that pass no user info need only this header; Notification.h holds the notification.
#pragma once

#include "Platform/Foundation/Forward.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace fnd {

namespace detail {
struct CenterState;
}

// An object's identity, by address. Made from a shared or weak pointer it also stops matching once the object
// is gone, so a new object at the same address is never taken for it. A null identity means "any".
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(const void* object) : object_(object) {}
    template <typename T>
    ObjectRef(const std::shared_ptr<T>& object)
        : object_(object.get()), weak_(object), tracked_(object != nullptr) {}
    template <typename T> ObjectRef(const std::weak_ptr<T>& object) : ObjectRef(object.lock()) {
        tracked_ = true; // an expired pointer names a gone object, not "any"
    }

    const void* get() const { return object_; }
    bool isAny() const { return !object_ && !tracked_; }
    bool isAlive() const { return !tracked_ || !weak_.expired(); }
    bool matches(const void* object) const { return object_ == object && isAlive(); }

private:
    const void* object_ = nullptr;
    std::weak_ptr<const void> weak_;
    bool tracked_ = false;
};

// Keeps one observer registered; destroying or resetting it removes the observer.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(std::weak_ptr<detail::CenterState> center, std::uint64_t id)
        : center_(std::move(center)), id_(id) {}
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    // Removes the observer now.
    void reset();
    // Lets the observer outlive the token; it is then removed through its owner (removeObserver(owner)).
    void release() { center_.reset(); }
    explicit operator bool() const { return !center_.expired(); }

private:
    std::weak_ptr<detail::CenterState> center_;
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // Observes notifications called `name` (empty: every name) from `sender` (null: any sender). `owner`
    // groups observers for removeObserver(owner); an owner given as a shared or weak pointer also ends the
    // observation once it is gone. Observers run in the order they were added.
    [[nodiscard]] ObserverToken addObserver(std::string name, ObjectRef sender, Callback callback,
                                            ObjectRef owner = nullptr);
    // Removes every observer of `owner`, or only those of one name (and sender) when given.
    void removeObserver(ObjectRef owner, std::string_view name = {}, ObjectRef sender = nullptr);

    // Calls every matching observer on this thread before returning. Observers may add and remove observers
    // (themselves included) meanwhile: one removed before its turn is not called, one added is called from
    // the next post on. Once a removal returns, the observer is not running on any other thread.
    void post(std::string_view name, const void* sender = nullptr);
    void post(std::string_view name, const void* sender, Value userInfo);
    template <typename T> void post(std::string_view name, const std::shared_ptr<T>& sender) {
        post(name, sender.get());
    }
    template <typename T, typename UserInfo>
    void post(std::string_view name, const std::shared_ptr<T>& sender, UserInfo&& userInfo) {
        post(name, sender.get(), Value(std::forward<UserInfo>(userInfo)));
    }
    // The same, with a user info that costs to build: made only when an observer matches.
    void postLazily(std::string_view name, const void* sender, const std::function<Value()>& userInfo);

private:
    std::shared_ptr<detail::CenterState> state_;
};

} // namespace fnd
