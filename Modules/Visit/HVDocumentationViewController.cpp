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

// Hands the connection's answer to the screen while it lives: a running request does not keep a closed form.
class HVDocumentationViewController::Answer : public HVConnectionDelegate {
public:
    explicit Answer(std::weak_ptr<ui::ViewController> screen) : m_screen(std::move(screen)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        if (auto screen = std::dynamic_pointer_cast<HVDocumentationViewController>(m_screen.lock()))
            screen->connectionDidFinishLoading(connection);
    }
    void connectionDidFailWithError(HVConnection& connection, const net::Error&) override {
        if (auto screen = std::dynamic_pointer_cast<HVDocumentationViewController>(m_screen.lock()))
            screen->connectionDidFail(connection);
    }

private:
    std::weak_ptr<ui::ViewController> m_screen;
};

HVDocumentationViewController::HVDocumentationViewController(std::string name) : m_name(std::move(name)) {
    if (auto event = openEvent()) {
        m_badgeModule = std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge"));
        m_networkingModule =
            std::dynamic_pointer_cast<HVNetworkingModule>(event->moduleWithName("networking"));
        m_visitModule = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    }
    m_form = std::make_shared<HVDocumentationForm>();
    m_form->name = m_name;
    m_form->email = defaultEmailForVisit(m_visitModule ? m_visitModule->visit().get() : nullptr,
                                         m_networkingModule.get(), m_badgeModule.get(), m_visitModule.get());
    setForm(m_form);
}

HVDocumentationViewController::~HVDocumentationViewController() {
    if (m_connection)
        m_connection->cancel();
}

std::shared_ptr<HVDocumentationViewController>
HVDocumentationViewController::showDocumentationViewController(const HVDocumentationRequest& request) {
    auto screen = std::make_shared<HVDocumentationViewController>(request.name);
    screen->setIdentifier(request.identifier);
    screen->setMean(request.mean);
    screen->setType(request.type);
    screen->show();
    return screen;
}

void HVDocumentationViewController::viewDidLoad() {
    HVFormViewController::viewDidLoad();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    m_form->submit = [weak](ui::FormFieldCell& cell) {
        if (auto screen = std::dynamic_pointer_cast<HVDocumentationViewController>(weak.lock()))
            screen->submit(cell);
    };
}

void HVDocumentationViewController::submit(ui::FormFieldCell& cell) {
    auto form = std::dynamic_pointer_cast<HVDocumentationForm>(cell.form());
    if (!form)
        return;
    if (form->email.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_email"));
        return;
    }
    send();
}

void HVDocumentationViewController::send() {
    HVRequest request =
        HVRequest::postRequest("send/ddedoc", HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    request["email"] = fnd::Value(m_form->email);
    if (!m_form->comment.empty())
        request["txt"] = fnd::Value(m_form->comment);
    if (!m_mean.empty())
        request["mean"] = fnd::Value(m_mean);
    if (m_identifier)
        request["id"] = fnd::Value(*m_identifier);
    if (!m_type.empty())
        request["type"] = fnd::Value(m_type);
    showProgressHUD();
    if (m_connection)
        m_connection->cancel();
    m_connection =
        HVConnection::connectionWithRequest(std::move(request), std::make_shared<Answer>(weak_from_this()));
}

void HVDocumentationViewController::connectionDidFinishLoading(HVConnection& connection) {
    auto keep = m_connection;
    m_connection.reset();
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
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert->setCompletion([weak](bool, long) {
        if (auto screen = std::dynamic_pointer_cast<HVDocumentationViewController>(weak.lock()))
            screen->dismiss();
    });
    alert->show();
}

void HVDocumentationViewController::connectionDidFail(HVConnection&) {
    m_connection.reset();
    hideProgressHUD();
    showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
}

void HVDocumentationViewController::viewDidDisappear(bool animated) {
    HVFormViewController::viewDidDisappear(animated);
    // Leaving the form stops its request.
    if (auto connection = std::exchange(m_connection, nullptr))
        connection->cancel();
}
