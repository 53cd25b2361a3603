// eventserver: serves the events of a folder as the organiser's servers would, on 127.0.0.1.
#include "Base/Core/HVAppConfig.h"
#include "tools/eventserver/EventServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Only prints; the callers choose the exit status. It writes to stderr because stdout carries the
// server's address.
void usage() {
    std::fprintf(
        stderr,
        "usage: eventserver --events FOLDER [--port N] [--config PLIST | --keys FILE] [--timestamp SECONDS]\n"
        "                   [--admin]\n"
        "  FOLDER holds Event<id> folders (Event.json, Modules.json, plain or bzip2, and files).\n"
        "  --port defaults to 8642, the port of the shipped configuration's servers.\n"
        "  PLIST is the application's configuration (Resources/Info.plist): its API keys and its attendee\n"
        "  client are accepted, and the social networks' keys by its stand-ins of those networks.\n"
        "  FILE holds the accepted Api-Key values as lines apiKey3=... and apiKey4=...;\n"
        "  without it they are read from SARVIK_API_KEY3 and SARVIK_API_KEY4.\n"
        "  --admin serves /_admin/requests, /_admin/faults, /_admin/publish, /_admin/attendee/accounts\n"
        "  (email, password, confirmed) and /_admin/attendee/expire.\n");
}

// False means the file could not be opened. A key without a line in the file keeps the value it
// had, and a repeated line overrides the earlier one.
bool readKeys(const std::string& path, eventserver::Options& options) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // The prefix has 8 characters, so "apiKey3=abc" gives "abc"; the rest of the line counts,
        // trailing spaces included.
        if (line.rfind("apiKey3=", 0) == 0)
            options.apiKey3 = line.substr(8);
        else if (line.rfind("apiKey4=", 0) == 0)
            options.apiKey4 = line.substr(8);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    eventserver::Options options;
    std::optional<HVSocialNetworkSettings> social;
    options.log = true;
    options.port = 8642;
    // The environment is read before the arguments, so --keys and --config can override it. getenv
    // gives null for an unset variable, which must not be assigned to a string.
    if (const char* key = std::getenv("SARVIK_API_KEY3"))
        options.apiKey3 = key;
    if (const char* key = std::getenv("SARVIK_API_KEY4"))
        options.apiKey4 = key;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the option's value and moves i past it, so that the loop does not read the value
        // as an option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // std::stoi and std::stoll throw when no number can be read or it is out of range, so
        // "--port abc" ends in the usage text and status 2.
        try {
            if (arg == "--events")
                options.eventsFolder = next();
            else if (arg == "--port")
                options.port = std::stoi(next());
            else if (arg == "--timestamp")
                options.timestamp = std::stoll(next());
            else if (arg == "--admin")
                options.admin = true;
            else if (arg == "--config") {
                // config ends with this branch, so what is needed later is stored outside it;
                // social waits there until the server exists.
                HVAppConfig config(next());
                options.apiKey3 = config.apiKey3();
                options.apiKey4 = config.apiKey4();
                options.attendeeAuthorization = config.authorization().value_or("");
                social = config.socialNetworks();
            } else if (arg == "--keys") {
                std::string path = next();
                if (!readKeys(path, options)) {
                    std::fprintf(stderr, "eventserver: cannot read %s\n", path.c_str());
                    return 1;
                }
            } else {
                usage();
                return arg == "--help" ? 0 : 2;
            }
        } catch (...) {
            usage();
            return 2;
        }
    }
    // Only a warning: the server still starts.
    if (options.apiKey3.empty() || options.apiKey4.empty())
        std::fprintf(stderr, "eventserver: no API key given; every API request will be refused\n");

    // Blocking has to come before the server starts its threads. A thread with SIGTERM unblocked
    // could receive it, and the default action would end the process without server.stop().
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the server's threads inherit the mask

    eventserver::EventServer server(options);
    // The configuration's keys of the outside networks are the ones the stand-in's provider knows.
    if (social) {
        // Registered before start, so the first request already finds these keys.
        server.socialNetworks().addConsumer(social->twitterConsumerKey, social->twitterConsumerSecret);
        server.socialNetworks().addConsumer(social->linkedInConsumerKey, social->linkedInConsumerSecret);
        server.socialNetworks().setFacebookAppId(social->facebookAppId);
    }
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "eventserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.baseURL().c_str());
    // stdout is fully buffered when it is a pipe, so without the flush a program reading the
    // address could wait while this one sleeps in sigwait.
    std::fflush(stdout);
    int signal = 0;
    // Takes the signal without a handler, so stop runs as ordinary code, free of a handler's
    // limits. A signal that came during start is still pending and ends the wait at once.
    sigwait(&signals, &signal);
    server.stop();
    return 0;
}
