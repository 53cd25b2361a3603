// A configuration, a device and the organiser-server stand-in for tests of requests and connections.
#pragma once

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/TimeZone.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Records every callback of the connections it is the delegate of.
struct RecordingDelegate : HVConnectionDelegate {
    // Holds only the two endings, "finish" and "fail", so a load that ended once leaves exactly
    // one entry; progress goes to ratios instead.
    std::vector<std::string> calls;
    std::vector<double> ratios;
    std::optional<net::Error> error;
    // Set by both endings, and nothing here puts it back to false. Give each send() a fresh
    // delegate, because with a used one the wait would be over at once.
    bool done = false;

    void connectionDidFinishLoading(HVConnection&) override {
        calls.push_back("finish");
        done = true;
    }
    void connectionDidFailWithError(HVConnection&, const net::Error& e) override {
        calls.push_back("fail");
        error = e;
        done = true;
    }
    void connectionDidLoadRatio(HVConnection&, double ratio) override { ratios.push_back(ratio); }
};

// A phone of 320 x 480 points at scale 2 with a fixed identity, speaking the language in the region.
inline HVDeviceSources testDeviceSources(std::string language, std::string region) {
    HVDeviceSources sources;
    sources.vendorIdentifier = [] { return std::string("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"); };
    sources.model = [] { return std::string("Test Board"); };
    sources.systemVersion = [] { return std::string("12"); };
    // The parameters are captured by copy because the closures outlive this function.
    sources.preferredLanguages = [language] { return std::vector<std::string>{language}; };
    sources.localeRegion = [region] { return region; };
    sources.screen = [] { return HVScreenDescription{{320, 480}, 2, std::nullopt}; };
    return sources;
}

// The configuration of event 42 whose servers of both versions are at the base address, with fixed keys.
inline fnd::Value testConfigInfo(const std::string& base) {
    // Both version keys point at the same base, so one server answers for either. Only the
    // addresses depend on base, which lets SetUp build the configuration twice and expect equal
    // keys.
    fnd::Value sarvik = fnd::Value::dictionary({
        {"eventId", 42},
        {"apiVersion", "1.1"},
        {"server", fnd::Value::dictionary({{"3", base}, {"4", base}})},
        {"secrets", fnd::Value::dictionary({{"apiKey3Seed", "abcdefghijklmnopqrstuvwxyz012345"},
                                            {"apiKey4", "K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K"}})},
    });
    return fnd::Value::dictionary({{"CFBundleShortVersionString", "2.5"},
                                   {"CFBundleIdentifier", "com.sarvik.tests"},
                                   {"Sarvik", sarvik}});
}

class NetworkTest : public ::testing::Test {
protected:
    // The server needs the keys before it starts, and its address is known only afterwards. So a
    // first configuration with a throwaway address supplies the keys, and a second one, built from
    // the server's real address, replaces it and becomes current.
    void SetUp() override {
        clock = std::make_shared<fnd::VirtualClock>();
        fnd::RunLoop::main().setClock(clock);
        // The keys come from the configuration, the configuration names the server's port.
        config = std::make_shared<HVAppConfig>(info("http://127.0.0.1:1"));
        eventserver::Options options;
        options.apiKey3 = config->apiKey3();
        options.apiKey4 = config->apiKey4();
        server = std::make_unique<eventserver::EventServer>(options);
        // A failed ASSERT leaves SetUp at once; the test body is then skipped but TearDown still
        // runs, so TearDown has to cope with a half-built fixture.
        ASSERT_TRUE(server->start());
        config = std::make_shared<HVAppConfig>(info(server->baseURL()));
        // Checks that changing the address left the key as it was; otherwise the server would hold
        // a different key from the requests.
        ASSERT_EQ(config->apiKey3(), options.apiKey3);
        HVAppConfig::setCurrent(config);

        device = std::make_shared<HVDevice>(testDeviceSources("fr", "BE"));
        HVRequestEnvironment environment;
        // These closures read the fixture's members when called, so a test may replace config,
        // device or runningEventId after SetUp. They hold this, which is why TearDown must clear
        // the environment.
        environment.config = [this] { return config; };
        environment.device = [this] { return device; };
        environment.runningEventId = [this] { return runningEventId; };
        HVRequestEnvironment::set(environment);
        fnd::TimeZone::setCurrent(fnd::TimeZone::named("Europe/Paris"));

        eventserver::EventContent event;
        event.eventJSON = R"({"event":{"version":3,"data":{"id":42,"name":"Harbour Fair"}}})";
        event.modulesJSON = R"({"version":9,"modules":{}})";
        // Published under 42, the same id as in the configuration and in the event JSON; the three
        // have to agree.
        server->publish(42, event);
    }

    // Undoes the process-wide settings, which would otherwise leak into the next test and, for the
    // environment, point at a destroyed fixture.
    void TearDown() override {
        HVRequestEnvironment::set({});
        HVAppConfig::setCurrent(nullptr);
        fnd::TimeZone::setCurrent(std::nullopt);
        // SetUp installs no generator; clearing it here means a test that sets one need not clean
        // up.
        HVRequest::setBoundaryGenerator({});
        server.reset();
        // Work still queued runs after the server is gone but while the virtual clock is
        // installed, so the clock is removed last.
        fnd::RunLoop::main().runUntilIdle();
        fnd::RunLoop::main().setClock(nullptr);
    }

    static fnd::Value info(const std::string& base) { return testConfigInfo(base); }

    // Sends the request and runs the main loop until the delegate heard the end.
    std::shared_ptr<HVConnection> send(HVRequest request,
                                       const std::shared_ptr<RecordingDelegate>& delegate) {
        auto connection = HVConnection::connectionWithRequest(std::move(request), delegate, 7);
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. If the wait
        // ends early the failure is recorded and the connection is still returned.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->done; }, 20));
        return connection;
    }

    // True once at least count requests are in, so extra ones do not make it fail. It asserts
    // nothing itself; the caller has to check the result.
    bool waitForRequests(size_t count, const std::string& suffix = "") {
        return fnd::RunLoop::main().runUntil([&] { return server->requests(suffix).size() >= count; }, 20);
    }

    std::shared_ptr<fnd::VirtualClock> clock;
    std::unique_ptr<eventserver::EventServer> server;
    std::shared_ptr<HVAppConfig> config;
    std::shared_ptr<HVDevice> device;
    std::optional<std::int64_t> runningEventId;
};
