/*
 * Compares rendered screens of controls with stored pictures. Each screen test builds its views in
 * a fresh Driver, settles so that layout and animations are done, and passes a name to
 * screenMatches, which finds the picture of that name. The last test turns to the comparison
 * itself and provokes a mismatch to see which files and message it leaves.
 */
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/Window.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ui;

namespace {

::testing::AssertionResult screenMatches(Driver& driver, const std::string& name) {
    // The folder is built from the source directory, so the result does not depend on the working
    // directory of the run.
    return screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Platform/UI/golden",
                               "ControlsGoldenTest", name);
}

// Fills the grouped table with fixed content in two sections of three and two rows. The row counts
// must agree with the text tables in cellForRowAtIndexPath: the second section's third entry is a
// null pointer and must not be asked for.
class Settings : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int numberOfRowsInSection(TableView&, int section) override { return section == 0 ? 3 : 2; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath path) override {
        static const char* titles[2][3] = {{"Name", "Company", "E-mail"}, {"Notifications", "About"}};
        static const char* details[2][3] = {{"Ann Example", "Example Ltd", "ann@example.org"}, {"", ""}};
        // The detail label is dereferenced below without a check, which relies on the Value1 style
        // providing one.
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "Setting");
        cell->textLabel().setText(titles[path.section][path.row]);
        cell->detailTextLabel()->setText(details[path.section][path.row]);
        if (path.section == 1)
            cell->setAccessoryType(path.row == 0 ? TableViewCellAccessoryType::Checkmark
                                                 : TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    std::string titleForHeaderInSection(TableView&, int section) override {
        return section == 0 ? "Profile" : "App";
    }
    std::string titleForFooterInSection(TableView&, int section) override {
        return section == 1 ? "Version 1.0" : "";
    }
};

} // namespace

TEST(ControlsGoldenTest, GroupedTable) {
    Driver driver;
    auto settings = std::make_shared<Settings>();
    auto table = std::make_shared<TableView>(driver.mainWindow().bounds(), TableViewStyle::Grouped);
    table->setDataSource(settings);
    table->setDelegate(settings);
    // Moves the first section 20 points down from the top of the window.
    table->setContentInset({20, 0, 0, 0});
    driver.mainWindow().addSubview(table);
    table->reloadData();
    driver.settle();
    EXPECT_TRUE(screenMatches(driver, "grouped-table"));
}

TEST(ControlsGoldenTest, NavigationBarWithButtons) {
    Driver driver;
    auto root = std::make_shared<ViewController>();
    root->setTitle("Exhibitors");
    auto details = std::make_shared<ViewController>();
    details->setTitle("Example Ltd");
    details->navigationItem().setRightBarButtonItems({BarButtonItem::make(BarButtonSystemItem::Add),
                                                      BarButtonItem::make("Map", BarButtonItemStyle::Plain)});
    auto nav = std::make_shared<NavigationController>(root);
    nav->navigationBar().setBarTintColor(Color::rgb(0.1, 0.3, 0.6));
    nav->navigationBar().setTintColor(Color::white());
    nav->navigationBar().setTitleTextAttributes({{gfx::attr::ForegroundColor, Color::white()}});
    ViewController::setRootViewController(driver.mainWindow(), nav);
    // Pushed without animation, so the bar shows the details page with its two right-hand items,
    // on top of the root page titled Exhibitors.
    nav->pushViewController(details, false);
    driver.settle();
    EXPECT_TRUE(screenMatches(driver, "navigation-bar"));
}

TEST(ControlsGoldenTest, SegmentedControlSwitchAndSlider) {
    Driver driver;
    auto& window = driver.mainWindow();
    window.setBackgroundColor(Color::white());
    auto segments =
        std::make_shared<SegmentedControl>(std::vector<std::string>{"All", "Favourites", "Visited"});
    segments->setFrame({20, 60, 280, 29});
    // The values set here and below, the middle segment, on, 0.3 and 0.6, let the picture show
    // both the filled and the unfilled part of each control.
    segments->setSelectedSegmentIndex(1);
    auto toggle = std::make_shared<Switch>(Rect{20, 120, 51, 31});
    toggle->setOn(true);
    auto slider = std::make_shared<Slider>(Rect{20, 180, 280, 31});
    slider->setValue(0.3);
    auto progress = std::make_shared<ProgressView>();
    progress->setFrame({20, 240, 280, 2});
    progress->setProgress(0.6);
    for (ViewPtr v : std::vector<ViewPtr>{segments, toggle, slider, progress})
        window.addSubview(v);
    driver.settle();
    EXPECT_TRUE(screenMatches(driver, "segmented-control"));
}

TEST(ControlsGoldenTest, Alert) {
    Driver driver;
    driver.mainWindow().setBackgroundColor(Color::white());
    auto alert = AlertView::make("No connection", "The event could not be updated. Try again later.", "OK");
    alert->show();
    driver.settle();
    EXPECT_TRUE(screenMatches(driver, "alert"));
    // Closes what show() opened before the driver goes out of scope, without an animation left to
    // play.
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST(GoldenImageTest, AMismatchWritesThePictureAndItsDifferencesAndNamesThem) {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    // Falls back to /tmp when the variable is not set. The expected output folder further down is
    // built by the same rule and has to match the one the comparison picks.
    std::filesystem::path folder = std::filesystem::path(tmp ? tmp : "/tmp") / "golden-mismatch";
    std::filesystem::create_directories(folder);
    // The stored picture is white and the compared one blue, both 20 by 10, so the mismatch comes
    // from colour and not from size.
    ASSERT_TRUE(gfx::Image::filled(20, 10, gfx::Color::white())->writePNG((folder / "square.png").string()));
    auto image = gfx::Image::filled(20, 10, gfx::Color::rgb(0, 0, 1));

    auto result = imageMatchesGolden(image, folder, "golden-mismatch-out", "square");
    ASSERT_FALSE(result);
    std::filesystem::path out = std::filesystem::path(tmp ? tmp : "/tmp") / "golden-mismatch-out";
    // The message must name both files by full path, so that a failed run tells where to look.
    std::string message = result.message();
    EXPECT_NE(message.find((out / "square.png").string()), std::string::npos) << message;
    EXPECT_NE(message.find((out / "square.diff.png").string()), std::string::npos) << message;
    auto difference = gfx::Image::fromFile((out / "square.diff.png").string());
    ASSERT_TRUE(difference);
    // Every pixel differs between the two pictures, so any point would do; a difference is marked
    // in red, with no green.
    EXPECT_EQ(difference->pixel(3, 3).rgba().red, 1);
    EXPECT_EQ(difference->pixel(3, 3).rgba().green, 0);
}
