/*
 * Holds the steps of sharing a text: choosing a network, writing the message and posting it. The
 * steps do not call one another; the delegate handed to the list or the composer receives the
 * outcome, and its owner can start the next step. Both screens are made by HVScreenRegistry from a
 * slot and a request, so no concrete screen class is named here. No state is kept between calls.
 */
#include "Base/UI/HVSocialSharing.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/NavigationController.h"

bool presentSocialNetworkSelection(HVViewController& screen, const HVSocialNetworkSelectionRequest& request) {
    auto list = HVScreenRegistry::shared()->make<HVSocialNetworkSelectionSlot>(request);
    // The registry may yield no screen; false then tells the caller that nothing was presented.
    if (!list)
        return false;
    list->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    screen.presentModal(list);
    return true;
}

void presentShareNetworkList(HVViewController& screen, std::vector<std::string> types,
                             std::weak_ptr<HVSelectionViewControllerDelegate> delegate) {
    HVSocialNetworkSelectionRequest request;
    auto running = screen.event();
    // The title needs both an event and a module; if either is missing, the request keeps its
    // default title.
    if (running && screen.module())
        request.title = running->nameForModuleWithName(screen.module()->name());
    request.types = std::move(types);
    request.delegate = std::move(delegate);
    presentSocialNetworkSelection(screen, request);
}

void presentShareComposer(HVViewController& screen, const HVSocialNetworkId& identity, const std::string& text,
                          std::weak_ptr<HVTextEditViewControllerDelegate> delegate) {
    // The list reports its choice once it has closed; anything still presented goes at once.
    if (auto navigation = screen.navController(); navigation && navigation->presentedViewController())
        navigation->dismissViewController(false);
    HVTextEditRequest request;
    request.rightButtonTitle = fnd::localizedString("global_send");
    request.module = screen.module();
    // The limit belongs to the chosen network; 0 stands for no limit.
    request.maxCharCount = identity.maxMessageCharCount();
    request.text = text;
    request.delegate = std::move(delegate);
    auto composer = HVScreenRegistry::shared()->make<HVTextEditSlot>(request);
    if (!composer)
        return;
    composer->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    screen.presentModal(composer);
}

void postSharedText(HVSocialNetworkId& identity, const std::string& text) {
    // The handler captures nothing, so it can run after the caller has gone. Success is silent,
    // and a failure shows the same text whatever the error was.
    identity.sendMessage(text, nullptr, [](std::optional<HVError> error) {
        if (!error)
            return;
        auto alert = std::make_shared<HVAlertView>("", fnd::localizedString("social_send_failed"),
                                                   fnd::localizedString("global_ok"), std::vector<std::string>{});
        alert->show();
    });
}
