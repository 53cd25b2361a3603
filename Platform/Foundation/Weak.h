// Deferred calls bound to a weak owner: once the owner is gone, the call does nothing.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace fnd {

// The object behind `self` as its own class, from the shared owner it already has. Views, screens and most
// long-lived objects inherit shared_from_this() from a base class, which hands out the base: this recovers
// the class a callback wants to call. Throws std::bad_weak_ptr when no shared_ptr owns `self` (in its
// constructor or destructor), as shared_from_this does.
template <typename T> std::shared_ptr<T> sharedSelf(T* self) {
    return std::static_pointer_cast<T>(self->shared_from_this());
}

// The same held weakly: what a callback captures so that it neither keeps `self` alive nor outlives it. Empty
// when no shared_ptr owns `self`, as weak_from_this is: a callback bound then never runs.
template <typename T> std::weak_ptr<T> weakSelf(T* self) {
    return std::static_pointer_cast<T>(self->weak_from_this().lock());
}

namespace detail {

// A call of `fn` that runs only while `owner` lives. Its call operator is constrained, so that a caller that
// asks what a callback accepts (an option's action, an observer) gets the answer of `fn` rather than
// "anything".
template <typename T, typename F> struct WeakCall {
    std::weak_ptr<T> owner;
    F fn;

    template <typename... Args>
    requires(std::is_invocable_v<F&, T&, Args&&...> || std::is_invocable_v<F&, Args&&...>) void
    operator()(Args&&... args) {
        if (auto strong = owner.lock()) {
            if constexpr (std::is_invocable_v<F&, T&, Args&&...>)
                std::invoke(fn, *strong, std::forward<Args>(args)...);
            else
                fn(std::forward<Args>(args)...);
        }
    }
};

} // namespace detail

// Wraps `fn` so that it runs only while `owner` is alive, holding the owner for the length of the call.
// `fn` may be a member function of T, take the owner as its first argument (T&) or take only the call's own
// arguments.
template <typename T, typename F> auto bindWeak(std::weak_ptr<T> owner, F fn) {
    return detail::WeakCall<T, F>{std::move(owner), std::move(fn)};
}

template <typename T, typename F> auto bindWeak(const std::shared_ptr<T>& owner, F fn) {
    return bindWeak(std::weak_ptr<T>(owner), std::move(fn));
}

// The form for an object's own callbacks: `bindWeak(this, &Screen::reload)` or
// `bindWeak(this, [](Screen& screen, int row) { ... })` runs while the object lives and does nothing after.
template <typename T, typename F> auto bindWeak(T* self, F fn) {
    return bindWeak(weakSelf(self), std::move(fn));
}

} // namespace fnd
