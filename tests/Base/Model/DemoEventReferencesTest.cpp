// Every reference that a screen follows in the shipped demo event, and in each event the stand-in serves from
// Resources, leads somewhere: a menu entry to its module, an item to the items it names and to its categories,
// an exhibitor to the booth that lists it and to that booth's map, a session to its day and category, every
// picture, document and video to a file the stand-in serves, every live page to a page it serves. A failure
// names each reference that does not resolve.
#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVConferenceLocation.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "ModelTestSupport.h"
#include "Platform/Store/FetchRequest.h"
#include "tools/demoevent/Bzip2.h"
#include "tools/eventserver/EventServer.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using Ids = std::set<std::string>;

// The event folders the stand-in serves from Resources, the shipped demo event among them.
std::vector<fs::path> servedEventFolders() {
    // The iterator looks only at direct children of Resources, and rfind with position 0 is a
    // prefix test, so "Event42" is kept while a plain file or a name with "Event" further in is
    // not.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(SARVIK_SOURCE_DIR "/Resources"))
        if (entry.is_directory() && entry.path().filename().string().rfind("Event", 0) == 0)
            folders.push_back(entry.path());
    // Directory iteration has no defined order. Sorting by path makes the folders run, and their
    // failures appear, in the same order on each machine.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Tries the file as bzip2 first and, when that gives no result, reads its raw bytes as plain JSON
// text, so an event folder may hold its files in either form.
fnd::Value readJSONFile(const fs::path& file) {
    auto text = demoevent::readBzip2File(file.string());
    if (!text) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream plain;
        plain << in.rdbuf();
        text = plain.str();
    }
    return fnd::parseJSON(*text);
}

std::string text(const fnd::Value& value) {
    return std::string(value.asText());
}

// Identifier lists are arrays of numbers or texts, or texts of comma-separated identifiers.
std::vector<std::string> identifiers(const fnd::Value& list) {
    // Values of any other kind, null among them, leave the list empty, so an item without the key
    // counts as one that refers to nothing and no check fails for it.
    std::vector<std::string> out;
    if (list.isArray()) {
        for (const auto& id : list.asArray())
            out.push_back(id.stringValue());
    } else if (list.isText()) {
        std::stringstream items{std::string(list.asText())};
        // Empty pieces are dropped: "12,,15" gives "12" and "15". Spaces are not trimmed, so the
        // pieces are compared exactly as written.
        for (std::string id; std::getline(items, id, ',');)
            if (!id.empty())
                out.push_back(id);
    } else if (list.isNumber()) {
        out.push_back(list.stringValue());
    }
    return out;
}

// A module name maps to a list of modules; the checks that use this look at the first one. The
// "lns" modules are walked as a whole list instead.
const fnd::Value& firstModule(const fnd::Value& modules, const char* name) {
    return modules[name][0];
}

// Flattens the category tree into one set, so that an item filed under a subcategory at any depth
// resolves just as one filed under a top category.
void addCategoryIds(const fnd::Value& categories, Ids& ids) {
    for (const auto& category : categories.asArray()) {
        // The "id" is preferred and "_id" stands in when it is null. Both go in as text, which is
        // the form identifiers() gives for the references compared with them.
        ids.insert(category["id"].isNull() ? category["_id"].stringValue() : category["id"].stringValue());
        addCategoryIds(category["subcats"], ids);
    }
}

// Each check appends its findings to the shared list instead of failing at once, so one run names
// them all. The checks on exhibitors, booths and sessions fetch from the context, so the event has
// to be imported before they are called; the others work from the JSON, the folder and the server.
class DemoEventReferencesTest : public ModelTest {
protected:
    // What does not resolve, one line each.
    std::vector<std::string> unresolved;

    void missing(const std::string& what) { unresolved.push_back(what); }

    // Joins the findings into one failure for the folder. It is an EXPECT, so the loop over the
    // folders goes on to the next event.
    void expectAllResolve(const fs::path& folder) {
        std::string lines;
        for (const auto& line : unresolved)
            lines += "\n  " + line;
        EXPECT_TRUE(unresolved.empty()) << folder.filename().string() << ": " << unresolved.size()
                                        << " references do not resolve:" << lines;
        // The list outlives one folder's checks; without clearing it, this folder's findings would
        // be reported again under the next.
        unresolved.clear();
    }

