/*
 * Holds the card's values and describes them as rows for the form screen. Rows and values meet
 * through their keys: fields gives each row a key, and value and setValue look that key up with
 * text, except for "optIn", the one boolean, which they handle themselves. A new text row
 * therefore needs its key both in fields and in text; otherwise it reads as null and what is typed
 * is dropped.
 */
#include "Modules/Networking/HVMeCardForm.h"

#include "Base/Model/HVAccount.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Color.h"

#include <utility>

namespace {

// The flag only colours the title red. It is set for the rows that
// HVMeCardEditViewController::submit tests, the two names, phone and e-mail; the test itself is
// not made here.
ui::FormField textField(const char* key, const char* title, bool checked) {
    ui::FormField field;
    field.key = key;
    field.title = fnd::localizedString(title);
    if (checked)
        field.titleColor = gfx::Color::rgb(1, 0, 0);
    return field;
}

// For names, companies and positions, which a spelling correction could turn into other words.
void wordsWithoutCorrection(ui::FormField& field) {
    field.autocapitalization = ui::AutocapitalizationType::Words;
    field.autocorrection = false;
}

} // namespace

void HVMeCardForm::fillWithStandardizedUser(const fnd::Value& user) {
    if (!user.isDictionary())
        return;
    const std::pair<std::string*, const char*> keys[] = {
        {&firstName, HVUserKey::FirstName}, {&lastName, HVUserKey::LastName}, {&company, HVUserKey::Company},
        {&position, HVUserKey::Position},   {&phone, HVUserKey::Phone},       {&email, HVUserKey::Email},
        {&address, HVUserKey::Address},     {&website, HVUserKey::Website},   {&badge, HVUserKey::Badge},
    };
    // A value already present is kept, and null or nested entries are skipped, so a partial
    // profile fills just what it has. Numbers are taken as text, which lets a numeric badge
    // through.
    for (const auto& [value, key] : keys) {
        const fnd::Value& given = user[key];
        if (value->empty() && (given.isText() || given.isNumber()))
            *value = given.stringValue();
    }
}

std::vector<ui::FormField> HVMeCardForm::fields() {
    std::vector<ui::FormField> fields;
    auto first = textField("firstName", "global_first_name", true);
    wordsWithoutCorrection(first);
    auto last = textField("lastName", "global_last_name", true);
    wordsWithoutCorrection(last);
    auto companyRow = textField("company", "global_company", false);
    companyRow.header = fnd::localizedString("global_company");
    wordsWithoutCorrection(companyRow);
    auto positionRow = textField("position", "global_position", false);
    wordsWithoutCorrection(positionRow);
    auto phoneRow = textField("phone", "global_phone", true);
    phoneRow.header = fnd::localizedString("global_details");
    phoneRow.keyboardType = ui::KeyboardType::PhonePad;
    auto emailRow = textField("email", "global_email", true);
    auto websiteRow = textField("website", "global_website", false);
    websiteRow.keyboardType = ui::KeyboardType::URL;
    auto badgeRow = textField("badge", "global_badge", false);
    badgeRow.header = "";
    badgeRow.autocapitalization = ui::AutocapitalizationType::None;
    badgeRow.autocorrection = false;
    auto addressRow = textField("address", "global_address", false);
    addressRow.type = ui::FormFieldType::LongText;
    addressRow.header = "";
    fields = {first, last, companyRow, positionRow, phoneRow, emailRow, websiteRow, badgeRow, addressRow};

    if (!cnil.empty() || !advertisements.empty()) {
        auto optInRow = textField("optIn", "global_opt_in", false);
        optInRow.type = ui::FormFieldType::Boolean;
        // Builds the text above the switch, with a blank line between the two parts only when both
        // exist: "A" and "B" give "\n\nA\n\nB", while "B" alone gives "\n\nB".
        std::string header = "\n\n" + cnil;
        if (!cnil.empty() && !advertisements.empty())
            header += "\n\n";
        optInRow.header = header + advertisements;
        fields.push_back(optInRow);
    }

    ui::FormField button;
    button.title = fnd::localizedString("global_submit");
    button.type = ui::FormFieldType::Button;
    button.header = "";
    // Finds the form through the cell instead of capturing this, so the action holds no pointer
    // that could outlive the form. Without a submit callback the button does nothing.
    button.action = [](ui::FormFieldCell& cell) {
        if (auto form = std::dynamic_pointer_cast<HVMeCardForm>(cell.form()); form && form->submit)
            form->submit(cell);
    };
    fields.push_back(button);
    return fields;
}

// Returns a pointer into this form, valid as long as the form lives, or null for an unknown key.
// "optIn" is unknown here, since it is no string.
std::string* HVMeCardForm::text(const std::string& key) {
    const std::pair<const char*, std::string*> keys[] = {
        {"cnil", &cnil},       {"advertisements", &advertisements},
        {"firstName", &firstName}, {"lastName", &lastName}, {"company", &company}, {"position", &position},
        {"phone", &phone},     {"email", &email},           {"website", &website}, {"badge", &badge},
        {"address", &address},
    };
    for (const auto& [name, value] : keys)
        if (key == name)
            return value;
    return nullptr;
}

fnd::Value HVMeCardForm::value(const std::string& key) const {
    if (key == "optIn")
        return fnd::Value(optIn);
    // text hands out writable pointers and so is not const; the cast is harmless because the value
    // is only read and copied.
    if (auto* value = const_cast<HVMeCardForm*>(this)->text(key))
        return fnd::Value(*value);
    return {};
}

void HVMeCardForm::setValue(const std::string& key, const fnd::Value& value) {
    if (key == "optIn") {
        optIn = value.boolValue();
        return;
    }
    // Null clears the value to an empty string, which the checks and the request treat as not
    // given. Unknown keys are ignored.
    if (auto* text = this->text(key))
        *text = value.isNull() ? std::string() : value.stringValue();
}
