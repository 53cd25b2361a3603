// The fixture of the card screens: the reader's fixture (stand-in, demo event, recording mail sender and
// address opener), the accounts module's network list and composer, a clean "networkingIdentity", and
// helpers that find the card form and answer it.
#pragma once

#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/UI/HVSocialNetworkId.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Networking/HVMeCardEditViewController.h"
#include "Modules/Networking/HVMeCardForm.h"
#include "Modules/Networking/NetworkingIdentity.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Modules/Networking/ReaderTestSupport.h"

#include <memory>
#include <string>
#include <vector>

class CardsTest : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        fnd::UserDefaults::standard().removeObjectForKey(HVNetworkingIdentityKey);
        registerAccountsScreens(*registry);
    }
    void TearDown() override {
        fnd::UserDefaults::standard().removeObjectForKey(HVNetworkingIdentityKey);
        ReaderTest::TearDown();
    }

    // The card form presented over the root, or none.
    std::shared_ptr<HVMeCardEditViewController> cardForm() const {
        auto* stack = dynamic_cast<ui::NavigationController*>(nav->presentedViewController().get());
        return stack && !stack->viewControllers().empty()
                   ? std::dynamic_pointer_cast<HVMeCardEditViewController>(stack->viewControllers().front())
                   : nullptr;
    }
    // Shows the form as the menu does for a visitor it knows, with the delegate.
    std::shared_ptr<HVMeCardEditViewController>
    showForm(std::weak_ptr<HVMeCardEditViewControllerDelegate> delegate = {}) {
        HVMeCardEditViewController::showMeCardEditViewControllerWithDelegate(std::move(delegate));
        driver.wait(1);
        return cardForm();
    }
    // Taps the button row and waits for the answer: the form closes or an alert shows.
    void submitAndWait() {
        auto form = cardForm();
        tapSubmit();
        // The answer has come once the request is gone; closing the form then runs on the virtual clock.
        EXPECT_TRUE(runUntil([&] { return !shownAlerts().empty() || !form || !form->connection(); }));
        driver.wait(1);
    }
    // The button row is the last: scrolled into view first.
    void tapSubmit() {
        auto form = cardForm();
        ASSERT_TRUE(form && form->tableView());
        auto& table = *form->tableView();
        int last = form->numberOfSectionsInTableView(table) - 1;
        table.scrollToRowAtIndexPath({last, 0}, ui::TableViewScrollPosition::Bottom, false);
        driver.settle();
        EXPECT_TRUE(driver.tap("Submit"));
    }
    // The fields of every "send/vcard" request so far.
    std::vector<std::map<std::string, std::string>> sentCards() const {
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& request : server->requests("/api/send/vcard"))
            out.push_back(request.formValues());
        return out;
    }
    // Stores a card of the visitor's own.
    std::shared_ptr<HVNetworkingMyMeCard> storeMyCard(const std::string& first, const std::string& last,
                                                      const std::string& email) {
        auto card = HVNetworkingMyMeCard::insertInManagedObjectContext(*context);
        card->setFirstName(fnd::Value(first));
        card->setLastName(fnd::Value(last));
        card->setEmail(fnd::Value(email));
        card->setNetworkingModule(networkingModule);
        return card;
    }
};

// Records the cards the form hands over.
class RecordingCardDelegate : public HVMeCardEditViewControllerDelegate {
public:
    void didSubmitMeCard(HVMeCardEditViewController& form,
                         const std::shared_ptr<HVNetworkingMyMeCard>& card) override {
        auto* stack = form.navigationController();
        stillPresented = stack && stack->presentingViewController() != nullptr;
        cards.push_back(card);
    }
    std::vector<std::shared_ptr<HVNetworkingMyMeCard>> cards;
    bool stillPresented = false;
};
