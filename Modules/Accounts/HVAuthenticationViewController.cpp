/*
 * Asks for a badge or for a login and password, posts them to the server and stores a successful
 * answer before telling the delegate. The presence of accountId_ decides which form is filled and
 * which fields are sent. Control runs from submit to send, then through the Answer helper back to
 * connectionDidFinishLoading, which sorts failures from profiles and hands the latter to
 * identityAnswer or visitAccountAnswer; both end in save. Failed answers only show a message, so
 * the form stays up for another try. connection_ is set only while a request runs, and leaving the
 * screen cancels it.
 */
#include "Modules/Accounts/HVAuthenticationViewController.h"

#include "Base/Core/HVError.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVConnection.h"
#include "Modules/Accounts/HVAccountForm.h"
#include "Modules/Accounts/HVAccountId.h"
#include "Modules/Accounts/HVSocialNetworkIds.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Weak.h"

namespace {

// An "error" in a JSON object answer, or an error status: the log-in failed, whatever else the answer holds.
// The message to show, or nothing when the answer is not a failure of that kind.
std::optional<std::string> answeredFailure(const fnd::Value& json, std::int64_t status) {
    // The mere presence of "error" counts, even with status 200. {"error":"Closed"} gives
    // "Closed", while an empty or non-text error gives the general message.
    if (json.isDictionary() && json.contains("error"))
        return json["error"].isText() && !json["error"].asText().empty()
                   ? std::string(json["error"].asText())
                   : fnd::localizedString("err_unknown");
    if (status >= 400)
        return fnd::localizedString("err_unknown");
    return std::nullopt;
}

} // namespace

// Hands the connection's answer to the form while it lives: a running request does not keep a closed form.
class HVAuthenticationViewController::Answer : public HVConnectionDelegate {
public:
    explicit Answer(std::weak_ptr<ui::ViewController> screen) : screen_(std::move(screen)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        // weak_from_this gives the base type, so the pointer is cast back here. Once the screen is
        // gone, the lock and the cast both give null and the answer is ignored.
        if (auto screen = std::dynamic_pointer_cast<HVAuthenticationViewController>(screen_.lock()))
            screen->connectionDidFinishLoading(connection);
    }
    void connectionDidFailWithError(HVConnection& connection, const net::Error&) override {
        if (auto screen = std::dynamic_pointer_cast<HVAuthenticationViewController>(screen_.lock()))
            screen->connectionDidFail(connection);
    }

private:
    std::weak_ptr<ui::ViewController> screen_;
};

HVAuthenticationViewController::HVAuthenticationViewController() {
    initCommon();
}

HVAuthenticationViewController::HVAuthenticationViewController(std::shared_ptr<HVAccountId> accountId)
    : accountId_(std::move(accountId)) {
    // accountId_ must be set before this call, because filling the form reads it to choose the
    // badge layout.
    initCommon();
}

HVAuthenticationViewController::~HVAuthenticationViewController() {
    // The Answer helper merely ignores a late reply, so the request itself has to be stopped here.
    if (connection_)
        connection_->cancel();
}

std::shared_ptr<HVAuthenticationViewController> HVAuthenticationViewController::showAuthenticationViewControllerWithDelegate(
    const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
    auto event = openEvent();
    auto networking =
        std::dynamic_pointer_cast<HVNetworkingModule>(event ? event->moduleWithName("networking") : nullptr);
    auto visit = event ? event->moduleWithName("visit") : nullptr;
    std::shared_ptr<HVAuthenticationViewController> form;
    if (networking && visit) {
        for (const auto& type : networking->connectionTypes().asArray()) {
            // The first connection type that yields a visit identity wins and the rest are not
            // looked at. A type that is not text is looked up as no type at all.
            auto identity = std::dynamic_pointer_cast<HVVisitId>(socialNetworkIdForType(
                type.isText() ? std::optional(std::string(type.asText())) : std::nullopt));
            if (identity) {
                form = std::make_shared<HVAuthenticationViewController>(identity);
                break;
            }
        }
    }
    // Without the visit badge among the connection types the login form asks instead, so that the action
    // waiting for the log-in is not silently dropped.
    if (!form)
        form = std::make_shared<HVAuthenticationViewController>();
    // The delegate is set before the form is shown, so it is in place for whatever the form
    // reports once it is up.
    form->delegate = delegate;
    return form->show() ? form : nullptr;
}

void HVAuthenticationViewController::initCommon() {
    // Without an open event, or with a module of another class, visitModule_ stays null; the
    // methods that use it test for that.
    if (auto event = openEvent())
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    accountForm_ = std::make_shared<HVAccountForm>();
    fillForm();
    setForm(accountForm_);
    setTitle(fnd::localizedString("global_login"));
}

void HVAuthenticationViewController::fillForm() {
    if (accountId_) {
        accountForm_->useBadge = true;
        accountForm_->help = fnd::localizedString("global_badge_help");
    }
    // This comes second, so the visit module's message replaces the badge help when both apply.
    // The stored login is filled in on the badge form too, because save() writes the form's login
    // back to the account.
    if (auto account = visitModule_ ? visitModule_->account() : nullptr) {
        accountForm_->login = account->login();
        accountForm_->help = visitModule_->connectMsg();
    }
}

void HVAuthenticationViewController::viewDidLoad() {
    HVFormViewController::viewDidLoad();
    accountForm_->submit = fnd::bindWeak(this, &HVAuthenticationViewController::submit);
}

