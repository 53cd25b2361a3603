// The stand-in's outside agenda providers behind "auth/login": a provider (the request's "driver") knows
// accounts by their login fields, and answers a known one with its agenda, {"result": [groups]}, and any other
// with the provider's {"error": ...}.
#pragma once

#include "tools/eventserver/AttendeeAPI.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace eventserver {

struct RecordedRequest;

class AgendaAPI {
public:
    // An account of the provider `driver`: the request's fields that must match (for example "login" and
    // "password"), and the JSON array of groups answered as "result".
    void addAccount(const std::string& driver, std::map<std::string, std::string> fields, std::string resultJSON);
    // Adds the accounts of an agendas file: {"agendas": [{"driver", "fields": {name: text}, "result": [...]}]}.
    // False, changing nothing, for a text that is not such an object.
    bool seed(const std::string& json, std::string* error = nullptr);

    // Whether the provider is one of these agendas' (the other drivers are the visit services').
    bool serves(const std::string& driver) const;
    // The answer to a POST of "auth/login" for one of these providers.
    AttendeeAnswer handle(const RecordedRequest& request);

    static constexpr const char* wrongLoginMessage = "Unknown agenda account or wrong password.";

private:
    struct Account {
        std::map<std::string, std::string> fields;
        std::string resultJSON;
    };
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Account>> accounts_;
};

} // namespace eventserver
