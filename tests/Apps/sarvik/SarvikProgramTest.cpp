#include "Base/Core/HVAppConfig.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Device/BarcodeDecoder.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"
#include "tests/Apps/sarvik/ProgramRun.h"
#include "tests/Apps/sarvik/ShippedDemo.h"
#include "tests/XvfbServer.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using programrun::makeFolder;
using programrun::readText;
using programrun::run;

} // namespace

TEST(SarvikProgram, HeadlessScriptSavesScreenshotsAndTheViewTree) {
    auto folder = makeFolder();
    std::ofstream(folder / "steps.txt") << "launch\nscreenshot loading.png\nidle\nwait 5\ntap Accept\nmenu\n"
                                           "screenshot menu.png\ndump menu.txt\ntap Live\nwait 1\ndump live.txt\n"
                                           "tap \"No such thing\"\n";
    int status =
        run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--device", "ipad"},
            folder);
    std::string output = readText(folder / "output.txt");
    EXPECT_EQ(status, 1) << output; // the last step fails on purpose
    EXPECT_NE(output.find("FAILED 12: tap \"No such thing\" (nothing shows \"No such thing\")"), std::string::npos)
        << output;
    EXPECT_NE(output.find("ok 5: tap Accept"), std::string::npos) << output;
    EXPECT_NE(output.find("ok 6: menu"), std::string::npos) << output;
    EXPECT_NE(output.find("ok 7: screenshot menu.png"), std::string::npos) << output;
    for (const char* name : {"loading.png", "menu.png"}) {
        auto image = gfx::Image::fromFile((folder / name).string());
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->pixelWidth(), 1536); // an iPad at 2x
    }
    std::string tree = readText(folder / "menu.txt");
    EXPECT_NE(tree.find("Exhibitors"), std::string::npos) << tree; // the event menu's entries
    // On a pad, the pad menu: its strip under the panels' area.
    EXPECT_NE(tree.find("HVMenuGridIPadView"), std::string::npos) << tree;
    EXPECT_NE(tree.find("HVPanelsView"), std::string::npos) << tree;
    // "Live" lies on a later page of the strip: the strip turns to it, and its menu opens.
    EXPECT_NE(output.find("ok 9: tap Live"), std::string::npos) << output;
    std::string live = readText(folder / "live.txt");
    EXPECT_NE(live.find("\"Live news\""), std::string::npos) << live;
    EXPECT_NE(live.find("\"Social wall\""), std::string::npos) << live;
    // The home folder holds the event's store.
    EXPECT_TRUE(std::filesystem::exists(folder / "home" / "Caches" / "Sarvik" / "42" / "event.sqlite"));
    std::filesystem::remove_all(folder);
}

