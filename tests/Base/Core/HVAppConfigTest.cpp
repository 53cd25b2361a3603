/*
 * Builds configurations from in-memory dictionaries and from property list files, then checks what
 * the accessors return, above all for absent, empty or mistyped settings. Most cases put one
 * setting under the "Sarvik" dictionary through configWith and read it straight back. The folder
 * test and the file test also change process-wide state, namely the documents and caches
 * directories, the log sink and an environment variable. They reset it afterwards, so that later
 * tests in the same process don't inherit it.
 */
#include "Base/Core/HVAppConfig.h"

#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Wraps one setting as {"Sarvik": {key: value}}, the nesting the accessors read. Settings that sit
// a level deeper, such as those of "briefs" or "server", are passed as a ready dictionary for the
// value.
fnd::Value configWith(std::string_view key, fnd::Value value) {
    fnd::Value sarvik = fnd::Value::dictionary();
    sarvik.set(key, std::move(value));
    return fnd::Value::dictionary({{"Sarvik", sarvik}});
}

} // namespace

TEST(HVAppConfig, AbsentValuesGiveTheirDefaults) {
    // A null value, an empty dictionary and a text in place of the dictionary must all act as an
    // empty configuration instead of failing.
    for (const fnd::Value& info : {fnd::Value(), fnd::Value::dictionary(), fnd::Value("not a dictionary")}) {
        HVAppConfig config(info);
        EXPECT_EQ(config.apiVersion(), "1.1");
        EXPECT_FALSE(config.eventId());
        EXPECT_FALSE(config.multiId());
        EXPECT_FALSE(config.version());
        EXPECT_FALSE(config.name());
        EXPECT_FALSE(config.serverAddress3());
        EXPECT_FALSE(config.serverAddress4());
        EXPECT_FALSE(config.certificateAuthorityFile());
        EXPECT_FALSE(config.authorization());
        // The two keys are plain strings, so absence shows as empty text, where eventId and its
        // like give an empty optional.
        EXPECT_EQ(config.apiKey3(), "");
        EXPECT_EQ(config.apiKey4(), "");
        EXPECT_TRUE(config.supportedRatios().empty());
        EXPECT_FALSE(config.beaconsEnabled());
        EXPECT_FALSE(config.displayAcknowledgements());
        EXPECT_FALSE(config.forceSpeakerList());
        EXPECT_FALSE(config.useAdvancedConferenceSearch());
        EXPECT_FALSE(config.useCrashReporter());
        EXPECT_EQ(config.bundleIdentifier(), "com.sarvik.app");
    }
}

TEST(HVAppConfig, ApiVersionAndIdentifiers) {
    // A text that is present but empty counts as absent and falls back to the default.
    EXPECT_EQ(HVAppConfig(configWith("apiVersion", "")).apiVersion(), "1.1");
    EXPECT_EQ(HVAppConfig(configWith("apiVersion", "2.0")).apiVersion(), "2.0");
    EXPECT_EQ(HVAppConfig(configWith("apiVersion", 2)).apiVersion(), "1.1")
        << "a number is not a version text";

    // Identifiers may be numbers or numeric texts, and only positive ones count. 42.9 is cut to 42
    // and "42" is parsed, while 0, -7, "0" and "-3" give no identifier at all.
    struct Case {
        fnd::Value value;
        std::optional<std::int64_t> id;
    } cases[] = {{42, 42},
                 {"42", 42},
                 {42.9, 42},
                 {0, std::nullopt},
                 {-7, std::nullopt},
                 {"0", std::nullopt},
                 {"abc", std::nullopt},
                 {"-3", std::nullopt},
                 {fnd::Value(), std::nullopt}};
    for (const auto& c : cases) {
        // The same table runs through both identifiers, which sit at different depths: eventId
        // directly under "Sarvik", multiId as "identifier" inside "briefs". Both must convert
        // alike.
        EXPECT_EQ(HVAppConfig(configWith("eventId", c.value)).eventId(), c.id) << c.value.description();
        EXPECT_EQ(
            HVAppConfig(configWith("briefs", fnd::Value::dictionary({{"identifier", c.value}}))).multiId(),
            c.id)
            << c.value.description();
    }
}

