// An object laid out inside a rich text: the room it takes, a view laid over its place, or a drawing of its own.
#pragma once

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Context.h"

#include <functional>
#include <memory>
#include <optional>

namespace ui {
class View;
}

// Put under TroviTextAttachmentAttribute (as a gfx::TextAttachment pointer) over the characters it stands for.
// Each of the three is optional: without a size the attachment takes its view's size.
struct TroviTextAttachment : gfx::TextAttachment {
    std::optional<gfx::Size> troviAttachmentSize;
    std::shared_ptr<ui::View> troviAttachmentView;
    std::function<void(gfx::Context&, const gfx::Rect&)> attachmentDrawInRect;

    // The room it takes in the line: its size, else its view's.
    std::optional<gfx::Size> size() const;
};
