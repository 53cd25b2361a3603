// The stand-in's ads route of version 3 ("data/advert"): the ads reply published with the event, or nothing
// when the client already holds that version of it.
#pragma once

#include <string>

namespace eventserver {

struct RecordedRequest;

// The body to answer: the reply as published, or empty when the request's "version" field is the reply's own
// "version" or when the event has no ads.
std::string adsAnswer(const std::string& adsJSON, const RecordedRequest& request);

} // namespace eventserver