TEST(HVAppConfig, SwitchesReadAsBooleans) {
    // A switch may be written as a boolean, a number or a text. The text "0" is off although it
    // isn't empty, and a null value is off too.
    struct Case {
        fnd::Value value;
        bool on;
    } cases[] = {{true, true},  {false, false}, {1, true},    {0, false},           {"YES", true},
                 {"NO", false}, {"true", true}, {"0", false}, {fnd::Value(), false}};
    for (const auto& c : cases) {
        // One value feeds four switches at once, so each row also proves that they share the same
        // conversion. The beacons switch has its own group and needs a second configuration.
        HVAppConfig config(
            configWith("miscellaneous", fnd::Value::dictionary({{"acknowledgements", c.value},
                                                                {"forceSpeakerList", c.value},
                                                                {"advancedConferenceSearch", c.value},
                                                                {"crashReporter", c.value}})));
        EXPECT_EQ(config.displayAcknowledgements(), c.on) << c.value.description();
        EXPECT_EQ(config.forceSpeakerList(), c.on);
        EXPECT_EQ(config.useAdvancedConferenceSearch(), c.on);
        EXPECT_EQ(config.useCrashReporter(), c.on);
        EXPECT_EQ(HVAppConfig(configWith("beacons", fnd::Value::dictionary({{"enabled", c.value}})))
                      .beaconsEnabled(),
                  c.on);
    }
    // Here the group exists but holds no key, unlike the rows above, which store a value for each
    // key.
    EXPECT_FALSE(HVAppConfig(configWith("miscellaneous", fnd::Value::dictionary())).useCrashReporter());
}

TEST(HVAppConfig, DerivedKeysAndCredentials) {
    // The credentials are a list whose position matters: the server address decides which entry is
    // used. The seed is 32 characters long, of which only the two ends enter the derived key.
    fnd::Value secrets = fnd::Value::dictionary(
        {{"apiKey3Seed", "ABCDE0123456789abcdefghijklVWXYZ"},
         {"apiKey4", "key4"},
         {"credentials",
          fnd::Value::array({fnd::Value::dictionary({{"user", "123456"}, {"password", "abcdef"}}),
                             fnd::Value::dictionary({{"user", "ABCDEFGHIJKLMNOPQRSTUV"},
                                                     {"password", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}})})}});
    // Builds configurations that differ in nothing but the address of server "4", so a change in
    // the authorization can only come from that address.
    auto withServer4 = [&](std::string_view address) {
        fnd::Value info = configWith("secrets", secrets);
        fnd::Value sarvik = info["Sarvik"];
        sarvik.set("server", fnd::Value::dictionary({{"3", "http://three.test"}, {"4", address}}));
        info.set("Sarvik", sarvik);
        return HVAppConfig(info);
    };
    HVAppConfig development = withServer4("https://dapi.example.test/base");
    // MD5 of the last five characters followed by the first five: "VWXYZABCDE".
    EXPECT_EQ(development.apiKey3(), "92b2ebf5d4654725b3415273739c746c");
    EXPECT_EQ(development.apiKey4(), "key4");
    // Base64 of "123456:abcdef", the user and password of the first entry joined by a colon.
    EXPECT_EQ(development.authorization(), "MTIzNDU2OmFiY2RlZg==");
    EXPECT_EQ(development.serverAddress3(), "http://three.test");
    // The same secrets with this address select the second entry instead.
    EXPECT_EQ(withServer4("https://api.example.test").authorization(),
              "QUJDREVGR0hJSktMTU5PUFFSU1RVVjpBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWg==");
    EXPECT_FALSE(
        HVAppConfig(configWith("secrets", fnd::Value::dictionary({{"apiKey3Seed", "abc"}}))).apiKey3() != "")
        << "a seed too short derives nothing";
}

