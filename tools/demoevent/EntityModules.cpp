/*
 * Builds three modules of entities, news, partners and start-ups, as value trees in the form of
 * either of two versions of the format. Each builder prepares its sections, actions, categories,
 * elements, filters and sorting modes, then hands them to one Writer, which holds the version, the
 * date writer and the base address and settles most of the differences between the forms. The
 * parts refer to each other by identifiers made from the module's own prefix, so a field's
 * identifier must read the same in its description, in the elements and in the filters and sorts
 * that use it. Nothing is random: contents follow from each element's number, counted from 1.
 */
#include "tools/demoevent/EntityModules.h"

#include "tools/demoevent/Documents.h"

#include <string>
#include <vector>

using fnd::Value;

namespace demoevent {

namespace {

// rs separates the pieces of one filter and gs one filter from the next, so neither may occur in a
// name.
const char gs = 29, rs = 30;

const std::vector<std::string> words = {"Aurora", "Basalt", "Cobalt", "Delta",  "Ember",  "Fjord",
                                        "Granit", "Helix",  "Indigo", "Jasper", "Krypt",  "Lumen",
                                        "Meteor", "Nimbus", "Orbit",  "Prism",  "Quartz", "Rivet"};

// Wraps around the 18 words: 7 gives "Helix", and 18 gives "Aurora" again.
std::string pick(int i) {
    return words[std::size_t(i) % words.size()];
}

// An empty field still gets its separator, so the pieces after it keep their position; a caller
// who wants it gone must leave it out of the list.
std::string join(std::initializer_list<std::string> fields, char separator) {
    std::string out;
    bool first = true;
    for (const auto& field : fields) {
        if (!first)
            out += separator;
        first = false;
        out += field;
    }
    return out;
}

// Everything that differs between the two versions' forms of one module.
class Writer {
public:
    // The date writer is kept by reference and must outlive this object, while the base address is
    // copied. Any version below 4 takes the older form.
    Writer(unsigned version, const DateWriter& date, std::int64_t firstDay, std::string baseURL)
        : v4(version >= 4), date_(date), firstDay_(firstDay), baseURL_(std::move(baseURL)) {}

    // Public because partners() needs it for the one difference it settles itself, the parameters
    // of its "fav" action.
    const bool v4;

    std::string url(const std::string& file) const { return baseURL_ + file; }
    Value date(std::int64_t seconds) const { return date_(seconds); }
    // The same time of day as firstDay_, n days later. n may be negative: partners() uses it for
    // dates years before the event.
    std::int64_t day(int n) const { return firstDay_ + std::int64_t(n) * 86400; }

