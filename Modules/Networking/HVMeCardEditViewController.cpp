/*
 * Prefills, checks and sends the visitor's card, then stores it. The constructor looks up the
 * event's modules and fills the form from them; the button row leads to submit and then send, and
 * the answer comes back through FormAnswer to connectionDidFinishLoading, which ends in save, or
 * to connectionDidFail. connection_ holds the request from send until it is answered, replaced or
 * given up, so a form without one has nothing to cancel. The modules may be null and are tested
 * before each use.
 */
#include "Modules/Networking/HVMeCardEditViewController.h"

#include "Base/Core/HVError.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVConnection.h"
#include "Modules/Networking/FormAnswer.h"
#include "Modules/Networking/HVMeCardForm.h"
#include "Modules/Networking/NetworkingIdentity.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"

#include <utility>

HVMeCardEditViewController::HVMeCardEditViewController() {
    if (auto event = openEvent()) {
        // A module that is absent or of another type leaves a null pointer here, and fillForm then
        // moves on to its next source.
        badgeModule_ = std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge"));
        networkingModule_ = std::dynamic_pointer_cast<HVNetworkingModule>(event->moduleWithName("networking"));
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    }
    meCardForm_ = std::make_shared<HVMeCardForm>();
    // The values must be in place before the form is handed to the base class on the next line.
    fillForm();
    setForm(meCardForm_);
    setTitle(fnd::localizedString("visit_mcard"));
}

HVMeCardEditViewController::~HVMeCardEditViewController() {
    // Covers a form released while its request still runs; after viewWillDisappear there is
    // nothing left to cancel.
    if (connection_)
        connection_->cancel();
}

std::shared_ptr<HVMeCardEditViewController> HVMeCardEditViewController::showMeCardEditViewControllerWithDelegate(
    std::weak_ptr<HVMeCardEditViewControllerDelegate> delegate) {
    // Must be created as a shared object: send passes weak_from_this to the answer, and that would
    // be empty otherwise.
    auto form = std::make_shared<HVMeCardEditViewController>();
    form->setDelegate(std::move(delegate));
    form->show();
    return form;
}

void HVMeCardEditViewController::fillForm() {
    HVMeCardForm& form = *meCardForm_;
    // These belong to the module and not to the visitor, so they are read whichever source fills
    // the rest.
    if (networkingModule_) {
        form.cnil = networkingModule_->cniltxt();
        form.advertisements = networkingModule_->mailtxt();
        form.optIn = networkingModule_->mailbtn().boolValue();
    }
    // Sources are never mixed: a stored card without a phone leaves the phone empty even when the
    // badge module has one.
    if (auto card = networkingModule_ ? networkingModule_->myMeCard() : nullptr) {
        form.firstName = card->firstName();
        form.lastName = card->lastName();
        form.company = card->company();
        form.position = card->position();
        form.phone = card->phoneNumber();
        form.email = card->email();
        form.website = card->website();
        form.badge = card->note();
        form.address = card->address();
        return;
    }
    // The badge gives no last name, so that row stays empty and submit asks for it.
    if (badgeModule_) {
        // The badge module wins even while it holds no badge.
        form.firstName = badgeModule_->badgeName();
        form.company = badgeModule_->badgeCompany();
        form.phone = badgeModule_->badgePhoneNumber();
        form.email = badgeModule_->badgeEmail();
        form.badge = badgeModule_->badgeNumber();
        return;
    }
    // The presence of "user" is enough to end the search; if it is not a dictionary, nothing is
    // filled and the visit is not consulted.
    if (fnd::Value identity = networkingIdentity(); identity.contains("user")) {
        form.fillWithStandardizedUser(identity["user"]);
        return;
    }
    if (!visitModule_)
        return;
    // The visit's e-mail is used only without an account; an account that lacks an e-mail does not
    // fall back to it.
    if (auto account = visitModule_->account()) {
        form.fillWithStandardizedUser(account->standardizedUserInfo());
    } else if (auto visit = visitModule_->visit(); visit && !visit->emailToSendTo().empty()) {
        form.email = visit->emailToSendTo();
    }
}

void HVMeCardEditViewController::viewDidLoad() {
    HVFormViewController::viewDidLoad();
    // Bound weakly because this controller owns the form: a strong reference stored in the form
    // would keep both alive forever.
    meCardForm_->submit = fnd::bindWeak(this, &HVMeCardEditViewController::submit);
}

void HVMeCardEditViewController::submit(ui::FormFieldCell& cell) {
    auto form = std::dynamic_pointer_cast<HVMeCardForm>(cell.form());
    if (!form)
        return;
    // The checks stop at the first failure, so one message shows at a time. They test only for
    // emptiness: a single space passes.
    if (form->firstName.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_firstname"));
        return;
    }
    if (form->lastName.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_lastname"));
        return;
    }
    // One way to reach the visitor is enough: a phone without an e-mail passes, and so does the
    // reverse.
    if (form->email.empty() && form->phone.empty()) {
        showFormValidationErrorWithMessage(fnd::localizedString("net_alert_card_validation"));
        return;
    }
    send();
}

