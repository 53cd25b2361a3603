// Every screen a visitor reaches from the demo menu, and the screen a tap away from each, read as a visitor
// would: no text cut off, too faint or showing a localisation key, and no picture missing.
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/ScreenAudit.h"
#include "Platform/UI/TableView.h"
#include "tests/Base/Network/AttendeeTestSupport.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

class ReadableScreensTest : public ScreenTest, protected AttendeeEnvironment {
protected:
    void SetUp() override {
        // The longest time form: "10:30 AM - 11:15 AM".
        fnd::Locale::setCurrent(fnd::Locale("en_US"));
        ScreenTest::SetUp();
        static bool imagesPlaced = false;
        if (!imagesPlaced) {
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
            imagesPlaced = true;
        }
        // What earlier tests of the process asked for without the application's pictures is theirs.
        ui::Application::shared().takeMissingImageNames();
        startAttendeeEnvironment();
        sarvik::installScreens(*registry);
        menu = registry->menuFactory()("grid");
        navigation = HVNavigationControllerIPhone::make(menu);
        show(navigation);
        driver.wait(1);
    }
    void TearDown() override {
        backToTheMenu();
        navigation.reset();
        menu.reset();
        stopAttendeeEnvironment();
        ScreenTest::TearDown();
        fnd::Locale::setCurrent(std::nullopt);
    }

    // The demo's visitor signed in to the visit service before, with an exhibitor in the plan: the visit
    // report offers to send it to the visitor's address.
    void signInTheDemoVisitor() {
        auto visitModule = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
        ASSERT_TRUE(visitModule && visitModule->visit());
        auto account = visitModule->account();
        if (!account) {
            account = HVAccount::insertInManagedObjectContext(*context);
            account->setDriver(fnd::Value("bookmark_tarn"));
            visitModule->setAccount(account);
        }
        account->setAuthenticatedValue(true);
        account->setData(fnd::Value(R"({"user":{"tsu_email":"camille.moreau@demo.sarvik.example"}})"));
        store::FetchRequest request("HVExhibitor");
        request.fetchLimit = 1;
        auto exhibitors = context->fetch(request);
        ASSERT_FALSE(exhibitors.empty());
        auto record = context->insertObject("HVVisitExhibitor");
        record->setToOne("exhibitor", exhibitors.front());
        visitModule->visit()->addToMany("exhibitors", record);
        ASSERT_TRUE(context->save());
    }

    // Writes down what the screen now showing has that a visitor cannot read, under the path that led there,
    // with a picture of the screen beside the test's files.
    void look(const std::string& path) {
        auto found = driver.audit();
        if (found.empty())
            return;
        std::string picture =
            (ScreenTest::folder / ("screen-" + std::to_string(++pictures) + ".png")).string();
        driver.saveScreenshot(picture);
        for (const ui::ScreenFinding& finding : found)
            findings.push_back(path + ": " + finding.describe());
        findings.push_back("  (the screen: " + picture + ")");
    }

    void backToTheMenu() {
        if (!navigation)
            return;
        dismissShownAlerts();
        while (auto presented = navigation->presentedViewController()) {
            navigation->dismissViewController(false);
            driver.wait(0.5);
            if (navigation->presentedViewController() == presented)
                break;
        }
        navigation->popToRootViewController(false);
        driver.wait(1);
    }

    // What a visitor would tap next on the screen: the first row of its list, or else its first button
    // outside the bars. Nothing when the screen offers neither.
    ui::ViewPtr nextTap() const {
        ui::ViewPtr button;
        std::function<ui::ViewPtr(const ui::ViewPtr&)> search = [&](const ui::ViewPtr& view) -> ui::ViewPtr {
            if (view->isHidden() || view->alpha() < 0.01 ||
                std::dynamic_pointer_cast<ui::NavigationBar>(view))
                return nullptr;
            if (auto table = std::dynamic_pointer_cast<ui::TableView>(view))
                for (const auto& cell : table->visibleCells())
                    if (driver.isCenterInSight(*cell))
                        return cell;
            if (!button && std::dynamic_pointer_cast<ui::Button>(view) && driver.isCenterInSight(*view))
                button = view;
            for (const auto& sub : view->subviews())
                if (auto found = search(sub))
                    return found;
            return nullptr;
        };
        ui::Window& window = const_cast<ui::Driver&>(driver).mainWindow();
        if (auto row = search(window.shared_from_this()))
            return row;
        return button;
    }

    std::shared_ptr<ui::ViewController> menu;
    std::shared_ptr<ui::NavigationController> navigation;
    std::vector<std::string> findings;
    int pictures = 0;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}

} // namespace

TEST_F(ReadableScreensTest, EveryMenuEntryAndTheScreenATapAwayReadWell) {
    look("Menu");
    std::vector<std::string> titles;
    for (const auto& entry : menuModule()->menuButtons())
        titles.push_back(entry->title());
    for (const auto& entry : menuModule()->topButtons())
        titles.push_back(entry->title());
    ASSERT_GE(titles.size(), 16u);
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        if (!tapMenuEntry(title) && !driver.tap(title)) {
            ADD_FAILURE() << "no entry shows " << title << ": " << driver.lastError();
            continue;
        }
        driver.wait(1);
        look("Menu > " + title);
        if (ui::ViewPtr next = nextTap()) {
            std::string what = next->text().empty() ? next->className() : next->text();
            if (driver.tap(*next)) {
                driver.wait(1);
                look("Menu > " + title + " > " + what);
            }
        }
        backToTheMenu();
        look("Menu, back from " + title);
    }
    EXPECT_TRUE(findings.empty()) << findings.size() << " unreadable:\n" << joined(findings);
}

// A few taps further than the first row, the screens that hold the longest texts of the demo: a day's
// sessions of one topic with their times, a session's card with its toolbar of links, a partner's card with
// its visit button, and the visit report with the signed-in visitor's address. Each path ends on a screen
// that shows what it is there for.
TEST_F(ReadableScreensTest, TheScreensFurtherInWithTheLongestTextsReadWell) {
    signInTheDemoVisitor();
    struct Path {
        std::vector<std::string> taps;
        std::string shown; // a text or accessibility label the last screen shows
    };
    const Path paths[] = {
        {{"Programme", "Tuesday", "Food"}, "hour"},
        {{"Programme", "Tuesday", "Food", "Food: Coorlu in practice"}, "Ask a question"},
        // The partners' list opens on its chooser of lists the first time.
        {{"Partners", "Gold", "Gold Americas", "Ember Delta Partners"}, "Add to my visit"},
        {{"My visit", "Report"}, "camille.moreau@demo.sarvik.example"},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.taps.front());
        std::string where = "Menu";
        bool reached = true;
        for (const std::string& step : path.taps) {
            reached = where == "Menu" ? tapMenuEntry(step) : driver.tap(step);
            if (!reached) {
                ADD_FAILURE() << "nothing shows " << step << " on " << where << ": " << driver.lastError();
                break;
            }
            driver.wait(1);
            where += " > " + step;
        }
        if (reached) {
            EXPECT_TRUE(driver.find(path.shown)) << where << " shows no " << path.shown << ":\n"
                                                 << driver.dumpTree();
            look(where);
        }
        backToTheMenu();
    }
    EXPECT_TRUE(findings.empty()) << findings.size() << " unreadable:\n" << joined(findings);
}
