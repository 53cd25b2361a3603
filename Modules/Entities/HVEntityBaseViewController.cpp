/*
 * Chooses and creates the screen for an entity and composes the rows of its detail table. The
 * factory maps the module's type to a kind, and the maker installed for that kind builds the
 * screen. Construction only gathers the entity, its module and the visit plan; composing waits for
 * didInitWithEntity(), because virtual calls made in a constructor would not reach a subclass.
 * Afterwards a change of the entity's "visit" entry calls updateVisitActions().
 */
#include "Modules/Entities/HVEntityBaseViewController.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldSection.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVTableViewSection.h"
#include "Modules/Entities/HVEntityTableViewRow.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

namespace {

// Indexed by the numeric value of HVEntityScreenKind, so a new kind needs a larger array. The
// static is created on first use, which lets makers be installed at any point of start-up.
std::array<HVEntityBaseViewController::ScreenMaker, 3>& screenMakers() {
    static std::array<HVEntityBaseViewController::ScreenMaker, 3> makers;
    return makers;
}

} // namespace

HVEntityScreenKind HVEntityBaseViewController::screenKindForModuleType(std::string_view type) {
    if (type == "abstract")
        return HVEntityScreenKind::Abstract;
    if (type == "news")
        return HVEntityScreenKind::News;
    return HVEntityScreenKind::Detail;
}

void HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind kind, ScreenMaker maker) {
    screenMakers()[static_cast<std::size_t>(kind)] = std::move(maker);
}

std::shared_ptr<HVEntityBaseViewController>
HVEntityBaseViewController::screenOfKind(HVEntityScreenKind kind, const std::shared_ptr<HVEntity>& entity) {
    const ScreenMaker& maker = screenMakers()[static_cast<std::size_t>(kind)];
    // Calling an empty std::function would throw, so a kind without a maker gives null instead.
    if (!entity || !maker)
        return nullptr;
    return maker(entity);
}

std::shared_ptr<HVEntityBaseViewController>
HVEntityBaseViewController::entityViewControllerWithEntity(const std::shared_ptr<HVEntity>& entity) {
    if (!entity)
        return nullptr;
    auto module = entity->module();
    // An entity without a module passes an empty type and so gets the Detail kind.
    return screenOfKind(screenKindForModuleType(module ? module->type() : std::string()), entity);
}

HVEntityBaseViewController::HVEntityBaseViewController(std::shared_ptr<HVEntity> entity) {
    if (auto ev = event()) {
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(ev->moduleWithName("visit"));
        visit_ = visitModule_ ? visitModule_->visit() : nullptr;
    }
    // Read before the next line moves `entity` away.
    entityModule_ = entity ? entity->module() : nullptr;
    entity_ = std::move(entity);
    if (entityModule_)
        setTitle(entityModule_->title());
    // The callback holds a bare `this`, so the observation must not outlive the screen; it is a
    // member for that reason. The call is virtual and reaches a subclass's override.
    if (entity_)
        visitObservation_ = entity_->observe("visit", [this](store::Object&, const std::string&) {
            updateVisitActions();
        });
}

HVEntityBaseViewController::~HVEntityBaseViewController() = default;

std::string HVEntityBaseViewController::datesTextForEntity(const HVEvent* event, const HVEntity& entity) {
    std::vector<std::string> dates;
    // Missing dates are skipped, so an entity with only an end date shows that date alone. Without
    // an event both texts are empty, compare equal and give an empty result.
    for (const auto& date : {entity.startDate(), entity.endDate()})
        if (date)
            dates.push_back(event ? event->dateFormatterDayMediumStyle().string(*date) : std::string());
    // The day format shows no time: an end on the start's day would only repeat it.
    if (dates.size() == 2 && dates[0] != dates[1])
        return dates[0] + " - " + dates[1];
    return dates.empty() ? std::string() : dates[0];
}

void HVEntityBaseViewController::didInitWithEntity() {
    loadSectionsAndFields();
    if (entity_)
        addStatCode("FLNS", entity_->id());
}

std::shared_ptr<HVModule> HVEntityBaseViewController::module() const {
    return entityModule_;
}

void HVEntityBaseViewController::setModule(std::shared_ptr<HVModule> module) {
    // A module of any other class leaves entityModule_ null, and loadSectionsAndFields() then does
    // nothing.
    entityModule_ = std::dynamic_pointer_cast<HVEntityModule>(module);
}

// Builds the list aside and swaps it in at the end; without an entity or a module the present
// sections stay as they are.
void HVEntityBaseViewController::loadSectionsAndFields() {
    if (!entityModule_ || !entity_)
        return;
    auto fieldSections = entityModule_->sections();
    // Sorts a local copy, so the module's own order is untouched. The stable sort keeps that order
    // among sections of equal priority.
    std::stable_sort(fieldSections.begin(), fieldSections.end(),
                     [](const auto& a, const auto& b) { return a->prioValue() < b->prioValue(); });

    // Each field with its description's identifier and priority, read once.
    struct Described {
        std::shared_ptr<HVField> field;
        std::string id;
        std::int32_t prio;
    };
    // Complete before the loop below, which keeps pointers to its elements: adding to it later
    // could move them. Fields without a description are left out here.
    std::vector<Described> fields;
    for (auto& field : entity_->entityFields())
        if (auto description = field->entityFieldDescription())
            fields.push_back({field, description->id(), description->prioValue()});

    std::vector<std::shared_ptr<HVTableViewSection>> result;
    result.reserve(fieldSections.size());
    for (const auto& fieldSection : fieldSections) {
        auto descriptions = fieldSection->entityFieldDescriptions();
        if (descriptions.empty())
            continue;
        // Fields are matched by their description's identifier. With descriptions a and b in the
        // section, and fields b (priority 2), c (0) and a (1), c drops out and the rows come as a,
        // b.
        std::unordered_set<std::string> ids;
        for (const auto& description : descriptions)
            ids.insert(description->id());
        std::vector<const Described*> sectionFields;
        for (const auto& described : fields)
            if (ids.count(described.id))
                sectionFields.push_back(&described);
        if (sectionFields.empty())
            continue;
        std::stable_sort(sectionFields.begin(), sectionFields.end(),
                         [](const Described* a, const Described* b) { return a->prio < b->prio; });
        auto section = HVTableViewSection::sectionWithTitle(fieldSection->name());
        for (const Described* described : sectionFields) {
            auto row = std::make_shared<HVEntityTableViewRow>();
            row->setField(described->field);
            // Emptiness is asked of the row, so the field has to be set first.
            if (!row->isEmpty())
                section->rows.push_back(std::move(row));
        }
        if (!section->rows.empty())
            result.push_back(std::move(section));
    }
    sections_ = std::move(result);
}
