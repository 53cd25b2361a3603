// A titled group of rows of a detail screen's table (biography, address, contacts, documents, linked items,
// pictures); the section types give the titles every card uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HVTableViewRow;
namespace ui {
struct IndexPath;
}

// Section types: each gives the title of HVTableViewSection(type).
enum HVTableViewSectionType : std::uint64_t {
    HVTableViewSectionTypeBio = 1,
    HVTableViewSectionTypeDescription = 2,
    HVTableViewSectionTypeAddress = 3,
    HVTableViewSectionTypeCompany = 4,
    HVTableViewSectionTypeContactDetails = 5,
    HVTableViewSectionTypeContact = 6,
    HVTableViewSectionTypeDocuments = 7,
    HVTableViewSectionTypeCategories = 8,
    HVTableViewSectionTypeConferences = 9,
    HVTableViewSectionTypeSpeakers = 10,
    HVTableViewSectionTypeExhibitors = 11,
    HVTableViewSectionTypeProducts = 12,
    HVTableViewSectionTypePictures = 13,
    // Linked items of a generic entity module; the screen gives the title.
    HVTableViewSectionTypeEntities = 15,
};

class HVTableViewSection {
public:
    // Type 0, no title, no rows.
    HVTableViewSection() = default;
    static std::shared_ptr<HVTableViewSection> sectionWithTitle(std::string title);
    // The type's title (a localised text, or the running event's display name of a module; none for a type
    // outside the list or a module the menu does not show), and the type whatever its value.
    static std::shared_ptr<HVTableViewSection> sectionWithType(std::uint64_t type);
    static std::string titleForType(std::uint64_t type);

    std::uint64_t type = 0;
    // Empty for none.
    std::string title;
    std::string indexTitle;
    // In display order; callers append to it.
    std::vector<std::shared_ptr<HVTableViewRow>> rows;
};

using HVTableViewSections = std::vector<std::shared_ptr<HVTableViewSection>>;

// The section at `index` of a detail screen's table; null outside the list or for an empty place.
const HVTableViewSection* sectionAt(const HVTableViewSections& sections, int index);
// The row at `path`; null outside the sections or their rows.
std::shared_ptr<HVTableViewRow> rowAt(const HVTableViewSections& sections, ui::IndexPath path);
