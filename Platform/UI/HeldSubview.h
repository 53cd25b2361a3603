// Views that keep a subview in a slot of their own (a background, a header, a side view) put a new one in
// its place through this one path.
#pragma once

#include "Platform/UI/View.h"

#include <optional>

namespace ui {

// The slot's old view leaves the tree; the new one joins `owner`, at `index` among its subviews when given.
inline void replaceHeldSubview(View& owner, ViewPtr& slot, ViewPtr view,
                               std::optional<std::size_t> index = std::nullopt) {
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (!slot)
        return;
    if (index)
        owner.insertSubview(slot, *index);
    else
        owner.addSubview(slot);
}

} // namespace ui