    // Declares one field of a section. The identifier is "id" in version 4 and "_id" in version 3,
    // the reverse of what module() does for the module's own identifier, so the two must not be
    // aligned by mistake. The pairs in more are set last.
    Value description(const std::string& id, const std::string& name, const char* type,
                      std::initializer_list<std::pair<std::string_view, Value>> more = {}) const {
        auto out = Value::dictionary({{v4 ? "id" : "_id", id}, {v4 ? "name" : "tt", name}, {"tp", type}});
        // The server's own numbering, which the position in the section replaces.
        out.set("prio", 99);
        for (const auto& [key, value] : more)
            out.set(key, value);
        return out;
    }
    Value section(const std::string& name, int prio, int columns, fnd::Array descriptions) const {
        return Value::dictionary({{v4 ? "name" : "tt", name},
                                  {"prio", prio},
                                  {"col", columns},
                                  {"f", Value(std::move(descriptions))}});
    }
    // params is left out when null, which is what the callers' Value() means, while "f" is there
    // even when no field is named. The icon's file follows from the type alone, so two actions of
    // one type share it.
    Value action(const char* name, const char* type, int where, int prio, Value params,
                 std::initializer_list<std::string> fields = {}) const {
        fnd::Array ids;
        for (const auto& field : fields)
            ids.emplace_back(field);
        auto out = Value::dictionary({{"name", name},
                                      {"type", type},
                                      {"icon", url(actionIconName(type))},
                                      {"where", where},
                                      {"prio", prio},
                                      {"f", Value(std::move(ids))}});
        if (!params.isNull())
            out.set("params", std::move(params));
        return out;
    }
    // A filter piece: version 3 reads type, name and a field description; version 4 type, name, identifier
    // and the display flag.
    std::string filter(const std::string& type, const std::string& name, const std::string& v3Field,
                       const std::string& v4Id, const std::string& display = {}) const {
        // An empty v3Field is dropped with its separator, but in version 4 an empty identifier
        // stays as an empty last piece. The Gold filter of the partners thus has two pieces in
        // version 3, "category" and "Gold", and four in version 4, with the category's identifier
        // and "true".
        if (!v4)
            return v3Field.empty() ? join({type, name}, rs) : join({type, name, v3Field}, rs);
        return display.empty() ? join({type, name, v4Id}, rs) : join({type, name, v4Id, display}, rs);
    }
    // Optional members are absent rather than empty: a null colour, an empty parent or fdid and a
    // sortId of 0 are not written. Version 3 gets no sortId at all. Unlike in description(), "_id"
    // serves both versions.
    Value category(const std::string& id, const std::string& name, int prio, const char* colour,
                   const std::string& parent, const std::string& fdid, int sortId) const {
        auto out = Value::dictionary(
            {{"_id", id}, {"name", name}, {"prio", prio}, {"type", "theme"}, {"img", url("entity1.png")}});
        if (colour)
            out.set("clr", colour);
        if (!parent.empty())
            out.set("parent", parent);
        if (!fdid.empty())
            out.set("fdid", fdid);
        if (v4 && sortId)
            out.set("sortId", sortId);
        return out;
    }
    // display marks the mode to start with, so each module passes true for one mode only. fdid
    // names the field to sort on and stays empty for modes such as "date" or "alpha", which need
    // none.
    Value sortingMode(int id, const char* name, const char* type, const std::string& fdid,
                      bool display) const {
        auto out =
            Value::dictionary({{"sortId", id}, {"name", name}, {"type", type}, {"default", display ? 1 : 0}});
        if (!fdid.empty())
            out.set("fdid", fdid);
        return out;
    }

