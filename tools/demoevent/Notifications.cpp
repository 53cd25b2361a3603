/*
 * Turns a fixed table of messages into the list of notification dictionaries, dating each one
 * relative to the first day passed in.
 */
#include "tools/demoevent/Notifications.h"

#include "tools/demoevent/DemoContent.h"

namespace demoevent {

Value notificationsFile(std::int64_t firstDay) {
    struct Message {
        const char* id;
        const char* title;
        const char* message;
        // Seconds added to firstDay before the conversion by millis; a negative value lies before
        // it, so -3600 is one hour earlier.
        std::int64_t offset;
        const char* module;
        const char* submodule;
        const char* moduleId;
        const char* target;
        bool unread;
    };
    // The rows stand in ascending order of offset. Nothing sorts them later, so a new message has
    // to be inserted at its place in time to keep the newest last.
    const Message messages[] = {
        {"demo-n1", "Welcome to the fair", "Doors open at 9:00. The tram T1 stops right at the halls.", -86400, "info",
         "access", "", "", false},
        {"demo-n2", "Start-up of the day", "Meet the team of the makers village's first start-up in Hall 2.", -3600,
         "lns", "", "lns-startups", "lns-startups-e1", true},
        {"demo-n3", "Programme", "The opening keynote starts at 10:30 in the main auditorium.", 1800, "scheduler", "",
         "", "", true},
        {"demo-n4", "Fair news", "Read the latest news of the fair and like your favourites.", 3 * 3600, "lns", "",
         "lns-news", "", true},
    };
    fnd::Array list;
    for (const auto& m : messages) {
        auto notification = Value::dictionary({{"id", m.id},
                                               {"title", m.title},
                                               {"message", m.message},
                                               {"date", millis(firstDay + m.offset)},
                                               {"module", m.module},
                                               {"unread", m.unread}});
        // The three optional keys are left out rather than written empty. Each test reads the
        // string's first character, so an unused field must be an empty string and not a null
        // pointer.
        if (*m.submodule)
            notification.set("submodule", m.submodule);
        if (*m.moduleId)
            notification.set("moduleId", m.moduleId);
        if (*m.target)
            notification.set("target", m.target);
        list.push_back(std::move(notification));
    }
    return Value(std::move(list));
}

} // namespace demoevent