// The window's and the media files' libraries, and the tens they bring, are loaded when first needed: a
// headless start to the menu loads none of them, nor those of the map's GL, the camera, the calendar, the
// secret service, the spelling dictionaries, the browser engine, the cipher, the barcodes, JPEG pictures or
// the quick PNGs of screenshots.
TEST(SarvikProgram, AHeadlessStartToTheMenuLoadsNeitherSDLNorFFmpeg) {
    auto folder = makeFolder();
    std::ofstream(folder / "steps.txt") << "launch\nidle\nwait 5\ntap Accept\nmenu\n";
    int status = run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string()}, folder,
                     {"LD_DEBUG=files"});
    std::string output = readText(folder / "output.txt");
    EXPECT_EQ(status, 0) << output;
    // The program's own lines, which the loader begins with its process number: the sanitisers' symboliser,
    // started at the exit of a sanitised program, reports libraries of its own.
    std::string loaded;
    std::string programNumber;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::size_t start = line.find_first_not_of(' ');
        std::size_t colon = line.find(':');
        if (start == std::string::npos || colon == std::string::npos || colon <= start ||
            line.find_first_not_of("0123456789", start) != colon)
            continue;
        std::string number = line.substr(start, colon - start);
        if (programNumber.empty())
            programNumber = number;
        if (number == programNumber)
            loaded += line + "\n";
    }
    ASSERT_NE(loaded.find("libsqlite3"), std::string::npos) << "the loader reported no library";
    for (const char* library : {"libSDL2", "libavcodec", "libavformat", "libswscale", "libEGL", "libv4l2",
                                "libical", "libsecret", "libhunspell", "libwebkit2gtk", "libgtk-3",
                                "libjavascriptcoregtk", "libcrypto", "libZXing", "libjpeg", "libisal"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library;
    std::filesystem::remove_all(folder);
}

TEST(SarvikProgram, APushFromTheCommandLineIsOfferedOnceTheApplicationRuns) {
    auto folder = makeFolder();
    std::ofstream(folder / "push.json") << R"({"aps":{"alert":"Hall B opens at ten"},"a":{"a1":42}})";
    std::ofstream(folder / "steps.txt") << "launch\nidle\nwait 1\ndump push.txt\ntap Close\nwait 1\n";
    int status = run(
        {"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--push", "push.json"},
        folder);
    EXPECT_EQ(status, 0) << readText(folder / "output.txt");
    EXPECT_NE(readText(folder / "push.txt").find("Hall B opens at ten"), std::string::npos)
        << readText(folder / "push.txt");

    // A payload that is not a JSON object, or no file at all, stops the program before it starts.
    std::ofstream(folder / "bad.json") << "[1,2]";
    EXPECT_EQ(run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--push",
                   "bad.json"},
                  folder),
              2);
    EXPECT_EQ(run({"--headless", "--script", "steps.txt", "--push", "missing.json"}, folder), 1);
    // Nor does a payload larger than a push service carries.
    std::ofstream(folder / "large.json")
        << R"({"aps":{"alert":")" << std::string(1 << 20, 'A') << R"("},"a":{"a1":42}})";
    EXPECT_EQ(run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--push",
                   "large.json"},
                  folder),
              2);
    EXPECT_NE(readText(folder / "output.txt").find("the payload is larger than 4096 bytes"),
              std::string::npos)
        << readText(folder / "output.txt");
    // An endless device is refused, not read until memory runs out.
    EXPECT_EQ(run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--push",
                   "/dev/zero"},
                  folder),
              1);
    EXPECT_NE(readText(folder / "output.txt").find("cannot read /dev/zero: not a regular file"),
              std::string::npos)
        << readText(folder / "output.txt");
    std::filesystem::remove_all(folder);
}

// A first start on a disk of 2 MB (a file system of its own, mounted in a namespace of the test's own): the
// import cannot be saved, the visitor is told that storage is full, and the space the import took is given
// back. Skipped where the system allows no such namespace.
TEST(SarvikProgram, AFirstStartOnAFullDiskSaysSoAndGivesTheSpaceBack) {
    auto folder = makeFolder();
    std::filesystem::create_directories(folder / "home");
    std::ofstream(folder / "steps.txt") << "launch\nidle\nwait 5\nidle\ndump full.txt\n";
    std::ofstream(folder / "small-disk.sh") << "mount -t tmpfs -o size=2m tmpfs home || exit 77\n"
                                               "\"$1\" --headless --script steps.txt --home home\n"
                                               "status=$?\n"
                                               "for f in home/Caches/Sarvik/42/event.sqlite*; do echo \"$f "
                                               "$(stat -c %s \"$f\")\"; done > sizes.txt\n"
                                               "df -k home | tail -n 1 | awk '{print $4}' > free.txt\n"
                                               "exit $status\n";
    const int status = run({"-rm", "sh", "small-disk.sh", SARVIK_PROGRAM}, folder, {}, "/usr/bin/unshare");
    const std::string output = readText(folder / "output.txt");
    if (status == 77 || (status == 1 && output.find("unshare:") != std::string::npos))
        GTEST_SKIP() << "no mount namespace here: " << output;
    const std::string shown = readText(folder / "full.txt");
    EXPECT_NE(shown.find("this device's storage is full"), std::string::npos) << shown << output;
    EXPECT_EQ(shown.find("Check your connection"), std::string::npos) << shown;
    EXPECT_NE(output.find("database or disk is full"), std::string::npos) << output;
    // No WAL of the failed import is left, and most of the disk is free again.
    const std::string sizes = readText(folder / "sizes.txt");
    if (auto wal = sizes.find("event.sqlite-wal "); wal != std::string::npos)
        EXPECT_EQ(sizes.substr(wal + 17, 2), "0\n") << sizes;
    EXPECT_GE(std::stoi("0" + readText(folder / "free.txt")), 1024) << sizes;
    std::filesystem::remove_all(folder);
}

