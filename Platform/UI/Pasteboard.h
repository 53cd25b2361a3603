// The pasteboard for plain text shared by copy, cut and paste. A window backend may connect it to the
// system clipboard through the hooks.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ui {

class Pasteboard {
public:
    static Pasteboard& general();

    std::optional<std::string> string() const;
    void setString(std::string text);
    bool hasString() const { return string().has_value(); }
    void clear();

    // Set by a backend that owns a real clipboard; null keeps the text in this process.
    std::function<std::optional<std::string>()> readHook;
    std::function<void(const std::string&)> writeHook;

private:
    std::optional<std::string> text_;
};

} // namespace ui
