// The fixture of the card tests: a card of a demo item in a phone navigation stack, with recording makers of
// the screens a card opens (log-in, note, pager, network list, composer) and a recording network identity.
#pragma once

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVCardViewController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVPicturePagerOpener.h"
#include "Base/UI/HVSocialSharing.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"
#include "tests/Base/UI/ScreenTestSupport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A card as the catalogue cards build theirs: its header title, its own sections, then the linked items.
class TestCard : public HVCardViewController {
public:
    std::string cardClassName() const override { return "TestCard"; }
    // Fill this, linked and afterLoad between makeCard() and showCard(): they are read once, while
    // the view loads, and later changes have no effect.
    std::vector<std::shared_ptr<HVTableViewSection>> ownSections;
    bool linked = false;
    std::function<void(TestCard&)> afterLoad;

    // The order decides the section indexes that tests use: whatever the base class adds, then
    // ownSections, then the linked items. The hook runs last so that it sees the sections added
    // before it.
    void viewDidLoad() override {
        HVCardViewController::viewDidLoad();
        for (const auto& section : ownSections)
            sections().push_back(section);
        if (linked)
            loadLinkedModuleItems();
        if (afterLoad)
            afterLoad(*this);
    }
};

// A network identity that records what it is asked to send and answers with the error given.
class RecordingNetwork : public HVSocialNetworkId {
public:
    RecordingNetwork(std::string type, std::size_t limit) : type_(std::move(type)), limit_(limit) {}
    std::string type() const override { return type_; }
    std::size_t maxMessageCharCount() const override { return limit_; }
    void sendMessage(const std::string& text, gfx::ImagePtr,
                     std::function<void(std::optional<HVError>)> completionHandler) override {
        // The text is recorded before the outcome is given, so a message that fails is in sent as
        // well. The picture is dropped.
        sent.push_back(text);
        // Answers before sendMessage returns, so a test need not wait for it; an empty failure
        // means the message went through.
        completionHandler(failure);
    }
    std::vector<std::string> sent;
    // Stays in force for every later message until the test clears it.
    std::optional<HVError> failure;

private:
    std::string type_;
    std::size_t limit_;
};

// Shares the network with the test, which can keep its own pointer and read sent after the card
// has used the item. The network's type doubles as the title in the list.
class RecordingNetworkItem : public HVSocialNetworkItem {
public:
    explicit RecordingNetworkItem(std::shared_ptr<RecordingNetwork> network) : network_(std::move(network)) {}
    std::shared_ptr<HVSocialNetworkId> socialNetworkId() const override { return network_; }
    std::optional<std::string> selectableItemTitle() const override { return network_->type(); }

private:
    std::shared_ptr<RecordingNetwork> network_;
};

// A screen the recording makers hand out.
class MadeScreen : public HVViewController {
public:
    // The title is the mark by which a test can tell which maker produced the screen on top of the
    // stack.
    explicit MadeScreen(std::string name) { setTitle(std::move(name)); }
};

class CardTest : public ScreenTest {
protected:
    explicit CardTest(ui::Device device = ui::Device::iPhone()) : ScreenTest(std::move(device)) {}

