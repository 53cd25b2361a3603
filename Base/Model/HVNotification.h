// A message of the organiser to the attendees, optionally pointing at a module, sub-module or object.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVNotification.h"

#include <optional>

class HVNotification : public _HVNotification {
public:
    // One notification of the server's list; an empty title becomes the event's name.
    bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);

    // Fills a new notification from a push payload ("aps" alert, "a" a1..a7): now as date, unread, not
    // hidden, a new UUID text when the payload names no id.
    void parseRemoteNotification(const fnd::Value& payload);
    // The text under "a" > "a7" of a push payload; nothing when that is not a text.
    static std::optional<std::string> idFromRemoteNotification(const fnd::Value& payload);

private:
    void fillMissingTitle();
};
