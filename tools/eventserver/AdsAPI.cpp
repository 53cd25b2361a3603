/*
 * Compares the client's "version" field, as text, with the integer "version" inside the published
 * reply; an exact match is what empties the answer.
 */
#include "tools/eventserver/AdsAPI.h"

#include "tools/eventserver/EventServer.h"

#include <simdjson.h>

namespace eventserver {

std::string adsAnswer(const std::string& adsJSON, const RecordedRequest& request) {
    if (adsJSON.empty())
        return {};
    auto form = request.method == "GET" ? request.queryValues() : request.formValues();
    auto held = form.find("version");
    if (held == form.end() || held->second.empty())
        return adsJSON;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    int64_t version = 0;
    // Ads that do not parse or carry no integer version go out whole, since there is nothing to
    // compare.
    if (parser.parse(adsJSON).get(root) != simdjson::SUCCESS || root["version"].get_int64().get(version))
        return adsJSON;
    return held->second == std::to_string(version) ? std::string() : adsJSON;
}

} // namespace eventserver
