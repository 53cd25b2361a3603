/*
 * Turns the attendee API's error answer into an identifier, a code and a developer text. parseJSON
 * lets the key mapper fill the properties through hasProperty and setValueForKey, then derives the
 * identifier from the "devMsge" text. The identifier in turn selects the localized message.
 */
#include "Base/Network/HVAttendeeError.h"

#include "Base/Core/HVError.h"
#include "Base/Model/JSONVersioning.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Value.h"

const std::map<std::string, std::uint64_t, std::less<>>&
HVAttendeeError::errorIdentifiersForStringDictionary() {
    static const std::map<std::string, std::uint64_t, std::less<>> identifiers = {
        {"invalid_credentials", InvalidCredentials},
        {"invalid_request", InvalidRequest},
        {"invalid_client", InvalidClient},
        {"missing_token", MissingToken},
        {"expired_token", ExpiredToken},
        {"invalid_token", InvalidToken},
        {"email_not_confirmed", EmailNotConfirmed},
    };
    return identifiers;
}

// A text the table does not hold gives Unknown, which is no parsing failure: parseJSON still
// succeeds.
std::uint64_t HVAttendeeError::errorIdentifierForString(std::string_view text) {
    const auto& identifiers = errorIdentifiersForStringDictionary();
    auto found = identifiers.find(text);
    return found == identifiers.end() ? Unknown : found->second;
}

std::string HVAttendeeError::localizedDescription() const {
    switch (identifier_) {
    case InvalidCredentials:
        return fnd::localizedString("global_password_invalid");
    case EmailNotConfirmed:
        return fnd::localizedString("err_email_not_confirmed");
    default:
        return fnd::localizedString("err_unknown");
    }
}

bool HVAttendeeError::parseJSON(const fnd::Value& json, std::optional<HVError>* error) {
    const fnd::Value* body = json.isDictionary() ? json.find("error") : nullptr;
    if (!body || !body->isDictionary())
        return failParsing(className(), json, error);
    // Allocated once and never destroyed, so the table stays usable while other statics are torn
    // down at exit.
    static const MapperOptionTable& options =
        *new MapperOptionTable{{"usrMsge", MapperOptions::renamed("developerDescription")}};
    if (!mapper::mapToObject(*body, *this, &options, 4, error))
        return false;
    const fnd::Value& identifier = (*body)["devMsge"];
    if (!identifier.isText())
        return failParsing(className(), json, error);
    // Set after the mapping, so the server's text decides the identifier even if the mapper wrote
    // one.
    identifier_ = errorIdentifierForString(identifier.asText());
    return true;
}

bool HVAttendeeError::hasProperty(std::string_view key) const {
    return key == "code" || key == "identifier" || key == "developerDescription";
}

bool HVAttendeeError::setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) {
    // Null empties the text; other non-text values are refused with a message in failure.
    if (key == "developerDescription") {
        if (!value.isNull() && !value.isText()) {
            failure = value.description() + " is not a valid value for a string";
            return false;
        }
        developerDescription_ = value.isText() ? value.asText() : std::string();
        return true;
    }
    if (!value.isNull() && !value.isNumber()) {
        failure = value.description() + " is not a valid value for an integer";
        return false;
    }
    // Every key but "code" ends up in identifier_, so a new property needs its own branch here as
    // well as its name in hasProperty.
    if (key == "code")
        code_ = value.asInt();
    else
        identifier_ = static_cast<std::uint64_t>(value.asInt());
    return true;
}
