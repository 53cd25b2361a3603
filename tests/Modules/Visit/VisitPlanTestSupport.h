// The fixture of the plan screens: the visit screens' fixture with this module's screens registered, the
// visit account signed in (the demo visitor's log-in and password), and the screens of other modules that
// the plan opens written down instead of shown: the map screen with its pins, the entity lists with their
// filters, the note screen, the catalogue lists.
#pragma once

#include "Base/Model/HVAccount.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVEntityListOpener.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Visit/HVVisitViewController.h"
#include "Modules/Visit/VisitScreens.h"
#include "Platform/Device/Keychain.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Modules/Visit/VisitTestSupport.h"

// A screen standing for another module's, titled with what it was asked for.
inline std::shared_ptr<HVViewController> standIn(const std::string& title) {
    auto screen = std::make_shared<HVViewController>();
    screen->setTitle(title);
    return screen;
}

class VisitPlanTest : public VisitTest {
protected:
    void SetUp() override {
        VisitTest::SetUp();
        device::Keychain::setShared(device::Keychain::fileKeychain((folder / "credentials.json").string()));
        registerVisitScreens(*registry);
        installErrorAlertPresenter();
        account = visitModule->account();
        ASSERT_TRUE(account);
        account->setLogin(fnd::Value("visitor"));
        ASSERT_TRUE(account->setPassword(std::string("demo")));
        account->setAuthenticatedValue(true);
        HVScreenRegistry::shared()->install<HVMapScreenSlot>([this](const HVMapScreenContents& contents) {
            maps.push_back(contents);
            return standIn("map");
        });
        HVScreenRegistry::shared()->install<HVEntityFilterListSlot>([this](const HVEntityFilterListRequest& request) {
            entityLists.push_back(request);
            return standIn("entities " + request.moduleId);
        });
        HVScreenRegistry::shared()->install<HVNoteScreenSlot>([this](const HVNoteRequest& request) {
            notes.push_back(request);
            return standIn("note of " + request.noteName);
        });
        for (const char* entity : {"HVExhibitor", "HVProduct", "HVSpeaker", "HVConference"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, [](const HVCardRequest& request) {
                return standIn("card of " + request.item->attributeValue("name").textOr(""));
            });
        for (const char* operation : {"goToExhibitorFromViewController:", "goToProductFromViewController:",
                                      "goToSpeakerFromViewController:", "goToSchedulerFromViewController:"})
            registry->add(operation, [this, operation](HVViewController& caller, HVViewController* from) {
                services->log.push_back(std::string("open ") + operation);
                caller.pushScreen(standIn(operation), from);
            });
    }

    void TearDown() override {
        // Alerts live in windows of their own: none is left to the next test.
        for (const auto& alert : shownAlerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        driver.settle();
        HVScreenRegistry::shared()->install<HVMapScreenSlot>({});
        HVScreenRegistry::shared()->install<HVEntityFilterListSlot>({});
        HVScreenRegistry::shared()->install<HVNoteScreenSlot>({});
        for (const char* entity : {"HVExhibitor", "HVProduct", "HVSpeaker", "HVConference"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, {});
        HVError::setAlertPresenter(nullptr);
        device::Keychain::setShared(nullptr);
        VisitTest::TearDown();
    }

    // The plan screen as the menu's dispatch opens it.
    std::shared_ptr<HVVisitViewController> openMyVisit() {
        root->performOperation("goToVisit");
        driver.wait(1);
        return std::dynamic_pointer_cast<HVVisitViewController>(nav->topViewController());
    }

    // The count shown on a row of the plan screen ("" when none).
    static std::string countText(HVVisitViewController& screen, int section, int row) {
        auto cell = std::dynamic_pointer_cast<HVTableViewCountCell>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath(section, row)));
        return cell ? cell->countLabel().text() : std::string("<no cell>");
    }

    // The fixture's context is not the application's main one, which reports its unsaved changes to the
    // fetched results once per turn of the run loop: that turn, here.
    void settleChanges() {
        context->processPendingChanges();
        driver.settle();
    }

    std::shared_ptr<ui::ViewController> top() const { return nav->topViewController(); }

    std::shared_ptr<HVAccount> account;
    std::vector<HVMapScreenContents> maps;
    std::vector<HVEntityFilterListRequest> entityLists;
    std::vector<HVNoteRequest> notes;
};
