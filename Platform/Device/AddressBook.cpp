/*
 * Writes person records as vCard 3.0 text and reads them back. Writing escapes the values and
 * joins them into lines; reading undoes this in reverse, joining continued lines, splitting each
 * at its first colon and its value at unescaped semicolons. The two sides must agree on property
 * names and on the position of each component. Adding a record stores its text as a new file in
 * the contacts folder.
 */
#include "Platform/Device/AddressBook.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Uuid.h"

#include <cctype>
#include <filesystem>

namespace device {

namespace {

// vCard 3.0 text values: backslash first, then the separators and line breaks.
std::string escaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            // A CR LF pair counts as one line break and a lone CR as another, so a note with
            // either reads back with plain LF.
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += "\\n";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The components of a value split at unescaped ";", each unescaped.
std::vector<std::string> components(std::string_view value) {
    // Starts with one empty part, so even an empty value gives one component.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // An escaped character is taken as it is and cannot split the value: "a\;b;c" gives "a;b"
        // and "c". A backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            parts.back() += next == 'n' || next == 'N' ? '\n' : next;
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Missing trailing components read as empty, so a short "N:Doe" gives a last name and no first
// name.
std::string component(const std::vector<std::string>& parts, std::size_t index) {
    return index < parts.size() ? parts[index] : std::string();
}

// The TYPE parameter of a property's name part ("TEL;TYPE=work"), lower-cased.
std::string typeLabel(std::string_view nameAndParameters) {
    auto at = nameAndParameters.find(";TYPE=");
    if (at == std::string_view::npos)
        return {};
    // 6 is the length of ";TYPE=". The rest is kept whole, so "TEL;TYPE=work,fax" gives the
    // combined label "work,fax".
    std::string label(nameAndParameters.substr(at + 6));
    for (char& c : label)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return label;
}

} // namespace

std::string PersonRecord::displayName() const {
    std::string name = firstName;
    // The space goes in only between two names, so a last name alone has none in front.
    if (!lastName.empty())
        name += (name.empty() ? "" : " ") + lastName;
    return name.empty() ? organization : name;
}

std::string AddressBook::contactsDirectory() {
    return (std::filesystem::path(fnd::documentsDirectory()) / "Contacts").string();
}

std::string AddressBook::vCardText(const PersonRecord& record) {
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    auto line = [&](std::string_view name, std::string_view value) {
        text.append(name).append(":").append(value).append("\r\n");
    };
    // N has five components, family name first; the last three stay empty. The separators are
    // added after escaping, otherwise they would be escaped too.
    line("N", escaped(record.lastName) + ";" + escaped(record.firstName) + ";;;");
    line("FN", escaped(record.displayName()));
    // Written for organisations alone: a text without this line reads back as a person, the
    // default of the record.
    if (record.kind == PersonKind::Organization)
        line("X-ABSHOWAS", "COMPANY");
    if (!record.organization.empty())
        line("ORG", escaped(record.organization));
    if (!record.jobTitle.empty())
        line("TITLE", escaped(record.jobTitle));
    // ADR has seven components, of which the first two and the fifth stay empty here. Street,
    // city, zip and country are therefore at indexes 2, 3, 5 and 6, where the reader looks for
    // them.
    if (const auto& address = record.address)
        line("ADR;TYPE=" + address->label, ";;" + escaped(address->street) + ";" + escaped(address->city) + ";;" +
                                               escaped(address->zip) + ";" + escaped(address->country));
    for (const auto& [label, value] : record.phones)
        line("TEL;TYPE=" + label, escaped(value));
    for (const auto& [label, value] : record.emails)
        line("EMAIL;TYPE=" + label, escaped(value));
    for (const auto& [label, value] : record.urls)
        line("URL;TYPE=" + label, escaped(value));
    if (!record.note.empty())
        line("NOTE", escaped(record.note));
    return text + "END:VCARD\r\n";
}

std::optional<PersonRecord> AddressBook::recordWithVCardText(std::string_view text) {
    // Unfolded lines: a line that starts with a space or a tab continues the one before.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The bound includes the end of the text, so an empty text still gives one empty line and the
    // front of the list can be tested.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // Just one leading blank is taken off, as it marks the fold; further blanks belong to the
        // value.
        if (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t') && !lines.empty())
            lines.back().append(raw.substr(1));
        else
            lines.emplace_back(raw);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (lines.empty() || lines.front() != "BEGIN:VCARD")
        return std::nullopt;
    PersonRecord record;
    bool ended = false;
    for (const auto& line : lines) {
        // The first colon ends the name part, so a web address keeps its own colons. Lines without
        // one are passed over.
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string_view head(line.data(), colon), value(line.data() + colon + 1, line.size() - colon - 1);
        std::string_view name = head.substr(0, head.find(';'));
        auto parts = components(value);
        // Properties that are not named here are ignored, FN among them, since the display name is
        // worked out from the other fields. A repeated single property replaces the earlier one,
        // while phones, e-mails and home pages add up in order.
        if (name == "N") {
            record.lastName = component(parts, 0);
            record.firstName = component(parts, 1);
        } else if (name == "X-ABSHOWAS") {
            record.kind = value == "COMPANY" ? PersonKind::Organization : PersonKind::Person;
        } else if (name == "ORG") {
            record.organization = component(parts, 0);
        } else if (name == "TITLE") {
            record.jobTitle = component(parts, 0);
        } else if (name == "NOTE") {
            record.note = component(parts, 0);
        } else if (name == "ADR") {
            record.address = PersonAddress{typeLabel(head), component(parts, 2), component(parts, 3),
                                           component(parts, 5), component(parts, 6)};
        } else if (name == "TEL") {
            record.phones.emplace_back(typeLabel(head), component(parts, 0));
        } else if (name == "EMAIL") {
            record.emails.emplace_back(typeLabel(head), component(parts, 0));
        } else if (name == "URL") {
            record.urls.emplace_back(typeLabel(head), component(parts, 0));
        } else if (name == "END" && value == "VCARD") {
            ended = true;
            break;
        }
    }
    // A text cut off before its END line is refused as a whole, not returned half filled.
    if (!ended)
        return std::nullopt;
    return record;
}

std::optional<std::string> AddressBook::addRecord(const PersonRecord& record) {
    std::error_code code;
    // The error code is not looked at: if the folder cannot be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(contactsDirectory(), code);
    // A fresh UUID names each file, so adding the same record twice gives two files and replaces
    // none.
    std::string path = (std::filesystem::path(contactsDirectory()) / (fnd::makeUuidString() + ".vcf")).string();
    std::string error;
    if (!fnd::writeFileAtomically(path, vCardText(record), &error)) {
        fnd::log("The contact was not added: {}", error);
        return std::nullopt;
    }
    return path;
}

} // namespace device
