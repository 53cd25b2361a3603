// The visit-account log-in: a small modal form asking for a badge number (the visit badge of the networking
// module, and the account identities) or for the visit service's login and password. It posts them to the
// event server's "auth/login", keeps what comes back in the visit account (or the identity), and tells its
// delegate. Screens reach it through the gate of Base/UI (showAuthenticationViewControllerWithDelegate).
#pragma once

#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVFormViewController.h"

#include <memory>
#include <string>

class HVAccountForm;
class HVAccountId;
class HVConnection;
class HVVisitModule;

class HVAuthenticationViewController : public HVFormViewController {
public:
    // The login and password form of the visit account.
    HVAuthenticationViewController();
    // The badge form of an account identity, whose profile the answer becomes.
    explicit HVAuthenticationViewController(std::shared_ptr<HVAccountId> accountId);
    ~HVAuthenticationViewController() override;

    // The gate: the badge form of the visit badge when the networking module offers it, else the login and
    // password form. Shows it over the screen on top and returns it (null when nothing could show it).
    static std::shared_ptr<HVAuthenticationViewController>
    showAuthenticationViewControllerWithDelegate(const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate);

    std::weak_ptr<HVAuthenticationViewControllerDelegate> delegate;
    const std::shared_ptr<HVAccountForm>& accountForm() const { return accountForm_; }
    const std::shared_ptr<HVVisitModule>& visitModule() const { return visitModule_; }
    const std::shared_ptr<HVAccountId>& accountId() const { return accountId_; }
    // The request while it runs.
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }

    // The button row: checks the fields, then sends.
    void submit(ui::FormFieldCell& cell);
    void send();
    // Keeps the typed login and password in the visit account (a badge log-in clears the password), closes
    // the form and tells the delegate.
    void save();

    void dismissItemTap() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    class Answer;
    void initCommon();
    void fillForm();
    void connectionDidFinishLoading(HVConnection& connection);
    void connectionDidFail(HVConnection& connection);
    // The answer of an account identity other than the visit badge: "ko", or its JSON profile.
    void identityAnswer(const std::string& text);
    // The visit service's answer, read by the visit account.
    void visitAccountAnswer(const std::string& text);

    std::shared_ptr<HVAccountForm> accountForm_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVAccountId> accountId_;
    std::shared_ptr<HVConnection> connection_;
};
