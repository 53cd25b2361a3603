// The values of the visit report form: the address, the kinds of items to send, the contact cards, the
// recordings and the opt-in, with the rows the form kit shows for them.
#pragma once

#include "Platform/UI/FormKit.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVModule;

class HVReportForm : public ui::Form {
public:
    std::string email;
    // The modules chosen; none chosen (nullopt) means all of them, an empty choice none.
    std::optional<std::vector<std::shared_ptr<HVModule>>> modules;
    std::vector<std::shared_ptr<HVModule>> availableModules;
    // The titles the choices fall back on when a module has no menu title of its own.
    std::vector<std::string> availableTitles;
    bool hasMeCards = false;
    bool includeMeCards = false;
    bool includeAudio = false;
    bool optIn = false;
    std::string cnil;
    std::string advertisements;
    // The button row's action.
    std::function<void(ui::FormFieldCell&)> submit;

    // A new list on every call: the rows that apply now.
    std::vector<ui::FormField> fields() override;
    // "modules" reads and writes the indexes of the chosen modules among availableModules.
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override;

    // The choices that will be sent: the chosen modules, or all of them when nothing was chosen.
    std::vector<std::shared_ptr<HVModule>> chosenModules() const;
};
