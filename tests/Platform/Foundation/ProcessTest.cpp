#include "Platform/Foundation/Process.h"

#include <gtest/gtest.h>

TEST(Process, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    EXPECT_EQ(fnd::runAndCapture({"printf", "%s|", "$(id)", "a b; echo x", "-n"}), "$(id)|a b; echo x|-n|");
    EXPECT_EQ(fnd::runAndCapture({"false"}), std::nullopt) << "a failing program gives nothing";
    EXPECT_EQ(fnd::runAndCapture({"no-such-program-sarvik"}), std::nullopt);
    EXPECT_EQ(fnd::runAndCapture({}), std::nullopt);
    EXPECT_FALSE(fnd::spawnDetached({"no-such-program-sarvik"}));
    EXPECT_TRUE(fnd::spawnDetached({"true"}));
}

TEST(Process, OnlySchemesAreAskedOfTheDesktop) {
    for (const char* scheme : {"http", "x-sarvik", "a1+b.c"})
        EXPECT_TRUE(fnd::isURLScheme(scheme)) << scheme;
    for (const char* scheme : {"", "-x", "1http", "ht tp", "a/b", "a;b"}) {
        EXPECT_FALSE(fnd::isURLScheme(scheme)) << scheme;
        EXPECT_FALSE(fnd::desktopHasHandlerForScheme(scheme)) << scheme;
    }
}