TEST(SarvikProgram, TheWindowShowsTheMenuUnderXvfb) {
    testsupport::XvfbServer server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    auto folder = makeFolder();
    // The demo event's disclaimer was accepted before, so the menu follows the splash and the sponsor.
    std::string title = "Welcome", content = "This demo event is imaginary: every name in it is invented.";
    fnd::Value defaults =
        fnd::Value::dictionary({{"HVSplashViewControllerDisclaimerCheck", crypto::md5Hex(title + content)}});
    std::filesystem::create_directories(folder / "home");
    ASSERT_TRUE(fnd::writePropertyList(defaults, folder / "home" / "defaults.plist"));
    int status = run({"--home", (folder / "home").string(), "--window-screenshot", "window.png"}, folder,
                     {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software"});
    EXPECT_EQ(status, 0) << readText(folder / "output.txt");
    auto image = gfx::Image::fromFile((folder / "window.png").string());
    ASSERT_TRUE(image);
    ASSERT_GT(image->pixelWidth(), 0);
    EXPECT_NEAR(double(image->pixelHeight()) / image->pixelWidth(), 568.0 / 320.0, 0.01); // the phone
    std::filesystem::remove_all(folder);
}

TEST(SarvikProgram, TheSimulatedCameraOfTheCommandLineReadsACodeEndToEnd) {
    auto folder = makeFolder();
    // A blank sheet first, then a contact card's code shown by the script.
    ASSERT_TRUE(gfx::Image::filled(640, 480, gfx::Color::white())->writePNG((folder / "blank.png").string()));
    auto code = device::encodeBarcode("MECARD:N:Lindqvist,Maja;TEL:+46 8 555 01 01;EMAIL:maja@fair.example;;",
                                      device::BarcodeSymbology::QRCode, 360, 360);
    ASSERT_TRUE(code);
    auto frame = device::frameWithBarcodeBitmap(*code);
    ASSERT_TRUE(frame && frame->image()->writePNG((folder / "card.png").string()));
    std::ofstream(folder / "steps.txt") << "launch\nidle\nwait 5\ntap Accept\nmenu\ntap Scan\nwait 1\n"
                                           "dump reader.txt\ncamera card.png\nwait 1\ndump read.txt\nwait 4\n"
                                           "dump closed.txt\n";
    int status = run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(),
                      "--camera-source", "torch:blank.png"},
                     folder);
    EXPECT_EQ(status, 0) << readText(folder / "output.txt");
    std::string reader = readText(folder / "reader.txt");
    EXPECT_NE(reader.find("HVBarCodeOverlayView"), std::string::npos) << reader;
    EXPECT_NE(reader.find("light-off"), std::string::npos) << reader; // the declared torch
    EXPECT_NE(readText(folder / "read.txt").find("The card was added to your contacts."), std::string::npos) << readText(folder / "read.txt");
    EXPECT_EQ(readText(folder / "closed.txt").find("HVBarCodeOverlayView"), std::string::npos);

    // A source that cannot be shown stops the program before it starts.
    EXPECT_EQ(run({"--headless", "--script", "steps.txt", "--camera-source", "missing.png"}, folder), 2);
    EXPECT_NE(readText(folder / "output.txt").find("missing.png"), std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(SarvikProgram, TheMenusMediaEntryLeadsToThePagerHeadless) {
    auto folder = makeFolder();
    // The menu's "Media" button by its name (its title lies below it, where a tap does nothing), then the
    // first day's morning and its first picture.
    std::ofstream(folder / "steps.txt") << "launch\nidle\nwait 5\ntap Accept\nmenu\ntap Media\nwait 1\n"
                                           "dump media.txt\ntap \"Day 1\"\nwait 1\ntap Morning\nwait 1\n"
                                           "dump grid.txt\ntap 39,103\nwait 1\ndump pager.txt\n";
    int status = run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string()}, folder);
    EXPECT_EQ(status, 0) << readText(folder / "output.txt");
    std::string media = readText(folder / "media.txt");
    for (const char* tab : {"PHOTOS", "VIDEOS", "FILES", "Day 1"})
        EXPECT_NE(media.find(tab), std::string::npos) << tab << "\n" << media;
    EXPECT_NE(readText(folder / "grid.txt").find("Picture 24"), std::string::npos)
        << readText(folder / "grid.txt");
    EXPECT_NE(readText(folder / "pager.txt").find("Picture 9, 1 / 4"), std::string::npos)
        << readText(folder / "pager.txt");
    std::filesystem::remove_all(folder);
}

