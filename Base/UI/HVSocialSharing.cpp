#include "Base/UI/HVSocialSharing.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/NavigationController.h"

namespace {

HVSocialNetworkSelectionFactory& selectionFactory() {
    static HVSocialNetworkSelectionFactory factory;
    return factory;
}

HVTextEditFactory& textEditFactory() {
    static HVTextEditFactory factory;
    return factory;
}

} // namespace

void setSocialNetworkSelectionFactory(HVSocialNetworkSelectionFactory factory) {
    selectionFactory() = std::move(factory);
}

void setTextEditFactory(HVTextEditFactory factory) {
    textEditFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> socialNetworkSelectionViewController(const HVSocialNetworkSelectionRequest& request) {
    if (!selectionFactory()) {
        fnd::log("No social network list to show");
        return nullptr;
    }
    auto factory = selectionFactory();
    return factory(request);
}

std::shared_ptr<HVViewController> textEditViewController(const HVTextEditRequest& request) {
    if (!textEditFactory()) {
        fnd::log("No message composer to show");
        return nullptr;
    }
    auto factory = textEditFactory();
    return factory(request);
}

bool presentSocialNetworkSelection(HVViewController& screen, const HVSocialNetworkSelectionRequest& request) {
    auto list = socialNetworkSelectionViewController(request);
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
    request.maxCharCount = identity.maxMessageCharCount();
    request.text = text;
    request.delegate = std::move(delegate);
    auto composer = textEditViewController(request);
    if (!composer)
        return;
    composer->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    screen.presentModal(composer);
}

void postSharedText(HVSocialNetworkId& identity, const std::string& text) {
    identity.sendMessage(text, nullptr, [](std::optional<HVError> error) {
        if (!error)
            return;
        auto alert = std::make_shared<HVAlertView>("", fnd::localizedString("social_send_failed"),
                                                   fnd::localizedString("global_ok"), std::vector<std::string>{});
        alert->show();
    });
}
