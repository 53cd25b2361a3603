// Deferred calls bound to a weak owner: once the owner is gone, the call does nothing.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace fnd {

// Wraps `fn` so that it runs only while `owner` is alive, holding the owner for the length of the call.
// `fn` may take the owner as its first argument (T&) or only the call's own arguments.
template <typename T, typename F> auto bindWeak(std::weak_ptr<T> owner, F fn) {
    return [owner = std::move(owner), fn = std::move(fn)](auto&&... args) mutable {
        if (auto strong = owner.lock()) {
            if constexpr (std::is_invocable_v<F&, T&, decltype(args)...>)
                fn(*strong, std::forward<decltype(args)>(args)...);
            else
                fn(std::forward<decltype(args)>(args)...);
        }
    };
}

template <typename T, typename F> auto bindWeak(const std::shared_ptr<T>& owner, F fn) {
    return bindWeak(std::weak_ptr<T>(owner), std::move(fn));
}

} // namespace fnd