// On a pad the hall map takes the whole panels' area over the maps list, where a drag pans the plan: its
// bar's back button closes it, back to the list.
TEST(SarvikProgram, TheHallMapOnAPadGoesBackToTheMapsList) {
    auto folder = makeFolder();
    std::ofstream(folder / "steps.txt") << "launch\nidle\nwait 5\ntap Accept\nmenu\ntap Map\nwait 1\n"
                                           "tap \"Hall 1\"\nwait 1\ndump hall.txt\ntap back\nwait 1\n"
                                           "dump maps.txt\n";
    int status =
        run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--device", "ipad"},
            folder);
    EXPECT_EQ(status, 0) << readText(folder / "output.txt");
    EXPECT_NE(readText(folder / "hall.txt").find("HVMapGLView"), std::string::npos)
        << readText(folder / "hall.txt");
    const std::string maps = readText(folder / "maps.txt");
    EXPECT_EQ(maps.find("HVMapGLView"), std::string::npos) << maps;
    EXPECT_NE(maps.find("\"Hall 2\""), std::string::npos) << maps;
    std::filesystem::remove_all(folder);
}

// The demo's networking home and badge headless: the home, entered as a guest, shows the stand-in's counters;
// the badge typed into the form is looked up at the stand-in's badge service and shown, and from then on the
// menu's networking entry opens the card form filled from the badge.
TEST(SarvikProgram, TheDemoNetworkingHomeAndBadgeReachTheStandIn) {
    auto folder = makeFolder();
    HVAppConfig shipped(std::string(SARVIK_SOURCE_DIR "/Resources/Info.plist"));
    eventserver::Options options;
    options.apiKey3 = shipped.apiKey3();
    options.apiKey4 = shipped.apiKey4();
    eventserver::EventServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    // The demo event and the shipped configuration, their server addresses moved to this stand-in.
    const std::string shippedHost = "127.0.0.1:8642", host = "127.0.0.1:" + std::to_string(server.port());
    auto moved = [&](std::string text) {
        for (std::size_t at = text.find(shippedHost); at != std::string::npos;
             at = text.find(shippedHost, at))
            text.replace(at, shippedHost.size(), host);
        return text;
    };
    auto event = eventserver::EventServer::loadEventFolder(SARVIK_SOURCE_DIR "/Resources/Event42", &error);
    ASSERT_TRUE(event) << error;
    // A newer version than the shipped one, so that the application takes it.
    event->modulesJSON = moved(event->modulesJSON);
    ASSERT_EQ(event->modulesJSON.rfind("{\"version\":1,", 0), 0u);
    event->modulesJSON.replace(0, 12, "{\"version\":2");
    server.publish(42, std::move(*event));
    server.networking().setCounters(R"({"whothere":7,"msge":2})");
    std::ofstream(folder / "Info.plist") << moved(readText(SARVIK_SOURCE_DIR "/Resources/Info.plist"));

    std::ofstream(folder / "steps.txt")
        << "launch\nidle\nwait 5\ntap Accept\nmenu\ntap Networking\nwait 1\ntap Guest\nwait 1\nidle\nwait 1\n"
           "dump home.txt\ntap home\nwait 1\ntap Badge\nwait 1\ntap Number\ntype 1042\ntap Submit\nidle\n"
           "wait 1\ndump badge.txt\ntap home\nwait 1\ntap Networking\nwait 1\ndump card.txt\n";
    int status = run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--config",
                      (folder / "Info.plist").string()},
                     folder);
    EXPECT_EQ(status, 0) << readText(folder / "output.txt");
    // The home: its entries with the counters the stand-in gave.
    EXPECT_EQ(server.requests("/api/data/countntwg").size(), 1u);
    std::string home = readText(folder / "home.txt");
    for (const char* shown : {"\"Who is there\"", "\"7\"", "\"Messages\"", "\"2\"", "\"Business card\""})
        EXPECT_NE(home.find(shown), std::string::npos) << shown << "\n" << home;
    // The badge: one lookup by the module's method with the typed number, then the badge screen.
    auto lookups = server.requests(eventserver::NetworkingAPI::badgePath);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].method, "GET");
    EXPECT_EQ(lookups[0].queryValues()["badge"], "1042");
    std::string badge = readText(folder / "badge.txt");
    for (const char* shown : {"HVBarCodeView", "\"1042\"", "\"Camille Moreau\"", "\"Modify\""})
        EXPECT_NE(badge.find(shown), std::string::npos) << shown << "\n" << badge;
    std::string card = readText(folder / "card.txt");
    for (const char* shown : {"\"My card\"", "\"1042\" [Badge]", "\"Atelier Moreau\" [Company]"})
        EXPECT_NE(card.find(shown), std::string::npos) << shown << "\n" << card;
    server.stop();
    std::filesystem::remove_all(folder);
}

