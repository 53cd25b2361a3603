#include "Modules/Networking/NetworkingScreens.h"

#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/UI/HVContactOpener.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Networking/HVBadgeEditViewController.h"
#include "Modules/Networking/HVBadgeViewController.h"
#include "Modules/Networking/HVBarCodeViewController.h"
#include "Modules/Networking/HVNetworkingEntry.h"
#include "Modules/Networking/HVPersonBuilder.h"
#include "Modules/Networking/HVUnknownPersonViewController.h"

namespace {

// The menu's name for the reader; an event that offers it only as a top button names it there.
std::string readerTitle(const HVEvent& event) {
    std::string title = event.nameForModuleWithName("qrcode");
    if (!title.empty())
        return title;
    if (auto menu = std::dynamic_pointer_cast<HVMenuModule>(event.moduleWithName("menu")))
        for (const auto& button : menu->topButtons())
            if (button->module() == "qrcode")
                return button->title();
    return {};
}

void goToBadgeInternal(HVViewController& caller) {
    caller.pushScreen(std::make_shared<HVBadgeViewController>(), &caller);
}

// The menu screen that asked for the badge form: the badge screen follows a successful lookup.
class BadgeEntry : public HVBadgeEditViewControllerDelegate {
public:
    explicit BadgeEntry(std::weak_ptr<HVViewController> caller) : caller_(std::move(caller)) {}
    void didSubmitBadgeNumber(HVBadgeEditViewController&, const std::string& number) override {
        if (auto caller = caller_.lock(); caller && !number.empty())
            goToBadgeInternal(*caller);
    }

private:
    std::weak_ptr<HVViewController> caller_;
};

void goToBadge(HVViewController& caller) {
    caller.addStatCode("BADGE");
    auto event = caller.event();
    auto badge = event ? std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge")) : nullptr;
    if (!badge)
        return;
    if (!badge->badgeNumber().empty()) {
        goToBadgeInternal(caller);
        return;
    }
    // The form holds its delegate weakly: the entry of the last menu screen that asked stays here.
    static std::shared_ptr<BadgeEntry> entry;
    entry = std::make_shared<BadgeEntry>(std::dynamic_pointer_cast<HVViewController>(caller.shared_from_this()));
    HVBadgeEditViewController::showBadgeEditViewControllerWithDelegate(entry);
}

} // namespace

void registerNetworkingScreens(HVScreenRegistry& registry) {
    registry.add("goToQrcode", [](HVViewController& caller) {
        caller.addStatCode("QRCODE");
        auto reader = std::make_shared<HVBarCodeViewController>();
        if (auto ev = caller.event())
            reader->setTitle(readerTitle(*ev));
        caller.presentModal(reader);
    });
    registry.add("goToNetworking", [](HVViewController& caller) { HVNetworkingEntry::goToNetworking(caller); });
    registry.add("goToNetworkingInternal",
                 [](HVViewController& caller) { HVNetworkingEntry::goToNetworkingInternal(caller); });
    registry.add("goToBadge", goToBadge);
    registry.add("goToBadgeInternal", goToBadgeInternal);
    // The cards' "add to contacts": the contact's screen, pushed over the card.
    registry.install<HVNewContactSlot>([](HVViewController& from, const HVNewContactRequest& request) {
        auto person = std::make_shared<HVUnknownPersonViewController>();
        person->setDisplayedPerson(personReferenceWithDictionary(request.values));
        from.pushScreen(person, &from);
    });
}
