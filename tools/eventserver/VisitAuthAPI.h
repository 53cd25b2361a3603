// The stand-in's visit-account log-in of version 3 ("auth/login"): the badge numbers and the visit-service
// logins it knows. A badge answers its profile as published (the account identities' JSON profile, or the
// visit service's user object for "badgev"), an unknown badge the text "ko"; a login answers the visit
// service's {"user": ...}, a wrong login or password the service's {"error": ...}. A known login is answered before a badge sent
// with it.
#pragma once

#include "tools/eventserver/AttendeeAPI.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace eventserver {

struct RecordedRequest;

class VisitAuthAPI {
public:
    // The answer to a badge number sent with that driver (the identity's type).
    void addBadge(const std::string& driver, const std::string& badge, std::string answer);
    // A login of the visit service of that driver; `userJSON` is the user object answered on success.
    void addLogin(const std::string& driver, const std::string& login, const std::string& password,
                  std::string userJSON);
    // Adds the accounts of an accounts file: {"badges": [{"driver", "badge", "answer": object or text}],
    // "logins": [{"driver", "login", "password", "user": object}]}. False, changing nothing, for a text
    // that is not such an object.
    bool seed(const std::string& json, std::string* error = nullptr);

    // The answer to a POST of "auth/login".
    AttendeeAnswer handle(const RecordedRequest& request);

    static constexpr const char* wrongLoginMessage = "Unknown login or wrong password.";

private:
    struct Login {
        std::string password;
        std::string userJSON;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> badges_;
    std::map<std::pair<std::string, std::string>, Login> logins_;
};

} // namespace eventserver
