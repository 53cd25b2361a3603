/*
 * Builds the settings of the event's user-facing modules as one dictionary, keyed by module name.
 * Most entries are literals passed through the local helper `one`, which gives them their common
 * form: a list holding a single module that carries its own "_id". The photo booth takes its
 * frames from photoBoothFrameNames, and the beacon entry comes from beaconModule.
 */
#include "tools/demoevent/UserDataModules.h"

#include "tools/demoevent/Beacons.h"
#include "tools/demoevent/PhotoBoothFrames.h"

namespace demoevent {

using fnd::Value;

namespace {

// The photo booth's overlays: the frames drawn by PhotoBoothFrames.
Value boothFrames(const std::function<std::string(const std::string&)>& url) {
    // The list follows the order of photoBoothFrameNames, the same names under which
    // drawPhotoBoothFrames saves its pictures. A frame added there therefore appears here without
    // a change, with its file name turned into an address by the caller's `url`.
    auto frames = Value::array({});
    for (const auto& name : photoBoothFrameNames())
        frames.append(Value::dictionary({{"url", url(name)}}));
    return frames;
}

} // namespace

// The `url` function is called once for each photo booth frame, during this call. The other
// addresses below are written out in full and do not pass through it, so a change of the caller's
// base address leaves them as they are.
Value userDataModules(const std::function<std::string(const std::string&)>& url) {
    // Takes the module by value, so "_id" is set on the helper's own copy before that is wrapped
    // in a list of one.
    auto one = [](const char* id, Value module) {
        module.set("_id", id);
        return Value::array({module});
    };
    // The name of each module built with `one` is written twice, as the dictionary key and as the
    // argument that becomes "_id"; renaming a module means changing both. The beacon entry
    // bypasses the helper, so its form and any "_id" are up to beaconModule. SARVIK_INFO_PLIST has
    // to be defined by a header or the build for this to compile.
    return Value::dictionary({
        {"weblink", one("weblink", Value::dictionary({{"link", "https://tickets.demo.sarvik.example/"}}))},
        {"wwwlink", one("wwwlink", Value::dictionary({{"link", "https://www.demo.sarvik.example/"}}))},
        {"photobooth",
         one("photobooth",
             Value::dictionary(
                 {{"tp", "photobooth"},
                  {"settings",
                   Value::dictionary({{"sendPicture", "shared"},
                                      {"cguPhotomaton", 1},
                                      {"cguPhotomatonText", "Pictures are shown on the fair's wall."},
                                      {"introPhotomaton", 1},
                                      {"introPhotomatonText", "Pick a frame and smile."},
                                      {"tabPicture", boothFrames(url)}})}}))},
        {"visit", one("visit", Value::dictionary({{"driver", "bookmark_tarn"},
                                                  {"report", true},
                                                  {"mailbtn", true},
                                                  {"mailtxt", "Send me the exhibitors' news"},
                                                  {"cniltxt", "Your data stays with the organiser."},
                                                  {"connectMsg", "Log in with your visitor account."}}))},
        // The badge service of the organiser-server stand-in, at the shipped configuration's server address.
        {"badge", one("badge", Value::dictionary({{"url", "http://127.0.0.1:8642/badge/techevent"},
                                                  {"method", "get"},
                                                  {"params", "event=42&lang=en"},
                                                  {"input", "badge"},
                                                  {"type", "techevent"},
                                                  {"codetype", "CODE39"}}))},
        {"live", one("live", Value::dictionary(
                                 {{"twitter", Value::dictionary({{"name", "Social wall"}, {"order", 1}})},
                                  {"news", Value::dictionary({{"name", "Live news"}, {"order", 2}})},
                                  {"wall", Value::dictionary({{"name", "Message wall"}, {"order", 3}})}}))},
        {"networking",
         one("networking",
             Value::dictionary(
                 {{"connect", Value::array({"card", "guest"})},
                  {"gps", 500},
                  {"mailbtn", true},
                  {"mailtxt", "Share my card with exhibitors"},
                  {"items",
                   Value::array({Value::dictionary({{"title", "Who is there"}, {"type", "whothere"}}),
                                 Value::dictionary({{"title", "Who is coming"}, {"type", "whogo"}})})}}))},
        {"myagenda",
         one("myagenda",
             Value::dictionary(
                 {{"params",
                   Value::dictionary({{"driver", "demo"},
                                      {"help", "Log in with your meeting planner account."},
                                      {"form", Value::array({Value::dictionary({{"fieldId", "login"},
                                                                                {"name", "E-mail"},
                                                                                {"type", "EMAIL"}}),
                                                             Value::dictionary({{"fieldId", "password"},
                                                                                {"name", "Password"},
                                                                                {"type", "ALNUM"},
                                                                                {"secure", true}})})}})}}))},
        {"beacon", beaconModule(SARVIK_INFO_PLIST)},
    });
}

} // namespace demoevent
