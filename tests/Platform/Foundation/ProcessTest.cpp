/*
 * Checks how other programs are started and how the desktop is asked for URL handlers. Arguments
 * go to the program unchanged, and a program that fails or does not exist is reported through the
 * return value. Handler lookups are tested against association files written to a temporary
 * folder, with the XDG variables pointed there for the length of the test and put back afterwards.
 */
#include "Platform/Foundation/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

TEST(Process, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    // printf repeats its format for each remaining argument, so the bars show where every argument
    // ended: three arrived whole, with nothing expanded or split.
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
    // A scheme starts with a letter and goes on with letters, digits, "+", "-" or "."; anything
    // else has no handler either.
    for (const char* scheme : {"", "-x", "1http", "ht tp", "a/b", "a;b"}) {
        EXPECT_FALSE(fnd::isURLScheme(scheme)) << scheme;
        EXPECT_FALSE(fnd::desktopHasHandlerForScheme(scheme)) << scheme;
    }
}

// The associations as the desktop keeps them: the user's list first, then the system's caches; a removed
// association names no handler.
TEST(Process, TheDesktopsHandlersAreReadFromItsAssociationLists) {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    auto root = std::filesystem::path(tmp ? tmp : "/tmp") / "ProcessTestDesktop";
    // Clears what an earlier run may have left.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "data" / "applications");
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/mailto=mail.desktop;\n"
           "[Removed Associations]\nx-scheme-handler/tel=phone.desktop;\n"
           "[Added Associations]\nx-scheme-handler/webcal=\n";
    std::ofstream(root / "data" / "applications" / "mimeinfo.cache")
        << "[MIME Cache]\nx-scheme-handler/sms=messages.desktop;\nx-scheme-handler/smsto=\n";
    // An empty optional marks a variable that was not set, so that it is unset again later instead
    // of becoming an empty string.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
        const char* value = std::getenv(name);
        // The text is copied because setenv may invalidate the pointer getenv returned.
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "none").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
    // Lookups must read the new folders instead of answering from associations remembered earlier.
    fnd::forgetDesktopHandlers();
    // "webcal" and "smsto" are listed without a program and "http" is not listed at all, so none
    // of them has a handler; "sms" is found in the system cache alone.
    const std::pair<const char*, bool> cases[] = {{"mailto", true}, {"tel", false},   {"webcal", false},
                                                  {"sms", true},    {"smsto", false}, {"http", false}};
    for (const auto& [scheme, has] : cases)
        EXPECT_EQ(fnd::desktopHasHandlerForScheme(scheme), has) << scheme;
    for (const auto& [name, value] : saved)
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    // Later tests must not see the handlers of this temporary desktop.
    fnd::forgetDesktopHandlers();
}
