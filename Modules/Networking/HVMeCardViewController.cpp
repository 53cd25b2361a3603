/*
 * Shows the stored card as a code and lets the visitor change it or pass it on. viewDidLoad adds
 * the options, mail and text message only where the device can send them, and each option opens a
 * list or composer that reports back to this screen through a weak delegate. Sharing takes two
 * steps, choosing a network and then writing the text; socialNetworkId_ carries the choice from
 * one to the other and is cleared when the text is validated or cancelled.
 */
#include "Modules/Networking/HVMeCardViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVSocialNetworkId.h"
#include "Base/UI/HVSocialNetworkItem.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Networking/HVBarCodeView.h"
#include "Modules/Networking/HVMeCardEditViewController.h"
#include "Platform/Device/MessageComposer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

namespace {

// Takes the key of a localized text, not the text itself.
void showAlert(const std::string& messageKey) {
    auto alert = std::make_shared<HVAlertView>("", fnd::localizedString(messageKey),
                                               fnd::localizedString("global_ok"), std::vector<std::string>{});
    alert->show();
}

} // namespace

HVMeCardViewController::HVMeCardViewController() {
    // Without a running event the module stays null; the code and the message are then built
    // empty.
    auto running = event();
    networkingModule_ =
        std::dynamic_pointer_cast<HVNetworkingModule>(running ? running->moduleWithName("networking") : nullptr);
    setModule(networkingModule_);
    analytics.xitiSubsite = 3;
    analytics.xitiPage = "Carte_de_visite";
}

void HVMeCardViewController::viewDidLoad() {
    HVCodeViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    shareOption_ = options.addCustomOption(fnd::localizedString("global_share"), nullptr,
                                            HVOptionAction::bind(self, &HVMeCardViewController::share));
    // The option stays null when mail is unavailable, so code that uses it must test it first; the
    // same holds for text messages below.
    if (canSendMail())
        sendEmailOption_ = options.addCustomOption(fnd::localizedString("global_send_via_email"), nullptr,
                                                    HVOptionAction::bind(self, &HVMeCardViewController::sendEmail));
    if (device::MessageComposer::canSendText())
        sendMessageOption_ =
            options.addCustomOption(fnd::localizedString("global_send_via_message"), nullptr,
                                     HVOptionAction::bind(self, &HVMeCardViewController::sendMessage));

    updateBarCode();
}

void HVMeCardViewController::updateBarCode() {
    auto self = fnd::sharedSelf(this);
    // The task holds the screen strongly, so it is still there when its turn comes. The card is
    // read inside the task and not at the call, so a change made in between is shown.
    fnd::RunLoop::main().post([self] {
        auto card = self->networkingModule_ ? self->networkingModule_->myMeCard() : nullptr;
        // The code view may be missing. Without a card it gets an empty text, which replaces any
        // earlier code.
        if (auto code = self->barCodeView())
            code->setText(card ? card->vCardRepresentation() : std::string());
    });
}

void HVMeCardViewController::edit() {
    auto form = std::make_shared<HVMeCardEditViewController>();
    // Set after construction because the constructor gives the form its own title. The constructor
    // also prefills it from the stored card, so no values are passed, and no delegate is set,
    // which save allows for.
    form->setTitle(fnd::localizedString("global_modify"));
    form->show();
}

// MARK: Sharing

void HVMeCardViewController::share() {
    // Facebook is the only network offered; the choice comes back in
    // selectionViewControllerDidSelectItem.
    presentShareNetworkList(*this, {HVSocialNetworkType::Facebook}, fnd::weakSelf(this));
}

void HVMeCardViewController::selectionViewControllerDidSelectItem(HVSelectionViewController&,
                                                                  const std::shared_ptr<HVSelectableItem>& item) {
    auto network = std::dynamic_pointer_cast<HVSocialNetworkItem>(item);
    // An item of another kind, or one without an identity, ends the sharing before anything is
    // remembered.
    if (!network || !network->socialNetworkId())
        return;
    // Kept before the composer opens, because didValidateText receives only the text and has to
    // find the network here.
    socialNetworkId_ = network->socialNetworkId();
    presentShareComposer(*this, *socialNetworkId_, fnd::localizedString("visit_mcard_share_message"),
                         fnd::weakSelf(this));
}

void HVMeCardViewController::didValidateText(ui::ViewController&, const std::string& text) {
    // Taking the identity out of the member before posting means that a second validation finds
    // none and posts nothing.
    if (auto network = std::exchange(socialNetworkId_, nullptr))
        postSharedText(*network, text);
}

void HVMeCardViewController::textEditViewControllerCanceled(ui::ViewController&) {
    socialNetworkId_.reset();
}

// MARK: Mail and text message

void HVMeCardViewController::sendEmail() {
    // Tested again although the option is hidden in that case: the method is public and can be
    // called directly.
    if (!canSendMail())
        return;
    auto composer = mailComposeViewController("", "", fnd::localizedString("visit_mcard_share_message"));
    // The code is filled on a later turn of the main loop and may have no image yet; the mail then
    // opens without an attachment.
    if (auto code = barCodeView(); code && code->image())
        composer->addAttachmentData(code->image()->pngData(), "image/png", "qr_code.png");
    composer->setMailComposeDelegate(fnd::weakSelf(this));
    composer->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    presentMailComposer(*this, composer);
}

void HVMeCardViewController::sendMessage() {
    if (!device::MessageComposer::canSendText())
        return;
    auto card = networkingModule_ ? networkingModule_->myMeCard() : nullptr;
    auto composer = ui::MessageComposeViewController::make();
    // The text message carries the card's details as lines of text, not the code; without a card
    // the body is empty.
    composer->setBody(card ? card->componentsJoinedByString("\n") : std::string());
    // Recipient and body are read from the composer when it sends, so what counts is its content
    // at that moment and not the text set above.
    composer->sendHandler = [](const ui::MessageComposeViewController& form) {
        return device::MessageComposer::send({form.recipient(), form.body()});
    };
    composer->setMessageComposeDelegate(fnd::weakSelf(this));
    composer->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    // Presented from the navigation controller when there is one, otherwise from this screen
    // itself.
    if (auto navigation = navController())
        navigation->presentViewController(composer, true);
    else
        presentViewController(composer, true);
}

void HVMeCardViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                      ui::MailComposeResult result) {
    finishMailComposer(controller, result);
}

void HVMeCardViewController::messageComposeViewControllerDidFinishWithResult(
    ui::MessageComposeViewController& controller, ui::MessageComposeResult result) {
    // The composer closes whatever the result. Cancelling shows no alert, since the visitor chose
    // it; the other two results are reported.
    controller.dismissViewController(true);
    switch (result) {
    case ui::MessageComposeResult::Cancelled:
        break;
    case ui::MessageComposeResult::Sent:
        showAlert("global_send_message_success");
        break;
    case ui::MessageComposeResult::Failed:
        showAlert("global_send_message_failed");
        break;
    }
}
