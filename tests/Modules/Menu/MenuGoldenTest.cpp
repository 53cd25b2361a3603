#include "Base/UI/HVNavigationController.h"
#include "Modules/Menu/HVMenuTableViewControllerIPhone.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"

#include <utility>

namespace {

struct GoldenCase {
    const char* type;
    ui::Orientation orientation;
    const char* name;
};

// The single-event root screen the menu is pushed from in the application.
class RootScreen : public HVViewController {
public:
    HVScreenRole screenRole() const override { return HVScreenRole::Standalone; }
};

class MenuGoldenTest : public ScreenTest, public ::testing::WithParamInterface<GoldenCase> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The bar's pictures, as the application finds them.
        static bool imagesFound = false;
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
    }
};

} // namespace

// The demo event's menu on a phone, as the visitor sees it once the icons and the background have loaded.
TEST_P(MenuGoldenTest, DemoEventMenu) {
    const GoldenCase& c = GetParam();
    driver.rotate(c.orientation);
    auto menu = HVMenuViewController::viewControllerWithType(c.type);
    auto nav = HVNavigationControllerIPhone::make(std::make_shared<RootScreen>());
    show(nav);
    nav->pushViewController(menu, false);
    driver.settle();
    if (auto table = std::dynamic_pointer_cast<HVMenuTableViewControllerIPhone>(menu)) {
        ASSERT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return table->tableView()->blurredView()->image() != nullptr; }, 20));
    }
    // Icon tints come back from the global queue; the fades take a second.
    ASSERT_TRUE(screenAtRest(driver, 1.5));
    EXPECT_TRUE(screenMatchesGolden(driver,
                                    std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Menu/golden",
                                    "MenuGoldenTest", c.name));
    driver.rotate(ui::Orientation::Portrait);
}

INSTANTIATE_TEST_SUITE_P(
    Phone, MenuGoldenTest,
    ::testing::Values(GoldenCase{"grid", ui::Orientation::Portrait, "grid-menu-portrait"},
                      GoldenCase{"grid", ui::Orientation::LandscapeLeft, "grid-menu-landscape"},
                      GoldenCase{"modern", ui::Orientation::Portrait, "table-menu-portrait"},
                      GoldenCase{"modern", ui::Orientation::LandscapeLeft, "table-menu-landscape"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
