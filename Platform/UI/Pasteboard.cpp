#include "Platform/UI/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard board;
    return board;
}

std::optional<std::string> Pasteboard::string() const {
    if (readHook)
        return readHook();
    return text_;
}

void Pasteboard::setString(std::string text) {
    if (writeHook)
        writeHook(text);
    text_ = std::move(text);
}

void Pasteboard::clear() {
    text_.reset();
}

} // namespace ui
