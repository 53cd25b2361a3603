/*
 * Checks which strings are refused as URLs and how the shared application decides whether a scheme
 * can be opened: schemes registered as its own pass at once, others go to the hook, and without a
 * hook a default answer applies.
 */
#include "Platform/UI/Application.h"
#include "Platform/UI/DesktopOpener.h"

#include <gtest/gtest.h>

using namespace ui;

TEST(DesktopOpener, RefusesAddressesThatAreNoURLBeforeStartingAnything) {
    for (const char* url : {"", "no scheme", "-n:x", "1http://a", "http://a\nb", "http://a\x7f", "http://a\tb"})
        EXPECT_FALSE(openURLWithDesktop(url)) << url;
}

TEST(DesktopOpener, TheApplicationAsksItsHooksWhetherASchemeOpens) {
    Application& application = Application::shared();
    std::vector<std::string> asked;
    application.setCanOpenURLHook([&](const std::string& scheme) {
        asked.push_back(scheme);
        return scheme == "tel";
    });
    application.registerScheme("sarvik-test");
    EXPECT_TRUE(application.canOpenURL("TEL:+331"));
    EXPECT_FALSE(application.canOpenURL("http://fair.example"));
    EXPECT_TRUE(application.canOpenURL("sarvik-test://open")) << "the application's own schemes need no handler";
    EXPECT_FALSE(application.canOpenURL("bad scheme:x"));
    // The hook gets the scheme in lower case, and neither the registered scheme nor the malformed
    // one reaches it.
    EXPECT_EQ(asked, (std::vector<std::string>{"tel", "http"}));
    // The hook captures a local by reference, so the shared application must drop it before the
    // test ends.
    application.setCanOpenURLHook({});
    EXPECT_TRUE(application.canOpenURL("http://fair.example"));
    EXPECT_TRUE(application.canOpenURL("mailto:a@b.example"));
    EXPECT_FALSE(application.canOpenURL("sip:1"));
}