// The demo's agenda headless: the menu's My agenda asks for the provider's account, which the stand-in knows,
// and shows the agenda's first day with its overlapping meetings.
TEST(SarvikProgram, TheDemoAgendaSignsInAtTheStandIn) {
    auto folder = makeFolder();
    HVAppConfig shipped(std::string(SARVIK_SOURCE_DIR "/Resources/Info.plist"));
    eventserver::Options options;
    options.eventsFolder = SARVIK_SOURCE_DIR "/Resources";
    options.apiKey3 = shipped.apiKey3();
    options.apiKey4 = shipped.apiKey4();
    eventserver::EventServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    // The shipped configuration, its servers moved to this stand-in.
    std::string plist = readText(SARVIK_SOURCE_DIR "/Resources/Info.plist");
    for (std::size_t at = plist.find("127.0.0.1:8642"); at != std::string::npos; at = plist.find("127.0.0.1:8642", at))
        plist.replace(at, 14, "127.0.0.1:" + std::to_string(server.port()));
    std::ofstream(folder / "Info.plist") << plist;
    std::ofstream(folder / "steps.txt")
        << "launch\nidle\nwait 5\ntap Accept\nwait 1\ntap \"My agenda\"\nwait 2\ntap E-mail\n"
           "type visitor@demo.sarvik.example\ntap Password\ntype demo\nwait 0.5\ntap \"Sign in\"\nwait 3\n"
           "tap \"Fair meetings\"\nwait 2\ndump agenda.txt\n";
    int status = run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--config",
                      (folder / "Info.plist").string()},
                     folder);
    std::string output = readText(folder / "output.txt");
    EXPECT_EQ(status, 0) << output;
    ASSERT_EQ(server.requests("auth/login").size(), 1u);
    EXPECT_EQ(server.requests("auth/login")[0].formValues()["driver"], "demo");
    std::string tree = readText(folder / "agenda.txt");
    for (const char* shown : {"HVMyAgendaView", "Welcome coffee", "Meeting at the stand", "Supplier talk"})
        EXPECT_NE(tree.find(shown), std::string::npos) << shown << "\n" << tree;
    server.stop();
    std::filesystem::remove_all(folder);
}

