/*
 * Builds an address-book record from a map of texts in one pass, without shared state. Each text
 * is looked up through one helper, and the order of the name steps matters because later ones
 * overwrite earlier ones.
 */
#include "Modules/Networking/HVPersonBuilder.h"

#include "Base/UI/HVContactOpener.h"

device::PersonRecord personReferenceWithDictionary(const std::map<std::string, std::string>& values) {
    auto given = [&](const char* key) -> const std::string* {
        auto found = values.find(key);
        // The pointer leads into the caller's map, so nothing is copied until a field is filled.
        // An empty text counts as missing.
        return found != values.end() && !found->second.empty() ? &found->second : nullptr;
    };
    device::PersonRecord record;
    if (auto* first = given(HVPersonKeyFirstName)) {
        record.firstName = *first;
        record.kind = device::PersonKind::Organization;
    }
    if (auto* last = given(HVPersonKeyLastName)) {
        record.lastName = *last;
        record.kind = device::PersonKind::Organization;
    }
    // Kept for the organisation step below: LastName "A" with Name "B" gives the last name "B",
    // the kind Person and, without a Company, the organisation "B". NamePro is not used that way.
    const std::string* name = given(HVPersonKeyName);
    if (name) {
        record.lastName = *name;
        record.kind = device::PersonKind::Person;
    } else if (auto* namePro = given(HVPersonKeyNamePro)) {
        record.lastName = *namePro;
        record.kind = device::PersonKind::Organization;
    }
    if (auto* function = given(HVPersonKeyFunction))
        record.jobTitle = *function;
    if (auto* company = given(HVPersonKeyCompany))
        record.organization = *company;
    else if (name)
        record.organization = *name;

    auto* street = given(HVPersonKeyAddress);
    auto* city = given(HVPersonKeyCity);
    auto* zip = given(HVPersonKeyZip);
    auto* country = given(HVPersonKeyCountry);
    // One part is enough for an address, the missing ones being empty; with none the field is not
    // set.
    if (street || city || zip || country)
        record.address = device::PersonAddress{device::PersonLabel::Work, street ? *street : std::string(),
                                               city ? *city : std::string(), zip ? *zip : std::string(),
                                               country ? *country : std::string()};

    // The second number is only a substitute: when both are given, Phone1 alone is added. The
    // e-mails below follow the same rule.
    if (auto* phone = given(HVPersonKeyPhone1) ? given(HVPersonKeyPhone1) : given(HVPersonKeyPhone2))
        record.phones.emplace_back(device::PersonLabel::Work, *phone);
    if (auto* fax = given(HVPersonKeyFax))
        record.phones.emplace_back(device::PersonLabel::WorkFax, *fax);
    if (auto* email = given(HVPersonKeyEmail1) ? given(HVPersonKeyEmail1) : given(HVPersonKeyEmail2))
        record.emails.emplace_back(device::PersonLabel::Work, *email);
    if (auto* website = given(HVPersonKeyWebsite))
        record.urls.emplace_back(device::PersonLabel::HomePage, *website);
    if (auto* note = given(HVPersonKeyNote))
        record.note = *note;
    return record;
}
