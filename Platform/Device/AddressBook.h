// Contacts on the desktop: a person record (a person or an organisation, names, organisation, job title,
// note, one labelled address, phones, e-mails and home pages), and an address book that adds a record as a
// vCard 3.0 file in the contacts folder of the user's data, where a desktop address book can import it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace device {

enum class PersonKind { Person, Organization };

// Labels of multi-values, as the address book writes them (the TYPE parameter of vCard).
namespace PersonLabel {
inline constexpr const char* Work = "work";
inline constexpr const char* WorkFax = "work,fax";
inline constexpr const char* HomePage = "homepage";
} // namespace PersonLabel

struct PersonAddress {
    std::string label;
    std::string street, city, zip, country;
    bool operator==(const PersonAddress&) const = default;
};

struct PersonRecord {
    PersonKind kind = PersonKind::Person;
    std::string firstName, lastName, organization, jobTitle, note;
    // One address at most.
    std::optional<PersonAddress> address;
    // (label, value) pairs, in order.
    std::vector<std::pair<std::string, std::string>> phones, emails, urls;
    bool operator==(const PersonRecord&) const = default;

    // The name as a list shows it: first and last name, else the organisation.
    std::string displayName() const;
};

class AddressBook {
public:
    // The contacts folder of the user's documents.
    static std::string contactsDirectory();
    // The record as vCard 3.0 text (CRLF lines), every value escaped.
    static std::string vCardText(const PersonRecord& record);
    // The record read back from such a text; nothing when it is not a vCard.
    static std::optional<PersonRecord> recordWithVCardText(std::string_view text);
    // Adds the record as a new file of the contacts folder; its path, or nothing when it cannot be written.
    static std::optional<std::string> addRecord(const PersonRecord& record);
};

} // namespace device