// Beacons headless: with beacons on in the configuration, the script's beacon steps walk into the entrance
// of the demo event, whose trigger shows the sponsor window; the screenshot shows it.
TEST(SarvikProgram, BeaconStepsFireTheDemoEntranceTrigger) {
    auto folder = makeFolder();
    std::string plist = readText(SARVIK_SOURCE_DIR "/Resources/Info.plist");
    // No server: nothing listens on port 1.
    for (std::size_t at = plist.find("127.0.0.1:8642"); at != std::string::npos;
         at = plist.find("127.0.0.1:8642", at))
        plist.replace(at, 14, "127.0.0.1:1");
    const auto beacons = plist.find("<key>beacons</key>");
    ASSERT_NE(beacons, std::string::npos);
    const auto off = plist.find("<false/>", beacons);
    ASSERT_NE(off, std::string::npos);
    plist.replace(off, 8, "<true/>");
    std::ofstream(folder / "Info.plist") << plist;
    std::ofstream(folder / "steps.txt")
        << "launch\nidle\nwait 5\ntap Accept\nwait 1\nbeacon enter\nwait 0.5\n"
           "beacon range 76C3D322-3ADD-4CBB-87E5-5E587F9CBA52_1_1\nwait 0.5\nscreenshot beacon.png\ndump "
           "beacon.txt\n";
    int status = run({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(), "--config",
                      (folder / "Info.plist").string()},
                     folder);
    std::string output = readText(folder / "output.txt");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Beacon(s) in range: 76C3D322-3ADD-4CBB-87E5-5E587F9CBA52_1_1."), std::string::npos)
        << output;
    std::string tree = readText(folder / "beacon.txt");
    EXPECT_NE(tree.find("HVSponsorWindow"), std::string::npos) << tree;
    EXPECT_TRUE(std::filesystem::exists(folder / "beacon.png"));
    // A bad step fails the script.
    std::ofstream(folder / "bad.txt") << "launch\nbeacon teleport\n";
    EXPECT_EQ(run({"--headless", "--script", "bad.txt", "--home", (folder / "home").string()}, folder), 1);

    // The same walk from a file of timed lines; a file that does not read stops the program.
    std::ofstream(folder / "walk.txt")
        << "# the entrance\n0 enter\n15 range 76C3D322-3ADD-4CBB-87E5-5E587F9CBA52_1_1\n";
    std::ofstream(folder / "menu.txt") << "launch\nidle\nwait 5\ntap Accept\nwait 12\ndump walked.txt\n";
    std::filesystem::remove_all(folder / "home");
    status = run({"--headless", "--script", "menu.txt", "--home", (folder / "home").string(), "--config",
                  (folder / "Info.plist").string(), "--beacons", "walk.txt"},
                 folder);
    output = readText(folder / "output.txt");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(readText(folder / "walked.txt").find("HVSponsorWindow"), std::string::npos) << output;
    std::ofstream(folder / "lost.txt") << "0 enter\nlater exit\n";
    EXPECT_EQ(run({"--headless", "--script", "menu.txt", "--beacons", "lost.txt"}, folder), 2);
    std::filesystem::remove_all(folder);
}

