// The live pages the stand-in serves to the application's web screens for an event (the news, the message
// wall, the social feed), made from the event's own news and comments.
#pragma once

#include <optional>
#include <string>

namespace eventserver {

struct EventContent;

// The live page of that kind ("news", "wall", "twitter"); none for another kind.
std::optional<std::string> livePage(const std::string& kind, const EventContent& content);

} // namespace eventserver