TEST(HVAppConfig, FoldersAreCreatedOnDemand) {
    auto folder = makeTestFolder();
    fnd::setDocumentsDirectory((folder / "Documents").string());
    fnd::setCachesDirectory((folder / "Caches").string());
    HVAppConfig config{fnd::Value()};

    // Without an event the folder is named "Global"; with one it is named by the number, as in
    // "Sarvik/42" below.
    EXPECT_EQ(config.cachePathForEventId(std::nullopt), (folder / "Caches/Sarvik/Global").string());
    // Asking for the path creates the folder and its missing parents, since at this point nothing
    // else has made them.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Caches/Sarvik/Global"));
    EXPECT_EQ(config.documentPathForEventId(42), (folder / "Documents/Sarvik/42").string());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Documents/Sarvik/42"));
    EXPECT_EQ(config.cachePath(), (folder / "Caches/Sarvik").string());

    // An event folder removed behind the configuration's back comes back on the next call.
    std::filesystem::remove_all(folder / "Caches/Sarvik/42");
    config.cachePathForEventId(42);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Caches/Sarvik/42"));
    EXPECT_EQ(config.cacheURLForEventId(7), "file://" + (folder / "Caches/Sarvik/7").string());

    // The directories are shared by the whole process and would otherwise keep pointing into this
    // test's folder.
    fnd::setDocumentsDirectory("");
    fnd::setCachesDirectory("");
}

TEST(HVAppConfig, ReadsThePropertyListFileAndNamesTheDefault) {
    // This is the real property list of the source tree, so a change to its event, ratios or keys
    // has to be matched in the expectations below.
    HVAppConfig shipped(std::string(SARVIK_SOURCE_DIR) + "/Resources/Info.plist");
    EXPECT_EQ(shipped.eventId(), 42);
    // The list isn't sorted, and the comparison demands the order of the file. Order matters to
    // ratioCode, which gives a tie to the first ratio.
    EXPECT_EQ(shipped.supportedRatios(), (std::vector<double>{0.5625, 0.75, 0.6, 0.66}));
    EXPECT_EQ(shipped.bundleIdentifier(), "com.sarvik.app");
    EXPECT_TRUE(shipped.version());
    EXPECT_TRUE(shipped.serverAddress3());
    EXPECT_TRUE(shipped.serverAddress4());
    // An MD5 digest of 16 bytes written as 32 hexadecimal digits.
    EXPECT_EQ(shipped.apiKey3().size(), 32u);
    EXPECT_EQ(shipped.apiKey4().size(), 35u);
    EXPECT_TRUE(shipped.authorization());

    auto folder = makeTestFolder();
    std::vector<std::string> lines;
    // The sink refers to the local list of lines, so the previous one must be put back before that
    // list goes out of scope.
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // The temporary stream closes at the end of this statement, so the cut-off document is on disk
    // before the configuration reads it.
    std::ofstream(folder / "broken.plist") << "<plist><dict><key>Sarvik</key>";
    HVAppConfig broken((folder / "broken.plist").string());
    HVAppConfig missing((folder / "missing.plist").string());
    fnd::setLogSink(previous);
    EXPECT_FALSE(broken.eventId());
    EXPECT_EQ(missing.apiVersion(), "1.1");
    // One line for the broken file and one for the missing file; both then behave as empty
    // configurations.
    EXPECT_EQ(lines.size(), 2u);

    ::setenv("SARVIK_CONFIG", "/somewhere/else.plist", 1);
    // The variable is returned as it stands, without a check that the file exists.
    EXPECT_EQ(HVAppConfig::defaultPath(), "/somewhere/else.plist");
    ::unsetenv("SARVIK_CONFIG");
    // Only the end is compared, because the folder in front depends on where the test runs.
    EXPECT_TRUE(HVAppConfig::defaultPath().ends_with("Info.plist"));
}

TEST(HVAppConfig, TheExtraCertificateAuthoritiesAreAFileOfTheServerSettings) {
    // Puts the given value at "server", "certificateAuthorityFile", whatever its type, so that
    // mistyped values can be tried as well.
    auto server = [](fnd::Value file) {
        return HVAppConfig(
            configWith("server", fnd::Value::dictionary({{"certificateAuthorityFile", file}})));
    };
    EXPECT_EQ(server("/etc/sarvik/ca.pem").certificateAuthorityFile(), "/etc/sarvik/ca.pem");
    // An empty text and a number both count as no file.
    EXPECT_FALSE(server("").certificateAuthorityFile());
    EXPECT_FALSE(server(3).certificateAuthorityFile());
}
