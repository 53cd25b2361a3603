/*
 * Checks a form screen that puts itself up over whatever screen is visible, from being shown to
 * being closed. Each test builds a one-field form above an iPhone navigation controller, shows it,
 * lets the animation pass on the driver's clock and then looks at the presented controllers, bars,
 * alerts and overlay. The fixture swaps in services whose log records whether a form was still up
 * at each save, which is how the order of saving and closing is observed. Ownership is checked
 * with weak pointers, so a test drops its own pointer to the form before expecting it to be gone.
 */
#include "Base/UI/HVFormViewController.h"
#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/Window.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

// Services that note, at each save, whether the form was still on screen.
class SaveWatchingServices : public RecordingServices {
public:
    // Left empty until a test assigns it. An unset function counts as "form gone", so a test about
    // the order of saving has to set it before the save it wants to judge.
    std::function<bool()> formShown;
    void saveContext() override {
        log.push_back(formShown && formShown() ? "saveContext (form shown)" : "saveContext (form gone)");
    }
};

std::shared_ptr<HVFormViewController> makeForm() {
    ui::FormField name;
    name.key = "name";
    name.title = "Name";
    return std::make_shared<HVFormViewController>(
        std::make_shared<ui::DictionaryForm>(std::vector<ui::FormField>{name}));
}

class HVFormViewControllerTest : public ScreenTest {
protected:
    // The base set-up comes first because it supplies the event and context copied here. The
    // watching services must be the shared ones before any form is made, since a form takes its
    // design at creation.
    void SetUp() override {
        ScreenTest::SetUp();
        watching = std::make_shared<SaveWatchingServices>();
        watching->runningEvent = event;
        watching->context = context;
        HVScreenServices::setShared(watching);
        root = std::make_shared<HVViewController>();
        nav = HVNavigationControllerIPhone::make(root);
        show(nav);
    }
    std::shared_ptr<SaveWatchingServices> watching;
    std::shared_ptr<HVViewController> root;
    std::shared_ptr<HVNavigationControllerIPhone> nav;
};

} // namespace

TEST_F(HVFormViewControllerTest, ShowsOverTheVisibleScreenAlsoAboveAModalOne) {
    auto form = makeForm();
    ASSERT_TRUE(form->show());
    driver.wait(1);
    auto wrapper = std::dynamic_pointer_cast<HVModalNavigationController>(nav->presentedViewController());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->viewControllers().front(), form);
    EXPECT_TRUE(driver.find("close"));

    // A second form while the first is up is presented by the first one's wrapper, the visible screen.
    auto second = makeForm();
    ASSERT_TRUE(second->show());
    driver.wait(1);
    auto secondWrapper = wrapper->presentedViewController();
    ASSERT_TRUE(secondWrapper);
    EXPECT_EQ(second->navigationController(), secondWrapper.get());
    EXPECT_EQ(nav->presentedViewController(), wrapper);
}

