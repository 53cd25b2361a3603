/*
 * Looks up a typed badge number and stores the answer in the event's badge module. The constructor
 * finds the modules and proposes a number; submit() checks it, send() builds the request, and
 * FormAnswer brings the result back to connectionDidFinishLoading(). The answer then goes through
 * the XML reader, whose callbacks gather the text of a "string" element in currentString_ and pass
 * it to takeFields(). These steps share finished_: send() clears it and the first element with six
 * fields sets it, so later elements change nothing.
 */
#include "Modules/Networking/HVBadgeEditViewController.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVConnection.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Networking/FormAnswer.h"
#include "Modules/Networking/HVBadgeForm.h"
#include "Modules/Networking/NetworkingIdentity.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Foundation/Utf8.h"
#include "Platform/Foundation/Weak.h"

#include <map>
#include <utility>

HVBadgeEditViewController::HVBadgeEditViewController() {
    auto event = openEvent();
    if (event) {
        badgeModule_ = std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge"));
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    }
    badgeForm_ = std::make_shared<HVBadgeForm>();
    // The module's number goes in before fillForm() runs, because a number already in the form
    // stops any proposal from the account or the identity.
    if (badgeModule_)
        badgeForm_->badge = badgeModule_->badgeNumber();
    fillForm();
    setForm(badgeForm_);
    if (event)
        setTitle(event->nameForModuleWithName("badge"));
}

HVBadgeEditViewController::~HVBadgeEditViewController() {
    if (connection_)
        connection_->cancel();
}

std::shared_ptr<HVBadgeEditViewController> HVBadgeEditViewController::showBadgeEditViewControllerWithDelegate(
    std::weak_ptr<HVBadgeEditViewControllerDelegate> delegate) {
    auto form = std::make_shared<HVBadgeEditViewController>();
    form->setDelegate(std::move(delegate));
    form->show();
    return form;
}

// ---- filling

void HVBadgeEditViewController::fillForm() {
    auto account = visitModule_ ? visitModule_->account() : nullptr;
    // A signed-in account decides alone: if it has no badge number, the identity is not tried as
    // well and the field stays empty.
    if (account && account->authenticatedValue())
        fillFormWithVisitModule();
    else if (fnd::Value identity = networkingIdentity(); identity.isDictionary())
        fillFormWithIdentityPlist(identity);
}

void HVBadgeEditViewController::fillFormWithVisitModule() {
    if (auto account = visitModule_ ? visitModule_->account() : nullptr)
        fillFormWithStandardizedUser(account->standardizedUserInfo());
}

void HVBadgeEditViewController::fillFormWithIdentityPlist(const fnd::Value& identity) {
    if (const fnd::Value* user = identity.isDictionary() ? identity.find("user") : nullptr)
        fillFormWithStandardizedUser(*user);
}

void HVBadgeEditViewController::fillFormWithStandardizedUser(const fnd::Value& user) {
    // A number the module already holds wins.
    if (!badgeForm_->badge.empty() || !user.isDictionary())
        return;
    // The number may be stored as text or as a number; any other kind of value leaves the field
    // empty.
    const fnd::Value& badge = user[HVUserKey::Badge];
    if (badge.isText() || badge.isNumber())
        badgeForm_->badge = badge.stringValue();
}

// ---- the lookup

void HVBadgeEditViewController::viewDidLoad() {
    HVFormViewController::viewDidLoad();
    // The controller owns the form, so a strong reference in the form's callback would make a
    // cycle that keeps both alive.
    badgeForm_->submit = fnd::bindWeak(this, &HVBadgeEditViewController::submit);
}

void HVBadgeEditViewController::submit(ui::FormFieldCell& cell) {
    auto form = std::dynamic_pointer_cast<HVBadgeForm>(cell.form());
    if (!form)
        return;
    if (form->badge.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("warn_empty_text"));
        return;
    }
    send();
}

