/*
 * Checks the names HVXitiManager builds and the analytics hits it sends to a local test server.
 * The fixture points the collection address at that server and sets a site id with a fresh
 * subdomain. A test then sends through the shared manager, and hits() runs the main run loop until
 * the requests have arrived and returns their query values. The manager and the tracker outlive a
 * test, so what one test sets has to be replaced or cleared for the next.
 */
#include "tests/Base/Network/NetworkTestSupport.h"

#include "Base/Engagement/HVXitiManager.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Net/AnalyticsTracker.h"

#include <filesystem>

namespace {

class XitiTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        auto root = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "xiti" /
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // An empty caches folder per test name keeps files of an earlier run or of a neighbouring
        // test out of this one.
        std::filesystem::remove_all(root);
        fnd::setCachesDirectory(root.string());
        // The configuration sends the hits to the stand-in.
        fnd::Value info = NetworkTest::info(server->baseURL());
        fnd::Value sarvik = info["Sarvik"];
        sarvik.set("analytics", fnd::Value::dictionary(
                                    {{"collection", server->baseURL() + "/xiti/{subdomain}/hit.xiti"}}));
        info.set("Sarvik", sarvik);
        config = std::make_shared<HVAppConfig>(info);
        // The second argument fills {subdomain} in the address above. The counter is static
        // because googletest builds a new fixture for each test: the first gets logc1, the next
        // logc2, so their request paths differ.
        HVXitiManager::setSiteId("5551", "logc" + std::to_string(++generation));
    }

    void TearDown() override {
        fnd::setCachesDirectory("");
        NetworkTest::TearDown();
    }

    // The query values of the analytics hits the stand-in received, in order.
    std::vector<std::map<std::string, std::string>> hits(size_t count) {
        fnd::RunLoop::main().runUntil([&] { return server->requests("hit.xiti").size() >= count; }, 20);
        // A request can be recorded before its hit has finished in the tracker; waiting for zero
        // running hits keeps the next send from overlapping it. If a wait runs out, the shorter
        // list fails the size check of the caller.
        fnd::RunLoop::main().runUntil([] { return net::AnalyticsTracker::shared().runningHits() == 0; }, 20);
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& request : server->requests("hit.xiti"))
            out.push_back(request.queryValues());
        return out;
    }

    static inline int generation = 0;
};

} // namespace

TEST(HVXitiNames, SubsitesPagesAndFolding) {
    auto& manager = HVXitiManager::sharedManager();
    EXPECT_EQ(manager.subsiteWithModuleName("exhibitor"), "4");
    EXPECT_EQ(manager.subsiteWithModuleName("qrcode"), "13");
    EXPECT_EQ(manager.subsiteWithModuleName("lns"), "15");
    EXPECT_EQ(HVXitiManager::pageName("Liste", {"Exhibitors", "Hall A"}), "Exhibitors::Hall A::Liste");
    EXPECT_EQ(HVXitiManager::pageName(std::nullopt, {}), "");
    EXPECT_EQ(HVXitiManager::pageName(std::nullopt, {"Conférences"}), "Conferences");
    EXPECT_EQ(asciiStringFromUTF8("Café Ökonomie ß 東京"), "Cafe Okonomie ? ??");
    EXPECT_EQ(manager.targetWithName("https://user@www.example.org:8080/a?b", "url"), "www.example.org");
    EXPECT_EQ(manager.targetWithName("x", "menu"), "homepage");
    EXPECT_EQ(manager.targetWithName("x", "homepage"), "homepage");
    EXPECT_EQ(manager.targetWithName("x", "video"), "");
}

TEST_F(XitiTest, HitsReachTheCollectionAddressOfTheSite) {
    auto& manager = HVXitiManager::sharedManager();
    ASSERT_TRUE(manager.shouldSend());
    manager.setItemNameResolver(
        [](const std::string& type, const std::string& id) -> std::optional<std::string> {
            if (type == "exhibitor" && id == "12")
                return std::string("Société Générale");
            return std::nullopt;
        });
    // Hits travel side by side; one at a time keeps their order here.
    std::vector<std::function<void()>> sends = {
        [&] {
            manager.sendPageWithName("Liste", 4, {"Exposants", "Hall é"});
        },
        [&] { manager.sendClickWithName("Appeler", 2, 4); },
        [&] { manager.sendAdvertisementWithName("Brasserie Müller", "exhibitor", "12", false, true, "lns"); },
        [&] {
            manager.sendAdvertisementWithName("Harbour", "url", "http://harbour.example.com/x", true, false,
                                              "map");
        },
        [&] { manager.sendSearchWithText("café", 7); },
    };
    std::vector<std::map<std::string, std::string>> received;
    for (size_t i = 0; i < sends.size(); ++i) {
        sends[i]();
        received = hits(i + 1);
    }
    ASSERT_EQ(received.size(), 5u);
    for (const auto& hit : received)
        EXPECT_EQ(hit.at("s"), "5551");
    EXPECT_EQ(received[0].at("s2"), "4");
    EXPECT_EQ(received[0].at("p"), "Exposants::Hall e::Liste");
    EXPECT_EQ(received[1].at("clic"), "2");
    // The subsite here is 16 and not the 15 of the module lns, which goes into the ati text
    // instead.
    EXPECT_EQ(received[2].at("s2"), "16");
    EXPECT_EQ(received[2].at("type"), "AT");
    // Item 12 passes through the resolver and its name is then folded to ASCII. The flags false,
    // true give 1024x66, while true, false give 768x100 in the next hit, whose address is cut to
    // its host.
    EXPECT_EQ(received[2].at("ati"),
              "PUB-0-[exhibitor]-[Societe Generale]--[1024x66]-[15]--[Brasserie Muller]-");
    EXPECT_EQ(received[3].at("atc"), "PUB-0-[url]-[harbour.example.com]--[768x100]-[6]--[Harbour]-");
    EXPECT_EQ(received[4].at("s2"), "14");
    EXPECT_EQ(received[4].at("mc"), "café");
    EXPECT_EQ(received[4].at("np"), "7");
    EXPECT_EQ(server->requests("hit.xiti")[0].path, "/xiti/logc" + std::to_string(generation) + "/hit.xiti");
    manager.setItemNameResolver({});
}

TEST_F(XitiTest, AnEmptyOrUnsafeSubdomainLeavesThePreviousSite) {
    const std::string before = net::AnalyticsTracker::shared().collectionURL();
    // A pair is taken whole or not at all: 777 is dropped along with an empty subdomain or one
    // holding characters such as a slash or @, which could change the host or path of the
    // collection address.
    HVXitiManager::setSiteId("777", "");
    HVXitiManager::setSiteId("", "other");
    HVXitiManager::setSiteId("777", "evil.example.com/steal?x=");
    HVXitiManager::setSiteId("777", "a@b");
    EXPECT_EQ(net::AnalyticsTracker::shared().siteId(), "5551");
    EXPECT_EQ(net::AnalyticsTracker::shared().collectionURL(), before);
}
