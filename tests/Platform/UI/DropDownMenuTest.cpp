/*
 * Drives a drop-down menu through opening, choosing, closing and resizing on the driver's virtual
 * clock. A fixture puts a white host view in the window, fills the menu with three items and
 * attaches a delegate that logs the four open and close calls in order. Each item's action appends
 * its title to a list, so a test can compare when an action ran with how far the closing had got.
 * Waits of 0.5 s let an animation finish; checks made before such a wait look at the state in
 * between.
 */
#include "Platform/UI/DropDownMenu.h"
#include "GoldenPicture.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Records the menu's calls; on opening it dims the view as the screens do.
class Recorder : public DropDownMenuDelegate {
public:
    explicit Recorder(ViewPtr host) : host(std::move(host)) {}
    void dropDownMenuWillOpen(DropDownMenu&) override {
        calls.push_back("willOpen");
        // The overlay joins the host during the call, before the menu places its own list, which
        // is what lets a test compare their order among the subviews.
        overlay = View::make(host->bounds());
        overlay->setBackgroundColor(Color::black());
        overlay->setAlpha(0.5);
        host->addSubview(overlay);
    }
    void dropDownMenuDidOpen(DropDownMenu&) override { calls.push_back("didOpen"); }
    void dropDownMenuWillClose(DropDownMenu&) override {
        calls.push_back("willClose");
        // Relies on an earlier willOpen having set the overlay; a close reported without an
        // opening would dereference null.
        overlay->removeFromSuperview();
    }
    void dropDownMenuDidClose(DropDownMenu&) override { calls.push_back("didClose"); }

    ViewPtr host, overlay;
    std::vector<std::string> calls;
};

// Members are initialised in the order they are declared, and that order matters: the host takes
// its size from the driver's window, and the recorder takes the host.
struct Fixture {
    Driver driver;
    ViewPtr host = View::make(driver.mainWindow().bounds());
    std::shared_ptr<DropDownMenu> menu = std::make_shared<DropDownMenu>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>(host);
    std::vector<std::string> chosen;

    Fixture() {
        host->setBackgroundColor(Color::white());
        driver.mainWindow().addSubview(host);
        for (const char* title : {"All exhibitors", "Favourites", "Visited"})
            menu->addItem(title, nullptr, [this, title] { chosen.push_back(title); });
        menu->setDelegate(recorder);
    }
    // A higher index means nearer the front. A view that is not a subview gives the number of
    // subviews, one past the last index, so callers should first make sure that the view is there.
    std::size_t indexOf(const ViewPtr& view) const {
        const auto& subs = host->subviews();
        return std::size_t(std::find(subs.begin(), subs.end(), view) - subs.begin());
    }
};

} // namespace

TEST(DropDownMenu, OpensUnderTheDimmingAndRunsTheChosenItemAfterClosing) {
    Fixture f;
    f.menu->showFromRect({0, 64, 320, 504}, *f.host);
    EXPECT_TRUE(f.menu->isOpen());
    ASSERT_TRUE(f.menu->containerView());
    EXPECT_GT(f.indexOf(f.menu->containerView()), f.indexOf(f.recorder->overlay))
        << "the list lies above what the delegate added when it heard of the opening";
    EXPECT_EQ(f.recorder->calls, (std::vector<std::string>{"willOpen"}));
    f.driver.wait(0.5);
    EXPECT_EQ(f.recorder->calls, (std::vector<std::string>{"willOpen", "didOpen"}));
    ViewPtr item = f.driver.find("Favourites");
    ASSERT_TRUE(item);
    // Rows are 49 points high by default, so the second one starts at 64 + 49 = 113 in window
    // coordinates.
    EXPECT_EQ(item->convertRectTo(item->bounds(), nullptr), Rect(0, 64 + 49, 320, 49));

    ASSERT_TRUE(f.driver.tap("Favourites"));
    EXPECT_FALSE(f.menu->isOpen());
    EXPECT_TRUE(f.chosen.empty()) << "by default the action waits for the menu to close";
    f.driver.wait(0.5);
    EXPECT_EQ(f.chosen, (std::vector<std::string>{"Favourites"}));
    EXPECT_EQ(f.recorder->calls, (std::vector<std::string>{"willOpen", "didOpen", "willClose", "didClose"}));
    EXPECT_FALSE(f.menu->containerView());
    EXPECT_FALSE(f.driver.find("Favourites"));
}

