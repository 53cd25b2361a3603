// The typed target-action of an option: a call on a weakly held target, given the option's argument (its
// parameter, the option itself, or its index in an exclusive set).
#pragma once

#include "Platform/Foundation/Weak.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class HVOption;

// What an option's action receives: an object of any class held weakly (read back as the class it was given
// as), or an index. Nil when nothing was given or the object is gone.
class HVOptionParameter {
public:
    HVOptionParameter() = default;
    template <class T>
    HVOptionParameter(const std::shared_ptr<T>& object) // NOLINT: an object converts implicitly
        : object_(object), type_(object ? &typeid(T) : nullptr) {}
    static HVOptionParameter index(std::size_t index) {
        HVOptionParameter parameter;
        parameter.index_ = index;
        return parameter;
    }

    bool isNil() const { return !index_ && (!type_ || object_.expired()); }
    // The object when it was given as a T and still lives.
    template <class T> std::shared_ptr<T> object() const {
        if (!type_ || *type_ != typeid(T))
            return nullptr;
        return std::static_pointer_cast<T>(object_.lock());
    }
    // The option itself, when it was passed for want of a parameter.
    std::shared_ptr<HVOption> option() const { return object<HVOption>(); }
    std::optional<std::size_t> index() const { return index_; }

private:
    std::weak_ptr<void> object_;
    const std::type_info* type_ = nullptr;
    std::optional<std::size_t> index_;
};

class HVOptionAction {
public:
    HVOptionAction() = default;
    // A callable that holds what it needs itself (weakly, where it refers to a screen): it always runs.
    template <class F>
    requires(!std::same_as<std::decay_t<F>, HVOptionAction> &&
             (std::invocable<F&> || std::invocable<F&, const HVOptionParameter&>))
        HVOptionAction(F f) { // NOLINT: a callable converts implicitly
        call_ = [f = std::move(f)](void*, const HVOptionParameter& argument) mutable {
            if constexpr (std::invocable<F&, const HVOptionParameter&>)
                f(argument);
            else
                f();
        };
    }
    // A member function of the target, or a callable taking the target first, with or without the argument;
    // the target is held weakly and nothing runs once it is gone.
    template <class T, class F> static HVOptionAction bind(const std::shared_ptr<T>& target, F f) {
        HVOptionAction action;
        action.target_ = target;
        action.hasTarget_ = true;
        action.call_ = [f = std::move(f)](void* object, const HVOptionParameter& argument) mutable {
            T& self = *static_cast<T*>(object);
            if constexpr (std::invocable<F&, T&, const HVOptionParameter&>)
                std::invoke(f, self, argument);
            else
                std::invoke(f, self);
        };
        return action;
    }
    // The same for an object's own options: `bind(this, &Screen::method)`.
    template <class T, class F> static HVOptionAction bind(T* target, F f) {
        return bind(fnd::sharedSelf(target), std::move(f));
    }

    explicit operator bool() const { return static_cast<bool>(call_); }
    // The bound target while it lives; null for a plain callable.
    std::shared_ptr<void> target() const { return target_.lock(); }
    // Runs the action; nothing without one or once its target is gone. Whether it ran.
    bool perform(const HVOptionParameter& argument) const {
        if (!call_)
            return false;
        if (!hasTarget_) {
            call_(nullptr, argument);
            return true;
        }
        auto target = target_.lock();
        if (!target)
            return false;
        call_(target.get(), argument);
        return true;
    }

private:
    std::function<void(void*, const HVOptionParameter&)> call_;
    std::weak_ptr<void> target_;
    bool hasTarget_ = false;
};
