/*
 * Builds a card's table one section at a time. CardSection gathers rows in a section of its own
 * and close() appends that section to the card's vector, while CardSections hands out such
 * sections and fills the shared ones with them. Both hold the vector by reference, so it must
 * outlive them. Rows go in first and close() comes last, once: a second call would append the same
 * section again.
 */
#include "Modules/Catalogue/CatalogueCardSections.h"

#include "Base/Core/StringHelpers.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/StringExtensions.h"
#include "Platform/Device/MailComposer.h"

namespace catalogue {

bool usable(std::string_view text) {
    return isNotEmpty(text) && text != HVTerminator;
}

std::string joinedBySpaces(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        // The space is written only after some text is there, so "", "a", "", "b" gives "a b" with
        // no space at either end.
        if (!out.empty())
            out += ' ';
        out += part;
    }
    return out;
}

CardSection::CardSection(std::vector<std::shared_ptr<HVTableViewSection>>& sections, std::uint64_t type,
                         std::string title)
    : sections_(sections), section_(HVTableViewSection::sectionWithType(type)) {
    section_->title = std::move(title);
}

std::shared_ptr<HVTableViewRow> CardSection::row(std::int32_t type, const std::string& title,
                                                 const std::optional<std::string>& url) {
    // Callers that go on to change the row must be ready for null here.
    if (!usable(title))
        return nullptr;
    auto row = std::make_shared<HVTableViewRow>(type);
    row->setTitle(title);
    if (url)
        row->setUrl(*url);
    section_->rows.push_back(row);
    return row;
}

std::shared_ptr<HVTableViewRow> CardSection::phone(std::int32_t type, const std::string& number) {
    // The number is tested before the address is built, so the empty-value marker is not turned
    // into a phone address; row() then drops it by the same test.
    return row(type, number, usable(number) ? phoneNumberURL(number) : std::nullopt);
}

std::shared_ptr<HVTableViewRow> CardSection::email(std::int32_t type, const std::string& address) {
    return row(type, address, usable(address) ? emailURL(address, device::MailComposer::canSendMail()) : std::nullopt);
}

std::shared_ptr<HVTableViewRow> CardSection::web(std::int32_t type, const std::string& address) {
    return row(type, address, usable(address) ? websiteURL(address) : std::nullopt);
}

void CardSection::close() {
    if (!section_->rows.empty())
        sections_.push_back(section_);
}

void CardSections::text(std::uint64_t type, std::string title, const std::string& text) {
    auto one = section(type, std::move(title));
    one.row(HVTableViewRowTypeText, text);
    one.close();
}

void CardSections::documents(std::string title, const std::string& docs) {
    auto files = section(HVTableViewSectionTypeDocuments, std::move(title));
    if (!docs.empty())
        for (const std::string& entry : componentsSeparatedBy(docs, ',')) {
            std::string name = entry;
            // "docs/plan.pdf" is titled "plan.pdf". An entry that ends in a slash keeps its full
            // text, since cutting there would leave an empty title and lose the row.
            if (auto slash = name.find_last_of('/'); slash != std::string::npos && slash + 1 < name.size())
                name = name.substr(slash + 1);
            files.row(HVTableViewRowTypeFile, name, fileURL(entry));
        }
    files.close();
}

void CardSections::extras(const std::string& titles, const std::vector<std::string>& values) {
    auto names = componentsSeparatedBy(titles, ',');
    // Titles and values pair up by index: an unusable value yields no section but still uses up
    // its title, so later pairs stay aligned. Values beyond the last title get an empty one.
    for (std::size_t i = 0; i < values.size(); ++i)
        text(0, i < names.size() ? names[i] : std::string(), values[i]);
}

} // namespace catalogue