    // Every file an event names by address, from any of its JSON files: the application finds it among the
    // files shipped with the event, by name, and the stand-in serves it under "/files/<id>/".
    void collectFiles(const fnd::Value& value, const std::string& where, std::map<std::string, std::string>& files) {
        // Matches either a full web address or one that begins with the {{files}} placeholder.
        // Whitespace, quotes, angle brackets, commas and three control characters end a match, so
        // several addresses joined in one text come out separately. Being static, the expression
        // is built once although the method calls itself for each nested value.
        static const std::regex address(R"((https?://[^\s"'<>,\x1c\x1d\x1e]+|\{\{files\}\}/[^\s"'<>,\x1c\x1d\x1e]+))");
        if (value.isDictionary()) {
            // A dictionary passes its own key down, while an array passes on the name it was
            // given. A text inside {"photos": [...]} is therefore reported as named by "photos",
            // and the JSON file's name is used only where no key lies above the text.
            for (const auto& [key, element] : value.asDictionary())
                collectFiles(element, key, files);
        } else if (value.isArray()) {
            for (const auto& element : value.asArray())
                collectFiles(element, where, files);
        } else if (value.isText()) {
            const std::string found(value.asText());
            for (std::sregex_iterator at(found.begin(), found.end(), address), end; at != end; ++at) {
                std::string link = (*at)[1];
                auto filesAt = link.rfind("{{files}}/", 0) == 0 ? 0 : link.find("/files/");
                if (filesAt == std::string::npos)
                    continue;
                // Takes what follows the last slash, then cuts a query or fragment:
                // "{{files}}/plan.png?v=2" gives "plan.png?v=2" and then "plan.png". Without
                // either, find_first_of returns npos and the name stays whole.
                std::string name = link.substr(link.rfind('/') + 1);
                name = name.substr(0, name.find_first_of("?#"));
                // emplace keeps the first entry for a name, so a file named in many places is
                // requested once and reported with the first place it was met.
                files.emplace(name, where);
            }
        }
    }

    void checkFiles(const fs::path& folder, int64_t eventId, eventserver::EventServer& server) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".json")
                collectFiles(readJSONFile(entry.path()), entry.path().filename().string(), files);
        // Guards against an empty pass: if the collection stopped finding addresses, the loop
        // below would have nothing to request and the check would succeed without testing
        // anything.
        EXPECT_GT(files.size(), 10u);
        httplib::Client client("127.0.0.1", server.port());
        for (const auto& [name, where] : files) {
            auto answer = client.Get("/files/" + std::to_string(eventId) + "/" + name);
            if (!answer || answer->status != 200 || answer->body.empty())
                missing("file \"" + name + "\" named by \"" + where + "\" is not among the event's files");
        }
    }

    // Menu entries, the items' identifier lists and categories, the entities' categories.
    void checkIdentifiers(const fnd::Value& modules) {
        // Both sets are filled from all the modules before the menu is read, since an entry may
        // lead to a module of any kind, wherever it stands in the file.
        Ids moduleIds, moduleNames;
        for (const auto& [name, list] : modules.asDictionary()) {
            moduleNames.insert(name);
            for (const auto& module : list.asArray())
                moduleIds.insert(text(module["_id"]));
        }
        for (const auto& button : firstModule(modules, "menu")["buttons"].asArray()) {
            const std::string title = text(button["title"]);
            if (!moduleNames.count(text(button["module"])))
                missing("menu entry \"" + title + "\": no module \"" + text(button["module"]) + "\"");
            // The identifier is optional: an entry without "moduleId" is checked by its module
            // name alone.
            if (button.contains("moduleId") && !moduleIds.count(text(button["moduleId"])))
                missing("menu entry \"" + title + "\": no module with id \"" + text(button["moduleId"]) + "\"");
        }

        struct Kind {
            const char* module;
            const char* collection;
            const char* key; // the name other items list them under
        };
        // The keys differ from the collections in one case: sessions are stored as "schedulers" of
        // the "scheduler" module, but other items list them under "conferences".
        const Kind kinds[] = {{"exhibitor", "exhibitors", "exhibitors"},
                              {"product", "products", "products"},
                              {"speaker", "speakers", "speakers"},
                              {"scheduler", "schedulers", "conferences"}};
        // The identifiers of the four kinds are gathered before any item is checked, because
        // references cross kinds: a product can name exhibitors and an exhibitor can name
        // products.
        std::map<std::string, Ids> known;
        for (const auto& kind : kinds)
            for (const auto& item : firstModule(modules, kind.module)[kind.collection]["list"].asArray())
                known[kind.key].insert(item["id"].stringValue());
        // Entities of all "lns" modules share one set, as an item names an entity without saying
        // which module holds it. Categories are gathered anew for each module, so an entity must
        // find its categories in its own.
        Ids entities;
        for (const auto& module : modules["lns"].asArray()) {
            Ids categories;
            addCategoryIds(module["categories"]["list"], categories);
            // A filter of the module may stand for an identifier that names no category: the entities it
            // keeps are found by that identifier in their paths.
            const std::string_view filters = module["settings"]["filters"].asText();
            for (const auto& element : module["elements"]["list"].asArray()) {
                entities.insert(text(element["_id"]));
                for (const auto& category : identifiers(element["cats"]))
                    if (!categories.count(category) && filters.find(category) == std::string::npos)
                        missing("entity " + text(element["_id"]) + ": no category " + category);
            }
        }
        known["lns"] = entities;
        for (const auto& kind : kinds) {
            const auto& module = firstModule(modules, kind.module);
            Ids categories;
            addCategoryIds(module["categories"]["list"], categories);
            for (const auto& item : module[kind.collection]["list"].asArray()) {
                const std::string name = std::string(kind.module) + " " + item["id"].stringValue();
                // Each item is tried against every gathered key. With "exhibitors" set to "3,8",
                // both 3 and 8 must be among the exhibitors' identifiers; a key the item lacks
                // gives an empty list and is passed over.
                for (const auto& [key, ids] : known)
                    for (const auto& id : identifiers(item[key]))
                        if (!ids.count(id))
                            missing(name + ": its " + key + " name " + id + ", which is not in the event");
                for (const auto& category : identifiers(item["categories"]))
                    if (!categories.count(category))
                        missing(name + ": no category " + category);
            }
        }
    }

    // An exhibitor's places are on booths that list it, each on the map of its hall, named as its stand.
    void checkExhibitorsAndBooths() {
        std::map<std::int64_t, std::shared_ptr<HVMap>> maps;
        for (const auto& object : context->fetch(store::FetchRequest("HVMap")))
            if (auto map = std::dynamic_pointer_cast<HVMap>(object))
                maps[map->idValue()] = map;
        std::size_t booths = 0;
        for (const auto& [id, map] : maps) {
            if (!map->booths())
                continue;
            for (const auto& booth : map->booths()->booths()) {
                ++booths;
                const std::string name = "booth \"" + booth->name() + "\" of \"" + map->title() + "\"";
                // Compares how many identifiers the booth's text lists with how many exhibitors
                // the import linked to it: "4,9" with a single linked exhibitor is 2 against 1 and
                // is reported.
                if (identifiers(booth->exhibs()).size() != booth->exhibitors().size())
                    missing(name + ": lists exhibitors that are not in the event");
                for (auto mapId : booth->mapIds())
                    if (!maps.count(mapId))
                        missing(name + ": leads to map " + std::to_string(mapId) + ", which is not in the event");
            }
        }
        // Without at least one booth the loops above would have compared nothing, and the check
        // would pass on an event whose map layers were not imported.
        EXPECT_GT(booths, 0u);
        for (const auto& object : context->fetch(store::FetchRequest("HVExhibitor"))) {
            auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(object);
            const std::string name =
                "exhibitor " + exhibitor->name() + " (" + exhibitor->hall() + ", " + exhibitor->stand() + ")";
            if (exhibitor->locations().empty())
                missing(name + ": no place on a map");
            for (const auto& place : exhibitor->locations()) {
                auto map = maps.find(place->mapIdValue());
                if (map == maps.end()) {
                    missing(name + ": placed on map " + std::to_string(place->mapIdValue()) +
                            ", which is not in the event");
                    // The rest of the loop reads the map through the iterator, so a place on an
                    // unknown map has to stop here.
                    continue;
                }
                auto layer = map->second->booths();
                if (!layer || layer->booths().empty())
                    continue; // an area without booths
                // Only booths linked to the exhibitor are searched, so a booth that covers the
                // point but does not list the exhibitor is no match. The layer is compared too,
                // since the same coordinates can fall inside a booth on another map.
                std::shared_ptr<HVMapBooth> booth;
                for (const auto& candidate : exhibitor->booths())
                    if (candidate->booths() == layer && candidate->containsPoint({place->xValue(), place->yValue()}))
                        booth = candidate;
                if (!booth) {
                    missing(name + ": its place on \"" + map->second->title() + "\" is on no booth that lists it");
                    continue;
                }
                // The exhibitor's texts must agree with the geometry: the hall with the map's
                // title and the stand with the booth's name. A stand of "9-99" whose place lies on
                // booth "1-1" is reported here.
                if (map->second->title() != exhibitor->hall() || booth->name() != exhibitor->stand())
                    missing(name + ": its booth is \"" + booth->name() + "\" of \"" + map->second->title() + "\"");
            }
        }
    }

    // A session is on a day of the event, in the categories its title opens with, on maps of the event.
    void checkSessions(const fnd::Value& infos) {
        // The file gives milliseconds and the date takes seconds. Converting to double before
        // dividing keeps the fraction: 1500 becomes 1.5, where integer division would give 1.
        const fnd::Date start = fnd::Date::fromSeconds(double(infos["start"].asInt()) / 1000);
        const fnd::Date end = fnd::Date::fromSeconds(double(infos["end"].asInt()) / 1000);
        Ids categoryNames;
        for (const auto& object : context->fetch(store::FetchRequest("HVConferenceCategory")))
            categoryNames.insert(std::dynamic_pointer_cast<HVConferenceCategory>(object)->name());
        Ids mapIds;
        for (const auto& object : context->fetch(store::FetchRequest("HVMap")))
            mapIds.insert(std::to_string(std::dynamic_pointer_cast<HVMap>(object)->idValue()));
        for (const auto& object : context->fetch(store::FetchRequest("HVConference"))) {
            auto session = std::dynamic_pointer_cast<HVConference>(object);
            const std::string name = "session \"" + session->name() + "\"";
            auto when = session->startDate();
            // A session without a start date is reported as well, and testing that first keeps the
            // empty optional from being read. Both ends of the event count as inside it.
            if (!when || *when < start || *when > end)
                missing(name + ": not on a day of the event");
            if (session->categories().empty())
                missing(name + ": in no category");
            // "Energy: Storage" gives the topic "Energy"; a title without ": " gives an empty one.
            // A prefix that is not the name of a category is taken as part of an ordinary title
            // and demands nothing.
            const auto colon = session->name().find(": ");
            const std::string topic = colon == std::string::npos ? "" : session->name().substr(0, colon);
            if (categoryNames.count(topic)) {
                Ids in;
                for (const auto& category : session->categories())
                    in.insert(category->name());
                if (!in.count(topic))
                    missing(name + ": not in the category \"" + topic + "\" it is titled by");
            }
            for (const auto& place : session->locations())
                if (!mapIds.count(std::to_string(place->mapIdValue())))
                    missing(name + ": placed on map " + std::to_string(place->mapIdValue()) +
                            ", which is not in the event");
        }
    }

    void checkLivePages(const fnd::Value& modules, int64_t eventId, eventserver::EventServer& server) {
        httplib::Client client("127.0.0.1", server.port());
        for (const char* kind : {"news", "wall", "twitter"}) {
            if (firstModule(modules, "live")[kind].isNull())
                continue;
            auto page = client.Get("/webview/live/" + std::string(kind) + "?idEvent=" + std::to_string(eventId));
            if (!page || page->status != 200 || page->body.find("<li>") == std::string::npos)
                missing(std::string("live page \"") + kind + "\": the stand-in serves no content for it");
        }
    }
};

} // namespace

