// The sections of the items a card's item links to by their ids: conferences, exhibitors, products, speakers
// and the entities of each entity module, each row opening the linked item's own screen.
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/UI/HVCardViewController.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Predicate.h"

#include <charconv>

namespace {

// The ids of a "," separated list as the entity's id attribute holds them: numbers for a numeric id (a part
// that is no number matches nothing), texts otherwise.
std::vector<store::Any> identifiersOfList(std::string_view list, const store::Entity& entity) {
    // The attribute's type decides how the parts are read, so that the predicate compares like
    // with like. An entity without an "id" attribute is read as having text ids.
    const store::Attribute* id = entity.attribute("id");
    bool numeric = id && id->type != store::AttributeType::String;
    std::vector<store::Any> out;
    std::size_t start = 0;
    // The loop also runs with start at the very end, which an empty list or a closing comma leads
    // to; the empty part found there is dropped. For numeric ids "12, 7,x" gives 12 and 7.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string_view part =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (numeric) {
            std::size_t first = part.find_first_not_of(" \t");
            std::size_t last = part.find_last_not_of(" \t");
            std::int64_t number = 0;
            if (first != std::string_view::npos) {
                const char* begin = part.data() + first;
                const char* end = part.data() + last + 1;
                auto [stop, error] = std::from_chars(begin, end, number);
                // The whole trimmed part has to be a number: "12a" stops at the "a" and is
                // dropped, and so is a number too large for 64 bits.
                if (error == std::errc() && stop == end)
                    out.emplace_back(fnd::Value(number));
            }
        } else if (!part.empty()) {
            out.emplace_back(fnd::Value(part));
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// The screen a linked row opens: the card of a catalogue item, or the screen the module of a generic entity
// registered for it.
std::shared_ptr<HVViewController> cardOfItem(const store::ObjectPtr& item) {
    return cardViewControllerWithItem(item);
}
std::shared_ptr<HVViewController> screenOfItem(const store::ObjectPtr& item) {
    return HVScreenRegistry::shared()->itemScreen(item);
}
using LinkedScreenMaker = std::shared_ptr<HVViewController> (*)(const store::ObjectPtr&);

// A plain row titled with the linked object's name, its picture loaded, opening its screen.
std::shared_ptr<HVTableViewRow> linkedRow(const store::ObjectPtr& object, const char* imageKey,
                                          LinkedScreenMaker screenOf) {
    auto row = std::make_shared<HVTableViewRow>();
    row->setTitle(object->attributeValue("name").textOr(""));
    // A picture value that is not text, such as an unset one, leaves the row without a picture to
    // load.
    fnd::Value image = object->attributeValue(imageKey);
    if (image.isText())
        row->setImageToLoad(std::string(image.asText()));
    // The screen is made only when the block runs. The block holds the object itself, so it stays
    // available for as long as the row does.
    row->setBlock([object, screenOf]() -> std::shared_ptr<ui::ViewController> { return screenOf(object); });
    return row;
}

} // namespace

// The order of the calls is the order of the sections on the card. Each one appends at the end of
// sections_, so index paths taken earlier, such as visitIndexPath_, stay right.
void HVCardViewController::loadLinkedModuleItems() {
    loadConferences();
    loadExhibitors();
    loadProducts();
    loadSpeakers();
    loadEntities();
}

void HVCardViewController::loadConferences() {
    // Conferences are the one kind sorted by start date before name.
    appendLinkedSection("conferences", "HVConference", HVTableViewSectionTypeConferences, "scheduler", "icon", true);
}

void HVCardViewController::loadExhibitors() {
    appendLinkedSection("exhibitors", "HVExhibitor", HVTableViewSectionTypeExhibitors, "exhibitor", "icon", false);
}

void HVCardViewController::loadProducts() {
    appendLinkedSection("products", "HVProduct", HVTableViewSectionTypeProducts, "product", "icon", false);
}

void HVCardViewController::loadSpeakers() {
    appendLinkedSection("speakers", "HVSpeaker", HVTableViewSectionTypeSpeakers, "speaker", "icon", false);
}

// Adds one section with a row for each linked object, or nothing at all: a missing list, an
// unknown entity, no usable id, a failed fetch and an empty result each end without a section, so
// the card never gets an empty one from here.
void HVCardViewController::appendLinkedSection(const char* listKey, const char* entityName,
                                               std::uint64_t sectionType, const char* moduleName,
                                               const char* imageKey, bool byStartDate) {
    (void)moduleName; // the section type gives the module's display name
    // The attribute is checked before it is read, because the items of different cards do not all
    // have each list.
    if (!item_ || item_->entity().attributeIndex(listKey) < 0)
        return;
    fnd::Value list = item_->attributeValue(listKey);
    auto context = services()->managedObjectContext();
    const store::Entity* entity = context ? context->entity(entityName) : nullptr;
    if (!list.isText() || !entity)
        return;
    auto identifiers = identifiersOfList(list.asText(), *entity);
    if (identifiers.empty())
        return;
    store::FetchRequest request{entityName};
    // An id that stands twice in the list still gives one row, since the fetch returns each
    // matching object once. The order of the list is not kept; the sort below decides.
    request.predicate = store::Predicate::format("id IN %@", store::Any(std::move(identifiers)));
    if (byStartDate)
        request.sortDescriptors.emplace_back("startDate");
    // The name orders conferences that start at the same time and is the only key of the other
    // kinds. Case is ignored, so "alpha" comes before "Beta".
    request.sortDescriptors.push_back(store::SortDescriptor::caseInsensitive("name"));
    std::string error;
    auto objects = context->fetch(request, &error);
    if (!error.empty() || objects.empty())
        return;
    auto section = HVTableViewSection::sectionWithType(sectionType);
    for (const auto& object : objects)
        section->rows.push_back(linkedRow(object, imageKey, cardOfItem));
    sections_.push_back(section);
}

// Unlike the lists above, the entities can belong to several modules, so one fetch is split into a
// section per module, titled with the module's own title.
void HVCardViewController::loadEntities() {
    if (!item_ || item_->entity().attributeIndex("entities") < 0)
        return;
    fnd::Value list = item_->attributeValue("entities");
    auto context = services()->managedObjectContext();
    const store::Entity* entity = context ? context->entity(HVEntity::entityName()) : nullptr;
    if (!list.isText() || !entity)
        return;
    auto identifiers = identifiersOfList(list.asText(), *entity);
    if (identifiers.empty())
        return;
    store::FetchRequest request{std::string(HVEntity::entityName())};
    request.predicate = store::Predicate::format("id IN %@", store::Any(std::move(identifiers)));
    // The loop below opens a section whenever the module id changes, so the entities of one module
    // have to be neighbours. Without the first key a module could get several sections.
    request.sortDescriptors = {store::SortDescriptor("module.id"), store::SortDescriptor::caseInsensitive("name")};
    std::string error;
    auto objects = context->fetch(request, &error);
    if (!error.empty())
        return;
    std::shared_ptr<HVTableViewSection> section;
    std::string sectionModuleId;
    for (const auto& object : objects) {
        auto linked = std::dynamic_pointer_cast<HVEntity>(object);
        auto linkedModule = linked ? linked->module() : nullptr;
        std::string moduleId = linkedModule ? linkedModule->id() : std::string();
        // Module ids 4, 4, 9 give a section of two rows and then one of a single row. The test for
        // no section is needed for an entity without a module: its id is empty, just like the
        // starting value of sectionModuleId.
        if (!section || moduleId != sectionModuleId) {
            if (section)
                sections_.push_back(section);
            section = HVTableViewSection::sectionWithTitle(linkedModule ? linkedModule->title() : std::string());
            section->type = HVTableViewSectionTypeEntities;
            sectionModuleId = moduleId;
        }
        // These rows open through the registry's item screens, not through the catalogue cards
        // that the other lists use.
        section->rows.push_back(linkedRow(object, "img", screenOfItem));
    }
    // A section is pushed only when the next one begins, so the last one is still waiting here;
    // without any object there is none.
    if (section)
        sections_.push_back(section);
}