void HVBadgeEditViewController::send() {
    // Without the module there is no address to ask and nowhere to store an answer.
    if (!badgeModule_) {
        showError();
        return;
    }
    // The fixed parameters: "key=value" pairs joined by "&"; a later key replaces an earlier one.
    std::map<std::string, std::string> parameters;
    // Only the first "=" splits a pair, and a pair without "=" or with nothing before it is
    // skipped: "a=1&b=x=y&=z&a=3" gives a "3" and b "x=y".
    for (const std::string& pair : componentsSeparatedBy(badgeModule_->params(), '&')) {
        auto equals = pair.find('=');
        if (equals != std::string::npos && equals > 0)
            parameters[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    HVRequest request = HVRequest::requestWithURL(badgeModule_->url());
    const std::string method = fnd::upperCase(badgeModule_->method());
    request.setHTTPMethod(method.empty() ? "GET" : method);
    for (const auto& [key, value] : parameters)
        request[key] = fnd::Value(value);
    // The typed number is set after the fixed parameters, so it wins if one of them has the same
    // name. Without a parameter name the number is not sent.
    if (!badgeModule_->input().empty())
        request[badgeModule_->input()] = fnd::Value(badgeForm_->badge);
    showProgressHUD();
    // Pressing the button again replaces the lookup: the running one is cancelled before its
    // pointer is overwritten.
    if (connection_)
        connection_->cancel();
    finished_ = false;
    connection_ = HVConnection::connectionWithRequest(
        std::move(request), std::make_shared<FormAnswer<HVBadgeEditViewController>>(weak_from_this()));
}

void HVBadgeEditViewController::connectionDidFinishLoading(HVConnection& connection) {
    // The local pointer keeps the connection alive to the end of this method, since its answer is
    // still read below. With connection_ already empty, viewWillDisappear() finds nothing to
    // cancel when the form closes.
    auto keep = std::exchange(connection_, nullptr);
    hideProgressHUD();
    // The answer is read as it came: the XML reader decodes its own escapes ("A &amp; B" stays readable).
    if (connection.statusCode() >= 400 || !fnd::isValidUtf8(connection.data()) || !badgeModule_ ||
        badgeModule_->type() != "techevent") {
        showError();
        return;
    }
    parseTechEventString(connection.data());
}

void HVBadgeEditViewController::connectionDidFail(HVConnection&) {
    connection_.reset();
    hideProgressHUD();
    showError();
}

void HVBadgeEditViewController::parseTechEventString(const std::string& answer) {
    // The refusal words are searched in the whole answer, whatever their case and before any XML
    // is read: "NotExist" becomes "NOTEXIST" and ends here.
    const std::string upper = fnd::upperCase(answer);
    for (const char* refusal : {"AUTHERROR", "ERROR", "NOTEXIST"})
        if (upper.find(refusal) != std::string::npos) {
            showError();
            return;
        }
    currentString_.reset();
    std::string error;
    // The callbacks below run inside this call. If they took a badge before the reader met a fault
    // further on, finished_ is true and no error is shown, because the badge is already stored.
    if (!fnd::readXML(answer, *this, &error) && !finished_) {
        fnd::log("The badge service's answer does not read: {}", error);
        // The reader may have stopped inside an element, so the partial text is dropped.
        currentString_.reset();
        showError();
    }
}

void HVBadgeEditViewController::didStartElement(const std::string& name,
                                                const std::map<std::string, std::string>&) {
    if (name == "string" && !finished_) {
        currentString_.emplace();
        currentString_->reserve(128);
    }
}

void HVBadgeEditViewController::foundCharacters(const std::string& text) {
    // The text of one element can arrive in several pieces, so it is appended. Text outside a
    // "string" element finds currentString_ empty and is dropped.
    if (currentString_)
        *currentString_ += text;
}

void HVBadgeEditViewController::didEndElement(const std::string&) {
    // The exchange empties currentString_ first, so text that follows the end tag is not
    // collected.
    if (auto text = std::exchange(currentString_, std::nullopt))
        takeFields(*text);
}

void HVBadgeEditViewController::takeFields(const std::string& text) {
    std::vector<std::string> fields = componentsSeparatedBy(text, ';');
    // With "17;B;A;C;D;E" the number is 17, the name is built from A and then B, and C, D and E
    // become company, e-mail and phone.
    if (fields.size() != 6 || !badgeModule_ || finished_)
        return;
    finished_ = true;
    badgeModule_->setBadgeName(fnd::Value(stringWithString1(fields[2], fields[1], " ")));
    badgeModule_->setBadgeNumber(fnd::Value(fields[0]));
    badgeModule_->setBadgeCompany(fnd::Value(fields[3]));
    badgeModule_->setBadgeEmail(fnd::Value(fields[4]));
    badgeModule_->setBadgePhoneNumber(fnd::Value(fields[5]));
    if (auto services = HVScreenServices::shared())
        services->addStatCode("BADGE", fields[0]);
    // The delegate is called after all the setters, so it can read the complete badge, and it gets
    // the number the module now holds, not the one typed.
    if (auto delegate = delegate_.lock())
        delegate->didSubmitBadgeNumber(*this, badgeModule_->badgeNumber());
    dismiss();
}

void HVBadgeEditViewController::showError() {
    // One message serves every failed lookup, whether the network, the service or the answer's
    // form was the cause.
    showFormValidationErrorWithMessage(fnd::localizedString("badge_error_notexist"));
}

void HVBadgeEditViewController::viewWillDisappear(bool animated) {
    HVFormViewController::viewWillDisappear(animated);
    // Leaving the form stops its lookup, and then nothing is stored.
    if (auto connection = std::exchange(connection_, nullptr))
        connection->cancel();
}
