/*
 * Writes contacts through AddressBook and reads them back, checking the raw vCard text as well as
 * the parsed result. A record goes in through addRecord, which returns the new file's path; the
 * helper loads that file, and recordWithVCardText must rebuild an equal record. The last test
 * feeds the parser incomplete cards.
 */
#include "Platform/Device/AddressBook.h"
#include "Platform/Foundation/Directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace device;

namespace {

// Binary mode keeps the \r\n line ends that the tests look for. A file that can't be opened gives
// an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(AddressBookTest, AddsARecordAsAVCardFileThatReadsBackWhole) {
    PersonRecord record;
    record.kind = PersonKind::Organization;
    record.firstName = "Maja";
    // The values carry characters that vCard uses as syntax: semicolon, comma, backslash and line
    // break.
    record.lastName = "Lind;qvist";
    record.organization = "Nordic, Tools";
    record.jobTitle = "Buyer\\Seller";
    record.note = "Met at the fair\nstand 12";
    record.address = PersonAddress{PersonLabel::Work, "Storgatan 1\n2nd floor", "Stockholm", "114 55", "Sweden"};
    record.phones = {{PersonLabel::Work, "+46 8 555"}, {PersonLabel::WorkFax, "+46 8 556"}};
    record.emails = {{PersonLabel::Work, "maja@fair.example"}};
    record.urls = {{PersonLabel::HomePage, "https://nordic.example/?a=1;b=2"}};

    std::filesystem::remove_all(AddressBook::contactsDirectory());
    auto path = AddressBook::addRecord(record);
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), std::filesystem::path(AddressBook::contactsDirectory()));
    std::string text = fileText(*path);
    // Every value escaped: no value adds a line or a component.
    EXPECT_NE(text.find("N:Lind\\;qvist;Maja;;;\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ORG:Nordic\\, Tools\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("NOTE:Met at the fair\\nstand 12\r\n"), std::string::npos) << text;
    // ADR has seven components by position, so the unused box, extension and region stay as empty
    // slots between semicolons.
    EXPECT_NE(text.find("ADR;TYPE=work:;;Storgatan 1\\n2nd floor;Stockholm;;114 55;Sweden\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u);
    EXPECT_EQ(AddressBook::recordWithVCardText(text), record);

    // A second record is a file of its own.
    PersonRecord person;
    person.lastName = "Ruiz";
    auto second = AddressBook::addRecord(person);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *path);
    EXPECT_EQ(AddressBook::recordWithVCardText(fileText(*second)), person);
}

TEST(AddressBookTest, ATextThatIsNoVCardReadsAsNothing) {
    // Both BEGIN and END are required; two of the texts lack just one of them.
    for (const char* text : {"", "BEGIN:VCARD\r\nN:Ruiz;;;;\r\n", "N:Ruiz;;;;\r\nEND:VCARD\r\n", "hello"})
        EXPECT_FALSE(AddressBook::recordWithVCardText(text)) << text;
}
