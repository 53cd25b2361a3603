/*
 * Checks how a bundle finds resources, refuses names that lead out of its folder, and looks up
 * localized texts with their fallbacks. The fixture builds a small resource tree in a scratch
 * folder, then points the main bundle and the preferred languages at it. Both settings outlive a
 * test, so TearDown clears them. The last test needs no tree: it works on environment variables
 * and puts them back itself.
 */
#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/Log.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("Resources/Info.plist", "<plist/>");
        folder.write("Resources/logo.png", "png");
        // English has keys that French lacks, so a lookup of only_en under French has to fall
        // back.
        folder.write("Resources/en.lproj/Localizable.strings",
                     "\"global_ok\" = \"OK\";\n\"only_en\" = \"English\";\n\"schl_days\" = \"%lld days\";");
        folder.write("Resources/fr.lproj/Localizable.strings", "\"global_ok\" = \"D'accord\";");
        folder.write("Resources/fr.lproj/flag.png", "fr");
        folder.write("Resources/Event42/Event.json", "bz");
        folder.write("Resources/Event42/Event_fr.json", "bz");
        folder.write("Resources/Event42/images/map.png", "png");
        folder.write("secret.txt", "secret");
        // Two links lead out of the bundle: a folder link to its parent and a file link to the
        // secret.
        fs::create_directory_symlink(folder.path(), folder.path() / "Resources/outside");
        fs::create_symlink(folder.path() / "secret.txt", folder.path() / "Resources/Event42/leak.txt");
        fnd::Bundle::setMainPath(folder / "Resources");
        fnd::setPreferredLanguages({"fr"});
    }
    void TearDown() override {
        fnd::Bundle::setMainPath("");
        fnd::setPreferredLanguages({});
    }

    ScratchFolder folder;
};

} // namespace

TEST_F(BundleFixture, FindsResourcesByNameTypeAndDirectory) {
    auto main = fnd::Bundle::main();
    const std::string root = folder / "Resources";
    EXPECT_EQ(main->path(), root);
    EXPECT_EQ(main->pathForResource("Info", "plist"), root + "/Info.plist");
    EXPECT_EQ(main->pathForResource("logo.png", ""), root + "/logo.png");
    // The name gives no language folder; the file is found in fr.lproj because French is
    // preferred.
    EXPECT_EQ(main->pathForResource("flag", "png"), root + "/fr.lproj/flag.png");
    EXPECT_EQ(main->pathForResource("map", "png", "Event42/images"), root + "/Event42/images/map.png");
    // A folder counts as a resource too.
    EXPECT_EQ(main->pathForResource("Event42", ""), root + "/Event42");
    EXPECT_EQ(main->pathForResource("missing", "png"), std::nullopt);
    EXPECT_EQ(main->pathForResource("", "png"), std::nullopt);
}

TEST_F(BundleFixture, NamesFromOutsideNeverLeaveTheBundle) {
    auto main = fnd::Bundle::main();
    // secret.txt does exist right above the bundle, so an empty result here means the name was
    // refused, not that the file was missing.
    EXPECT_EQ(main->pathForResource("../secret", "txt"), std::nullopt);
    EXPECT_EQ(main->pathForResource(folder / "secret", "txt"), std::nullopt);
    EXPECT_EQ(main->pathForResource("secret", "txt", ".."), std::nullopt);
    EXPECT_EQ(main->pathForResource("secret", "txt", "outside"), std::nullopt);
    EXPECT_EQ(main->bundleForFolder("outside"), nullptr);
    EXPECT_EQ(main->bundleForFolder(".."), nullptr);
    auto event = main->bundleForFolder("Event42");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->pathForResource("leak", "txt"), std::nullopt);
    // Info.plist lies inside the main bundle, but a bundle opened on a folder is bounded by that
    // folder.
    EXPECT_EQ(event->pathForResource("../Info", "plist"), std::nullopt);
}