// One server serves all the folders, while the import is repeated for each. The ASSERTs on loading
// and importing end the whole test, as the checks mean nothing without the content; unresolved
// references are only collected and reported per folder.
TEST_F(DemoEventReferencesTest, EveryReferenceOfTheShippedAndServedEventsResolves) {
    eventserver::Options options;
    options.eventsFolder = SARVIK_SOURCE_DIR "/Resources";
    eventserver::EventServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;

    const auto folders = servedEventFolders();
    ASSERT_FALSE(folders.empty());
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.string());
        auto content = eventserver::EventServer::loadEventFolder(folder, &error);
        ASSERT_TRUE(content) << error;
        // Skips the five letters of "Event": "Event42" gives 42. The rest of the folder's name has
        // to begin with a number, otherwise stoll throws.
        const int64_t eventId = std::stoll(folder.filename().string().substr(5));
        const fnd::Value modules = fnd::parseJSON(content->modulesJSON);

        // GoogleTest has run the set-up once before the body; calling it again here puts each
        // folder's import after a set-up of its own.
        SetUp();
        // The local string named error hides the fixture's member of the same name, so the member
        // that the parser fills needs this->.
        ASSERT_TRUE(event->parseJSON(fnd::parseJSON(content->eventJSON), &parser, 3, &this->error));
        ASSERT_TRUE(event->parseModulesJSON(modules, &parser, 4, &this->error));
        ASSERT_TRUE(context->save());

        checkFiles(folder, eventId, server);
        checkIdentifiers(modules["modules"]);
        checkExhibitorsAndBooths();
        checkSessions(modules["infos"]);
        checkLivePages(modules["modules"], eventId, server);
        expectAllResolve(folder);
    }
}

