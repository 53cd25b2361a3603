#include "Modules/Networking/NetworkingScreens.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/UI/HVContactOpener.h"
#include "Base/UI/HVPersonBuilder.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVUnknownPersonViewController.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Networking/HVBarCodeViewController.h"
#include "Modules/Networking/HVNetworkingEntry.h"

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
    // The cards' "add to contacts": the contact's screen, pushed over the card.
    setNewContactOpener([](HVViewController& from, const HVNewContactRequest& request) {
        auto person = std::make_shared<HVUnknownPersonViewController>();
        person->setDisplayedPerson(personReferenceWithDictionary(request.values));
        from.pushScreen(person, &from);
    });
}
