/*
 * Checks a modal selection screen by driving taps through a real window and watching what the
 * delegate hears and when. The fixture presents the screen over a host inside a navigation
 * controller, and its listener records each reported item together with whether the screen was
 * still in a window. Transitions take time, so a test waits on the driver before it looks at what
 * is presented or reported. The last test compares the drawn screen with a stored image.
 */
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVSelectionViewController.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

class Choice : public HVSelectableItem {
public:
    // Without the flag the accessory pointer stays null, so a plain choice offers the row a title
    // and nothing else.
    explicit Choice(std::string title, bool withAccessory = false) : title_(std::move(title)) {
        if (withAccessory) {
            accessory_ = std::make_shared<ui::View>(gfx::Rect{0, 0, 20, 20});
            accessory_->setBackgroundColor(gfx::Color::rgb(0.2, 0.4, 0.8));
        }
    }
    std::optional<std::string> selectableItemTitle() const override { return title_; }
    ui::ViewPtr selectableItemAccessoryView() const override { return accessory_; }

private:
    std::string title_;
    ui::ViewPtr accessory_;
};

// Writes down when it hears of a choice, and whether the screen was still shown then.
class Listener : public HVSelectionViewControllerDelegate {
public:
    void selectionViewControllerDidSelectItem(HVSelectionViewController& screen,
                                              const std::shared_ptr<HVSelectableItem>& item) override {
        // Both vectors grow together, so index i in one belongs to index i in the other.
        chosen.push_back(item);
        stillShown.push_back(screen.view() && screen.view()->window());
    }
    std::vector<std::shared_ptr<HVSelectableItem>> chosen;
    std::vector<bool> stillShown;
};

// The screen the selection is presented over.
class Host : public HVViewController {};

class HVSelectionViewControllerTest : public ScreenTest {
protected:
    std::shared_ptr<HVSelectionViewController> present(std::vector<std::shared_ptr<HVSelectableItem>> items,
                                                       std::string message = {}) {
        host = std::make_shared<Host>();
        show(HVNavigationControllerIPhone::make(host));
        auto screen = std::make_shared<HVSelectionViewController>();
        // The items, message and delegate are in place before the screen is presented, so its
        // first layout already has them.
        screen->items = std::move(items);
        screen->message = std::move(message);
        screen->delegate = listener;
        screen->setTitle("Share as");
        host->presentModal(screen);
        // Lets the presentation finish; the tests tap rows straight after this returns.
        driver.wait(1);
        return screen;
    }

    // What the host's navigation presents now.
    std::shared_ptr<ui::ViewController> presented() const {
        // The presentation is looked up on the navigation controller when the host has one, and on
        // the host itself otherwise.
        auto navigation = host->navController();
        return navigation ? navigation->presentedViewController() : host->presentedViewController();
    }

    std::shared_ptr<Host> host;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

} // namespace

TEST_F(HVSelectionViewControllerTest, WithoutAMessageTheFirstRowIsTheFirstItem) {
    auto first = std::make_shared<Choice>("Professional network");
    // The null entry still counts as a row, which is why three rows are expected below.
    auto screen = present({first, std::make_shared<Choice>("Microblog"), nullptr});
    auto table = screen->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped);
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    // A null item gives an empty row.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel().text(), "");

    ASSERT_TRUE(driver.tap("Professional network"));
    // The selection is stored during the tap itself, while the delegate call waits for the
    // dismissal to end.
    EXPECT_EQ(screen->selectedItem(), first);
    // Told only once the screen has gone.
    EXPECT_TRUE(listener->chosen.empty());
    driver.wait(1);
    ASSERT_EQ(listener->chosen.size(), 1u);
    EXPECT_EQ(listener->chosen[0], first);
    EXPECT_FALSE(listener->stillShown[0]);
    EXPECT_FALSE(presented());
}

TEST_F(HVSelectionViewControllerTest, AMessageTakesTheFirstSectionAndIsNoChoice) {
    auto second = std::make_shared<Choice>("Microblog", true);
    auto screen = present({std::make_shared<Choice>("Professional network"), second},
                          "Choose the account your card is shared with.");
    auto table = screen->tableView();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    // With a message present the items move to section 1, so index path {1, 1} below is the second
    // item and its accessory has tag 1.
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    // The accessory carries its row number.
    auto cell = table->cellForRowAtIndexPath({1, 1});
    ASSERT_TRUE(cell->accessoryView());
    EXPECT_EQ(cell->accessoryView()->tag(), 1);

    // A tap on the message row must leave the selection empty and the screen up; the later tap
    // shows that the items still respond.
    ASSERT_TRUE(driver.tap("Choose the account your card is shared with."));
    driver.wait(1);
    EXPECT_FALSE(screen->selectedItem());
    EXPECT_TRUE(presented());
    ASSERT_TRUE(driver.tap("Microblog"));
    driver.wait(1);
    ASSERT_EQ(listener->chosen.size(), 1u);
    EXPECT_EQ(listener->chosen[0], second);
}

TEST_F(HVSelectionViewControllerTest, AChoiceMadeWhileCoveredClosesTheScreenWhenItAppears) {
    auto item = std::make_shared<Choice>("Microblog");
    auto screen = present({item});
    // Something else is shown over the choice; a choice is made on the user's behalf meanwhile.
    auto cover = std::make_shared<Host>();
    screen->presentModal(cover);
    driver.wait(1);
    // The screen is covered here, so the choice is stored now and the closing has to wait until
    // the screen appears again.
    screen->setSelectedItem(item);
    ASSERT_TRUE(cover->navigationController());
    cover->navigationController()->dismissViewController(true);
    // Longer than the other waits because two transitions run in turn: the cover leaves, then the
    // selection screen closes itself.
    driver.wait(1.5);
    EXPECT_FALSE(presented());
    ASSERT_EQ(listener->chosen.size(), 1u);
    EXPECT_EQ(listener->chosen[0], item);
}

TEST_F(HVSelectionViewControllerTest, WithoutADelegateTheChoiceStillClosesTheScreen) {
    auto screen = present({std::make_shared<Choice>("Microblog")});
    // The fixture still holds the listener, so its empty record at the end shows that no call was
    // made, not that the object had gone.
    screen->delegate.reset();
    ASSERT_TRUE(driver.tap("Microblog"));
    driver.wait(1);
    EXPECT_FALSE(presented());
    EXPECT_TRUE(listener->chosen.empty());
}

TEST_F(HVSelectionViewControllerTest, GoldenSelectionWithAMessage) {
    present({std::make_shared<Choice>("Professional network"), std::make_shared<Choice>("Microblog", true),
             std::make_shared<Choice>("Photo sharing")},
            "Choose the account your card is shared with. You can change it later in the settings.");
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden",
                                    "HVSelectionViewControllerTest", "selection-message-portrait"));
}
