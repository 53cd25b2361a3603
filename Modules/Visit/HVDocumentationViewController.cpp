/*
 * Shows the documentation request form, sends it to the server and reports the answer. The
 * constructor fills in the address, the button row leads through submit to send, and the answer
 * comes back through a small delegate to one of two private handlers. The running connection is
 * held in one member, which those handlers, a new send, leaving the screen and destruction all
 * clear or cancel. After a failure the form stays open with its values; after a success it closes
 * once the alert is answered.
 */
#include "Modules/Visit/HVDocumentationViewController.h"

#include "Base/Core/HVError.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVConnection.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Visit/DefaultEmail.h"
#include "Modules/Visit/HVDocumentationForm.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"

// Hands the connection's answer to the screen while it lives: a running request does not keep a closed form.
class HVDocumentationViewController::Answer : public HVConnectionDelegate {
public:
    explicit Answer(std::weak_ptr<ui::ViewController> screen) : screen_(std::move(screen)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        if (auto screen = std::dynamic_pointer_cast<HVDocumentationViewController>(screen_.lock()))
            screen->connectionDidFinishLoading(connection);
    }
    void connectionDidFailWithError(HVConnection& connection, const net::Error&) override {
        if (auto screen = std::dynamic_pointer_cast<HVDocumentationViewController>(screen_.lock()))
            screen->connectionDidFail(connection);
    }

private:
    std::weak_ptr<ui::ViewController> screen_;
};

// Without an open event the modules stay null, which the address lookup accepts, so the form then
// starts with an empty address.
HVDocumentationViewController::HVDocumentationViewController(std::string name) : name_(std::move(name)) {
    if (auto event = openEvent()) {
        badgeModule_ = std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge"));
        networkingModule_ =
            std::dynamic_pointer_cast<HVNetworkingModule>(event->moduleWithName("networking"));
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    }
    form_ = std::make_shared<HVDocumentationForm>();
    form_->name = name_;
    form_->email = defaultEmailForVisit(visitModule_ ? visitModule_->visit().get() : nullptr,
                                         networkingModule_.get(), badgeModule_.get(), visitModule_.get());
    // The base class and this screen share one form object, so send can read the values from
    // form_.
    setForm(form_);
}

// By now weak pointers to the screen have expired, so an answer that still arrives finds no screen
// and is dropped.
HVDocumentationViewController::~HVDocumentationViewController() {
    if (connection_)
        connection_->cancel();
}

std::shared_ptr<HVDocumentationViewController>
HVDocumentationViewController::showDocumentationViewController(const HVDocumentationRequest& request) {
    auto screen = std::make_shared<HVDocumentationViewController>(request.name);
    // The values are set before the screen is shown, so they are in place for the first send.
    screen->setIdentifier(request.identifier);
    screen->setMean(request.mean);
    screen->setType(request.type);
    screen->show();
    return screen;
}

void HVDocumentationViewController::viewDidLoad() {
    HVFormViewController::viewDidLoad();
    // The callback is bound here and not in the constructor, where no shared pointer owns the
    // screen yet. Being weak, it makes no cycle from screen to form and back.
    form_->submit = fnd::bindWeak(this, &HVDocumentationViewController::submit);
}

void HVDocumentationViewController::submit(ui::FormFieldCell& cell) {
    auto form = std::dynamic_pointer_cast<HVDocumentationForm>(cell.form());
    if (!form)
        return;
    // An empty address stops here with a message, before a connection or the progress display is
    // started.
    if (form->email.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_email"));
        return;
    }
    send();
}

void HVDocumentationViewController::send() {
    HVRequest request =
        HVRequest::postRequest("send/ddedoc", HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    request["email"] = fnd::Value(form_->email);
    // Optional values are left out when unset, not sent empty. A scanned request with mean
    // "QRCODE", id 12, no type and no comment sends email, mean and id. An identifier of 0 counts
    // as set and is sent.
    if (!form_->comment.empty())
        request["txt"] = fnd::Value(form_->comment);
    if (!mean_.empty())
        request["mean"] = fnd::Value(mean_);
    if (identifier_)
        request["id"] = fnd::Value(*identifier_);
    if (!type_.empty())
        request["type"] = fnd::Value(type_);
    showProgressHUD();
    // At most one request is held at a time: a second send cancels the first before replacing it.
    if (connection_)
        connection_->cancel();
    connection_ =
        HVConnection::connectionWithRequest(std::move(request), std::make_shared<Answer>(weak_from_this()));
}

void HVDocumentationViewController::connectionDidFinishLoading(HVConnection& connection) {
    // The member may be the last owner of the connection, which is still parsed below, so this
    // copy keeps it alive until the handler returns.
    auto keep = connection_;
    connection_.reset();
    hideProgressHUD();
    std::string message;
    std::optional<HVError> error;
    if (!connection.parseResultWithMessage(&message, &error)) {
        showFormValidationErrorWithMessage(error ? error->localizedDescription()
                                                 : fnd::localizedString("err_unknown"));
        return;
    }
    if (message.empty()) {
        // A success that says nothing is not one the visitor can trust.
        showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
        return;
    }
    auto alert = std::make_shared<HVAlertView>("", message, fnd::localizedString("global_ok"),
                                               std::vector<std::string>{});
    // The form closes only when the alert completes, and only if the screen still exists then.
    alert->setCompletion(
        fnd::bindWeak(this, [](HVDocumentationViewController& screen, bool, long) { screen.dismiss(); }));
    alert->show();
}

// A failed connection gives the general message whatever its cause, since the delegate does not
// pass the error on.
void HVDocumentationViewController::connectionDidFail(HVConnection&) {
    connection_.reset();
    hideProgressHUD();
    showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
}

void HVDocumentationViewController::viewDidDisappear(bool animated) {
    HVFormViewController::viewDidDisappear(animated);
    // Leaving the form stops its request.
    if (auto connection = std::exchange(connection_, nullptr))
        connection->cancel();
}