    // Replaces the ways out of a card with recorders that write into the fields below. They all
    // run on the fixture's own members through this, so TearDown has to take them out again.
    void SetUp() override {
        ScreenTest::SetUp();
        ui::Application::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            // Reports the link as opened, so the card follows its success path while the test only
            // gets the address.
            return true;
        });
        ui::Application::shared().setCanOpenURLHook([](const std::string&) { return true; });
        // Makes mail available whatever the machine's own state.
        device::MailComposer::setCanSendMailSetting(true);
        device::MailComposer::setSender([this](const device::MailMessage& message) {
            mails.push_back(message.recipient);
            // Read at the moment of sending, so a test can switch it to false after SetUp to get a
            // failed mail.
            return mailSucceeds;
        });
        // Unlike the four makers below, this one returns no screen: it keeps the delegate and
        // counts the call. A test plays the log-in itself by calling the delegate through gate.
        HVScreenRegistry::shared()->install<HVAuthenticationSlot>(
            [this](const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
                gate = delegate;
                ++gateShown;
            });
        // The request is stored before the screen is returned, and each call makes a new screen,
        // so notes.size() is the number of times the maker ran.
        HVScreenRegistry::shared()->install<HVNoteScreenSlot>([this](const HVNoteRequest& request) {
            notes.push_back(request);
            return std::make_shared<MadeScreen>("note screen");
        });
        HVScreenRegistry::shared()->install<HVPicturePagerSlot>([this](const HVPicturePagerRequest& request) {
            pagers.push_back(request);
            return std::make_shared<MadeScreen>("picture pager");
        });
        HVScreenRegistry::shared()->install<HVSocialNetworkSelectionSlot>(
            [this](const HVSocialNetworkSelectionRequest& request) {
                selections.push_back(request);
                return std::make_shared<MadeScreen>("network list");
            });
        HVScreenRegistry::shared()->install<HVTextEditSlot>([this](const HVTextEditRequest& request) {
            composers.push_back(request);
            return std::make_shared<MadeScreen>("composer");
        });
    }

    // Runs in the reverse order of SetUp as a whole: the recorders go first, the base fixture
    // last, so nothing it tears down can reach them.
    void TearDown() override {
        HVScreenRegistry::shared()->install<HVAuthenticationSlot>({});
        HVScreenRegistry::shared()->install<HVNoteScreenSlot>({});
        HVScreenRegistry::shared()->install<HVPicturePagerSlot>({});
        HVScreenRegistry::shared()->install<HVSocialNetworkSelectionSlot>({});
        HVScreenRegistry::shared()->install<HVTextEditSlot>({});
        ui::Application::shared().setURLOpener({});
        ui::Application::shared().setCanOpenURLHook({});
        // An empty optional removes the override, whereas false would leave mail switched off for
        // later tests.
        device::MailComposer::setCanSendMailSetting(std::nullopt);
        device::MailComposer::setSender({});
        ScreenTest::TearDown();
    }

    // Null has two causes: no object with that id, or one that is not a T. If several match, the
    // first is taken. T has to be the class that belongs to the entity name.
    template <class T> std::shared_ptr<T> fetchItem(const char* entity, const fnd::Value& id) {
        store::FetchRequest request{entity};
        request.predicate = store::Predicate::format("id == %@", id);
        auto found = context->fetch(request);
        return found.empty() ? nullptr : std::dynamic_pointer_cast<T>(found.front());
    }
    std::shared_ptr<HVProduct> product(int id = 1) { return fetchItem<HVProduct>("HVProduct", fnd::Value(id)); }
    std::shared_ptr<HVVisitModule> visitModule() const {
        return std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    }
    // Sets the flag on the account directly, without passing the gate, so gateShown does not
    // change. A failed ASSERT leaves only this helper and the calling test goes on.
    void logIn() {
        auto account = visitModule()->account();
        ASSERT_TRUE(account);
        account->setAuthenticated(fnd::Value(true));
    }

    // A card of the item under the key, shown as the top of a phone navigation stack.
    std::shared_ptr<TestCard> makeCard(const std::shared_ptr<store::Object>& item, const std::string& key,
                                       const std::string& moduleName = "product") {
        // The card is only built here, not shown; showCard() puts it in the stack. Between the two
        // calls a test sets its sections and hook.
        auto card = std::make_shared<TestCard>();
        card->setModule(event->moduleWithName(moduleName));
        card->setItemKey(key);
        card->setItem(item);
        return card;
    }
    // Makes a new stack with the card as its root and replaces navigation. It has to run before
    // top(), which follows that pointer without a check.
    std::shared_ptr<TestCard> showCard(const std::shared_ptr<TestCard>& card) {
        navigation = HVNavigationControllerIPhone::make(card);
        show(navigation);
        driver.wait(0.5);
        return card;
    }
    // The screen on top of the navigation stack.
    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }
    // The row at a path of the card, and its cell (scrolled into view).
    std::shared_ptr<ui::TableViewCell> cellAt(HVCardViewController& card, ui::IndexPath path) {
        // The row is scrolled first and the driver settles before the cell is asked for, because
        // the cell may not exist for a row out of view.
        card.tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        driver.settle();
        return card.tableView()->cellForRowAtIndexPath(path);
    }
    // Taps the middle of the cell on the screen instead of calling the table's delegate, so the
    // touch takes the same way as a user's. If there is no cell, the ASSERT prints the path, such
    // as 1,0 for the first row of the second section, and leaves only this helper.
    void tapRow(HVCardViewController& card, ui::IndexPath path) {
        auto cell = cellAt(card, path);
        ASSERT_TRUE(cell) << path.section << "," << path.row;
        driver.tap(driver.screenCenter(*cell));
        // Long enough for the mail composer's flip.
        driver.wait(1);
    }
    // The titles of the card's contextual entries, in order.
    static std::vector<std::string> entryTitles(HVCardViewController& card) {
        std::vector<std::string> titles;
        for (const auto& option : card.options.customOptions()->options())
            titles.push_back(option->title());
        return titles;
    }
    std::string visitName() const { return event->nameForModuleWithName("visit"); }

    std::vector<std::string> opened;
    std::vector<std::string> mails;
    bool mailSucceeds = true;
    // Weak, so the fixture does not keep the delegate alive; lock it and check before use.
    // gateShown still counts the call when the delegate is gone.
    std::weak_ptr<HVAuthenticationViewControllerDelegate> gate;
    int gateShown = 0;
    std::vector<HVNoteRequest> notes;
    std::vector<HVPicturePagerRequest> pagers;
    std::vector<HVSocialNetworkSelectionRequest> selections;
    std::vector<HVTextEditRequest> composers;
    // Null until showCard() has run.
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};
