/*
 * Answers a log-in form from two in-memory tables, keyed by the pair of driver and badge or of
 * driver and login. addBadge, addLogin and seed fill the tables and handle reads them; they may
 * run on different threads, as each holds the one mutex while it touches a table. A refused badge
 * or login still gets status 200 and shows only in the body; 405 and 400 are for a wrong method
 * and for a form with neither field.
 */
#include "tools/eventserver/VisitAuthAPI.h"

#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Value.h"
#include "tools/eventserver/EventServer.h"

namespace eventserver {

namespace {

std::string field(const std::map<std::string, std::string>& form, const char* key) {
    // A missing field reads as empty, so handle asks form.count where the two must differ.
    auto found = form.find(key);
    return found == form.end() ? std::string() : found->second;
}

} // namespace

void VisitAuthAPI::addBadge(const std::string& driver, const std::string& badge, std::string answer) {
    std::lock_guard lock(mutex_);
    badges_[{driver, badge}] = std::move(answer);
}

void VisitAuthAPI::addLogin(const std::string& driver, const std::string& login, const std::string& password,
                            std::string userJSON) {
    std::lock_guard lock(mutex_);
    logins_[{driver, login}] = {password, std::move(userJSON)};
}

bool VisitAuthAPI::seed(const std::string& json, std::string* error) {
    std::string parseError;
    fnd::Value root = fnd::parseJSON(json, &parseError);
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (!root.isDictionary())
        return fail(parseError.empty() ? "the accounts file is not an object" : parseError);
    // Entries gather in local maps first, so a bad login at the end leaves the earlier badges
    // unadded too.
    std::map<std::pair<std::string, std::string>, std::string> badges;
    std::map<std::pair<std::string, std::string>, Login> logins;
    for (const fnd::Value& entry : root["badges"].asArray()) {
        if (!entry["driver"].isText() || !entry["badge"].isText())
            return fail("a badge of the accounts file has no driver or number");
        const fnd::Value& answer = entry["answer"];
        // A text answer is stored without quotes, so "ko" stays the two letters ko; other values
        // are stored as JSON.
        badges[{std::string(entry["driver"].asText()), std::string(entry["badge"].asText())}] =
            answer.isText() ? std::string(answer.asText()) : answer.toJSON();
    }
    for (const fnd::Value& entry : root["logins"].asArray()) {
        if (!entry["driver"].isText() || !entry["login"].isText() || !entry["password"].isText() ||
            !entry["user"].isDictionary())
            return fail("a login of the accounts file lacks its driver, login, password or user");
        logins[{std::string(entry["driver"].asText()), std::string(entry["login"].asText())}] = {
            std::string(entry["password"].asText()), entry["user"].toJSON()};
    }
    // Locking after the parse keeps requests from waiting on it, and one lock over both loops lets
    // no request see half the accounts.
    std::lock_guard lock(mutex_);
    for (auto& [key, answer] : badges)
        badges_[key] = std::move(answer);
    for (auto& [key, login] : logins)
        logins_[key] = std::move(login);
    return true;
}

AttendeeAnswer VisitAuthAPI::handle(const RecordedRequest& request) {
    if (request.method != "POST")
        return {405, R"({"error":"POST only"})"};
    const auto form = request.formValues();
    const std::string driver = field(form, "driver");
    std::lock_guard lock(mutex_);
    // A known login answers as the visit service, even with a badge beside it (the plan's download sends
    // both); otherwise a badge is looked up.
    auto login = form.count("login") ? logins_.find({driver, field(form, "login")}) : logins_.end();
    // Here end() means no login field or an unknown login, so a badge beside an unknown login is
    // still looked up and the password ignored.
    if (form.count("badge") && login == logins_.end()) {
        auto found = badges_.find({driver, field(form, "badge")});
        return {200, found == badges_.end() ? std::string("ko") : found->second};
    }
    if (form.count("login")) {
        auto found = login;
        if (found == logins_.end() || found->second.password != field(form, "password"))
            return {200, std::string(R"({"error":)") + jsonQuote(wrongLoginMessage) + "}"};
        // userJSON goes in unquoted, so it must already be valid JSON.
        return {200, R"({"user":)" + found->second.userJSON + "}"};
    }
    return {400, R"({"error":"Missing badge or login"})"};
}

} // namespace eventserver
