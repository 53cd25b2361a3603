/*
 * Describes the rows of the visit-account log-in and holds what is typed in them. useBadge chooses
 * the rows, while value and setValue tie the row keys to the members whichever rows are shown. The
 * button row passes its cell to submit, where the owner of the form takes over.
 */
#include "Modules/Accounts/HVAccountForm.h"

#include "Platform/Foundation/Bundle.h"

namespace {

ui::FormField textField(const char* key, const char* title, ui::FormFieldType type) {
    ui::FormField made;
    made.key = key;
    made.title = fnd::localizedString(title);
    made.type = type;
    // Logins and badge numbers are typed as they are.
    made.autocapitalization = ui::AutocapitalizationType::None;
    made.autocorrection = false;
    return made;
}

} // namespace

std::vector<ui::FormField> HVAccountForm::fields() {
    ui::FormField button;
    button.key = "submit";
    button.title = fnd::localizedString(useBadge ? "global_submit" : "global_sign_in");
    button.type = ui::FormFieldType::Button;
    // An empty header, unlike an absent one, gives the button a section of its own.
    button.header = "";
    // Finds the form through the cell instead of capturing it, so the row holds no pointer to the
    // form and uses the submit set at the time of the tap.
    button.action = [](ui::FormFieldCell& cell) {
        if (auto form = std::dynamic_pointer_cast<HVAccountForm>(cell.form()); form && form->submit)
            form->submit(cell);
    };
    if (useBadge) {
        auto number = textField("badge", "global_badge", ui::FormFieldType::Text);
        number.header = help;
        return {number, button};
    }
    auto name = textField("login", "global_username", ui::FormFieldType::Text);
    name.header = help;
    return {name, textField("password", "global_password", ui::FormFieldType::Password), button};
}

fnd::Value HVAccountForm::value(const std::string& key) const {
    if (key == "login")
        return fnd::Value(login);
    if (key == "password")
        return fnd::Value(password);
    if (key == "badge")
        return fnd::Value(badge);
    if (key == "help")
        return fnd::Value(help);
    // Other keys, such as the button's, have no value.
    return {};
}

void HVAccountForm::setValue(const std::string& key, const fnd::Value& value) {
    // A null value clears the field.
    std::string text = value.isNull() ? std::string() : value.stringValue();
    if (key == "login")
        login = std::move(text);
    else if (key == "password")
        password = std::move(text);
    else if (key == "badge")
        badge = std::move(text);
    else if (key == "help")
        help = std::move(text);
}
