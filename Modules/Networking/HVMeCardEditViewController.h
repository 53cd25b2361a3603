// The form of the visitor's own card: proposes what the application knows of the visitor, checks the names
// and a way to reach them, sends the card to the server ("send/vcard") and stores it as the visitor's card
// only once the server accepted it, then tells its delegate and closes.
#pragma once

#include "Base/UI/HVFormViewController.h"

#include <memory>
#include <string>

class HVBadgeModule;
class HVConnection;
template <class Form> class FormAnswer;
class HVMeCardEditViewController;
class HVMeCardForm;
class HVNetworkingModule;
class HVNetworkingMyMeCard;
class HVVisitModule;

class HVMeCardEditViewControllerDelegate {
public:
    virtual ~HVMeCardEditViewControllerDelegate() = default;
    // The card is stored; the form is still shown and closes next.
    virtual void didSubmitMeCard(HVMeCardEditViewController& form,
                                 const std::shared_ptr<HVNetworkingMyMeCard>& card) = 0;
};

class HVMeCardEditViewController : public HVFormViewController {
public:
    HVMeCardEditViewController();
    ~HVMeCardEditViewController() override;

    // Makes the form with the delegate and shows it over the screen on top.
    static std::shared_ptr<HVMeCardEditViewController>
    showMeCardEditViewControllerWithDelegate(std::weak_ptr<HVMeCardEditViewControllerDelegate> delegate);

    void setDelegate(std::weak_ptr<HVMeCardEditViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<HVMeCardForm>& meCardForm() const { return meCardForm_; }
    const std::shared_ptr<HVBadgeModule>& badgeModule() const { return badgeModule_; }
    const std::shared_ptr<HVNetworkingModule>& networkingModule() const { return networkingModule_; }
    const std::shared_ptr<HVVisitModule>& visitModule() const { return visitModule_; }
    // The request while it runs.
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }

    // The module's opt-in and texts, then one source of values: the stored card, the badge module, the
    // identity the visitor connected with, or the visit account (else the visit's e-mail).
    void fillForm();
    // The button row: names, then an e-mail or a phone, then send.
    void submit(ui::FormFieldCell& cell);
    void send();
    // Writes the form into the visitor's card (made when missing), tells the delegate and closes.
    void save();

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    friend class FormAnswer<HVMeCardEditViewController>;
    void connectionDidFinishLoading(HVConnection& connection);
    void connectionDidFail(HVConnection& connection);

    std::weak_ptr<HVMeCardEditViewControllerDelegate> delegate_;
    std::shared_ptr<HVMeCardForm> meCardForm_;
    std::shared_ptr<HVBadgeModule> badgeModule_;
    std::shared_ptr<HVNetworkingModule> networkingModule_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVConnection> connection_;
};
