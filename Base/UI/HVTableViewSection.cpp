/*
 * Makes table sections, titled directly or from their type, and finds sections and rows by
 * position. A type's title comes either from the localized strings or from the name the current
 * event gives a module. The lookups answer null for a position outside the lists, so callers must
 * test the result.
 */
#include "Base/UI/HVTableViewSection.h"

#include "Base/Model/HVEvent.h"
#include "Base/UI/HVScreenServices.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/IndexPath.h"

std::shared_ptr<HVTableViewSection> HVTableViewSection::sectionWithTitle(std::string title) {
    auto section = std::make_shared<HVTableViewSection>();
    section->title = std::move(title);
    return section;
}

// The title is worked out once, here; a later change of type or event does not alter it.
std::shared_ptr<HVTableViewSection> HVTableViewSection::sectionWithType(std::uint64_t type) {
    auto section = sectionWithTitle(titleForType(type));
    section->type = type;
    return section;
}

std::string HVTableViewSection::titleForType(std::uint64_t type) {
    const char* key = nullptr;
    const char* moduleName = nullptr;
    // Each case sets either a string key or a module name, never both. An unlisted type sets
    // neither and ends with an empty title.
    switch (type) {
    case HVTableViewSectionTypeBio: key = "spkd_bio"; break;
    case HVTableViewSectionTypeDescription: key = "exhd_desc"; break;
    case HVTableViewSectionTypeAddress: key = "global_address"; break;
    case HVTableViewSectionTypeCompany: key = "global_company"; break;
    case HVTableViewSectionTypeContactDetails: key = "global_contact_details"; break;
    case HVTableViewSectionTypeContact: key = "exhd_contact"; break;
    case HVTableViewSectionTypeDocuments: key = "exhd_doc"; break;
    case HVTableViewSectionTypeCategories: key = "global_categories"; break;
    case HVTableViewSectionTypeConferences: moduleName = "scheduler"; break;
    case HVTableViewSectionTypeSpeakers: moduleName = "speaker"; break;
    case HVTableViewSectionTypeExhibitors: moduleName = "exhibitor"; break;
    case HVTableViewSectionTypeProducts: moduleName = "product"; break;
    case HVTableViewSectionTypePictures: key = "global_pictures"; break;
    default: break;
    }
    if (key)
        return fnd::localizedString(key);
    // Speakers, for example, asks the event for its name of the "speaker" module; with no current
    // event the title is empty.
    if (moduleName)
        if (auto ev = HVScreenServices::shared()->event())
            return ev->nameForModuleWithName(moduleName);
    return {};
}

// The result is a plain pointer that owns nothing, so it must not outlive the section held in the
// list.
const HVTableViewSection* sectionAt(const HVTableViewSections& sections, int index) {
    if (index < 0 || index >= static_cast<int>(sections.size()))
        return nullptr;
    return sections[index].get();
}

std::shared_ptr<HVTableViewRow> rowAt(const HVTableViewSections& sections, ui::IndexPath path) {
    const HVTableViewSection* section = sectionAt(sections, path.section);
    // The section is tested before its rows are read. With two rows in a section, rows 0 and 1 are
    // found, while -1 and 2 give null.
    if (!section || path.row < 0 || path.row >= static_cast<int>(section->rows.size()))
        return nullptr;
    return section->rows[path.row];
}