// The demo's video headless, the demo started as the README starts it: the browser engine draws on a display
// of its own, which each of its processes finds (the environment names a display that is not there), and the
// video plays on the player the configuration names, which tells the stand-in so.
TEST(SarvikProgram, TheDemoVideoPlaysHeadlessOnTheEnginesOwnDisplay) {
    auto folder = makeFolder();
    std::string error;
    auto server = shippeddemo::startStandIn(error);
    ASSERT_TRUE(server) << error;
    shippeddemo::writeMovedConfiguration(*server, folder / "Info.plist");
    // The last step keeps the program at work until the test has seen the video play.
    std::ofstream(folder / "steps.txt")
        << "launch\nidle\nwait 5\ntap Accept\nmenu\ntap Media\nwait 1\ntap VIDEOS\nwait 1\ntap \"Day 1\"\n"
           "wait 1\ntap Afternoon\nwait 1\ntap \"Movie 6\"\nidle\nwait 3600\n";
    pid_t program =
        programrun::start({"--headless", "--script", "steps.txt", "--home", (folder / "home").string(),
                           "--config", (folder / "Info.plist").string()},
                          folder, {"DISPLAY=:987"});
    ASSERT_GT(program, 0);
    // The stand-in wakes this loop with each request it takes.
    bool played = fnd::RunLoop::main().runUntil(
        [&] {
            siginfo_t ended{};
            return !server->requests("/web/playing/fair").empty() ||
                   (waitid(P_PID, id_t(program), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    ended.si_pid == program);
        },
        300);
    kill(program, SIGTERM);
    programrun::finish(program);
    std::string output = readText(folder / "output.txt");
    EXPECT_TRUE(played && !server->requests("/web/playing/fair").empty()) << output;
    EXPECT_EQ(server->requests("/embed/fair").size(), 1u) << output;
    EXPECT_EQ(output.find("cannot open display"), std::string::npos) << output;
    server->stop();
    std::filesystem::remove_all(folder);
}

namespace {

// A visitor's walk of the demo event against the stand-in: the menu's top bar, the vote's page, the about
// page, a speaker's name, a news item's sign-in closed and refused, the agenda after its sign-in, a live page
// the server does not have at first and that is tried again, and the badge. The pad walks the same paths
// through its panels and popovers.
std::string visitorWalkSteps(bool pad) {
    // On a phone the pages are pushed over the menu and "home" goes back to it; on a pad the menu stays,
    // and a tap beside the options panel closes it.
    const std::string home = pad ? "" : "tap home\nwait 1\n";
    return "launch\nidle\nwait 5\ntap Accept\nmenu\n"
           // The top bar: the search opens the options panel with its search field, a tap beside closes it.
           "tap Search\nwait 1\ndump search.txt\ntap " +
           std::string(pad ? "100,500" : "10,300") +
           "\nwait 1\n"
           // The interaction page, as a sheet, and the about page of the info button.
           "tap Interact\nidle\nwait 1\ndump interact.txt\ntap close\nwait 1\n"
           "tap info\nwait 1\ndump about.txt\ntap close\nwait 1\n"
           // A speaker's card from the name under the photos.
           "tap Speakers\nwait 1\ntap \"Alice Moreau\"\nwait 1\ndump speaker.txt\n" +
           home +
           // News: the filter menu that opens by itself the first time takes the first tap. The item asks
           // for the attendee's sign-in, which closes; then a wrong password.
           "tap News\nidle\nwait 1\ndump news.txt\ntap \"Update Indigo\"\nwait 1\ntap \"Update "
           "Indigo\"\nidle\n"
           "wait 1\ndump signin.txt\ntap close\nidle\nwait 1\ndump closed.txt\n" +
           (pad ? "" : "tap back\nwait 1\n") +
           "tap \"Update Rivet\"\nidle\nwait 1\ntap Email\ntype ada@example.org\ntap Password\ntype wrong\n"
           "tap Submit\nidle\nwait 1\ndump refused.txt\ntap OK\nwait 1\ntap close\nwait 1\n" +
           home +
           // The agenda: signed in, its groups offered in the options panel, then the day.
           "tap \"My agenda\"\nwait 2\ntap E-mail\ntype visitor@demo.sarvik.example\ntap Password\ntype "
           "demo\n"
           "tap \"Sign in\"\nidle\nwait 2\ndump agenda.txt\ntap \"Fair meetings\"\nwait 1\ndump day.txt\n" +
           home +
           // Live: the social wall fails once, says so, and its retry asks again.
           "tap Live\nidle\nwait 1\n" + (pad ? "tap \"Social wall\"\nidle\nwait 1\n" : "") +
           "dump live.txt\ntap Retry\nidle\nwait 1\n" + home +
           // The badge, the grid's last entry of its page.
           "tap Badge\nwait 1\ndump badge.txt\n";
}

void walkOfAVisitor(const char* device) {
    auto folder = makeFolder();
    std::string error;
    auto standIn = shippeddemo::startStandIn(error);
    ASSERT_TRUE(standIn) << error;
    eventserver::EventServer& server = *standIn;
    server.addFault({eventserver::Fault::Kind::Status, "/webview/live/twitter", 404, "", 0, 1});
    shippeddemo::writeMovedConfiguration(server, folder / "Info.plist");
    const bool pad = std::string(device) == "ipad";
    std::ofstream(folder / "steps.txt") << visitorWalkSteps(pad);
    int status = run({"--headless", "--script", "steps.txt", "--device", device, "--home",
                      (folder / "home").string(), "--config", (folder / "Info.plist").string()},
                     folder);
    std::string output = readText(folder / "output.txt");
    EXPECT_EQ(status, 0) << output;
    auto dump = [&](const char* name) { return readText(folder / name); };
    auto shows = [&](const char* name, std::initializer_list<const char*> texts) {
        std::string tree = dump(name);
        for (const char* text : texts)
            EXPECT_NE(tree.find(text), std::string::npos) << name << ": " << text << "\n" << tree;
    };
    shows("search.txt", {"[Global search]"});
    // The vote's page of the configuration's server, as the stand-in serves it.
    shows("interact.txt", {"\"Interact\"", "Best stand of the fair"});
    EXPECT_EQ(dump("interact.txt").find("Not found"), std::string::npos) << dump("interact.txt");
    shows("about.txt", {"\"Acknowledgements\"", "Sarvik takes the event with you"});
    EXPECT_EQ(dump("about.txt").find("about_content"), std::string::npos);
    shows("speaker.txt", {"\"speaker45@demo.sarvik.example\""});
    shows("news.txt", {"DropDownMenu"});
    shows("signin.txt", {"\"Sign in\"", "[Password]"});
    // Closed, the sign-in stays closed over the item, whose counters were asked for once.
    EXPECT_EQ(dump("closed.txt").find("[Password]"), std::string::npos) << dump("closed.txt");
    std::size_t counters = 0;
    for (const auto& request : server.requests())
        counters += request.path.rfind("/v1.1/social/lns-news/", 0) == 0;
    EXPECT_EQ(counters, 2u) << "one for each item opened";
    shows("refused.txt", {"\"The password is not correct.\"", "[Password]"});
    shows("agenda.txt", {"\"Fair meetings\"", "\"Team schedule\""});
    shows("day.txt", {"HVMyAgendaView", "\"Welcome coffee\""});
    // A phone shows the live pages as tabs under the module's name, a pad the chosen page as a panel.
    // The page the server does not have (404) is told as such.
    shows("live.txt", {pad ? "\"Social wall\"" : "\"Live\"",
                       "\"This page could not be found. It may have been moved or removed.\""});
    EXPECT_EQ(server.requests("/webview/live/twitter").size(), 2u) << "the page and its retry";
    shows("badge.txt", {"[Number]"});
    server.stop();
    std::filesystem::remove_all(folder);
}

} // namespace

TEST(SarvikProgram, AVisitorsWalkOnAPhoneEndsWhereTheVisitorExpects) {
    walkOfAVisitor("iphone");
}

TEST(SarvikProgram, AVisitorsWalkOnAPadEndsWhereTheVisitorExpects) {
    walkOfAVisitor("ipad");
}