TEST_F(BundleFixture, FolderOpensAsBundleAndLists) {
    auto event = fnd::Bundle::main()->bundleForFolder("Event42");
    ASSERT_NE(event, nullptr);
    const std::string root = folder / "Resources/Event42";
    EXPECT_EQ(event->pathForResource("Event_fr", "json"), root + "/Event_fr.json");
    // Comparing vectors fixes the order as well: Event.json comes before Event_fr.json.
    EXPECT_EQ(event->pathsForResources("json"),
              (std::vector<std::string>{root + "/Event.json", root + "/Event_fr.json"}));
    EXPECT_EQ(event->pathsForResources("png", "images"), std::vector<std::string>{root + "/images/map.png"});
    EXPECT_EQ(fnd::Bundle::main()->bundleForFolder("Event7"), nullptr);
    EXPECT_EQ(fnd::Bundle::atPath(folder / "secret.txt"), nullptr);
    EXPECT_EQ(fnd::Bundle::main()->localizations(), (std::vector<std::string>{"en", "fr"}));
}

TEST_F(BundleFixture, LocalizedStringsPreferTheUserLanguageThenEnglishThenTheKey) {
    EXPECT_EQ(fnd::localizedString("global_ok"), "D'accord");
    EXPECT_EQ(fnd::localizedString("only_en"), "English");
    EXPECT_EQ(fnd::localizedString("err_init_data"), "err_init_data");
    // There is no German table in this tree, so the next language in the list answers.
    fnd::setPreferredLanguages({"de", "en"});
    EXPECT_EQ(fnd::localizedString("global_ok"), "OK");
    // The second argument names a table that does not exist, which gives the key back even though
    // the default table has this text.
    EXPECT_EQ(fnd::Bundle::main()->localizedString("global_ok", "Other"), "global_ok");
    // A language that is really a path must not reach the French table; the English fallback
    // answers instead.
    fnd::setPreferredLanguages({"../fr.lproj/x"});
    EXPECT_EQ(fnd::localizedString("global_ok"), "OK");
    EXPECT_EQ(fnd::localizedFormat("schl_days", std::int64_t{3}), "3 days");
    // A missing key is itself used as the format, and as it has no placeholder the number is
    // dropped.
    EXPECT_EQ(fnd::localizedFormat("schl_missing", std::int64_t{3}), "schl_missing");
}

TEST_F(BundleFixture, ABrokenTableIsLoggedAndKeepsItsGoodEntries) {
    // The second entry breaks off after its equals sign. The first must stay usable, while
    // "broken" is in no other table and so comes back as its key.
    folder.write("Resources/de.lproj/Localizable.strings", "\"global_ok\" = \"Gut\";\n\"broken\" = ");
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    fnd::setPreferredLanguages({"de"});
    EXPECT_EQ(fnd::localizedString("global_ok"), "Gut");
    EXPECT_EQ(fnd::localizedString("broken"), "broken");
    // The sink writes to the local vector by reference, so it must be replaced before that vector
    // goes away.
    fnd::setLogSink(previous);
    // Two lookups went through the damaged table, yet it is reported once.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("line 2: expected a text"), std::string::npos) << lines[0];
}

TEST(PreferredLanguages, ComeFromTheEnvironmentUnlessSet) {
    const auto save = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // The text is copied because the pointer from getenv may not survive the later setenv and
        // unsetenv calls.
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[4];
    for (int i = 0; i < 4; ++i) {
        saved[i] = save(names[i]);
        unsetenv(names[i]);
    }
    setenv("LANG", "fr_FR.UTF-8", 1);
    setenv("LANGUAGE", "de_AT:en", 1);
    // The LANGUAGE list comes first and LANG after it, with region and encoding cut off: de_AT
    // becomes de and fr_FR.UTF-8 becomes fr.
    EXPECT_EQ(fnd::preferredLanguages(), (std::vector<std::string>{"de", "en", "fr"}));
    // The C locale in LC_ALL turns translation off, even with LANGUAGE and LANG still set.
    setenv("LC_ALL", "C", 1);
    EXPECT_TRUE(fnd::preferredLanguages().empty());
    fnd::setPreferredLanguages({"it"});
    EXPECT_EQ(fnd::preferredLanguages(), std::vector<std::string>{"it"});
    // An empty list hands the choice back to the environment.
    fnd::setPreferredLanguages({});
    for (int i = 0; i < 4; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
