/*
 * Generates likes and comments for the news items by arithmetic on the item and comment numbers,
 * with no random source, so the same arguments give the same file. Each item is stored under its
 * own id, even when its comment list is empty.
 */
#include "tools/demoevent/SocialContent.h"

#include "tools/demoevent/DemoContent.h"

#include <string>

namespace demoevent {

namespace {

// The parentheses mark two joined literals as one entry. There are five entries, and socialFile
// picks one with a literal % 5, so the two must change together.
const char* const messages[] = {
    "Great news, see you at the fair!",
    ("Will the talks be recorded? I cannot come on the second day, and I would love to watch the robotics "
     "session afterwards with my team."),
    "Count me in.",
    "Is there a shuttle from the station to Hall 3?",
    "Thanks for the update.",
};

Value comment(const std::string& id, const std::string& author, const std::string& text, std::int64_t seconds,
              int likes, const char* status) {
    return Value::dictionary({{"_id", id},
                              {"author", author},
                              {"text", text},
                              {"date", millis(seconds)},
                              {"like", likes},
                              {"status", status}});
}

} // namespace

// The first item carries every kind of comment; the others a few, so that lists of several lengths show.
Value socialFile(int news, std::int64_t firstDay) {
    const std::string m = "lns-news";
    Value file = Value::dictionary();
    for (int i = 1; i <= news; ++i) {
        std::string id = m + "-e" + std::to_string(i);
        fnd::Array comments;
        // Item 1 gets five comments, enough to reach the statuses at k = 3 and k = 4; item 4 gets
        // none and item 5 gets one.
        int count = i == 1 ? 5 : i % 4;
        for (int k = 0; k < count; ++k) {
            const char* status = "published";
            if (i == 1 && k == 3)
                status = "waiting";
            else if (i == 1 && k == 4)
                status = "self_reported";
            std::string author = firstNames[std::size_t(i + k) % firstNames.size()] + " " +
                                 lastNames[std::size_t(i * 3 + k) % lastNames.size()];
            // For i = 2 and k = 1 this gives the id "lns-news-e2-k2", messages[3], 4 likes and a
            // time 80880 seconds before firstDay.
            comments.push_back(comment(id + "-k" + std::to_string(k + 1), author, messages[(i + k) % 5],
                                       firstDay - 86400 + std::int64_t(k) * 5400 + i * 60, (i + k * 2) % 5,
                                       status));
        }
        file.set(id, Value::dictionary(
                         {{"module", m}, {"like", i % 4}, {"comments", Value(std::move(comments))}}));
    }
    return file;
}

} // namespace demoevent
