/*
 * Keeps the planner module tied to one visit and one service account, and plans or unplans content
 * in bulk. A new module links a visit when it is inserted, and the bulk methods return without
 * doing anything when that link is gone. They take the name of a content entity, which a small
 * table turns into the plan item entity and the visit's set. Changes are made in the module's
 * store context and are not saved here.
 */
#include "Base/Model/HVVisitModule.h"

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVMappedModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Predicate.h"

#include <charconv>
#include <cmath>

namespace {

// The kind of plan item of a content entity: the item entity and the visit's set of them.
struct PlanKind {
    const char* contentEntity;
    const char* itemEntity;
    const char* visitSet;
};

constexpr PlanKind planKinds[] = {
    {"HVExhibitor", "HVVisitExhibitor", "exhibitors"},
    {"HVConference", "HVVisitConference", "conferences"},
    {"HVProduct", "HVVisitProduct", "products"},
    {"HVSpeaker", "HVVisitSpeaker", "speakers"},
};

// The kind of the entity or of the content entity it derives from; nothing for others, or for entities the
// store's model does not hold.
const PlanKind* planKind(const store::Context& context, std::string_view entityName) {
    // Climbs from the entity to its ancestors, so an entity derived from "HVProduct" is planned as
    // a product. An unknown name gives a null entity, and the loop ends at once.
    for (const store::Entity* entity = context.entity(entityName); entity; entity = entity->parent())
        for (const auto& kind : planKinds)
            if (entity->name() == kind.contentEntity)
                return context.entity(kind.itemEntity) ? &kind : nullptr;
    return nullptr;
}

std::optional<std::int64_t> numericIdentifier(const fnd::Value& value) {
    if (value.isInteger())
        return value.asInt();
    // A real counts only when it is whole and below 9.2e18 in size, just inside the 64-bit range,
    // because casting a larger one is undefined: 12.0 gives 12, 12.5 gives nothing.
    if (value.isReal() && std::isfinite(value.asReal()) && std::trunc(value.asReal()) == value.asReal() &&
        std::abs(value.asReal()) < 9.2e18)
        return static_cast<std::int64_t>(value.asReal());
    if (!value.isText())
        return std::nullopt;
    const auto& text = value.asText();
    std::int64_t number = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number must fill the whole text: "42" gives 42, while "42a" and " 42" give nothing, as
    // from_chars skips no blanks.
    if (failure != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

} // namespace

void HVVisitModule::awakeFromInsert() {
    _HVVisitModule::awakeFromInsert();
    std::string failure;
    auto visits = context()->fetch(store::FetchRequest(std::string(HVVisit::entityName())), &failure);
    // A failed fetch is handled like an empty store, so the module gets a visit either way.
    if (!failure.empty() || visits.empty()) {
        setVisit(HVVisit::insertInManagedObjectContext(*context()));
        return;
    }
    setVisit(std::dynamic_pointer_cast<HVVisit>(visits.back()));
}

bool HVVisitModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                              std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error))
        return false;
    const auto& driver = json["driver"];
    auto current = account();
    if (driver.isText() && !driver.asText().empty()) {
        // An unchanged driver keeps the account object, and with it the stored password, across
        // repeated imports.
        if (!current || current->driver() != driver.asText()) {
            if (current) {
                // The old account's password goes with it.
                current->setPassword(std::nullopt);
                context()->deleteObject(current);
            }
            auto fresh = HVAccount::insertInManagedObjectContext(*context());
            fresh->setDriver(driver);
            setAccount(fresh);
        }
    } else if (current) {
        current->setPassword(std::nullopt);
        setAccount(nullptr);
        context()->deleteObject(current);
    }
    return mapJSON(json, *this, nullptr, version, error);
}

void HVVisitModule::addElementsWithIds(const std::vector<fnd::Value>& identifiers,
                                       std::string_view contentEntity) {
    const auto* kind = planKind(*context(), contentEntity);
    auto visit = this->visit();
    if (!kind || !visit)
        return;
    std::vector<store::Any> numbers;
    for (const auto& identifier : identifiers)
        if (auto number = numericIdentifier(identifier))
            numbers.emplace_back(fnd::Value(*number));
    if (numbers.empty())
        return;
    store::FetchRequest request{std::string(contentEntity)};
    // The visit test leaves out objects already planned, so repeating a call creates no second
    // plan item for them.
    request.predicate = store::Predicate::format("id IN %@ AND visit == NIL", store::Any(std::move(numbers)));
    std::string failure;
    auto objects = context()->fetch(request, &failure);
    if (!failure.empty())
        return;
    for (const auto& object : objects) {
        auto item = visit->context()->insertObject(kind->itemEntity);
        item->setToOne("visit", visit);
        // By key, so that the content object's own setter keeps its category counters.
        object->setValue("visit", store::Any(item));
    }
}

void HVVisitModule::removeElementsWithClass(std::string_view contentEntity) {
    const auto* kind = planKind(*context(), contentEntity);
    auto visit = this->visit();
    if (!kind || !visit)
        return;
    // Deleting an item also clears its content object's "visit", through prepareForDeletion in
    // HVVisitItem.
    for (const auto& item : visit->toMany(kind->visitSet))
        context()->deleteObject(item);
}
