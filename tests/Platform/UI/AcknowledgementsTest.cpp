/*
 * Tests reading acknowledgements from a property list into title and text pairs, and showing such
 * pairs on screen. The reading test writes its own input to a scratch directory and parses it
 * back; it also builds a controller without arguments, which must come with entries of its own.
 * The screen test hands its entries straight to the controller, then installs it as root and lets
 * the driver settle before looking for or tapping anything.
 */
#include "Platform/UI/Acknowledgements.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Creates the directory but not the file, which is what lets a name that was never written stand
// for a missing file.
std::filesystem::path scratch(const std::string& name) {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "AcknowledgementsTest";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The temporary stream closes at the end of its statement, so the contents are on disk before the
// path is returned.
std::string write(const std::string& name, const std::string& contents) {
    auto path = scratch(name);
    std::ofstream(path) << contents;
    return path.string();
}

} // namespace

TEST(Acknowledgements, ReadsTheSettingsBundleFormAndSkipsWhatIsUnusable) {
    // Of the five array elements only the first and last have both a title and a text; the three
    // between are dropped without ending the read.
    std::string path = write("list.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>PreferenceSpecifiers</key><array>
  <dict><key>Title</key><string>Alpha</string><key>FooterText</key><string>Alpha licence</string></dict>
  <dict><key>Title</key><string></string><key>FooterText</key><string>No title</string></dict>
  <dict><key>Title</key><string>No text</string></dict>
  <string>not a dictionary</string>
  <dict><key>Title</key><string>Beta</string><key>FooterText</key><string>Beta licence</string></dict>
</array></dict></plist>)");
    EXPECT_EQ(readAcknowledgements(path),
              (std::vector<Acknowledgement>{{"Alpha", "Alpha licence"}, {"Beta", "Beta licence"}}));
    // Cut off inside a key: malformed input gives an empty list, just as an absent file does.
    EXPECT_TRUE(readAcknowledgements(write("broken.plist", "<plist><dict><key>Pref")).empty());
    EXPECT_TRUE(readAcknowledgements(scratch("missing.plist").string()).empty());
    // The shipped list is readable.
    EXPECT_FALSE(AcknowledgementsViewController().acknowledgements().empty());
}

TEST(Acknowledgements, ListsTheLicencesAndOpensOneInItsFont) {
    Driver driver;
    auto list = std::make_shared<AcknowledgementsViewController>(std::vector<Acknowledgement>{
        {"Alpha", "Alpha licence"},
        {"Beta", "Permission is hereby granted, free of charge, to any person obtaining a copy of this "
                 "software, to deal in the software without restriction."}});
    list->licenseTextFont = gfx::Font("HelveticaNeue", 14);
    auto nav = std::make_shared<NavigationController>(list);
    ViewController::setRootViewController(driver.mainWindow(), nav);
    driver.settle();
    EXPECT_TRUE(driver.find("Acknowledgements"));
    EXPECT_EQ(list->navigationController(), nav.get());
    ASSERT_TRUE(driver.tap("Beta"));
    driver.wait(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    // The cast gives null both when nothing is found and when the view is not a label, so the
    // assertion below covers both.
    auto text =
        std::dynamic_pointer_cast<Label>(driver.find("Permission is hereby granted, free of charge, to any "
                                                     "person obtaining a copy of this software, to deal in "
                                                     "the software without restriction."));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->font().size(), 14);
    EXPECT_EQ(text->font().name(), "HelveticaNeue");
    Rect onScreen = text->convertRectTo(text->bounds(), nullptr);
    EXPECT_GE(onScreen.y(), 64) << "below the navigation bar";
    // More than two line heights takes at least three lines; with the right edge held to 320, the
    // text must wrap instead of running off.
    EXPECT_GT(onScreen.height(), text->font().lineHeight() * 2) << "wrapped over several lines";
    EXPECT_LE(onScreen.maxX(), 320);
}
