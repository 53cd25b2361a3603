/*
 * Checks device descriptions built first from replaceable source functions and then from the
 * system's own. fixedSources supplies known answers; one test reads them back and the next swaps
 * some of them to reach the fallbacks. The last test uses default-constructed devices, whose
 * identifier is kept in a file of the documents directory, so that directory must be set before
 * they are built.
 */
#include "Base/Core/HVDevice.h"

#include "Platform/Foundation/Directories.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

HVDeviceSources fixedSources() {
    HVDeviceSources sources;
    sources.vendorIdentifier = [] { return std::string("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"); };
    sources.model = [] { return std::string("Test Board"); };
    sources.systemVersion = [] { return std::string("12"); };
    sources.preferredLanguages = [] { return std::vector<std::string>{"fr", "en"}; };
    sources.localeRegion = [] { return std::string("BE"); };
    // The bounds have fractions on purpose: screenSize cuts them, so 320.7 by 480.2 becomes
    // "320x480".
    sources.screen = [] { return HVScreenDescription{{320.7, 480.2}, 2, std::nullopt}; };
    return sources;
}

} // namespace

TEST(HVDevice, FieldsComeFromTheirSources) {
    HVDevice device(fixedSources());
    EXPECT_EQ(device.identifier(), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    EXPECT_EQ(device.model(), "Test Board");
    EXPECT_EQ(device.systemVersion(), "12");
    EXPECT_EQ(device.screenSize(), "320x480");
    EXPECT_EQ(device.language(), "fr");
    EXPECT_EQ(device.country(), "BE");
    EXPECT_FALSE(device.isSimulator());
    EXPECT_FALSE(device.token());
    device.setToken(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(device.token(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(HVDevice, Fallbacks) {
    auto sources = fixedSources();
    // An empty list and an empty region stand for a system that names neither; the device then
    // reports "en" and "US".
    sources.preferredLanguages = [] { return std::vector<std::string>{}; };
    sources.localeRegion = [] { return std::string(); };
    HVDevice device(sources);
    EXPECT_EQ(device.language(), "en");
    EXPECT_EQ(device.country(), "US");

    // The word is found in any letter case and anywhere in the model, but not when it is broken by
    // a space.
    struct Case {
        const char* model;
        bool simulator;
    } cases[] = {{"iPhone Simulator", true}, {"SIMULATOR", true},   {"simulator", true},
                 {"Linux x86_64", false},    {"Simulato r", false}, {"", false}};
    for (const auto& c : cases) {
        // The function refers to the loop variable, which is fine because the device is built and
        // asked within the same round.
        sources.model = [&] { return std::string(c.model); };
        EXPECT_EQ(HVDevice(sources).isSimulator(), c.simulator) << c.model;
    }
}

TEST(HVDevice, SystemSourcesKeepTheIdentifier) {
    auto folder = makeTestFolder();
    fnd::setDocumentsDirectory(folder.string());
    HVDevice first;
    HVDevice second;
    fnd::setDocumentsDirectory("");
    // A UUID text has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(first.identifier().size(), 36u);
    EXPECT_EQ(first.identifier(), second.identifier());
    EXPECT_FALSE(first.model().empty());
    EXPECT_FALSE(first.systemVersion().empty());
    EXPECT_FALSE(first.language().empty());
    EXPECT_EQ(first.country().size(), 2u);

    // A damaged stored identifier is replaced, not passed on.
    std::ofstream(folder / "vendor-identifier") << "garbage";
    fnd::setDocumentsDirectory(folder.string());
    HVDevice third;
    fnd::setDocumentsDirectory("");
    EXPECT_EQ(third.identifier().size(), 36u);
    EXPECT_NE(third.identifier(), "garbage");
}