TEST_F(HVFormViewControllerTest, NothingIsShownWithoutARootNavigationController) {
    // Replaces the window's root with a plain screen, so the navigation controller from the set-up
    // is no longer there to present from.
    show(std::make_shared<HVViewController>());
    auto form = makeForm();
    std::weak_ptr<HVFormViewController> weak = form;
    EXPECT_FALSE(form->show());
    // With the test's own pointer gone, an expired weak pointer proves that the refused show left
    // no other owner behind.
    form.reset();
    driver.wait(1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(HVFormViewControllerTest, TheCloseButtonSavesTheStoreBeforeTheFormGoes) {
    auto form = makeForm();
    form->show();
    driver.wait(1);
    watching->take("saveContext"); // the screen below saved as it disappeared
    watching->formShown = [this] { return nav->presentedViewController() != nullptr; };
    std::weak_ptr<HVFormViewController> weak = form;
    // From here the presentation alone keeps the form alive, so the weak pointer expiring at the
    // end shows that closing released it.
    form.reset();
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_EQ(watching->take("saveContext"), std::vector<std::string>{"saveContext (form shown)"});
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(weak.expired());
}

TEST_F(HVFormViewControllerTest, OneOverlayHowEverOftenItIsShownAndItHidesWhenTheFormGoes) {
    auto form = makeForm();
    form->hideProgressHUD(); // never shown: nothing happens
    EXPECT_FALSE(form->hud());
    form->show();
    driver.wait(1);
    form->showProgressHUD();
    auto hud = form->hud();
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->isShowing());
    // Over the form, in its superview, so that it does not scroll with the table.
    EXPECT_EQ(hud->superview(), form->view()->superview());
    form->showProgressHUD();
    // Two calls to show are undone by a single hide: the overlay is on or off and does not count
    // its callers.
    form->hideProgressHUD();
    EXPECT_FALSE(hud->isShowing());
    form->showProgressHUD();
    EXPECT_EQ(form->hud(), hud);
    EXPECT_TRUE(hud->isShowing());
    // Counts overlays among all the siblings, because comparing hud() alone would miss a second
    // one left in the superview.
    int overlays = 0;
    for (const auto& view : hud->superview()->subviews())
        overlays += std::dynamic_pointer_cast<ui::ProgressOverlay>(view) != nullptr;
    EXPECT_EQ(overlays, 1);

    // The bars stay above it: the form can be closed while a request runs.
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(hud->isShowing());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(HVFormViewControllerTest, TheValidationAlertIsAWarningWithOneButton) {
    auto form = makeForm();
    form->show();
    driver.wait(1);
    form->showFormValidationErrorWithMessage("Please enter your e-mail address.");
    driver.settle();
    auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Warning");
    EXPECT_EQ(alerts[0]->message(), "Please enter your e-mail address.");
    EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    ASSERT_TRUE(driver.tap("OK"));
    driver.settle();
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_TRUE(nav->presentedViewController()); // the form stays
}

TEST_F(HVFormViewControllerTest, BarColoursAndStatusBarFollowTheDesignTakenAtCreation) {
    auto design = event->designModule();
    ASSERT_TRUE(design);
    struct Case {
        const char* text;
        const char* bg;
        ui::StatusBarStyle style;
    };
    const Case cases[] = {
        {"FFFFFF", "FF0000,0000FF", ui::StatusBarStyle::LightContent},
        {"202020", "FFFFFF", ui::StatusBarStyle::Default},
        {"", "", ui::StatusBarStyle::LightContent},
    };
    // The design's colours are changed before each form is made, as a form reads them at creation.
    // The status bar is put back to Default each round, so light text left by the first case
    // cannot satisfy the third.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        design->setHeaderTxtColor(fnd::Value(c.text));
        design->setHeaderBgColor(fnd::Value(c.bg));
        ui::Screen::main().setStatusBarStyle(ui::StatusBarStyle::Default);
        auto form = makeForm();
        EXPECT_EQ(form->design(), design);
        form->show();
        driver.wait(1);
        EXPECT_EQ(ui::Screen::main().statusBarStyle(), c.style);
        auto* bars = form->navigationController();
        ASSERT_TRUE(bars);
        // An empty text means the design gives no colour, so the bar checks are skipped and the
        // status bar style alone is compared.
        if (*c.text) {
            EXPECT_EQ(bars->navigationBar().tintColor(), color(c.text));
            EXPECT_EQ(bars->toolbar().tintColor(), design->accentColor());
        }
        if (*c.bg) {
            EXPECT_EQ(bars->navigationBar().barTintColor(), colorMiddle(c.bg));
            EXPECT_EQ(bars->toolbar().barTintColor(), gfx::Color::white());
        }
        form->dismiss();
        driver.wait(1);
    }

    // No open event: no design, and light status bar text.
    services->runningEvent = nullptr;
    // Goes back to the base fixture's services, now without an event. The watching ones still hold
    // the event and would hand the form its design.
    HVScreenServices::setShared(services);
    ui::Screen::main().setStatusBarStyle(ui::StatusBarStyle::Default);
    auto form = makeForm();
    EXPECT_FALSE(form->design());
    form->show();
    driver.wait(1);
    EXPECT_EQ(ui::Screen::main().statusBarStyle(), ui::StatusBarStyle::LightContent);
}
