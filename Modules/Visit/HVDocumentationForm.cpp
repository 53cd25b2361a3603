/*
 * Describes the rows of the documentation request form and links their keys to the string members
 * behind them. The form sends nothing itself: its button row passes the cell to the submit
 * callback that the screen sets.
 */
#include "Modules/Visit/HVDocumentationForm.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/LocalizedFormat.h"

std::vector<ui::FormField> HVDocumentationForm::fields() {
    ui::FormField address;
    address.key = "email";
    address.title = fnd::localizedString("global_email");
    address.type = ui::FormFieldType::Email;
    address.header = fnd::formatLocalized(fnd::localizedString("exh_ddedoc_emailinfo"), name);

    ui::FormField text;
    text.key = "comment";
    text.title = fnd::localizedString("global_comment");
    text.type = ui::FormFieldType::LongText;

    ui::FormField button;
    button.title = fnd::localizedString("global_submit");
    button.type = ui::FormFieldType::Button;
    button.header = "";
    // The form is found through the cell, so the row captures no pointer to it. Without a submit
    // callback the tap does nothing.
    button.action = [](ui::FormFieldCell& cell) {
        if (auto form = std::dynamic_pointer_cast<HVDocumentationForm>(cell.form()); form && form->submit)
            form->submit(cell);
    };
    return {address, text, button};
}

fnd::Value HVDocumentationForm::value(const std::string& key) const {
    if (key == "email")
        return fnd::Value(email);
    if (key == "comment")
        return fnd::Value(comment);
    // The name has no row of its own but can be read and set by key.
    if (key == "name")
        return fnd::Value(name);
    return {};
}

void HVDocumentationForm::setValue(const std::string& key, const fnd::Value& value) {
    // A null value clears the member.
    std::string text = value.isNull() ? std::string() : value.stringValue();
    if (key == "email")
        email = std::move(text);
    else if (key == "comment")
        comment = std::move(text);
    else if (key == "name")
        name = std::move(text);
}
