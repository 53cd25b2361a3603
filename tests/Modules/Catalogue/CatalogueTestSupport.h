// The screen fixture of the catalogue lists: the demo event with the catalogue's screens registered, stand-in
// cards that remember their item, a log-in presenter that remembers who asked, and helpers that open a list
// above a plain screen and read its rows.
#pragma once

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVProductCategory.h"
#include "Base/Model/HVProductModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitExhibitor.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Modules/Catalogue/CatalogueScreens.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/TableView.h"
#include "tests/Base/UI/ScreenTestSupport.h"

#include <memory>
#include <string>
#include <vector>

// What a card of a later issue stands in for: a screen that knows the item it was made for.
class StandInCard : public HVViewController {
public:
    explicit StandInCard(store::ObjectPtr shown) : item(std::move(shown)) { setTitle("Card"); }
    store::ObjectPtr item;
};

class CatalogueTest : public ScreenTest {
protected:
    explicit CatalogueTest(ui::Device device = ui::Device::iPhone()) : ScreenTest(std::move(device)) {}

    void SetUp() override {
        ScreenTest::SetUp();
        static bool imagesFound = false;
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        registerCatalogueScreens(*registry);
        for (const char* entity : {"HVExhibitor", "HVProduct", "HVPartner"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, [this](const HVCardRequest& request) {
                auto card = std::make_shared<StandInCard>(request.item);
                cards.push_back(card);
                return card;
            });
        registry->install<HVAuthenticationSlot>(
            [this](const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
                logIns.push_back(delegate);
            });
        visitModule = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
        ASSERT_TRUE(visitModule && visitModule->visit() && visitModule->account());
        visit = visitModule->visit();
    }

    void TearDown() override {
        for (const char* entity : {"HVExhibitor", "HVProduct", "HVPartner"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, {});
        registry->install<HVAuthenticationSlot>({});
        nav.reset();
        fnd::RunLoop::main().runUntilIdle();
        ScreenTest::TearDown();
    }

    // The screen pushed above a plain screen, settled.
    template <typename Screen> std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        if (!nav) {
            root = std::make_shared<HVViewController>();
            nav = HVNavigationControllerIPhone::make(root);
            show(nav);
        }
        nav->pushViewController(screen, false);
        driver.wait(0.5);
        return screen;
    }

    std::shared_ptr<ui::ViewController> top() const { return nav ? nav->topViewController() : nullptr; }

    // The cell that shows the text in the table, or none.
    static std::shared_ptr<ui::TableViewCell> cellWithTitle(ui::TableView& table, const std::string& title) {
        for (const auto& cell : table.visibleCells())
            if (cell->textLabel().text() == title)
                return cell;
        return nullptr;
    }

    // Taps the menu's entry button of that title, leaving the time to the test.
    bool tapMenuEntry(const std::string& title) { return ScreenTest::tapMenuEntry(title, 0); }

    // Taps the cell's visit button as a finger does, and lets the lists follow.
    void tapVisitButton(ui::TableViewCell& cell) {
        auto button = static_cast<HVTableViewVisitCell&>(cell).visitButton();
        ASSERT_TRUE(button);
        driver.tap(driver.screenCenter(*button));
        settleChanges();
    }

    // The fixture's context is not the application's main one, which reports its unsaved changes to the
    // fetched results once per turn of the run loop: that turn, here.
    void settleChanges() {
        context->processPendingChanges();
        driver.settle();
    }

    std::vector<std::shared_ptr<HVVisitExhibitor>> plannedExhibitors() const { return visit->exhibitors(); }

    void logIn(bool authenticated) { visitModule->account()->setAuthenticatedValue(authenticated); }

    template <typename Object> std::vector<std::shared_ptr<Object>> fetchAll(const char* entity, const char* format = nullptr) {
        store::FetchRequest request(entity);
        if (format)
            request.predicate = store::Predicate::parse(format);
        request.sortDescriptors = {store::SortDescriptor("id")};
        std::vector<std::shared_ptr<Object>> out;
        for (const auto& object : context->fetch(request))
            out.push_back(std::dynamic_pointer_cast<Object>(object));
        return out;
    }

    std::shared_ptr<HVViewController> root;
    std::shared_ptr<HVNavigationControllerIPhone> nav;
    std::vector<std::weak_ptr<StandInCard>> cards;
    std::vector<std::weak_ptr<HVAuthenticationViewControllerDelegate>> logIns;
    std::shared_ptr<HVVisitModule> visitModule;
    std::shared_ptr<HVVisit> visit;
};
