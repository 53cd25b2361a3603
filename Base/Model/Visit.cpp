// The visit module, its plan items and the visit-service account.
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMappedModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitItem.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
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
    // Walks from the entity up through its parents, so an entity derived from HVProduct gets the
    // HVProduct kind. The first match decides: if the model lacks that kind's item entity, the
    // answer is null and the parents further up are not tried.
    for (const store::Entity* entity = context.entity(entityName); entity; entity = entity->parent())
        for (const auto& kind : planKinds)
            if (entity->name() == kind.contentEntity)
                return context.entity(kind.itemEntity) ? &kind : nullptr;
    return nullptr;
}

// Accepts integers, reals with a whole value and decimal text: 12, 12.0 and "12" give 12, while
// 12.5, "12a", " 12" and "" give nothing.
std::optional<std::int64_t> numericIdentifier(const fnd::Value& value) {
    if (value.isInteger())
        return value.asInt();
    // The bound stays below 2^63, about 9.223e18, so the cast cannot overflow; NaN and the
    // infinities are turned away first.
    if (value.isReal() && std::isfinite(value.asReal()) && std::trunc(value.asReal()) == value.asReal() &&
        std::abs(value.asReal()) < 9.2e18)
        return static_cast<std::int64_t>(value.asReal());
    if (!value.isText())
        return std::nullopt;
    const auto& text = value.asText();
    std::int64_t number = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character it cannot use without calling that a failure, so the
    // whole text must also have been consumed; otherwise "12a" would pass as 12. A number beyond
    // 64 bits is reported through the error code.
    if (failure != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

} // namespace

// ---- Plan items

void clearContentVisit(store::Object& item) {
    // The content is found by the shape of the link, not by its name: a to-one relationship whose
    // inverse is called "visit". The item's own "visit" link is passed over, so the item itself
    // stays attached to its visit.
    for (const auto& link : item.entity().relationships()) {
        if (link.toMany || !link.inverse || link.inverse->name != "visit" || link.name == "visit")
            continue;
        auto content = item.toOne(link.name);
        if (!content || content->isDeleted())
            continue;
        // Through the content's own setters, which keep the category visit counters.
        if (auto entity = std::dynamic_pointer_cast<HVEntity>(content))
            entity->setVisit(nullptr);
        else
            content->setValue("visit", store::Any());
    }
}

// ---- Visit module

void HVVisitModule::awakeFromInsert() {
    _HVVisitModule::awakeFromInsert();
    // A new module shares the visit already in the store, and inserts one only when the fetch
    // finds none or fails. The request sets no sort order; with several visits, the last one
    // returned is taken.
    std::string failure;
    auto visits = context()->fetch(store::FetchRequest(std::string(HVVisit::entityName())), &failure);
    if (!failure.empty() || visits.empty()) {
        setVisit(HVVisit::insertInManagedObjectContext(*context()));
        return;
    }
    setVisit(std::dynamic_pointer_cast<HVVisit>(visits.back()));
}

// Brings the account in line with the "driver" text before the remaining attributes are mapped: a
// new driver replaces the account, a missing or empty one removes it. False comes from the base
// parsing, before the account is touched, or from the mapping, when the account has already been
// changed.
bool HVVisitModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                              std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error))
        return false;
    const auto& driver = json["driver"];
    auto current = account();
    if (driver.isText() && !driver.asText().empty()) {
        // An unchanged driver keeps the existing account object, so parsing the same module again
        // does not cost the user the stored password.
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
        // The password goes while the account is still attached: its keychain name is built from
        // the module, the event and the driver, and after the unlinking another name could result
        // and the entry would stay behind.
        current->setPassword(std::nullopt);
        setAccount(nullptr);
        context()->deleteObject(current);
    }
    return mapJSON(json, *this, nullptr, version, error);
}

// Puts the content objects with these identifiers into the visit, each through a new plan item of
// the matching kind. Identifiers that are not whole numbers are dropped, as are those that match
// no object; an unknown content entity, a missing visit or a failed fetch leaves the visit as it
// was.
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
    // Objects that already have a plan item are left out, so adding the same identifier again
    // makes no second item. An identifier repeated in the list also matches its object just once.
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

