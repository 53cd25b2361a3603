/*
 * Describes the form's two rows and moves the number between the "badge" key and the member that
 * the lookup reads.
 */
#include "Modules/Networking/HVBadgeForm.h"

#include "Platform/Foundation/Bundle.h"

std::vector<ui::FormField> HVBadgeForm::fields() {
    ui::FormField number;
    number.key = "badge";
    number.title = fnd::localizedString("badge_number");
    number.header = fnd::localizedString("badge_help");
    // Automatic capitals or corrections could alter a number that contains letters.
    number.autocapitalization = ui::AutocapitalizationType::None;
    number.autocorrection = false;

    ui::FormField button;
    button.title = fnd::localizedString("global_submit");
    button.type = ui::FormFieldType::Button;
    button.header = "";
    button.action = [](ui::FormFieldCell& cell) {
        // The form is taken from the cell and submit is read at the press, so a callback set after
        // the rows were built still runs.
        if (auto form = std::dynamic_pointer_cast<HVBadgeForm>(cell.form()); form && form->submit)
            form->submit(cell);
    };
    return {number, button};
}

fnd::Value HVBadgeForm::value(const std::string& key) const {
    return key == "badge" ? fnd::Value(badge) : fnd::Value();
}

void HVBadgeForm::setValue(const std::string& key, const fnd::Value& value) {
    // A null value becomes an empty number, which the edit screen refuses on submit.
    if (key == "badge")
        badge = value.isNull() ? std::string() : value.stringValue();
}
