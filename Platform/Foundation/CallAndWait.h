// Hands a call to another thread and waits until it ran there, or until the receiver dropped it unrun.
#pragma once

#include <functional>

namespace fnd::detail {

// `submit` queues the wrapper it is given; returns whether `fn` ran (false when the wrapper was destroyed
// unrun). With `giveUp`, looked at a few times a second while the call has not started, the wait ends once
// it returns true, and the call then never runs.
bool callAndWait(const std::function<void(std::function<void()>)>& submit, std::function<void()> fn,
                 const std::function<bool()>& giveUp = nullptr);

} // namespace fnd::detail