void HVMeCardEditViewController::send() {
    const HVMeCardForm& form = *meCardForm_;
    HVRequest request =
        HVRequest::postRequest("send/vcard", HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    // Every value of the form is set (possibly empty), so each key goes with its value.
    request["N"] = fnd::Value(stringWithString1(form.firstName, form.lastName, " "));
    // The pairs point at the form's own strings. An empty one sends no key at all: with a phone
    // but no e-mail, TEL goes out and EMAIL is left out.
    const std::pair<const char*, const std::string*> values[] = {
        {"ORG", &form.company}, {"TITLE", &form.position}, {"TEL", &form.phone},     {"EMAIL", &form.email},
        {"URL", &form.website}, {"NOTE", &form.badge},     {"ADR", &form.address},
    };
    for (const auto& [key, value] : values)
        if (!value->empty())
            request[key] = fnd::Value(*value);
    // Sent in both cases, so a refusal reaches the server as "0" and not as a missing key.
    request["CHECKED"] = fnd::Value(form.optIn ? "1" : "0");
    fnd::Value identity = networkingIdentity();
    // A visitor who connected with an identity also sends its details; without one the request
    // carries the form's values alone.
    if (identity.isDictionary()) {
        const fnd::Value& user = identity["user"];
        if (user.isDictionary()) {
            const std::pair<const char*, const char*> keys[] = {
                {"ID", HVUserKey::Id}, {"GENDER", HVUserKey::Gender}, {"AVATAR", HVUserKey::Picture}};
            for (const auto& [field, key] : keys)
                if (const fnd::Value* value = user.find(key); value && !value->isNull())
                    request[field] = fnd::Value(value->stringValue());
        }
        if (const fnd::Value* network = identity.find("network"); network && !network->isNull())
            request["connection"] = fnd::Value(network->stringValue());
        // Identifiers are joined with commas and no spaces: "12" and "34" give "12,34". An empty
        // array still sends FRIENDS, as an empty text.
        if (const fnd::Value* friends = identity.find("friends"); friends && friends->isArray()) {
            std::string joined;
            for (std::size_t i = 0; i < friends->size(); ++i)
                joined += (i ? "," : "") + (*friends)[i].stringValue();
            request["FRIENDS"] = fnd::Value(joined);
        }
    }
    showProgressHUD();
    // A second submit replaces the first request, so connection_ refers to the latest one.
    if (connection_)
        connection_->cancel();
    // The answer object gets a weak reference, so a running request does not keep a closed form
    // alive.
    connection_ = HVConnection::connectionWithRequest(
        std::move(request), std::make_shared<FormAnswer<HVMeCardEditViewController>>(weak_from_this()));
}

void HVMeCardEditViewController::connectionDidFinishLoading(HVConnection& connection) {
    // The local keeps the connection alive while its reference is used below. Clearing the member
    // first also means that the dismiss at the end of save finds no request to cancel.
    auto keep = std::exchange(connection_, nullptr);
    hideProgressHUD();
    // A refusal is not stored as if the server had taken the card.
    if (connection.statusCode() >= 400) {
        showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
        return;
    }
    std::optional<HVError> error;
    // Only an error that carries the server's own message stops here. Any other parse failure with
    // a status below 400 goes on to save.
    if (!connection.parseResultWithMessage(nullptr, &error) && error &&
        error->code() == HVErrorCodeServerMessage) {
        showFormValidationErrorWithMessage(error->localizedDescription());
        return;
    }
    save();
}

void HVMeCardEditViewController::connectionDidFail(HVConnection&) {
    connection_.reset();
    hideProgressHUD();
    showFormValidationErrorWithMessage(fnd::localizedString("err_unknown"));
}

void HVMeCardEditViewController::save() {
    // Without a module or a store context nothing is written, the delegate is not told and the
    // form stays open.
    if (!networkingModule_ || !networkingModule_->context())
        return;
    auto card = networkingModule_->myMeCard();
    // An existing card is updated in place; only the first submission inserts one.
    if (!card) {
        card = HVNetworkingMyMeCard::insertInManagedObjectContext(*networkingModule_->context());
        card->setNetworkingModule(networkingModule_);
    }
    const HVMeCardForm& form = *meCardForm_;
    // A value never filled in stays absent, so that the card's code carries no empty line for it.
    auto text = [](const std::string& value) { return value.empty() ? fnd::Value() : fnd::Value(value); };
    card->setFirstName(text(form.firstName));
    card->setLastName(text(form.lastName));
    card->setCompany(text(form.company));
    card->setPosition(text(form.position));
    card->setPhoneNumber(text(form.phone));
    card->setEmail(text(form.email));
    card->setWebsite(text(form.website));
    card->setNote(text(form.badge));
    card->setAddress(text(form.address));
    card->setAgreement(fnd::Value(form.optIn));
    // The delegate is held weakly and may be gone or never set; the form closes either way.
    if (auto delegate = delegate_.lock())
        delegate->didSubmitMeCard(*this, card);
    dismiss();
}

void HVMeCardEditViewController::viewWillDisappear(bool animated) {
    HVFormViewController::viewWillDisappear(animated);
    // Leaving the form stops its request, and then the card is not stored.
    if (auto connection = std::exchange(connection_, nullptr))
        connection->cancel();
}
