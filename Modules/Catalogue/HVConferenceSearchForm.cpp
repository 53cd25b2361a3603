/*
 * Describes the search as two multiple-choice fields and a button, and holds the texts picked in
 * them. The form kit asks for the fields, then reads and writes each choice by its key, with the
 * texts travelling as an array value. The available lists must be filled before fields are built
 * or values set, because they supply the options and filter what is accepted.
 */
#include "Modules/Catalogue/HVConferenceSearchForm.h"

#include "Platform/Foundation/Bundle.h"

namespace {

ui::FormField choiceField(const std::string& key, const char* titleKey, const std::vector<std::string>& options) {
    ui::FormField field;
    field.key = key;
    field.title = fnd::localizedString(titleKey);
    field.header = field.title;
    field.placeholder = fnd::localizedString("global_all");
    field.type = ui::FormFieldType::Option;
    field.multipleChoice = true;
    for (const auto& option : options)
        field.options.emplace_back(option);
    return field;
}

// None chosen reads as no value, so that the form shows its placeholder.
fnd::Value arrayOf(const std::vector<std::string>& texts) {
    if (texts.empty())
        return {};
    fnd::Array array;
    for (const auto& text : texts)
        array.emplace_back(text);
    return fnd::Value(std::move(array));
}

// The chosen texts that are still on offer, in the order they were chosen.
std::vector<std::string> textsOf(const fnd::Value& value, const std::vector<std::string>& available) {
    std::vector<std::string> texts;
    if (!value.isArray())
        return texts;
    for (const auto& item : value.asArray())
        if (item.isText() && std::find(available.begin(), available.end(), item.asText()) != available.end())
            texts.emplace_back(item.asText());
    return texts;
}

} // namespace

std::vector<ui::FormField> HVConferenceSearchForm::fields() {
    ui::FormField button;
    button.key = "search";
    button.title = fnd::localizedString("global_search");
    button.header = "";
    button.type = ui::FormFieldType::Button;
    // Looks up submit when the button is pressed, so it may be assigned after the fields are
    // built. The captured pointer requires the form to outlive them.
    button.action = [this](ui::FormFieldCell& cell) {
        if (submit)
            submit(cell);
    };
    return {choiceField("days", "global_days", availableDays), choiceField("places", "global_places", availablePlaces),
            button};
}

fnd::Value HVConferenceSearchForm::value(const std::string& key) const {
    if (key == "days")
        return arrayOf(days);
    if (key == "places")
        return arrayOf(places);
    return {};
}

// Replaces the whole choice. With A and B on offer, setting B and C stores only B; a value that is
// no array clears the choice.
void HVConferenceSearchForm::setValue(const std::string& key, const fnd::Value& value) {
    if (key == "days")
        days = textsOf(value, availableDays);
    else if (key == "places")
        places = textsOf(value, availablePlaces);
}
