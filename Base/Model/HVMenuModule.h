// The event's main menu ("menu"): layout type, grid lines, layer colour and effects, and its buttons.
#pragma once

#include "Base/Model/_HVMenuModule.h"

class HVMenuModule : public _HVMenuModule {
public:
    // Buttons of the menu proper, and of the row above it.
    std::vector<std::shared_ptr<HVMenuButton>> menuButtons() const;
    std::vector<std::shared_ptr<HVMenuButton>> topButtons() const;
    // Whether a button opens the module of that name ("visit" never on a kiosk event).
    bool containsModuleNamed(std::string_view name) const;

    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
    // Parses one button and attaches it; an index of -1 sets none.
    bool parseButtonJSON(const fnd::Value& json, bool top, int index, ImportOperation* parser,
                         unsigned version, std::optional<HVError>* error);

private:
    bool v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    bool v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    void removeButtons(bool top);
};
