/*
 * Builds the rows of the attendee's forms and keeps their values. The forms with typed fields
 * share a map by key and a button that runs submit. HVAttendeeForm stores no values: it embeds the
 * sign-in form as a subform and opens the sign-up as a screen, and its owner reaches both through
 * signIn() and signUp().
 */
#include "Modules/Accounts/HVAttendeeForms.h"

#include "Modules/Accounts/HVAttendeeSignUpViewController.h"
#include "Platform/Foundation/Bundle.h"

namespace {

// No header keeps the row in the section above, while a header, even an empty one, starts a new
// section. The words flag capitalises each word, as suits names.
ui::FormField field(const std::string& key, const std::string& title, ui::FormFieldType type,
                    std::optional<std::string> header = std::nullopt, bool words = false) {
    ui::FormField made;
    made.key = key;
    made.title = title;
    made.type = type;
    made.header = std::move(header);
    if (words)
        made.autocapitalization = ui::AutocapitalizationType::Words;
    return made;
}

std::string text(const char* key) {
    return fnd::localizedString(key);
}

} // namespace

fnd::Value HVAttendeeFieldsForm::value(const std::string& key) const {
    // Looks up without inserting; a key never set reads as null.
    auto found = values_.find(key);
    return found == values_.end() ? fnd::Value() : found->second;
}

void HVAttendeeFieldsForm::setValue(const std::string& key, const fnd::Value& value) {
    values_[key] = value;
}

ui::FormField HVAttendeeFieldsForm::button(const std::string& title) const {
    ui::FormField made = field("submit", title, ui::FormFieldType::Button, std::string());
    // Copies submit when the row is made, so it must be set before fields() is called: rows
    // already made keep the older action.
    made.action = [submit = submit](ui::FormFieldCell& cell) {
        if (submit)
            submit(cell);
    };
    return made;
}

std::vector<ui::FormField> HVAttendeeSignInForm::fields() {
    return {field("email", text("global_email"), ui::FormFieldType::Email),
            field("password", text("global_password"), ui::FormFieldType::Password),
            button(text("global_submit"))};
}

// Two sections, details and account, then the button; a row without a header belongs to the last
// one above it.
std::vector<ui::FormField> HVAttendeeSignUpForm::fields() {
    return {
        field("firstName", text("global_first_name"), ui::FormFieldType::Text, text("global_details"), true),
        field("lastName", text("global_last_name"), ui::FormFieldType::Text, std::nullopt, true),
        field("email", text("global_email"), ui::FormFieldType::Email, text("global_account")),
        field("password", text("global_password"), ui::FormFieldType::Password),
        field("repeatPassword", text("global_password_repeat"), ui::FormFieldType::Password),
        button(text("global_submit"))};
}

// The button keeps the key "submit" but is titled as the sign-out, so this form's submit is the
// sign-out action.
std::vector<ui::FormField> HVAttendeeProfileForm::fields() {
    return {field("firstName", "", ui::FormFieldType::Text, std::string("Details"), true),
            field("lastName", "", ui::FormFieldType::Text, std::nullopt, true),
            field("email", "", ui::FormFieldType::Email, std::string("Account")),
            button(text("global_sign_out"))};
}

// Made once, so what was typed survives repeated calls of fields().
HVAttendeeForm::HVAttendeeForm() : signIn_(std::make_shared<HVAttendeeSignInForm>()) {}

fnd::Value HVAttendeeForm::value(const std::string&) const {
    return {};
}

// Ignores the value, as the typed ones belong to the sign-in and sign-up forms.
void HVAttendeeForm::setValue(const std::string&, const fnd::Value&) {}

ui::FormField HVAttendeeForm::signInField() const {
    ui::FormField made = field("signIn", text("global_sign_in"), ui::FormFieldType::Subform);
    made.subform = signIn_;
    return made;
}

ui::FormField HVAttendeeForm::signUpField() {
    ui::FormField made = field("signUp", text("global_sign_up"), ui::FormFieldType::Screen,
                               text("global_sign_in_need_register"));
    // Each opening makes a new sign-up screen in place of the kept one, so signUp() is null until
    // the first. The row refers to this form directly and must not outlive it.
    made.screen = [this]() -> std::shared_ptr<ui::ViewController> {
        signUp_ = HVAttendeeSignUpViewController::make();
        return signUp_;
    };
    return made;
}
