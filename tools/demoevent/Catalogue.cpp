/*
 * Generates the exhibitor, product, speaker, session and info modules of the demo event. Names,
 * prices and similar details are drawn from the Random that the caller passes in, while ids, links
 * between items and flags are computed from the item's index. Each draw moves the shared generator
 * on, so adding, dropping or reordering one changes the content drawn after it, in later modules
 * too if they share that generator. Items and category trees must agree on their id ranges, which
 * start at 1000, 2000 and 3000. The info module draws nothing.
 */
#include "tools/demoevent/Catalogue.h"

#include "tools/demoevent/Documents.h"
#include "tools/demoevent/Halls.h"

#include <algorithm>

namespace demoevent {

namespace {

// Separators of conference files (entries, title and address) and buttons (buttons, title and address).
constexpr char groupSeparator = 29, recordSeparator = 30, fileSeparator = 28;

// Priorities count from 1: a category of priority 0 is one the screens keep out of sight (no visit button, no
// row on cards).
Value categoryTree(Random& r, int firstId, int count, bool nested) {
    // Categories take ids firstId, firstId + 1 and so on, and their names follow the order of
    // topics, so an item can compute its category id from a topic index. Only a nested tree draws
    // from the generator, for the names of its subcategories.
    fnd::Array list;
    for (int i = 0; i < count; ++i) {
        auto category = Value::dictionary(
            {{"id", firstId + i}, {"name", topics[std::size_t(i) % topics.size()]}, {"prio", i + 1}});
        if (nested) {
            // Each category gets two children, numbered from firstId + 100. With firstId 1000, the
            // category 1003 has children 1106 and 1107; exhibitorModule relies on the same
            // formula. A tree of more than 100 categories would run into the ids of its children.
            fnd::Array subcats;
            for (int j = 0; j < 2; ++j)
                subcats.push_back(
                    Value::dictionary({{"id", firstId + 100 + i * 2 + j},
                                       {"name", word(r, 2) + " " + (j ? "services" : "equipment")},
                                       {"prio", j + 1}}));
            category.set("subcats", Value(std::move(subcats)));
        }
        list.push_back(category);
    }
    return Value::dictionary({{"delete", Value::array()}, {"list", Value(std::move(list))}});
}

// Identifiers of the generic entities of the demo's entity modules.
Value entityLinks(int i) {
    // The ids wrap within 30 news and 40 start-ups: item 1 links to e2 of both, while item 30
    // links to news e1 and start-up e31.
    return Value::array(
        {"lns-news-e" + std::to_string(1 + i % 30), "lns-startups-e" + std::to_string(1 + i % 40)});
}

// A product's pictures as the server lists them: thumbnails whose names end in "_140" (the full-size
// picture has the same name without it); two to four of them.
std::string pictureThumbnails(int first, int second, int product) {
    std::string list = url("product" + std::to_string(first) + "_140.png") + "," +
                       url("product" + std::to_string(second) + "_140.png");
    // The remainder gives zero to two extra pictures, picked from the six files without a draw.
    // Product 5 gets two, numbers 6 and 2. An extra may repeat one of the first two pictures.
    for (int extra = 0; extra < product % 3; ++extra)
        list += "," + url("product" + std::to_string(1 + (product + extra * 2) % 6) + "_140.png");
    return list;
}

std::string phone(Random& r) {
    // Adding 10 keeps both drawn groups at two digits. Each number takes two draws.
    return "+33 4 " + std::to_string(10 + r.below(89)) + " " + std::to_string(10 + r.below(89)) + " 00";
}

// Draws that the content once took and no longer uses: the content after them comes out as before.
void skipDraws(Random& r, int count) {
    for (int i = 0; i < count; ++i)
        r.next();
}

// A place "mapId,x,y" on one of the demo maps.
std::string place(int map, int i) {
    // The multipliers spread neighbouring indexes over the map while giving the same index the
    // same spot each time. Index 10 lands at 410,570; x stays within 40 to 1939 and y within 40 to
    // 1439.
    return std::to_string(map) + "," + std::to_string(40 + (i * 37) % 1900) + "," +
           std::to_string(40 + (i * 53) % 1400);
}

} // namespace

Value exhibitorModule(Random& r, Content& c) {
    fnd::Array list;
    // Ids count from 1 without gaps, which the other modules rely on when they compute links to
    // exhibitors.
    for (int i = 1; i <= c.exhibitors; ++i) {
        // The digit prefix comes from the index: exhibitor 7 becomes "8D ..." and exhibitor 57 "4D
        // ...". The prefixes take no draw, so they leave the rest of the content alone.
        std::string name = word(r, 2) + " " + r.pick(companySuffixes);
        // A few names that sort under a digit or an accented letter.
        if (i % 50 == 7)
            name = std::to_string(i % 9 + 1) + "D " + name;
        else if (i % 50 == 13)
            name = "Éco " + name;
        // This one draw decides the description and the subcategory as well, so the three agree.
        // "extra1" is a separate draw and may name another topic.
        int category = 1000 + r.below(int(topics.size()));
        std::string logo = "logo" + std::to_string(1 + r.below(12)) + ".png";
        std::string domain = "exhibitor" + std::to_string(i) + ".demo.sarvik.example";
        // The hall and stand are those of the booth the plan draws for the exhibitor.
        const BoothPlace booth = boothOfExhibitor(i, c.exhibitors);
        skipDraws(r, 3);
        // Entries of a braced list are evaluated from left to right, so moving a key that draws
        // changes the values after it. A blank country skips its draw. Links use 1 + n % count to
        // stay within the existing ids: with 10 sessions, exhibitor 3 links to 1 + 21 % 10 = 2.
        // The max keeps a count of zero from dividing by zero. The subcategory follows from the
        // category, 1003 giving 1106 or 1107.
        auto exhibitor = Value::dictionary({
            {"id", i},
            {"name", name},
            {"company", name + " SA"},
            {"desc",
             "We make " + topics[std::size_t(category - 1000)] + " products for makers and industry."},
            {"icon", url(logo)},
            {"hall", booth.hallName()},
            {"stand", booth.name()},
            {"address", std::to_string(1 + r.below(99)) + " rue " + word(r, 2)},
            {"zip", std::to_string(10000 + r.below(89999))},
            {"city", word(r, 2)},
            {"country", i % 40 == 3 ? Value("") : Value(r.pick(countries))},
            {"tel", phone(r)},
            {"fax", phone(r)},
            {"email", "contact@" + domain},
            {"web", "https://" + domain + "/"},
            {"cname", r.pick(firstNames) + " " + r.pick(lastNames)},
            {"cfunction", "Sales manager"},
            {"cphone", phone(r)},
            {"cemail", "sales@" + domain},
            {"docs",
             url(documentName("brochure", i)) + "," + url(documentName("prices", i))},
            {"extra1", topics[std::size_t(r.below(int(topics.size())))]},
            {"extra2", i % 3 ? Value(i % 2 ? "Start-up" : "Industry") : Value()},
            {"extra3", r.pick(countries)},
            {"highlighted", i % 25 == 0 ? 1 : 0},
            {"categories", intArray({category, 1100 + (category - 1000) * 2 + r.below(2)})},
            {"conferences", intArray({1 + (i * 7) % std::max(1, c.sessions)})},
            {"products", intArray({1 + (i - 1) % std::max(1, c.products)})},
            {"speakers", intArray({1 + (i - 1) % std::max(1, c.speakers)})},
            {"lns", entityLinks(i)},
            // Every tenth exhibitor also has a place in the outdoor area, the map without booths.
            {"locs", i % 10 == 0 ? Value::array({booth.place(), place(outdoorMapId, i)})
                                 : Value::array({booth.place()})},
        });
        list.push_back(exhibitor);
    }
    // The three names in "extras" stand in the order of the fields extra1 to extra3 filled above:
    // a topic, the kind of company and a country.
    auto module = Value::dictionary({{"_id", "exhibitor"},
                                     {"extras", "Sector,Kind,Origin"},
                                     {"design", design("2C5F8A", "FFFFFF", "FFFFFF", "EEF3F7")}});
    // The nested tree draws its subcategory names after all the exhibitors have taken theirs;
    // building it before the loop would change both.
    module.set("categories", categoryTree(r, 1000, int(topics.size()), true));
    module.set("exhibitors", Value::dictionary({{"sort", "alpha,hall,country"},
                                                {"headh", 1},
                                                {"ddedoc", "SHEET,QRCODE"},
                                                {"ddedoctxt", "Ask for the documentation of this exhibitor."},
                                                {"delete", Value::array()},
                                                {"list", Value(std::move(list))}}));
    return module;
}

Value productModule(Random& r, Content& c) {
    fnd::Array list;
    for (int i = 1; i <= c.products; ++i) {
        // Kept in a variable because the icon and the first thumbnail must show the same picture:
        // a draw of 4 gives product4.png and product4_140.png.
        int first = 1 + r.below(6);
        std::string picture = url("product" + std::to_string(first) + ".png");
        // Odd ids are kits and even ids modules, in the name and in "extra2" alike. Product i
        // links to exhibitor 1 + (i - 1) % count and exhibitors link to products in the same way,
        // so the two point at each other up to the smaller of both counts. The links with a
        // multiplier, such as i * 5, need not be mutual.
        list.push_back(Value::dictionary(
            {{"id", i},
             {"name", word(r, 2) + " " + (i % 2 ? "kit" : "module")},
             {"company", word(r, 2) + " " + r.pick(companySuffixes)},
             {"desc", "A product of the demo event."},
             {"price", std::to_string(20 + r.below(900)) + " EUR"},
             {"icon", picture},
             {"pics", pictureThumbnails(first, 1 + r.below(6), i)},
             {"website", "https://product" + std::to_string(i) + ".demo.sarvik.example/"},
             {"cname", r.pick(firstNames) + " " + r.pick(lastNames)},
             {"cfunction", "Product manager"},
             {"cphone", phone(r)},
             {"cemail", "product" + std::to_string(i) + "@demo.sarvik.example"},
             {"cfax", phone(r)},
             {"docs", url(documentName("sheet", i))},
             {"extra1", r.pick(topics)},
             {"extra2", i % 2 ? "Kit" : "Module"},
             {"extra3", std::to_string(2024 + i % 3)},
             {"highlighted", i % 20 == 0 ? 1 : 0},
             {"categories", intArray({2000 + r.below(int(topics.size()))})},
             {"conferences", intArray({1 + (i * 5) % std::max(1, c.sessions)})},
             {"exhibitors", intArray({1 + (i - 1) % std::max(1, c.exhibitors)})},
             {"speakers", intArray({1 + (i * 3) % std::max(1, c.speakers)})},
             {"lns", entityLinks(i)}}));
    }
    auto module = Value::dictionary({{"_id", "product"}, {"extras", "Field,Kind,Year"}});
    // The flat tree starts at the same 2000 that the products add to their topic index.
    module.set("categories", categoryTree(r, 2000, int(topics.size()), false));
    module.set("products",
               Value::dictionary({{"sort", "alpha"}, {"headh", 1}, {"list", Value(std::move(list))}}));
    return module;
}

Value speakerModule(Random& r, Content& c) {
    // Speakers have no categories. Speaker i and session i name each other as long as both ids
    // exist; links to exhibitors and products are only spread out by their multipliers.
    fnd::Array list;
    for (int i = 1; i <= c.speakers; ++i)
        list.push_back(
            Value::dictionary({{"id", i},
                               {"name", r.pick(firstNames) + " " + r.pick(lastNames)},
                               {"function", i % 3 ? "Engineer" : "Founder"},
                               {"company", word(r, 2) + " " + r.pick(companySuffixes)},
                               {"bio", "Speaks about " + r.pick(topics) + "."},
                               {"icon", url("portrait" + std::to_string(1 + r.below(8)) + ".png")},
                               {"address", std::to_string(1 + r.below(99)) + " rue " + word(r, 2) + ", Lyon"},
                               {"phone", phone(r)},
                               {"fax", phone(r)},
                               {"email", "speaker" + std::to_string(i) + "@demo.sarvik.example"},
                               {"website", "https://speaker" + std::to_string(i) + ".demo.sarvik.example/"},
                               {"docs", url(documentName("slides", i))},
                               {"highlighted", i % 15 == 0 ? 1 : 0},
                               {"conferences", intArray({1 + (i - 1) % std::max(1, c.sessions)})},
                               {"exhibitors", intArray({1 + (i * 11) % std::max(1, c.exhibitors)})},
                               {"products", intArray({1 + (i * 2) % std::max(1, c.products)})},
                               {"lns", entityLinks(i)}}));
    return Value::dictionary(
        {{"_id", "speaker"},
         {"speakers",
          Value::dictionary({{"sort", "alpha"}, {"headh", 1}, {"list", Value(std::move(list))}})}});
}

Value schedulerModule(Random& r, Content& c) {
    fnd::Array list;
    const std::vector<std::string> rooms = {"Auditorium", "Room Lumière", "Room Rhône", "Workshop stage"};
    for (int i = 1; i <= c.sessions; ++i) {
        // Sessions are dealt to the three days in turn, so 1, 2 and 3 open one day each and 4
        // returns to the first day.
        int day = (i - 1) % 3;
        // Sixteen slots put the last start at 16:30. Session 5 falls on the second day at 9:30.
        // After 48 sessions the slots begin again, so session 49 runs at the same time as session
        // 1.
        int slot = ((i - 1) / 3) % 16; // half hours from 9:00
        std::int64_t start = firstDay + day * 86400 + slot * 1800;
        // Drawn even for a session that will be shown without a room, so that leaving the room out
        // does not shift later draws.
        std::size_t room = std::size_t(r.below(int(rooms.size())));
        // A session's category is the topic its title opens with.
        const int topic = r.below(int(topics.size()));
        const std::string title = topics[std::size_t(topic)] + ": " + word(r, 3) + " in practice";
        skipDraws(r, 1);
        // The first title is wrapped in std::string because adding a char to a plain literal would
        // move its pointer instead of appending. Entries are split by the group separator, title
        // and address by the record separator.
        std::string files = std::string("Slides") + recordSeparator +
                            url(documentName("talk", i)) + groupSeparator + "Summary" +
                            recordSeparator + url(documentName("summary", i));
        // Buttons also use the group separator between them, but the file separator between title
        // and address.
        std::string custom = std::string("Watch live") + fileSeparator +
                             "https://live.demo.sarvik.example/main" + groupSeparator + "Ask a question" +
                             fileSeparator + "https://ask.demo.sarvik.example/" + std::to_string(i);
        // A session ends 45 minutes after its start while slots are 30 apart, so neighbouring
        // slots overlap by 15. Each fourth session is interactive and has a password, "talk8" for
        // session 8. Multiples of 17 lose both room and map place. Otherwise the place depends on
        // the room alone, so sessions in one room share a spot: room index 2 is on map 1 at
        // 1914,1246.
        auto conference = Value::dictionary(
            {{"id", i},
             {"name", title},
             {"desc", "A session of the demo programme."},
             {"icon", url("entity" + std::to_string(1 + i % 6) + ".png")},
             {"startDate", millis(start)},
             {"endDate", millis(start + 45 * 60)},
             // Some sessions have no room yet: they form the last section of the list by room.
             {"location", i % 17 == 0 ? Value("") : Value(rooms[room])},
             {"files", files},
             {"custom", custom},
             {"feedback", i % 2},
             {"interactive", i % 4 == 0 ? 1 : 0},
             {"interactivePassword", i % 4 == 0 ? Value("talk" + std::to_string(i)) : Value()},
             {"categories", intArray({3000 + topic})},
             {"speakers", intArray({1 + (i - 1) % std::max(1, c.speakers)})},
             {"exhibitors", intArray({1 + (i * 7) % std::max(1, c.exhibitors)})},
             {"products", intArray({1 + (i * 3) % std::max(1, c.products)})},
             {"lns", entityLinks(i)},
             {"locs",
              i % 17 == 0 ? Value::array() : Value::array({place(1 + int(room) % 2, 100 + int(room))})}});
        list.push_back(conference);
    }
    auto module = Value::dictionary({{"_id", "scheduler"}});
    // Numbering from 3000 in topic order makes the category of a session the topic its title opens
    // with.
    module.set("categories", categoryTree(r, 3000, int(topics.size()), false));
    module.set("schedulers", Value::dictionary({{"sort", "hour,place"}, {"list", Value(std::move(list))}}));
    return module;
}

Value infoModule(Content& c) {
    fnd::Array partners;
    // The cap of 12 keeps the logo numbers within the range the exhibitors draw from, and the
    // phone endings at two digits, 11 to 22. Partners beyond it are left out.
    for (int i = 1; i <= std::min(c.partners, 12); ++i)
        partners.push_back(
            Value::dictionary({{"id", i},
                               {"name", "Partner " + std::to_string(i)},
                               {"desc", "A partner of the fair."},
                               {"icon", url("logo" + std::to_string(i) + ".png")},
                               {"web", "https://partner" + std::to_string(i) + ".demo.sarvik.example/"},
                               {"mail", "hello@partner" + std::to_string(i) + ".demo.sarvik.example"},
                               {"tel", "+33 4 78 00 00 " + std::to_string(10 + i)}}));
    return Value::dictionary({{"_id", "info"},
                              {"descname", "The fair"},
                              {"desc", "<p>Three days of makers, machines and talks.</p>"},
                              {"accessname", "Getting there"},
                              {"access", "<h3>By tram</h3><p>Tram T1, stop Halles, then two minutes on foot.</p>"
                                         "<h3>By car</h3><p>Motorway A7, exit 3. Parking P2 is free for visitors."
                                         "</p><h3>By train</h3><p>From Lyon Part-Dieu station, tram T1 towards Debourg runs every "
                                         "six minutes and stops at Halles, in front of Hall 1. High-speed trains "
                                         "from Paris take two hours.</p>"
                                         "<p><a href=\"https://www.demo.sarvik.example/access\">Plan your trip"
                                         "</a></p>"},
                              {"partnersname", "Partners"},
                              {"partners", Value(std::move(partners))}});
}

} // namespace demoevent