// Deletes the plan items of one kind, not the content objects they point to. The entity is
// resolved as in addElementsWithIds, so a derived content entity empties the whole set of its
// parent's kind.
void HVVisitModule::removeElementsWithClass(std::string_view contentEntity) {
    const auto* kind = planKind(*context(), contentEntity);
    auto visit = this->visit();
    if (!kind || !visit)
        return;
    for (const auto& item : visit->toMany(kind->visitSet))
        context()->deleteObject(item);
}

// ---- Account

std::string HVAccount::keychainAccount() const {
    // The parts are event, module and driver: event 12, a module without an id and the driver
    // "badgev" give "12/visit/badgev"; without a module the event part is "0". A password is found
    // only under the name it was stored with, so a change to one of these parts hides it.
    auto module = this->module();
    auto event = module ? module->event() : nullptr;
    std::string eventId = event ? std::to_string(event->idValue()) : "0";
    std::string moduleId = module ? module->id() : std::string();
    return eventId + "/" + (moduleId.empty() ? std::string("visit") : moduleId) + "/" + driver();
}

std::optional<std::string> HVAccount::password() const {
    return device::Keychain::shared()->password(keychainService, keychainAccount());
}

// No value removes the entry, whereas an empty text is handed to the keychain as a password. The
// entry concerned is the one keychainAccount() names at the moment of the call.
bool HVAccount::setPassword(const std::optional<std::string>& password) {
    auto keychain = device::Keychain::shared();
    if (!password)
        return keychain->removePassword(keychainService, keychainAccount());
    return keychain->setPassword(keychainService, keychainAccount(), *password);
}

// Reads an answer of the form {"user": {...}} or {"error": "text"}. The error text is checked
// first and wins when both are there. On false, userInfo is left untouched and error, if given, is
// set.
bool HVAccount::parseData(const std::optional<std::string>& text, fnd::Value* userInfo,
                          std::optional<HVError>* error) {
    auto unknown = [&] {
        if (error)
            *error = HVError::errorWithCode(HVErrorCodeLocalFailure, fnd::localizedString("err_unknown"));
        return false;
    };
    if (!text)
        return unknown();
    std::string failure;
    auto json = fnd::parseJSON(*text, &failure);
    if (!failure.empty()) {
        if (error)
            *error = HVError::errorWithCode(HVErrorCodeLocalFailure, failure);
        return false;
    }
    if (!json.isDictionary())
        return unknown();
    if (json["error"].isText()) {
        if (error)
            *error = HVError::errorWithCode(HVErrorCodeServerMessage, json["error"].asText());
        return false;
    }
    if (json["user"].isDictionary()) {
        if (userInfo)
            *userInfo = json["user"];
        return true;
    }
    // Neither a user nor a message: the caller still gets an error to show.
    return unknown();
}

// Takes over a service answer: checks it, compares its timestamp, then updates the account, the
// plan and the stored data. True also covers the cases where nothing was to be done, such as
// another module, another driver or an answer that is not newer; false comes only from parseData.
bool HVAccount::refreshWithData(const std::optional<std::string>& text, fnd::Value* userInfo,
                                std::optional<HVError>* error) {
    auto module = this->module();
    if (!module || module->name() != "visit")
        return true;
    const auto driver = this->driver();
    std::optional<std::string> answer = text;
    // For this driver the answer is the bare user object. Wrapping it gives both drivers the same
    // form, here for parseData and later for standardizedUserInfo, which reads the stored text
    // again.
    if (driver == "badgev" && text)
        answer = "{\"user\":" + *text + "}";
    if (driver != "bookmark_tarn" && driver != "badgev")
        return true;
    fnd::Value user;
    if (!parseData(answer, &user, error))
        return false;
    // Handed out before the timestamp check, so the caller gets the user even when the answer is
    // not newer.
    if (userInfo)
        *userInfo = user;

    const auto& timestamp = user["tsu_timestamp"];
    const auto stored = attributeValue("lastUpdate");
    // With 100 stored, an answer stamped 100 or 99 changes nothing and one stamped 101 is applied.
    // An answer without a numeric timestamp counts as new and clears lastUpdate, so that the next
    // one is applied too.
    const bool isNew = !timestamp.isNumber() || stored.isNull() || stored.asReal() < timestamp.asReal();
    if (!isNew)
        return true;
    setAuthenticatedValue(true);
    setLastUpdate(timestamp.isNumber() ? fnd::Value(timestamp.integerValue()) : fnd::Value());

    auto visitModule = std::dynamic_pointer_cast<HVVisitModule>(module);
    if (const auto& bookmarks = user["tsu_bookmark"]; bookmarks.isDictionary() && visitModule) {
        const std::pair<const char*, const char*> kinds[] = {{"exhibitors", "HVExhibitor"},
                                                             {"schedulers", "HVConference"},
                                                             {"products", "HVProduct"},
                                                             {"speakers", "HVSpeaker"}};
        for (const auto& [key, contentEntity] : kinds) {
            const auto& list = bookmarks[key];
            // A kind whose list is missing or not text keeps its plan items, while an empty text
            // clears them, since the removal below runs and nothing is added.
            if (!list.isText())
                continue;
            // The old items go first, so that the list replaces the plan of this kind instead of
            // extending it. For "3,,7" the empty piece is dropped, and "3" and "7" are turned into
            // numbers by addElementsWithIds.
            visitModule->removeElementsWithClass(contentEntity);
            std::vector<fnd::Value> identifiers;
            for (const auto& piece : componentsSeparatedBy(list.asText(), ','))
                if (!piece.empty())
                    identifiers.emplace_back(piece);
            visitModule->addElementsWithIds(identifiers, contentEntity);
        }
    }
    // The data must be stored before the next call, which reads it back from the attribute. That
    // call is made for its effect on the badge module; its result is not used.
    setData(fnd::Value(*answer));
    standardizedUserInfo();
    return true;
}

