#include "tools/demoevent/Beacons.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/LinkURL.h"

#include <cstdio>
#include <cstdlib>

namespace demoevent {

using fnd::Value;

namespace {

// The region of the shipped configuration.
constexpr const char* kRegion = "76C3D322-3ADD-4CBB-87E5-5E587F9CBA52";

std::string beacon(int minor) {
    return std::string("beacon(") + kRegion + "_1_" + std::to_string(minor) + ")";
}

// A link of the demo event with its parameters sealed under the configuration's link key; a fixed IV keeps
// the generated event the same from one run to the next.
std::string sealedLink(const HVAppConfig& config, const std::string& route, Value params) {
    auto key = deepLinkKey(config);
    if (!key) {
        std::fprintf(stderr, "demoevent: the configuration has no link key\n");
        std::exit(1);
    }
    auto payload = AES256EncryptedString(Value::dictionary({{"params", std::move(params)}}).toJSON(), *key,
                                         std::vector<std::uint8_t>(16, 42));
    std::string escaped;
    for (char c : payload)
        escaped += c == '+'   ? std::string("%2B")
                   : c == '/' ? std::string("%2F")
                   : c == '=' ? std::string("%3D")
                              : std::string(1, c);
    return "sarvik://demo/42/" + route + "?q=" + escaped;
}

} // namespace

Value beaconModule(const std::string& infoPlist) {
    HVAppConfig config(infoPlist);
    auto notification = [&](const char* title, const char* message) {
        return sealedLink(config, "notification",
                          Value::dictionary({{"title", title}, {"message", message}}));
    };
    auto trigger = [](const char* id, const char* name, std::string action, std::string count,
                      std::vector<std::string> links) {
        Value actions = Value::array({});
        for (auto& link : links)
            actions.append(Value(link));
        return Value::dictionary({{"_id", id},
                                  {"name", name},
                                  {"triggerAction", action},
                                  {"triggerCount", count},
                                  {"actions", actions}});
    };
    return Value::array({Value::dictionary(
        {{"_id", "beacon"},
         {"elements",
          Value::dictionary(
              {{"list", Value::array({
                            // The sponsor's picture at the first pass of the entrance.
                            trigger("b1", "Entrance", beacon(1) + " && countE(0)", "",
                                    {sealedLink(config, "splash", Value::dictionary({{"time", 5}}))}),
                            // Twice by the hall's doors, then at its desk: a welcome.
                            trigger("b2", "Product hall", "countGE(2) && " + beacon(3),
                                    beacon(2) + " || " + beacon(3),
                                    {notification("Product hall", "Ask for a demonstration at any stand.")}),
                            // At most every ten minutes in the lounge: a reminder, then the sponsor.
                            trigger("b3", "Lounge", beacon(4) + " && interval(600)", "",
                                    {notification("Lounge", "Coffee is served until 6 pm."),
                                     sealedLink(config, "splash", Value::dictionary({{"time", 3}}))}),
                        })}})}})});
}

} // namespace demoevent