TEST(DropDownMenu, ActsAtOnceWhenToldNotToWaitAndClosesOnATapBeside) {
    Fixture f;
    f.menu->waitsForAnimationBeforeAction = false;
    f.menu->showFromRect({0, 64, 320, 504}, *f.host);
    f.driver.wait(0.5);
    ASSERT_TRUE(f.driver.tap("Visited"));
    EXPECT_EQ(f.chosen, (std::vector<std::string>{"Visited"}));
    // The action has already run while the closing animation is still under way, the reverse of
    // the default order.
    EXPECT_TRUE(f.menu->isAnimating());
    f.driver.wait(0.5);

    // Beside the list (below its last item) the tap closes the menu without choosing.
    f.menu->showFromRect({0, 64, 320, 504}, *f.host);
    f.driver.wait(0.5);
    // Three rows end at 64 + 3 * 49 = 211, so y = 400 is below the list but still within the
    // rectangle given to the menu, which reaches down to 568.
    f.driver.tap(Point{160, 400});
    f.driver.wait(0.5);
    EXPECT_FALSE(f.menu->isOpen());
    EXPECT_EQ(f.chosen.size(), 1u);

    // Closing halfway through opening, then opening again, leaves one open menu.
    f.menu->showFromRect({0, 64, 320, 504}, *f.host);
    f.driver.wait(0.1);
    f.menu->close();
    f.menu->showFromRect({0, 64, 320, 504}, *f.host, false);
    f.driver.wait(0.5);
    EXPECT_TRUE(f.menu->isOpen());
    EXPECT_TRUE(f.driver.find("Visited"));
    // The log must end with the second opening; a late didClose from the interrupted one would
    // show up here.
    EXPECT_EQ(f.recorder->calls.back(), "didOpen");
}

TEST(DropDownMenu, ScrollsWhenItemsOutgrowTheRectangleAndFollowsNewRectangles) {
    Fixture f;
    for (int i = 0; i < 20; ++i)
        f.menu->addItem("Item " + std::to_string(i), nullptr, {});
    f.menu->showFromRect({0, 64, 320, 300}, *f.host, false);
    auto list = std::dynamic_pointer_cast<ScrollView>(f.menu->containerView()->subviews().front());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->frame().height(), 300);
    // The fixture's 3 items and the 20 added make 23 rows, and the content is one point short of
    // 23 * 49: 1126 points, far more than the 300 available, so the list has to scroll.
    EXPECT_EQ(list->contentSize().height, 23 * 49 - 1);
    EXPECT_TRUE(list->isScrollEnabled());
    f.menu->setRect({0, 44, 480, 200});
    EXPECT_EQ(f.menu->containerView()->frame(), Rect(0, 44, 480, 200));
    EXPECT_EQ(list->frame().size, Size(480, 200));
    f.menu.reset();
    // The one subview left is the recorder's overlay, since only willClose takes that away.
    EXPECT_TRUE(f.host->subviews().size() == 1) << "a menu that goes away takes its list along";
}

TEST(DropDownMenu, Look) {
    Fixture f;
    f.menu->font = gfx::Font("HelveticaNeue", 14);
    f.menu->itemHeight = 36;
    f.menu->showFromRect({0, 0, 320, 200}, *f.host, false);
    // The finger stays down while the picture is taken, so the golden image shows the row as it
    // looks when touched. Three rows of 36 points take about 108 of the 160 cropped, leaving some
    // of the dimmed host in view.
    f.driver.touchDown(f.driver.screenCenter(*f.driver.find("Favourites")));
    f.driver.settle();
    EXPECT_TRUE(
        testgolden::matches(gfx::croppedImage(f.driver.screenshot(), {0, 0, 320, 160}), "drop-down-menu"));
    f.driver.touchUp(f.driver.screenCenter(*f.driver.find("Favourites")));
}