void HVAuthenticationViewController::submit(ui::FormFieldCell& cell) {
    auto form = std::dynamic_pointer_cast<HVAccountForm>(cell.form());
    if (!form)
        return;
    // The badge form is checked for its badge alone. The other form reports a missing login before
    // a missing password, one message at a time.
    if (form->useBadge) {
        if (form->badge.empty()) {
            showFormValidationErrorWithMessage(fnd::localizedString("warn_empty_text"));
            return;
        }
    } else if (form->login.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_username"));
        return;
    } else if (form->password.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_password"));
        return;
    }
    send();
}

void HVAuthenticationViewController::send() {
    HVRequest request =
        HVRequest::postRequest("auth/login", HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    // Both forms post to the same address and differ only in the body: the identity's type and the
    // badge, or the visit account's driver with login and password. Without a visit account the
    // driver is an empty string.
    if (accountId_) {
        request["driver"] = fnd::Value(accountId_->type());
        request["badge"] = fnd::Value(accountForm_->badge);
    } else {
        auto account = visitModule_ ? visitModule_->account() : nullptr;
        request["driver"] = fnd::Value(account ? account->driver() : std::string());
        // The visit service takes the password as typed.
        request["login"] = fnd::Value(accountForm_->login);
        request["password"] = fnd::Value(accountForm_->password);
    }
    showProgressHUD();
    // A second submission replaces the first, so the older request is cancelled before its pointer
    // is overwritten.
    if (connection_)
        connection_->cancel();
    connection_ =
        HVConnection::connectionWithRequest(std::move(request), std::make_shared<Answer>(weak_from_this()));
}

void HVAuthenticationViewController::connectionDidFinishLoading(HVConnection& connection) {
    // The member is emptied first, so the request no longer counts as running, while the local
    // pointer keeps the connection alive as its data is read.
    auto keep = std::exchange(connection_, nullptr);
    hideProgressHUD();
    auto text = HVDataJSON(connection.data());
    if (!text) {
        showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
        return;
    }
    // "ko" is how the server says it knows no such badge, whichever form asked.
    if (accountForm_->useBadge && *text == "ko" && connection.statusCode() < 400) {
        showFormValidationErrorWithMessage(fnd::localizedString("badge_error_notexist"));
        return;
    }
    std::string parseError;
    const auto json = fnd::parseJSON(*text, &parseError);
    // This comes before the parse check so that a refusal's own text is shown: a 403 with
    // {"error":"Closed"} says "Closed", while a 500 with an HTML page gives the general message.
    if (auto failure = answeredFailure(json, connection.statusCode())) {
        showFormValidationErrorWithMessage(*failure);
        return;
    }
    if (!parseError.empty() || !json.isDictionary()) {
        showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
        return;
    }
    // The login form has no identity and the visit badge is read by the visit account, so both
    // take the second branch; other identities keep the answer themselves.
    if (accountId_ && accountId_->type() != HVSocialNetworkType::VisitBadge)
        identityAnswer(*text);
    else
        visitAccountAnswer(*text);
}

void HVAuthenticationViewController::connectionDidFail(HVConnection&) {
    connection_.reset();
    hideProgressHUD();
    showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
}

void HVAuthenticationViewController::identityAnswer(const std::string& text) {
    // The caller chain has already checked that this text parses to an object, so no error is
    // collected here.
    auto json = fnd::parseJSON(text);
    accountId_->setUserInfo(json);
    save();
}

void HVAuthenticationViewController::visitAccountAnswer(const std::string& text) {
    auto account = visitModule_ ? visitModule_->account() : nullptr;
    if (!account) {
        // No visit account to read the answer: the visit badge keeps it as its profile; the login form has
        // nothing to log in to.
        if (!accountId_) {
            showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
            return;
        }
        identityAnswer(text);
        return;
    }
    fnd::Value userInfo;
    std::optional<HVError> error;
    // When the account cannot read the answer, nothing is saved and the form stays open.
    if (!account->refreshWithData(text, &userInfo, &error)) {
        showFormValidationErrorWithMessage(error ? error->localizedDescription()
                                                 : fnd::localizedString("err_unknown"));
        return;
    }
    if (accountId_)
        accountId_->setUserInfo(userInfo);
    save();
}

void HVAuthenticationViewController::save() {
    auto account = visitModule_ ? visitModule_->account() : nullptr;
    // Other identities leave the visit account's login and password untouched, although the
    // delegate is still handed that account.
    if (account && (!accountId_ || accountId_->type() == HVSocialNetworkType::VisitBadge)) {
        account->setLogin(fnd::Value(accountForm_->login));
        // The badge form has no password: the account's stored one goes.
        if (accountForm_->password.empty())
            account->setPassword(std::nullopt);
        else
            account->setPassword(accountForm_->password);
    }
    // The screen may go with its navigation controller: the delegate is told from a copy.
    auto self = fnd::sharedSelf(this);
    dismiss();
    if (auto listener = delegate.lock())
        listener->didAuthenticate(self.get(), account);
}

void HVAuthenticationViewController::dismissItemTap() {
    // Closing may release the screen, and the delegate is told afterwards with a pointer to it, so
    // it is held until then.
    auto self = fnd::sharedSelf(this);
    HVFormViewController::dismissItemTap();
    if (auto listener = delegate.lock())
        listener->didFail(self.get());
}

void HVAuthenticationViewController::viewWillDisappear(bool animated) {
    HVFormViewController::viewWillDisappear(animated);
    // Closing the form stops its request.
    if (auto connection = std::exchange(connection_, nullptr))
        connection->cancel();
}