    // The module object: version 4 carries the settings as a dictionary, version 3 as a list of keys.
    Value module(const std::string& id, const std::string& title, const char* type, fnd::Array sections,
                 fnd::Array actions, fnd::Array categories, fnd::Array elements, const std::string& filters,
                 fnd::Array sort, const char* socialParams) const {
        // The module's identifier is "_id" in version 4 and "id" in version 3, the other way round
        // from the field descriptions.
        auto data = Value::dictionary({{v4 ? "_id" : "id", id},
                                       {"name", title},
                                       {"tp", type},
                                       {"isAvailable", 1},
                                       {"headerDescImg", url("entity2.png")},
                                       {"listDescImg", url("entity3.png")}});
        data.set("structure", Value::dictionary({{"sections", Value(std::move(sections))},
                                                 {"actions", Value(std::move(actions))}}));
        data.set("categories",
                 Value::dictionary({{"delete", Value::array()}, {"list", Value(std::move(categories))}}));
        data.set("elements",
                 Value::dictionary({{"delete", Value::array()}, {"list", Value(std::move(elements))}}));
        // Version 3 settings are a list in which each entry names its key in "k" and holds its
        // value under a member that depends on the type, "sv" for the text and "bv" for the flag.
        // The sorting modes and the social parameters are not written in this form, and the data
        // is wrapped in an object of type "lns".
        if (!v4) {
            data.set("settings", Value::array({Value::dictionary({{"k", "filters"}, {"sv", filters}}),
                                               Value::dictionary({{"k", "display_counter"}, {"bv", 1}})}));
            return Value::dictionary({{"type", "lns"}, {"data", std::move(data)}});
        }
        // Version 4 returns the data itself, without the wrapper, and is the only form to carry
        // the sorting modes and the social bar.
        data.set("settings",
                 Value::dictionary(
                     {{"filters", filters},
                      {"social_bar", Value::dictionary({{"activated", 1}, {"params", socialParams}})},
                      {"sort", Value(std::move(sort))},
                      {"display_counter", 1}}));
        return data;
    }

private:
    const DateWriter& date_;
    std::int64_t firstDay_;
    std::string baseURL_;
};

// The value of one field in one element. fdid must equal the identifier given to description(), as
// that is what ties the value to its label and type.
Value field(const std::string& fdid, std::initializer_list<std::pair<std::string_view, Value>> more) {
    auto out = Value::dictionary({{"fdid", fdid}});
    for (const auto& [key, value] : more)
        out.set(key, value);
    return out;
}

// The file serves as its own thumbnail, which suits images. The PDF entries below are built by
// hand because they need a separate picture for "tb".
Value file(const Writer& w, const std::string& name, const char* type) {
    return Value::dictionary({{"url", w.url(name)}, {"tb", w.url(name)}, {"tp", type}});
}

// News: dated entities with rich text, galleries and documents; sorted by date, highlight or name.
Value news(const Writer& w, int count) {
    const std::string m = "lns-news";
    fnd::Array sections;
    sections.push_back(w.section(
        "Article", 0, 1,
        {w.description(m + "-summary", "Summary", "texti18n", {{"sc", 1}}),
         w.description(m + "-body", "Article", "html"), w.description(m + "-photos", "Photos", "gallery"),
         w.description(m + "-doc", "Press kit", "file", {{"img", w.url("entity4.png")}})}));
    sections.push_back(w.section("More", 1, 2,
                                 {w.description(m + "-web", "Read online", "url"),
                                  w.description(m + "-tags", "Tags", "tags", {{"sc", 1}})}));
    fnd::Array actions;
    actions.push_back(w.action("Share", "share", 1, 0, Value()));
    // The action names two fields, of which only the body is described in the sections above.
    actions.push_back(w.action("Note", "note", 2, 1, Value("star,write,audio,photo,movie"), {m + "-body", m + "-unknown"}));

    fnd::Array categories;
    const char* topics[] = {"Announcements", "Press", "Awards"};
    // The identifiers end in 0, 1 and 2 to match the i % 3 that gives each element its category
    // below; adding a topic means changing both.
    for (int i = 0; i < 3; ++i)
        categories.push_back(
            w.category(m + "-c" + std::to_string(i), topics[i], i, i ? "CC6633" : "3366CC", "", "", 0));

    fnd::Array elements;
    for (int i = 1; i <= count; ++i) {
        std::string id = m + "-e" + std::to_string(i);
        // i % 3 chooses the day and i % 9 the hour, from eight hours before that day's reference
        // time up to the time itself. Item 1 starts on the second day, seven hours before. Both
        // repeat after nine items, so items 1 and 10 start together and a sort by date meets equal
        // dates.
        std::int64_t start = w.day(i % 3) + (i % 9) * 3600 - 8 * 3600;
        // The accented letter is a literal of its own because the "d" after it is a hexadecimal
        // digit, which the escape would otherwise swallow. Every seventh name starts with it, so
        // item 7 is "édition Helix" and the sort by name meets a first letter outside ASCII.
        auto element = Value::dictionary(
            {{"_id", id},
             {"name", (i % 7 == 0 ? std::string("\xC3\xA9") + "dition " : std::string("Update ")) + pick(i)},
             {"desc", "What happens at the fair, part " + std::to_string(i) + "."},
             {"img", w.url("entity" + std::to_string(1 + i % 6) + ".png")},
             {"h", i % 5 == 0 ? 1 : 0},
             {"likes", i % 4},
             {"start", w.date(start)},
             {"end", w.date(start + 1800)},
             {"cats", Value::array({m + "-c" + std::to_string(i % 3)})}});
        fnd::Array fields;
        fields.push_back(field(m + "-summary", {{"s", "Summary of update " + std::to_string(i)}}));
        // The link inside the text carries 0 instead of an address; the address stands beside the
        // text, as the first and only item of "sa".
        fields.push_back(field(
            m + "-body", {{"s", "<p>See <sarvikwebview href=\"0\">the video</sarvikwebview>.</p>"},
                          {"sa", Value::array({"https://video.demo.sarvik.example/" + std::to_string(i)})}}));
        fields.push_back(
            field(m + "-photos",
                  {{"foa", Value::array({file(w, "photo1.png", "image"), file(w, "photo2.png", "image")})},
                   {"fo", file(w, "photo3.png", "image")}}));
        // documentName() counts owners from 1, as this loop does: item 5 gets brochure2.pdf.
        fields.push_back(field(m + "-doc", {{"s", "Press kit"},
                                            {"fo", Value::dictionary({{"url", w.url(documentName("brochure", i))},
                                                                      {"tb", w.url("guide.png")},
                                                                      {"tp", "pdf"}})}}));
        fields.push_back(
            field(m + "-web", {{"s", "https://www.demo.sarvik.example/news/" + std::to_string(i)}}));
        // One plain tag, and one that carries an entity's identifier and "lns" after ## marks. The
        // identifier is that of the first partner, so it must follow any change to the prefix or
        // numbering in partners().
        fields.push_back(
            field(m + "-tags", {{"sa", Value::array({"Fair", "Makers##lns-partners-e1##lns"})}}));
        element.set("f", Value(std::move(fields)));
        elements.push_back(std::move(element));
    }
    // The first operand is already a string, so adding gs appends the character rather than doing
    // arithmetic on it.
    std::string filters =
        w.filter("all", "All news", "", "") + gs + w.filter("highlight", "Highlights", "", "") + gs +
        w.filter("categoriesfl", "Topics", "", "") + gs + w.filter("visit", "My visit", "", "");
    fnd::Array sort;
    sort.push_back(w.sortingMode(1, "Latest", "date", "", true));
    sort.push_back(w.sortingMode(2, "Highlights", "highlight", "", false));
    sort.push_back(w.sortingMode(3, "A to Z", "alpha", "", false));
    return w.module(m, "News", "news", std::move(sections), std::move(actions), std::move(categories),
                    std::move(elements), filters, std::move(sort), "like,text,commentLike,commentReport");
}

// Partners: every contact and link field, a category tree with a child listed before its parent, and
// six field sorting modes for five slots.
Value partners(const Writer& w, int count) {
    const std::string m = "lns-partners";
    // Every field identifier of the module goes through here, so descriptions, values, filters and
    // sorts spell it alike.
    auto f = [&](const char* name) { return m + "-" + name; };
    fnd::Array sections;
    sections.push_back(w.section(
        "Contact", 0, 2,
        {w.description(f("phone"), "Phone", "phone", {{"img", w.url("entity4.png")}}),
         w.description(f("fax"), "Fax", "fax"),
         w.description(f("email"), "E-mail", "email", {{"sc", 1}}), w.description(f("web"), "Website", "url"),
         w.description(f("address"), "Address", "address", {{"tg", "map"}})}));
    sections.push_back(w.section(
        "Profile", 1, 1,
        {w.description(f("country"), "Country", "text", {{"sc", 1}}),
         w.description(f("about"), "About", "textarea"),
         w.description(f("abouti18n"), "About (translated)", "textareai18n"),
         w.description(f("intro"), "Introduction", "htmli18n"), w.description(f("page"), "Page", "webview"),
         w.description(f("pagei18n"), "Page (translated)", "webviewi18n"),
         w.description(f("level"), "Level", "text"), w.description(f("since"), "Partner since", "text")}));
    sections.push_back(
        w.section("Links", 2, 1,
                  {w.description(f("exhibitor"), "Stand", "link", {{"tgmod", "exhibitor"}}),
                   w.description(f("related"), "Related partners", "entities", {{"tgmod", "lns"}}),
                   w.description(f("themes"), "Themes", "tagEntities", {{"tgmod", "lns"}}),
                   w.description(f("sessions"), "Sessions", "link", {{"tgmod", "scheduler"}})}));
    fnd::Array actions;
    const std::string removeIcon = w.url(actionIconName("unfav"));
    // Version 4 takes the parameters as JSON text and version 3 as a dictionary with the same two
    // members. The text is put together by hand without escaping, so the icon's address must hold
    // no quote or backslash.
    Value favParams = w.v4 ? Value("{\"rname\":\"My visit\",\"ricon\":\"" + removeIcon + "\"}")
                           : Value::dictionary({{"rname", "My visit"}, {"ricon", removeIcon}});
    actions.push_back(w.action("Add to my visit", "fav", 1, 0, favParams));
    actions.push_back(w.action("Locate", "loc", 1, 1, Value(), {f("address")}));
    actions.push_back(w.action("Add contact", "addCt", 2, 2, Value(), {f("phone"), f("email")}));
    actions.push_back(w.action("Add card", "addCd", 2, 3, Value(), {f("email")}));
    actions.push_back(w.action("Share", "share", 1, 4, Value()));

    // A tree of three top-level categories, the levels; the subcategories come first in the list. None has
    // the priority 0, which would make it stand for all the partners under its parent, and the subcategories
    // name no field, as the level's filter lists them.
    fnd::Array categories;
    // The last argument is written under the same "sortId" key as the sorting modes at the end of
    // this function, numbered 1 to 8. The 404 of Bronze matches none of them, and its null colour
    // leaves "clr" out.
    categories.push_back(w.category(m + "-gold-eu", "Gold Europe", 1, "D4AF37", m + "-gold", "", 5));
    categories.push_back(w.category(m + "-gold-am", "Gold Americas", 2, "D4AF37", m + "-gold", "", 5));
    categories.push_back(w.category(m + "-gold", "Gold", 1, "D4AF37", "", f("level"), 1));
    categories.push_back(w.category(m + "-silver", "Silver", 2, "A8A9AD", "", f("level"), 2));
    categories.push_back(w.category(m + "-bronze", "Bronze", 3, nullptr, "", f("level"), 404));

    const char* countries[] = {"France", "Germany", "Japan", "Brazil", "Canada"};
    const char* levels[] = {"Gold", "Silver", "Bronze"};
    fnd::Array elements;
    for (int i = 1; i <= count; ++i) {
        std::string id = m + "-e" + std::to_string(i);
        // Each partner in the category of its level; a gold one in that of its country's part of the world
        // when there is one.
        const std::string country = countries[i % 5];
        // Used only when i is a multiple of 3, the gold partners. Partner 6 is in Germany and goes
        // to Gold Europe, partner 3 in Brazil goes to Gold Americas, and partner 12 in Japan goes
        // to Gold itself, as Japan has no subcategory.
        const std::string region = country == "France" || country == "Germany" ? "-gold-eu"
                                   : country == "Japan"                         ? "-gold"
                                                                                : "-gold-am";
        // The remainders must keep the order of levels[] above, where 0 is Gold, 1 Silver and 2
        // Bronze, or the category would contradict the level field.
        std::string level = m + (i % 3 == 0 ? region : i % 3 == 1 ? "-silver" : "-bronze");
        // Two different words, the second moving on by two with each round of the words: the demo's partners
        // all have names of their own.
        const int round = i / int(words.size());
        // Partner 1 is "Indigo Basalt Partners" and partner 19, a round later, "Indigo Delta
        // Partners". The two words never match, as their positions always differ by an odd number
        // and there are 18 words. After nine rounds the shift comes full circle, so partner 163
        // would get the name of partner 1 again.
        std::string name =
            pick(i * 7 + 1) + " " + pick(i + 2 * round) + (i % 2 ? " Partners" : " Foundation");
        auto element =
            Value::dictionary({{"_id", id},
                               {"name", name},
                               {"desc", "A partner of the fair."},
                               {"desc2", "Partner number " + std::to_string(i) + "."},
                               {"img", w.url("logo" + std::to_string(1 + i % 12) + ".png")},
                               {"h_img", w.url("entity6.png")},
                               {"h", i % 6 == 0 ? 1 : 0},
                               {"tp", "partner"},
                               // The last identifier names no category: it stays in the paths only.
                               {"cats", Value::array({level, m + "-retired"})}});
        fnd::Array fields;
        // The remainder plus 10 always has two digits, from 10 to 99, so the number keeps its
        // length however many partners there are.
        fields.push_back(field(f("phone"), {{"s", "+33 4 72 00 " + std::to_string(10 + i % 90)}}));
        fields.push_back(field(f("fax"), {{"s", "+33 4 72 01 " + std::to_string(10 + i % 90)}}));
        fields.push_back(field(f("email"), {{"s", "partner" + std::to_string(i) + "@demo.sarvik.example"}}));
        fields.push_back(
            field(f("web"), {{"s", "https://partner" + std::to_string(i) + ".demo.sarvik.example/"}}));
        // The bytes of the accented letter can stay inside the literal here, as the "n" that
        // follows is not a hexadecimal digit.
        fields.push_back(field(f("address"), {{"s", std::to_string(i) + " quai du Rh\xC3\xB4ne, Lyon"}}));
        fields.push_back(field(f("country"), {{"s", country}}));
        fields.push_back(
            field(f("about"), {{"s", "We support makers since " + std::to_string(1990 + i % 30) + "."}}));
        fields.push_back(field(f("abouti18n"), {{"s", "Nous soutenons les makers."}}));
        fields.push_back(field(f("intro"), {{"s", "<p><b>" + pick(i) + "</b> supports the fair with <i>" +
                                                     pick(i + 3) + "</i> prizes and a <a href=\"https://partner" +
                                                     std::to_string(i) + ".demo.sarvik.example/\">makers' corner</a>.</p>"}}));
        // The web rows: a page with a heading, a list and a link that opens over the screen.
        fields.push_back(field(
            f("page"), {{"s", "<html><body><h1>" + pick(i) + "</h1><p>Meet our team at the fair:</p><ul><li>Hall " +
                                  std::to_string(1 + i % 3) + "</li><li>Talks every morning</li></ul><p>More on <a "
                                  "href=\"https://partner" + std::to_string(i) +
                                  ".demo.sarvik.example/\">our site</a>.</p></body></html>"}}));
        fields.push_back(field(f("pagei18n"), {{"s", "<html><body><h1>Bienvenue</h1></body></html>"}}));
        // The number next to the text ranks the levels, 3 for Gold, 2 for Silver and 1 for Bronze,
        // an order the names would not give alphabetically.
        fields.push_back(field(f("level"), {{"s", levels[i % 3]}, {"i", 3 - i % 3}}));
        // Every fourth partner has no such field at all, so the sort on it meets elements without
        // a value. The others get a date one to five times 365 days before the first day: partner
        // 1 gets 730 days.
        if (i % 4)
            fields.push_back(
                field(f("since"), {{"d", w.date(w.day(-365 * (1 + i % 5)))}, {"b", 1}, {"f", 1.5}}));
        // The text is a number from 1 to 10, whatever the count of partners.
        fields.push_back(field(f("exhibitor"), {{"s", std::to_string(1 + i % 10)}}));
        // The next three partners, wrapping at the end: the last one names partners 1, 2 and 3. It
        // takes at least four partners for none to name itself. The division is sound because the
        // loop body runs only when count is at least 1.
        fields.push_back(
            field(f("related"), {{"dup", Value::array({m + "-e" + std::to_string(1 + i % count),
                                                       m + "-e" + std::to_string(1 + (i + 1) % count),
                                                       m + "-e" + std::to_string(1 + (i + 2) % count)})}}));
        // The first theme carries the identifier of the first start-up, made by startups() from
        // its own prefix, so the two must change together.
        fields.push_back(
            field(f("themes"), {{"sa", Value::array({"Robotics##lns-startups-e1##lns", "Food"})}}));
        element.set("f", Value(std::move(fields)));
        elements.push_back(std::move(element));
    }
    // The category identifiers are passed for version 4 only, so version 3 gets just the type and
    // name of these filters. "Retired" uses the identifier that every partner lists but no
    // category declares, and the display flag comes in both cases, "true" and "TRUE".
    std::string filters = w.filter("category", "Gold", "", m + "-gold", "true") + gs +
                          w.filter("categoriesfl", "Levels", "", "") + gs +
                          w.filter("categories", "By country", f("country"), f("country")) + gs +
                          w.filter("category", "Retired", "", m + "-retired", "TRUE") + gs +
                          w.filter("visit", "My visit", "", "");
    fnd::Array sort;
    sort.push_back(w.sortingMode(1, "Level", "field", f("level"), true));
    sort.push_back(w.sortingMode(2, "Country", "field", f("country"), false));
    sort.push_back(w.sortingMode(3, "E-mail", "field", f("email"), false));
    sort.push_back(w.sortingMode(4, "Phone", "field", f("phone"), false));
    sort.push_back(w.sortingMode(5, "Since", "field", f("since"), false));
    sort.push_back(w.sortingMode(6, "Website", "field", f("web"), false));
    sort.push_back(w.sortingMode(7, "In my visit", "visit", "", false));
    sort.push_back(w.sortingMode(8, "Name", "alpha", "", false));
    return w.module(m, "Partners", "generic", std::move(sections), std::move(actions), std::move(categories),
                    std::move(elements), filters, std::move(sort), "like,text");
}

// Start-ups: abstracts for the reader, with notes and highlights and a table of contents.
Value startups(const Writer& w, int count) {
    const std::string m = "lns-startups";
    // The same helper as in partners(), over this module's prefix.
    auto f = [&](const char* name) { return m + "-" + name; };
    fnd::Array sections;
    // The abstract leads a section of its own, so that the reader's table of contents and its focus on an
    // annotation reach it.
    sections.push_back(w.section("The start-up", 0, 1,
                                 {w.description(f("pitch"), "Pitch", "text", {{"sc", 1}}),
                                  w.description(f("team"), "Team", "textarea"),
                                  w.description(f("deck"), "Deck", "file"),
                                  w.description(f("stage"), "Stage", "text")}));
    sections.push_back(w.section("Abstract", 1, 1, {w.description(f("abstract"), "Abstract", "html")}));
    fnd::Array actions;
    actions.push_back(w.action("Contents", "toc", 0, 0, Value()));
    // The notes apply to the abstract alone, so its identifier here must be the one described in
    // the section above.
    actions.push_back(w.action("My notes", "note", 1, 1, Value("star,write,photo,stabilo"), {f("abstract")}));
    fnd::Array categories;
    // Both categories point to sorting mode 1, the one on the stage field.
    categories.push_back(w.category(m + "-seed", "Seed", 0, "66AA33", "", f("stage"), 1));
    categories.push_back(w.category(m + "-seriesa", "Series A", 1, "3366AA", "", f("stage"), 1));
    // Enough text after the opening paragraphs to scroll, highlight and annotate.
    const std::string abstractMore =
        "<h2>Market</h2><p>Every makers' space of the region buys its tools from abroad today, with weeks of "
        "delay and no support in its own language. Schools and small workshops ask for kits they can repair.</p>"
        "<h2>Team</h2><p>Engineers from the local university and two former shop owners, who know what breaks "
        "first and what a workshop can afford.</p>"
        "<h2>What we ask</h2><p>Partners for a first series of one hundred kits, and places to show them at "
        "fairs like this one.</p>";
    fnd::Array elements;
    for (int i = 1; i <= count; ++i) {
        // The number at the end keeps names apart when the words repeat: start-up 1 is
        // "FjordBasalt 1", and 9 takes the same word twice, "JasperJasper 9". Odd numbers are in
        // Seed and even ones in Series A.
        auto element = Value::dictionary({{"_id", m + "-e" + std::to_string(i)},
                                          {"name", pick(i * 5) + pick(i) + " " + std::to_string(i)},
                                          {"desc", "A start-up of the makers village."},
                                          {"start", w.date(w.day(i % 3))},
                                          {"cats", Value::array({m + (i % 2 ? "-seed" : "-seriesa")})}});
        fnd::Array fields;
        fields.push_back(field(f("pitch"), {{"s", "We make " + pick(i) + " machines."}}));
        // The headings alternate with paragraphs and abstractMore adds three more, so each
        // abstract has five; only the word in the solution differs between start-ups.
        fields.push_back(field(f("abstract"), {{"s", "<h2>Problem</h2><p>Makers need tools.</p>"
                                                     "<h2>Solution</h2><p>" +
                                                         pick(i) + ".</p>" + abstractMore}}));
        fields.push_back(field(f("team"), {{"s", std::to_string(2 + i % 8) + " people"}}));
        // A single document, yet given as a list under "foa". Decks are shared in turn, so
        // start-up 4 gets slides1.pdf again.
        fields.push_back(
            field(f("deck"), {{"s", "Deck"},
                              {"foa", Value::array({Value::dictionary({{"url", w.url(documentName("slides", i))},
                                                                       {"tb", w.url("guide.png")},
                                                                       {"tp", "pdf"}})})}}));
        // Tests the same parity as "cats" above and repeats the categories' names, so that the
        // field and the category agree.
        fields.push_back(field(f("stage"), {{"s", i % 2 ? "Seed" : "Series A"}}));
        element.set("f", Value(std::move(fields)));
        elements.push_back(std::move(element));
    }
    // The two filters of type "categories" differ in that the first names the stage field and the
    // second names none.
    std::string filters = w.filter("all", "All start-ups", "", "") + gs +
                          w.filter("categories", "By stage", f("stage"), f("stage"), "true") + gs +
                          w.filter("categories", "Everything", "", "");
    fnd::Array sort;
    sort.push_back(w.sortingMode(1, "Stage", "field", f("stage"), true));
    sort.push_back(w.sortingMode(2, "Demo day", "date", "", false));
    return w.module(m, "Start-ups", "abstract", std::move(sections), std::move(actions),
                    std::move(categories), std::move(elements), filters, std::move(sort), "text,commentLike");
}

} // namespace

// The modules come in a fixed order: news, partners, start-ups. A count of zero still gives a
// complete module, with its sections, filters and categories but an empty list of elements.
Value entityModules(const EntityModuleCounts& counts, unsigned version, const DateWriter& date,
                    std::int64_t firstDay, const std::string& baseURL) {
    // It holds a reference to date, which is sound because it lives only for this call and the
    // builders return finished values.
    Writer w(version, date, firstDay, baseURL);
    return Value::array({news(w, counts.news), partners(w, counts.partners), startups(w, counts.startups)});
}

} // namespace demoevent