// Rebuilds the user's details from the stored answer, and may fill in the badge module on the way.
// Gives an empty Value when there is no stored text, it does not parse, or it holds an error or no
// user.
fnd::Value HVAccount::standardizedUserInfo() {
    const auto stored = attributeValue("data");
    if (!stored.isText())
        return {};
    auto module = this->module();
    if (driver() != "bookmark_tarn" && !(module && module->name() == "visit"))
        return {};
    std::string failure;
    auto json = fnd::parseJSON(stored.asText(), &failure);
    if (!failure.empty() || !json.isDictionary() || json["error"].isText() || !json["user"].isDictionary())
        return {};
    return standardizedUserInfoWithUserInfo(json["user"], context());
}

// Renames the service's keys to the HVUserKey ones and leaves out values that are not text. Both
// "tsu_n" and "tsu_firstname" lead to FirstName; the later entry wins, so the order of the table
// matters. A null context skips the badge step.
fnd::Value HVAccount::standardizedUserInfoWithUserInfo(const fnd::Value& userInfo, store::Context* context) {
    static const std::pair<const char*, const char*> keys[] = {
        {"tsu_n", HVUserKey::FirstName},       {"tsu_firstname", HVUserKey::FirstName},
        {"tsu_lastname", HVUserKey::LastName}, {"tsu_email", HVUserKey::Email},
        {"tsu_tel", HVUserKey::Phone},         {"tsu_func", HVUserKey::Position},
        {"tsu_org", HVUserKey::Company},       {"tsu_url", HVUserKey::Website},
        {"tsu_ebadge", HVUserKey::Badge},
    };
    fnd::Value result = fnd::Value::dictionary();
    for (const auto& [service, standard] : keys)
        if (userInfo[service].isText())
            result.set(standard, userInfo[service]);
    if (result.contains(HVUserKey::Badge) && context) {
        std::string failure;
        auto badges = context->fetch(store::FetchRequest(std::string(HVBadgeModule::entityName())), &failure);
        auto badge = failure.empty() && !badges.empty()
                         ? std::dynamic_pointer_cast<HVBadgeModule>(badges.back())
                         : nullptr;
        // Only a badge without a number is filled in, so a badge the user already has is not
        // overwritten by later answers.
        if (badge && badge->attributeValue("badgeNumber").isNull()) {
            // Details the service did not send become null Values, which clear the badge's fields.
            auto valueOf = [&](const char* key) { return result[key].isText() ? result[key] : fnd::Value(); };
            badge->setBadgeName(valueOf(HVUserKey::FirstName));
            badge->setBadgeNumber(valueOf(HVUserKey::Badge));
            badge->setBadgeCompany(valueOf(HVUserKey::Company));
            badge->setBadgeEmail(valueOf(HVUserKey::Email));
            badge->setBadgePhoneNumber(valueOf(HVUserKey::Phone));
        }
    }
    return result;
}
