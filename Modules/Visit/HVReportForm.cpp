/*
 * Describes the visit report form to the form kit and moves values between its rows and the form's
 * members. Each row that holds data has a key, and value() and setValue() branch on the same keys,
 * so a key changed in fields() has to change in both. Module choices travel as positions in
 * availableModules, so the order of that list must not change while choices are held as indexes.
 * The last row is a button that passes its cell on to submit.
 */
#include "Modules/Visit/HVReportForm.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVModule.h"
#include "Platform/Foundation/Bundle.h"

#include <cstdint>

namespace {

ui::FormField field(std::string key, const char* title, ui::FormFieldType type,
                    std::optional<std::string> header = std::nullopt) {
    ui::FormField f;
    f.key = std::move(key);
    f.title = fnd::localizedString(title);
    f.type = type;
    f.header = std::move(header);
    return f;
}

} // namespace

std::vector<ui::FormField> HVReportForm::fields() {
    std::vector<ui::FormField> list;
    auto email =
        field("email", "global_email", ui::FormFieldType::Email, fnd::localizedString("visit_report_help"));
    email.autocapitalization = ui::AutocapitalizationType::None;
    list.push_back(email);

    auto choice = field("modules", "visit_report_data", ui::FormFieldType::Option,
                        fnd::localizedString("visit_report_data"));
    choice.placeholder = fnd::localizedString("global_all");
    choice.multipleChoice = true;
    for (std::size_t i = 0; i < availableModules.size(); ++i)
        choice.options.push_back(fnd::Value(static_cast<std::int64_t>(i)));
    // The lists are copied into the closure, so titles go on matching the option numbers even if
    // the form's lists change later. A negative number turns into a huge size_t and fails the
    // range check just as one past the end does; both give an empty title.
    choice.optionTitle = [modules = availableModules, titles = availableTitles](const fnd::Value& option) {
        auto index = static_cast<std::size_t>(option.integerValue());
        if (index >= modules.size())
            return std::string();
        std::string title = modules[index]->fieldDescription();
        return title.empty() && index < titles.size() ? titles[index] : title;
    };
    list.push_back(choice);

    // With no received cards the row is left out and includeMeCards keeps the value it had.
    if (hasMeCards)
        list.push_back(field("includeMeCards", "visit_encounters", ui::FormFieldType::Boolean));
    list.push_back(field("includeAudio", "visit_report_audio", ui::FormFieldType::Boolean,
                         fnd::localizedString("visit_notes")));
    if (!cnil.empty() || !advertisements.empty())
        list.push_back(field("optIn", "global_opt_in", ui::FormFieldType::Boolean,
                             "\n\n" + stringWithString1(cnil, advertisements, "\n\n")));

    // The empty key matches no branch of value() or setValue(), so the button stores nothing.
    auto button = field("", "global_submit", ui::FormFieldType::Button, std::string());
    // Through the cell's form, which holds the screen's current action.
    button.action = [](ui::FormFieldCell& cell) {
        if (auto form = std::dynamic_pointer_cast<HVReportForm>(cell.form()); form && form->submit)
            form->submit(cell);
    };
    list.push_back(button);
    return list;
}

fnd::Value HVReportForm::value(const std::string& key) const {
    if (key == "email")
        return fnd::Value(email);
    if (key == "includeMeCards")
        return fnd::Value(includeMeCards);
    if (key == "includeAudio")
        return fnd::Value(includeAudio);
    if (key == "optIn")
        return fnd::Value(optIn);
    // With A, B and C available and C, A chosen this gives [2, 0], in the order of choice. While
    // modules is unset the code falls through to the empty value, which is not the same as the
    // empty array of an empty choice.
    if (key == "modules" && modules) {
        fnd::Array chosen;
        for (const auto& module : *modules)
            for (std::size_t i = 0; i < availableModules.size(); ++i)
                if (availableModules[i] == module)
                    chosen.push_back(fnd::Value(static_cast<std::int64_t>(i)));
        return fnd::Value(std::move(chosen));
    }
    return {};
}

void HVReportForm::setValue(const std::string& key, const fnd::Value& value) {
    if (key == "email") {
        email = value.isNull() ? std::string() : value.stringValue();
    } else if (key == "includeMeCards") {
        includeMeCards = value.boolValue();
    } else if (key == "includeAudio") {
        includeAudio = value.boolValue();
    } else if (key == "optIn") {
        optIn = value.boolValue();
    } else if (key == "modules") {
        // The kit writes no value once the last choice is taken away: that is an empty choice, not none.
        std::vector<std::shared_ptr<HVModule>> chosen;
        // A value that is not an array leaves chosen empty, and indexes out of range are dropped:
        // with three modules, [0, 5, 2] keeps the first and the third.
        if (value.isArray())
            for (const fnd::Value& index : value.asArray())
                if (auto i = static_cast<std::size_t>(index.integerValue()); i < availableModules.size())
                    chosen.push_back(availableModules[i]);
        modules = std::move(chosen);
    }
}

std::vector<std::shared_ptr<HVModule>> HVReportForm::chosenModules() const {
    return modules ? *modules : availableModules;
}
