/*
 * Builds small HTML pages from an event's published content. The kind picks a reader, which parses
 * the modules or social JSON afresh on each call and copies what it needs into a list of entries.
 * The page builder then sorts that list newest first, cuts it and escapes the text. JSON that
 * can't be parsed, or that lacks the expected parts, gives an empty list, so the page shows its
 * placeholder sentence instead of failing.
 */
#include "tools/eventserver/LivePages.h"

#include "tools/eventserver/EventServer.h"

#include <simdjson.h>

#include <algorithm>
#include <vector>

namespace eventserver {

namespace {

constexpr std::size_t itemsOnAPage = 12;

struct Entry {
    std::string title, text;
    int64_t order = 0; // newest first
};

// A missing key, a value of another type or an element that isn't an object all end as an empty
// string, because simdjson carries the first error through the chain. The copy is needed: the view
// points into the parser's memory, which is gone once the calling reader returns.
std::string text(simdjson::dom::element element, const char* key) {
    std::string_view value;
    return element[key].get_string().get(value) == simdjson::SUCCESS ? std::string(value) : std::string();
}

// A date written as a floating-point number also counts as 0, so its entry sorts behind those with
// a positive date.
int64_t number(simdjson::dom::element element, const char* key) {
    int64_t value = 0;
    return element[key].get_int64().get(value) == simdjson::SUCCESS ? value : 0;
}

// The entities of the event's news modules, each with its summary field.
std::vector<Entry> newsOf(const EventContent& content) {
    std::vector<Entry> entries;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::array modules;
    if (parser.parse(content.modulesJSON).get(root) != simdjson::SUCCESS ||
        root["modules"]["lns"].get_array().get(modules) != simdjson::SUCCESS)
        return entries;
    for (simdjson::dom::element module : modules) {
        simdjson::dom::array list;
        if (text(module, "tp") != "news" || module["elements"]["list"].get_array().get(list) != simdjson::SUCCESS)
            continue;
        for (simdjson::dom::element element : list) {
            Entry entry{text(element, "name"), text(element, "desc"), number(element, "start")};
            simdjson::dom::array fields;
            // A non-empty summary replaces the description; with several, the last one wins. With
            // "desc" "A" and a field "n1-summary" whose "s" is "B", the entry's text is "B".
            if (element["f"].get_array().get(fields) == simdjson::SUCCESS)
                for (simdjson::dom::element field : fields)
                    if (text(field, "fdid").ends_with("-summary") && !text(field, "s").empty())
                        entry.text = text(field, "s");
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// The published comments of the event's social start, by their authors.
std::vector<Entry> commentsOf(const EventContent& content) {
    std::vector<Entry> entries;
    simdjson::dom::parser parser;
    simdjson::dom::object root;
    if (parser.parse(content.socialJSON).get(root) != simdjson::SUCCESS)
        return entries;
    for (auto [id, entity] : root) {
        simdjson::dom::array comments;
        if (entity["comments"].get_array().get(comments) != simdjson::SUCCESS)
            continue;
        for (simdjson::dom::element comment : comments)
            if (text(comment, "status") == "published")
                entries.push_back({text(comment, "author"), text(comment, "text"), number(comment, "date")});
    }
    return entries;
}

std::string page(const std::string& title, std::vector<Entry> entries, const std::string& empty) {
    // Sorting must come before the cut, so that of 13 entries the oldest is the one dropped. Being
    // stable, it keeps the file's order among equal dates, such as entries that have none.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order > b.order; });
    // The guard matters because resizing a shorter list would pad it with blank entries.
    if (entries.size() > itemsOnAPage)
        entries.resize(itemsOnAPage);
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width, initial-scale=1\"><title>" +
                       markupEscape(title) + "</title></head><body><h1>" + markupEscape(title) + "</h1>";
    if (entries.empty())
        html += "<p>" + markupEscape(empty) + "</p>";
    else {
        html += "<ul>";
        for (const auto& entry : entries)
            html += "<li><b>" + markupEscape(entry.title) + "</b><br>" + markupEscape(entry.text) + "</li>";
        html += "</ul>";
    }
    return html + "</body></html>";
}

} // namespace

std::optional<std::string> livePage(const std::string& kind, const EventContent& content) {
    if (kind == "news")
        return page("Live news", newsOf(content), "No news yet.");
    if (kind == "wall")
        return page("Message wall", commentsOf(content), "No messages yet.");
    if (kind == "twitter") {
        // The fair's account posts its news as they come.
        auto posts = newsOf(content);
        for (auto& post : posts) {
            // The text takes the title in before the next line overwrites it: "Open" with "Doors
            // at 9" becomes "Open: Doors at 9 #makersfair". The order field stays, so posts sort
            // like the news.
            post.text = post.title + ": " + post.text + " #makersfair";
            post.title = "@makersfair";
        }
        return page("Social feed", std::move(posts), "No posts yet.");
    }
    return std::nullopt;
}

} // namespace eventserver
