/*
 * Keeps provider accounts in memory and answers a log-in with the agenda of the first account
 * whose fields all match. Accounts come singly or from a JSON file, and both ways append to the
 * same lists, one per driver, under one mutex. serves() tells whether a driver has accounts here,
 * and handle() takes the lock again for itself.
 */
#include "tools/eventserver/AgendaAPI.h"

#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Value.h"
#include "tools/eventserver/EventServer.h"

namespace eventserver {

void AgendaAPI::addAccount(const std::string& driver, std::map<std::string, std::string> fields,
                           std::string resultJSON) {
    std::lock_guard lock(mutex_);
    accounts_[driver].push_back({std::move(fields), std::move(resultJSON)});
}

bool AgendaAPI::seed(const std::string& json, std::string* error) {
    std::string parseError;
    fnd::Value root = fnd::parseJSON(json, &parseError);
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (!root.isDictionary() || !root["agendas"].isArray())
        return fail(parseError.empty() ? "the agendas file is not an object with \"agendas\"" : parseError);
    // The accounts are gathered here first and merged after the last entry has passed, so a bad
    // entry in the middle leaves accounts_ untouched.
    std::map<std::string, std::vector<Account>> accounts;
    for (const fnd::Value& entry : root["agendas"].asArray()) {
        if (!entry["driver"].isText() || !entry["fields"].isDictionary() || !entry["result"].isArray())
            return fail("an agenda of the agendas file lacks its driver, fields or result");
        Account account;
        // Form fields arrive as text, so a value of another kind is kept as its JSON text to stay
        // comparable.
        for (const auto& [name, value] : entry["fields"].asDictionary())
            account.fields[name] = value.isText() ? std::string(value.asText()) : value.toJSON();
        account.resultJSON = entry["result"].toJSON();
        accounts[std::string(entry["driver"].asText())].push_back(std::move(account));
    }
    std::lock_guard lock(mutex_);
    for (auto& [driver, list] : accounts)
        for (auto& account : list)
            accounts_[driver].push_back(std::move(account));
    return true;
}

bool AgendaAPI::serves(const std::string& driver) const {
    std::lock_guard lock(mutex_);
    return accounts_.count(driver) > 0;
}

AttendeeAnswer AgendaAPI::handle(const RecordedRequest& request) {
    if (request.method != "POST")
        return {405, R"({"error":"POST only"})"};
    const auto form = request.formValues();
    auto driver = form.find("driver");
    std::lock_guard lock(mutex_);
    // A missing driver and an unknown one both end at accounts_.end() and share the 400.
    auto found = driver == form.end() ? accounts_.end() : accounts_.find(driver->second);
    if (found == accounts_.end())
        return {400, R"({"error":"Unknown agenda provider"})"};
    // The earliest added match wins. Form fields the account does not name are ignored.
    for (const Account& account : found->second) {
        bool matches = true;
        for (const auto& [name, value] : account.fields) {
            auto sent = form.find(name);
            matches = matches && sent != form.end() && sent->second == value;
        }
        if (matches)
            return {200, R"({"result":)" + account.resultJSON + "}"};
    }
    // A wrong log-in still has status 200; the "error" in the body tells it apart.
    return {200, std::string(R"({"error":)") + jsonQuote(wrongLoginMessage) + "}"};
}

} // namespace eventserver
