// The visitor's own card as a QR code filling the screen, for another attendee to scan, with the card's
// change in the tool bar and options to share a word about it on Facebook, to mail the code and to send the
// card's details as a text message.
#pragma once

#include "Base/UI/HVSelectionViewController.h"
#include "Base/UI/HVSocialSharing.h"
#include "Modules/Networking/HVCodeViewController.h"
#include "Platform/UI/MailComposeViewController.h"
#include "Platform/UI/MessageComposeViewController.h"

#include <memory>

class HVNetworkingModule;
class HVOption;
class HVSocialNetworkId;

class HVMeCardViewController : public HVCodeViewController,
                               public HVSelectionViewControllerDelegate,
                               public HVTextEditViewControllerDelegate,
                               public ui::MailComposeViewControllerDelegate,
                               public ui::MessageComposeViewControllerDelegate {
public:
    HVMeCardViewController();

    const std::shared_ptr<HVNetworkingModule>& networkingModule() const { return networkingModule_; }
    const std::shared_ptr<HVOption>& shareOption() const { return shareOption_; }
    // Null on a desktop that cannot send mail, or text messages.
    const std::shared_ptr<HVOption>& sendEmailOption() const { return sendEmailOption_; }
    const std::shared_ptr<HVOption>& sendMessageOption() const { return sendMessageOption_; }
    // The identity chosen for sharing, until its composer closes.
    const std::shared_ptr<HVSocialNetworkId>& socialNetworkId() const { return socialNetworkId_; }

    void viewDidLoad() override;

    // Shows the stored card's vCard text, on the main queue.
    void updateBarCode() override;
    // The tool bar's button: the card form over the screen.
    void edit() override;
    void share();
    void sendEmail();
    void sendMessage();

    void selectionViewControllerDidSelectItem(HVSelectionViewController& screen,
                                              const std::shared_ptr<HVSelectableItem>& item) override;
    void didValidateText(ui::ViewController& editor, const std::string& text) override;
    void textEditViewControllerCanceled(ui::ViewController& editor) override;
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result) override;
    void messageComposeViewControllerDidFinishWithResult(ui::MessageComposeViewController& controller,
                                                         ui::MessageComposeResult result) override;

private:
    std::shared_ptr<HVNetworkingModule> networkingModule_;
    std::shared_ptr<HVOption> shareOption_, sendEmailOption_, sendMessageOption_;
    std::shared_ptr<HVSocialNetworkId> socialNetworkId_;
};
