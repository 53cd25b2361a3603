// Hands a call to another thread and waits until it ran there, or until the receiver dropped it unrun.
#pragma once

#include <functional>

namespace fnd::detail {

// `submit` queues the wrapper it is given; returns whether `fn` ran (false when the wrapper was destroyed
// unrun).
bool callAndWait(const std::function<void(std::function<void()>)>& submit, std::function<void()> fn);

} // namespace fnd::detail
