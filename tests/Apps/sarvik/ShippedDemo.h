// The demo as the README starts it: the stand-in with the shipped events and the shipped configuration's
// keys, and the shipped configuration with its addresses moved from the stand-in's usual port to this run's.
#pragma once

#include "Base/Core/HVAppConfig.h"
#include "Base/UI/HVWebView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"
#include "tools/eventserver/EventServer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace shippeddemo {

inline constexpr const char* ShippedHost = "127.0.0.1:8642";

inline std::string shippedConfiguration() {
    std::ifstream in(SARVIK_SOURCE_DIR "/Resources/Info.plist");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text with every `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// `eventserver --events Resources --config Resources/Info.plist`, on a port of its own; null when it does
// not start (why in `error`).
inline std::unique_ptr<eventserver::EventServer> startStandIn(std::string& error) {
    HVAppConfig shipped(std::string(SARVIK_SOURCE_DIR "/Resources/Info.plist"));
    eventserver::Options options;
    options.eventsFolder = SARVIK_SOURCE_DIR "/Resources";
    options.apiKey3 = shipped.apiKey3();
    options.apiKey4 = shipped.apiKey4();
    options.attendeeAuthorization = shipped.authorization().value_or("");
    auto server = std::make_unique<eventserver::EventServer>(options);
    if (!server->start(&error))
        return nullptr;
    return server;
}

// The shipped configuration at `path`, every address of the stand-in moved to `server`.
inline void writeMovedConfiguration(const eventserver::EventServer& server,
                                    const std::filesystem::path& path) {
    std::ofstream(path) << replaced(shippedConfiguration(), ShippedHost,
                                    "127.0.0.1:" + std::to_string(server.port()));
}

// The shipped configuration at `path` with only its video player moved to `server`: the application's other
// servers stay where the configuration puts them.
inline void writeMovedPlayer(const eventserver::EventServer& server, const std::filesystem::path& path) {
    const std::string key = "<key>videoPlayer</key>";
    std::string text = shippedConfiguration();
    const auto at = text.find(key);
    const auto value = text.find(ShippedHost, at);
    if (at != std::string::npos && value != std::string::npos)
        text.replace(value, std::string(ShippedHost).size(), "127.0.0.1:" + std::to_string(server.port()));
    std::ofstream(path) << text;
}

// The web view the application's windows show (the last one of the view tree), or null.
inline std::shared_ptr<HVWebView> shownWebView() {
    std::shared_ptr<HVWebView> web;
    std::function<void(const ui::ViewPtr&)> look = [&](const ui::ViewPtr& view) {
        if (auto found = std::dynamic_pointer_cast<HVWebView>(view))
            web = found;
        for (const auto& sub : view->subviews())
            look(sub);
    };
    for (ui::Window* window : ui::Application::shared().windowsByLevel())
        look(window->shared_from_this());
    return web;
}

} // namespace shippeddemo
