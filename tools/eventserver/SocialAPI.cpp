/*
 * Keeps likes and comments per entity in memory and serves them as JSON. A request first passes
 * the attendee token check, then is either a read, which looks an entity up without creating it,
 * or a POST that likes, comments or reports. A successful change answers with the entity's full
 * state, in the same form as a read. One mutex guards the entities, the comment counter and the
 * clock; the private helpers rely on the caller holding it.
 */
#include "tools/eventserver/SocialAPI.h"

#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Value.h"
#include "tools/eventserver/EventServer.h"

#include <algorithm>
#include <chrono>

namespace eventserver {

namespace {

const char* const kLikeRoute = "social/like";
const char* const kCommentRoute = "social/comment";
const char* const kReportRoute = "social/report";
const char* const kReadPrefix = "social/";

AttendeeAnswer missing(const char* field) {
    return attendeeError(400, "invalid_request", std::string("Missing ") + field);
}

// The entity of a read path "social/<module id>/<entity id>": both parts present and without a slash.
bool splitReadRoute(const std::string& route, std::string& moduleId, std::string& entityId) {
    if (route.rfind(kReadPrefix, 0) != 0)
        return false;
    std::string rest = route.substr(std::char_traits<char>::length(kReadPrefix));
    auto slash = rest.find('/');
    // "social/5/77" gives module "5" and entity "77". "social/like" has no second slash,
    // "social/5/" has an empty entity and "social/5/77/x" has a part too many, so none of these is
    // a read.
    if (slash == std::string::npos || slash == 0 || slash + 1 == rest.size() ||
        rest.find('/', slash + 1) != std::string::npos)
        return false;
    moduleId = rest.substr(0, slash);
    entityId = rest.substr(slash + 1);
    return true;
}

// An absent field and an empty one look the same here; callers that must tell them apart check the
// form itself.
std::string value(const std::map<std::string, std::string>& form, const char* key) {
    auto found = form.find(key);
    return found == form.end() ? std::string() : found->second;
}

} // namespace

// Reads everything into a local map first, so a bad entry halfway through leaves the stored
// entities as they were. On success, entities with the same id are replaced whole and others stay.
bool SocialAPI::seed(const std::string& json, std::string* error) {
    std::string parseError;
    fnd::Value root = fnd::parseJSON(json, &parseError);
    if (!root.isDictionary()) {
        if (error)
            *error = parseError.empty() ? "the social file is not an object" : parseError;
        return false;
    }
    std::map<std::string, Entity> read;
    for (const std::string& entityId : root.asDictionary().keys()) {
        const fnd::Value& item = root[entityId];
        if (!item.isDictionary()) {
            if (error)
                *error = "the social entry of " + entityId + " is not an object";
            return false;
        }
        Entity entity;
        entity.moduleId = item["module"].asText();
        entity.likes = int(item["like"].asInt());
        for (const fnd::Value& c : item["comments"].asArray()) {
            Comment comment;
            comment.id = c["_id"].asText();
            comment.author = c["author"].asText();
            comment.text = c["text"].asText();
            comment.dateMilliseconds = c["date"].asInt();
            comment.likes = int(c["like"].asInt());
            // A comment without a status counts as published, so files need to name only the other
            // states.
            comment.status = c["status"].textOr("published");
            entity.comments.push_back(std::move(comment));
        }
        read[entityId] = std::move(entity);
    }
    std::lock_guard lock(mutex_);
    for (auto& [id, entity] : read)
        entities_[id] = std::move(entity);
    return true;
}

void SocialAPI::setEntity(const std::string& entityId, Entity entity) {
    std::lock_guard lock(mutex_);
    entities_[entityId] = std::move(entity);
}

// Returns a copy, so the caller can read it without the lock while requests go on changing the
// original.
SocialAPI::Entity SocialAPI::entity(const std::string& entityId) const {
    std::lock_guard lock(mutex_);
    auto found = entities_.find(entityId);
    return found == entities_.end() ? Entity{} : found->second;
}

void SocialAPI::setNow(int64_t milliseconds) {
    std::lock_guard lock(mutex_);
    now_ = milliseconds;
}

// Takes no lock, so callers must hold mutex_. A set time of 0 means the real clock.
int64_t SocialAPI::now() const {
    if (now_)
        return now_;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool SocialAPI::serves(const std::string& route) {
    std::string moduleId, entityId;
    return route == kLikeRoute || route == kCommentRoute || route == kReportRoute ||
           splitReadRoute(route, moduleId, entityId);
}

// Comments of every status are included, waiting and reported ones too, each with its status for
// the client to go by. Who liked what is left out.
std::string SocialAPI::commentsJSON(const Entity& entity) {
    fnd::Array comments;
    for (const Comment& c : entity.comments)
        comments.push_back(fnd::Value::dictionary({{"_id", c.id},
                                                   {"author", c.author},
                                                   {"text", c.text},
                                                   {"date", c.dateMilliseconds},
                                                   {"like", c.likes},
                                                   {"status", c.status}}));
    return fnd::Value::dictionary({{"like", entity.likes}, {"comments", fnd::Value(std::move(comments))}})
        .toJSON();
}

// Expects a route that serves() accepted: a POST that is neither a read, a like nor a comment is
// handled as a report. The token is checked before the method, so a request without a valid one
// gets the refusal, not a 405.
AttendeeAnswer SocialAPI::handle(const RecordedRequest& request, const std::string& route) {
    AttendeeAnswer refusal;
    auto email = attendees_.authorizedAttendee(request, &refusal);
    if (!email)
        return refusal;
    std::string moduleId, entityId;
    if (splitReadRoute(route, moduleId, entityId)) {
        if (request.method != "GET")
            return attendeeError(405, "invalid_request", "Method not allowed");
        std::lock_guard lock(mutex_);
        auto found = entities_.find(entityId);
        // An unknown entity, or one asked for under another module, reads as having no likes or
        // comments rather than as an error. An entity that has no module yet matches any module.
        if (found == entities_.end() ||
            (!found->second.moduleId.empty() && found->second.moduleId != moduleId))
            return {200, commentsJSON(Entity{})};
        return {200, commentsJSON(found->second)};
    }
    if (request.method != "POST")
        return attendeeError(405, "invalid_request", "Method not allowed");
    auto form = request.formValues();
    // The name is fetched before mutex_ is taken, so this lock is never held during a call into
    // attendees_.
    std::string author = route == kCommentRoute ? attendees_.displayName(*email) : std::string();
    std::lock_guard lock(mutex_);
    if (route == kLikeRoute)
        return like(*email, form);
    if (route == kCommentRoute) {
        // Replaces any "author" the form carried with the display name of the token's attendee.
        form["author"] = author;
        return comment(*email, form);
    }
    return report(form);
}

// Searches every entity, since a like or a report names only the comment. The pointers lead into
// entities_, so they hold only under the lock and until that entity's comment list changes. When
// nothing matches, *comment is left untouched.
SocialAPI::Entity* SocialAPI::entityOfComment(const std::string& commentId, Comment** comment) {
    for (auto& [id, entity] : entities_)
        for (Comment& c : entity.comments)
            if (c.id == commentId) {
                *comment = &c;
                return &entity;
            }
    return nullptr;
}

// An attendee's like counts once: liking again changes nothing.
AttendeeAnswer SocialAPI::like(const std::string& email, const std::map<std::string, std::string>& form) {
    std::string commentId = value(form, "commentId");
    // A comment id takes precedence: when the form has both ids, the entity's own count stays as
    // it is.
    if (!commentId.empty()) {
        Comment* comment = nullptr;
        Entity* entity = entityOfComment(commentId, &comment);
        if (!entity)
            return attendeeError(404, "not_found", "Unknown comment");
        // insert reports true only for an email not yet in the set. A comment seeded with 5 likes
        // goes to 6 on an attendee's first like and stays at 6 on the second.
        if (comment->likedBy.insert(email).second)
            ++comment->likes;
        return {200, commentsJSON(*entity)};
    }
    std::string entityId = value(form, "entityId");
    if (entityId.empty())
        return missing("entityId or commentId");
    // Creates the entity on its first like. It then has no module, so it can be read under any
    // module until a comment sets one.
    Entity& entity = entities_[entityId];
    if (entity.likedBy.insert(email).second)
        ++entity.likes;
    return {200, commentsJSON(entity)};
}

// New comments wait for moderation.
AttendeeAnswer SocialAPI::comment(const std::string& email, const std::map<std::string, std::string>& form) {
    (void)email;
    std::string entityId = value(form, "entityId"), moduleId = value(form, "moduleId");
    if (entityId.empty())
        return missing("entityId");
    if (moduleId.empty())
        return missing("moduleId");
    // Only a missing field is refused; an empty text is accepted as a comment.
    if (!form.count("txt"))
        return missing("txt");
    Entity& entity = entities_[entityId];
    // The first module given sticks. A later comment naming another module is still added, but
    // reads under that other module stay empty.
    if (entity.moduleId.empty())
        entity.moduleId = moduleId;
    Comment comment;
    // The counter is shared by all entities, so ids made here don't repeat: at 3, a comment on
    // entity "77" becomes "c3-77" and the next one anywhere starts with "c4".
    comment.id = "c" + std::to_string(nextComment_++) + "-" + entityId;
    comment.author = value(form, "author");
    comment.text = value(form, "txt");
    comment.dateMilliseconds = now();
    comment.status = "waiting";
    entity.comments.push_back(std::move(comment));
    return {200, commentsJSON(entity)};
}

AttendeeAnswer SocialAPI::report(const std::map<std::string, std::string>& form) {
    std::string commentId = value(form, "commentId");
    if (commentId.empty())
        return missing("commentId");
    Comment* comment = nullptr;
    Entity* entity = entityOfComment(commentId, &comment);
    if (!entity)
        return attendeeError(404, "not_found", "Unknown comment");
    // Overwrites whatever status the comment had, so reporting it again changes nothing. The
    // comment stays in the list with its likes.
    comment->status = "self_reported";
    return {200, commentsJSON(*entity)};
}

} // namespace eventserver
