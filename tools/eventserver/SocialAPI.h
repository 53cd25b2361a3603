// The stand-in's social routes of version 4: the likes and comments of each entity, read with
// "social/<module id>/<entity id>" and changed with "social/like", "social/comment" and "social/report", all
// behind the attendee API's token checks. Every answer is the entity's comments JSON {"like", "comments"}.
#pragma once

#include "tools/eventserver/AttendeeAPI.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace eventserver {

struct RecordedRequest;

class SocialAPI {
public:
    // A comment as the server keeps it; `status` is "waiting", "published" or "self_reported".
    struct Comment {
        std::string id;
        std::string author;
        std::string text;
        int64_t dateMilliseconds = 0;
        int likes = 0;
        std::string status = "published";
        std::set<std::string> likedBy;
    };
    struct Entity {
        std::string moduleId;
        int likes = 0;
        std::set<std::string> likedBy;
        // Oldest first.
        std::vector<Comment> comments;
    };

    explicit SocialAPI(AttendeeAPI& attendees) : attendees_(attendees) {}

    // Adds the entities of a social file: {"<entity id>": {"module": id, "like": n, "comments": [comment
    // JSON, as answered]}}. False, changing nothing, for a text that is not such an object.
    bool seed(const std::string& json, std::string* error = nullptr);
    void setEntity(const std::string& entityId, Entity entity);
    // A copy of what the server holds for the entity (an empty one when it holds nothing).
    Entity entity(const std::string& entityId) const;
    // Dates of new comments, in milliseconds since 1970; the real clock when 0.
    void setNow(int64_t milliseconds);

    // Whether `route` (the path after "/v<version>/") is one of the API's.
    static bool serves(const std::string& route);
    AttendeeAnswer handle(const RecordedRequest& request, const std::string& route);

    // The comments JSON of an entity.
    static std::string commentsJSON(const Entity& entity);

private:
    AttendeeAnswer like(const std::string& email, const std::map<std::string, std::string>& form);
    AttendeeAnswer comment(const std::string& email, const std::map<std::string, std::string>& form);
    AttendeeAnswer report(const std::map<std::string, std::string>& form);
    // The entity holding the comment, or null.
    Entity* entityOfComment(const std::string& commentId, Comment** comment);
    int64_t now() const;

    AttendeeAPI& attendees_;
    mutable std::mutex mutex_;
    std::map<std::string, Entity> entities_;
    int64_t now_ = 0;
    uint64_t nextComment_ = 1;
};

} // namespace eventserver
