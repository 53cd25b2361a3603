/*
 * Turns the text a visit service answers into account state, visit module bookmarks and badge
 * details. refreshWithData has parseData check the answer, compares its timestamp with the stored
 * one, replaces the bookmarks, stores the text under "data" and then calls standardizedUserInfo.
 * That reads the stored text back and passes its user object to standardizedUserInfoWithUserInfo,
 * which renames the fields and may fill a badge module. The password takes a separate path,
 * through the keychain under a name built from event, module and driver.
 */
#include "Base/Model/HVAccount.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVVisitModule.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"

// A missing event gives "0" and an empty module identifier gives "visit", so event 12 with driver
// "badgev" yields "12/visit/badgev". A change to any of the three parts makes a password saved
// earlier unreachable under the new name.
std::string HVAccount::keychainAccount() const {
    auto module = this->module();
    auto event = module ? module->event() : nullptr;
    std::string eventId = event ? std::to_string(event->idValue()) : "0";
    std::string moduleId = module ? module->id() : std::string();
    return eventId + "/" + (moduleId.empty() ? std::string("visit") : moduleId) + "/" + driver();
}

std::optional<std::string> HVAccount::password() const {
    return device::Keychain::shared()->password(keychainService, keychainAccount());
}

bool HVAccount::setPassword(const std::optional<std::string>& password) {
    auto keychain = device::Keychain::shared();
    // Only an absent value removes the entry; an empty text is passed on as a password.
    if (!password)
        return keychain->removePassword(keychainService, keychainAccount());
    return keychain->setPassword(keychainService, keychainAccount(), *password);
}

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
    // Tested before "user", so an answer that holds both an error text and a user object fails.
    // *userInfo is written only on success.
    if (json["error"].isText()) {
        if (error)
            *error = HVError::errorWithCode(HVErrorCodeServerMessage, std::string(json["error"].asText()));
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

bool HVAccount::refreshWithData(const std::optional<std::string>& text, fnd::Value* userInfo,
                                std::optional<HVError>* error) {
    auto module = this->module();
    if (!module || module->name() != "visit")
        return true;
    const auto driver = this->driver();
    std::optional<std::string> answer = text;
    // For this driver the text is the user object itself. Wrapping turns {"a":1} into
    // {"user":{"a":1}}, the shape that parseData expects and that standardizedUserInfo later reads
    // back from "data".
    if (driver == "badgev" && text)
        answer = "{\"user\":" + *text + "}";
    // Other drivers accept the text unread and leave *userInfo untouched.
    if (driver != "bookmark_tarn" && driver != "badgev")
        return true;
    fnd::Value user;
    if (!parseData(answer, &user, error))
        return false;
    // Handed out before the timestamp test, so the caller gets the user even when the answer turns
    // out not to be newer and changes nothing in the store.
    if (userInfo)
        *userInfo = user;

    const auto& timestamp = user["tsu_timestamp"];
    const auto stored = attributeValue("lastUpdate");
    // An answer without a numeric timestamp counts as new, as does the first one. Otherwise it
    // must be strictly later: with 100 stored, 100 is ignored and 101 is applied.
    const bool isNew = !timestamp.isNumber() || stored.isNull() || stored.asReal() < timestamp.asReal();
    if (!isNew)
        return true;
    setAuthenticatedValue(true);
    // Without a numeric timestamp the stored value is cleared, so the next answer counts as new
    // too.
    setLastUpdate(timestamp.isNumber() ? fnd::Value(timestamp.integerValue()) : fnd::Value());

    auto visitModule = std::dynamic_pointer_cast<HVVisitModule>(module);
    if (const auto& bookmarks = user["tsu_bookmark"]; bookmarks.isDictionary() && visitModule) {
        const std::pair<const char*, const char*> kinds[] = {{"exhibitors", "HVExhibitor"},
                                                             {"schedulers", "HVConference"},
                                                             {"products", "HVProduct"},
                                                             {"speakers", "HVSpeaker"}};
        // Each kind is replaced on its own: a kind whose member is not a text keeps its elements,
        // while an empty text removes them and adds none. The text "12,,15" gives the identifiers
        // "12" and "15", passed as texts.
        for (const auto& [key, contentEntity] : kinds) {
            const auto& list = bookmarks[key];
            if (!list.isText())
                continue;
            visitModule->removeElementsWithClass(contentEntity);
            std::vector<fnd::Value> identifiers;
            for (const auto& piece : componentsSeparatedBy(list.asText(), ','))
                if (!piece.empty())
                    identifiers.emplace_back(piece);
            visitModule->addElementsWithIds(identifiers, contentEntity);
        }
    }
    // Stored before the next call, which reads this attribute. The call's result is dropped; it is
    // made for its effect on the badge module.
    setData(fnd::Value(*answer));
    standardizedUserInfo();
    return true;
}

fnd::Value HVAccount::standardizedUserInfo() {
    const auto stored = attributeValue("data");
    if (!stored.isText())
        return {};
    auto module = this->module();
    if (driver() != "bookmark_tarn" && !(module && module->name() == "visit"))
        return {};
    std::string failure;
    auto json = fnd::parseJSON(stored.asText(), &failure);
    // The stored text goes through the same tests as in parseData, but a failure gives a null
    // value instead of an error.
    if (!failure.empty() || !json.isDictionary() || json["error"].isText() || !json["user"].isDictionary())
        return {};
    return standardizedUserInfoWithUserInfo(json["user"], context());
}

fnd::Value HVAccount::standardizedUserInfoWithUserInfo(const fnd::Value& userInfo, store::Context* context) {
    // The order matters where two service fields share a standard key: "tsu_firstname" comes after
    // "tsu_n" and replaces it when both are texts.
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
        // A badge that already has a number is left alone, so a later answer does not overwrite
        // it. When the number is null all five fields are set, and one the service did not send
        // becomes null.
        if (badge && badge->attributeValue("badgeNumber").isNull()) {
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