// The check itself finds what does not resolve: a damaged copy of the demo event names each of its faults.
TEST_F(DemoEventReferencesTest, ADamagedEventNamesEachReferenceThatDoesNotResolve) {
    auto text = demoevent::readBzip2File(SARVIK_SOURCE_DIR "/Resources/Event42/Modules.json");
    ASSERT_TRUE(text);
    fnd::Value modules = fnd::parseJSON(*text);
    // These helpers return references into the parsed tree, so the edits below change modules
    // itself, which is then both imported and checked as JSON.
    auto in = [](fnd::Value& value, std::string_view key) -> fnd::Value& {
        return value.mutableDictionary().slot(key);
    };
    auto firstOf = [](fnd::Value& value) -> fnd::Value& { return value.mutableArray().front(); };
    fnd::Value& module = in(modules, "modules");
    // A menu entry without its module, an exhibitor moved to another stand, a session filed under another
    // topic.
    fnd::Value& button = firstOf(in(firstOf(in(module, "menu")), "buttons"));
    button.set("moduleId", "nowhere");
    // Only the stand's text changes. The place on the map stays, so the exhibitor's booth is still
    // found and just its name disagrees.
    firstOf(in(in(firstOf(in(module, "exhibitor")), "exhibitors"), "list")).set("stand", "9-99");
    fnd::Value& programme = firstOf(in(module, "scheduler"));
    fnd::Value& session = firstOf(in(in(programme, "schedulers"), "list"));
    const std::string title(session["name"].asText());
    const std::string topic = title.substr(0, title.find(": "));
    // Each category with another name overwrites the list, so the last of them remains. It is a
    // real category of the programme, so checkIdentifiers accepts it and only checkSessions finds
    // that the session is not under its topic.
    for (const auto& category : programme["categories"]["list"].asArray())
        if (category["name"].asText() != topic)
            session.set("categories", fnd::Value::array({category["id"]}));

    ASSERT_TRUE(event->parseModulesJSON(modules, &parser, 4, &error));
    ASSERT_TRUE(context->save());
    checkIdentifiers(modules["modules"]);
    checkExhibitorsAndBooths();
    checkSessions(modules["infos"]);
    // Three faults must give exactly three findings, in the order in which the checks ran: menu
    // entry, exhibitor, session. The ASSERT also keeps the indexing below within the list.
    ASSERT_EQ(unresolved.size(), 3u);
    EXPECT_NE(unresolved[0].find("menu entry \"" + std::string(button["title"].asText()) +
                                 "\": no module with id \"nowhere\""),
              std::string::npos)
        << unresolved[0];
    EXPECT_NE(unresolved[1].find(", 9-99): its booth is \"1-1\" of \"Hall 1\""), std::string::npos) << unresolved[1];
    EXPECT_NE(unresolved[2].find("not in the category \"" + topic + "\""), std::string::npos) << unresolved[2];
    unresolved.clear();
}
