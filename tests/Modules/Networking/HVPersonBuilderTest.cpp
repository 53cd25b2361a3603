/*
 * Checks how personReferenceWithDictionary turns a map of HVPersonKey values into a PersonRecord.
 * Each table case gives a map and the whole record expected from it. The summary helper flattens
 * the record to one line, so a single string comparison covers all ten fields, including those
 * that must stay empty. With nothing set, the line is "person" followed by nine bars.
 */
#include "Base/UI/HVContactOpener.h"
#include "Modules/Networking/HVPersonBuilder.h"

#include <gtest/gtest.h>

using device::PersonKind;
using device::PersonRecord;

namespace {

std::string kindName(PersonKind kind) {
    // Every kind other than Person is printed as "organisation", so a further enumerator would
    // need its own branch here.
    return kind == PersonKind::Person ? "person" : "organisation";
}

// kind|first|last|organisation|title|phones|emails|urls|note|address
std::string summary(const PersonRecord& record) {
    // Entries keep the order of the record's vector. A label may itself hold a comma:
    // "work=1,work,fax=3" is two entries, "work" with 1 and "work,fax" with 3.
    auto list = [](const std::vector<std::pair<std::string, std::string>>& values) {
        std::string out;
        for (const auto& [label, value] : values)
            out += (out.empty() ? "" : ",") + label + "=" + value;
        return out;
    };
    // Stays empty without an address. A present one keeps its separators around missing parts:
    // city and country alone give "work:/Lyon//France".
    std::string address;
    if (record.address)
        address = record.address->label + ":" + record.address->street + "/" + record.address->city + "/" +
                  record.address->zip + "/" + record.address->country;
    return kindName(record.kind) + "|" + record.firstName + "|" + record.lastName + "|" + record.organization + "|" +
           record.jobTitle + "|" + list(record.phones) + "|" + list(record.emails) + "|" + list(record.urls) + "|" +
           record.note + "|" + address;
}

} // namespace

TEST(HVPersonBuilderTest, MapsTheKeysInTheirOrderWithLaterRowsOverwriting) {
    struct Case {
        const char* name;
        // A std::map sorts by key, so the order in which a case lists its pairs has no effect. The
        // precedence under test is the builder's own: with both names given, HVPersonKeyName
        // replaces "Lindqvist" by "Ana Ruiz" and leaves "Maja" as first name.
        std::map<std::string, std::string> values;
        const char* record;
    };
    const Case cases[] = {
        {"empty", {}, "person|||||||||"},
        {"received card", {{HVPersonKeyFirstName, "Maja"}, {HVPersonKeyLastName, "Lindqvist"}},
         "organisation|Maja|Lindqvist|||||||"},
        {"contact name without company",
         {{HVPersonKeyName, "Ana Ruiz"}, {HVPersonKeyNamePro, "Harbour Tools"}},
         "person||Ana Ruiz|Ana Ruiz||||||"},
        {"exhibitor without contact",
         {{HVPersonKeyNamePro, "Harbour Tools"}, {HVPersonKeyCompany, "Harbour Tools Ltd"}},
         "organisation||Harbour Tools|Harbour Tools Ltd||||||"},
        {"Name after the first and last names",
         {{HVPersonKeyFirstName, "Maja"}, {HVPersonKeyLastName, "Lindqvist"}, {HVPersonKeyName, "Ana Ruiz"}},
         "person|Maja|Ana Ruiz|Ana Ruiz||||||"},
        {"empty values are not given",
         {{HVPersonKeyName, ""}, {HVPersonKeyNamePro, "Harbour Tools"}, {HVPersonKeyPhone1, ""},
          {HVPersonKeyPhone2, "+1 555"}},
         "organisation||Harbour Tools|||work=+1 555||||"},
        {"first phone and e-mail win, the fax adds one",
         {{HVPersonKeyPhone1, "1"}, {HVPersonKeyPhone2, "2"}, {HVPersonKeyFax, "3"}, {HVPersonKeyEmail1, "a@x"},
          {HVPersonKeyEmail2, "b@x"}, {HVPersonKeyWebsite, "www.x"}, {HVPersonKeyFunction, "CEO"},
          {HVPersonKeyNote, "Met at the fair"}},
         "person||||CEO|work=1,work,fax=3|work=a@x|homepage=www.x|Met at the fair|"},
        {"address parts", {{HVPersonKeyCity, "Lyon"}, {HVPersonKeyCountry, "France"}},
         "person|||||||||work:/Lyon//France"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(personReferenceWithDictionary(c.values)), c.record);
    }
}
