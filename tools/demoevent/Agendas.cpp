/*
 * Builds the agenda provider's data from two tables of meetings written as days and hours relative
 * to the fair's first day. agendasFile passes each table to group, which turns its rows one by one
 * into dictionaries through meeting, then wraps both groups as the result of a single login. Since
 * times derive from the firstDay argument, the whole agenda moves with the fair.
 */
#include "tools/demoevent/Agendas.h"

#include "tools/demoevent/DemoContent.h"

#include <string>

namespace demoevent {

namespace {

// Names of a list held in one text are separated by the group separator.
const std::string separator = "\x1d";

// Rows are filled by position, so the order of the fields matters to both tables. A row may stop
// early and leave the rest as empty texts; to reach the target fields it passes "" for those in
// between. The texts must not be null, since meeting reads their first character.
struct Meeting {
    int day;
    double from, to; // hours of the day, local time
    const char* name;
    const char* location = "";
    const char* company = "";
    const char* user = "";
    const char* desc = "";
    const char* targettype = "";
    const char* target = "";
};

Value meeting(std::int64_t firstDay, const Meeting& m) {
    // The fair's first day starts at 09:00 local time.
    const std::int64_t midnight = firstDay - 9 * 3600 + std::int64_t(m.day) * 86400;
    // Fractions are parts of an hour: 9.5 is 34200 seconds after midnight, or 09:30. Day 1 at 10.5
    // comes out as firstDay + 91800, which is 25 and a half hours after the opening.
    auto at = [&](double hours) { return Value(iso(midnight + std::int64_t(hours * 3600))); };
    auto out = Value::dictionary({{"name", m.name}, {"startDate", at(m.from)}, {"endDate", at(m.to)}});
    // An empty text leaves its key out of the dictionary altogether instead of storing an empty
    // value.
    for (auto [key, text] : {std::pair{"location", m.location}, std::pair{"company", m.company},
                             std::pair{"user", m.user}, std::pair{"desc", m.desc},
                             std::pair{"targettype", m.targettype}, std::pair{"target", m.target}})
        if (*text)
            out.set(key, text);
    return out;
}

Value group(std::int64_t firstDay, const char* name, const std::vector<Meeting>& meetings) {
    Value events = Value::array({});
    for (const auto& m : meetings)
        events.append(meeting(firstDay, m));
    return Value::dictionary({{"name", name}, {"events", events}});
}

} // namespace

Value agendasFile(std::int64_t firstDay) {
    // These strings are named locals because the rows below keep only their c_str() pointers,
    // which must stay valid until group has copied the texts into values.
    const std::string companies = "Arbe Robotics" + separator + "Cosa Foods";
    const std::string people = "Alice Martin" + separator + "Bruno Bernard" + separator + "Chloé Dubois";
    // The first three meetings overlap in a chain: 9:30 to 10:30, 10:00 to 11:30, 11:00 to 12:30.
    // Rows with a target leave place and people empty.
    Value fair = group(firstDay, "Fair meetings",
                       {{0, 9.5, 10.5, "Welcome coffee", "Hall 1, café", "Sarvik Makers Fair", "Maya Roux",
                         "Meet the other visitors before the doors open."},
                        {0, 10, 11.5, "Meeting at the stand", "", "", "", "", "exhibitor", "1"},
                        {0, 11, 12.5, "Supplier talk", "Hall 2, room B", companies.c_str(), people.c_str(),
                         "Prices and delivery times for the autumn orders."},
                        {0, 14, 15, "Opening session", "", "", "", "", "scheduler", "1"},
                        {0, 16, 17, "Tickets for the evening", "", "", "", "", "url",
                         "https://tickets.demo.sarvik.example/"},
                        {1, 9, 10, "Breakfast with partners", "Hall 3, lounge", "Lefèvre Energy",
                         "Karin Simon" "\x1d" "Louis Girard"},
                        {1, 10.5, 12.5, "Speaker interview", "", "", "", "", "speaker", "1"},
                        {1, 14, 15.5, "Product launch", "", "", "", "", "product", "1"},
                        {2, 10, 11, "Closing debrief", "Hall 1, meeting point", "", "Noah Laurent",
                         "What to follow up after the fair."}});
    // The lunch at 12:00 overlaps the supplier talk of the other group, while the stand check on
    // day 1 ends at 9:00, just as the breakfast begins.
    Value team = group(firstDay, "Team schedule",
                       {{0, 12, 13, "Team lunch", "Restaurant du Lac"},
                        {1, 8, 9, "Stand set-up check", "Hall 2"},
                        {2, 13, 14, "Stand teardown", "Hall 2"}});
    return Value::dictionary(
        {{"agendas", Value::array({Value::dictionary(
                         {{"driver", "demo"},
                          {"fields", Value::dictionary({{"login", "visitor@demo.sarvik.example"}, {"password", "demo"}})},
                          {"result", Value::array({fair, team})}})})}});
}

} // namespace demoevent
