/*
 * Asks for an e-mail and password, posts them to the attendee API and ends by calling one of two
 * stored blocks. The form's button leads through submitSignInForm to signInWithEmail, and the
 * answer returns to the connection callbacks. These either show a refusal and leave the form up,
 * or go on to finishWithAccessToken or failWithError. The sign-up screen reports through the
 * delegate methods into the same two endings. Each ending empties both blocks, so a late answer
 * finds nothing to call.
 */
#include "Modules/Accounts/HVAttendeeSignInViewController.h"

#include "Base/Network/HVAttendeeError.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Accounts/HVAttendeeForms.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"

std::shared_ptr<HVAttendeeSignInViewController>
HVAttendeeSignInViewController::signInWithSuccess(SuccessBlock success, ErrorBlock error) {
    auto screen = make();
    screen->setSuccess(std::move(success));
    screen->setError(std::move(error));
    screen->setTitle(fnd::localizedString("global_sign_in"));
    presentOverRootNavigationController(HVModalNavigationController::make(screen), true);
    return screen;
}

std::shared_ptr<HVAttendeeSignInViewController> HVAttendeeSignInViewController::make() {
    auto form = std::make_shared<HVAttendeeForm>();
    auto screen = std::make_shared<HVAttendeeSignInViewController>(form);
    // The screen owns the form and the form owns this callback, so a strong pointer here would
    // close a cycle and neither would be freed.
    std::weak_ptr<HVAttendeeSignInViewController> weak = screen;
    form->signIn()->submit = [weak](ui::FormFieldCell&) {
        if (auto self = weak.lock())
            self->submitSignInForm();
    };
    return screen;
}

// The base class is initialised before the member, so it is given the pointer before the move
// empties the parameter.
HVAttendeeSignInViewController::HVAttendeeSignInViewController(std::shared_ptr<HVAttendeeForm> form)
    : HVAttendeeFormViewController(form), attendeeForm_(std::move(form)) {}

void HVAttendeeSignInViewController::submitSignInForm() {
    const auto& form = *attendeeForm_->signIn();
    std::string email = textOfField(form, "email");
    std::string password = textOfField(form, "password");
    if (email.empty())
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_email"));
    else if (password.empty())
        showFormValidationErrorWithMessage(fnd::localizedString("global_empty_password"));
    else
        signInWithEmail(email, password);
}

void HVAttendeeSignInViewController::signInWithEmail(const std::string& email, const std::string& password) {
    HVRequest request = HVAttendeeRequest::clientRequest("auth/login");
    request["grant_type"] = "password";
    request["username"] = email;
    // The password never leaves the device in clear.
    request["password"] = crypto::sha1Hex(password);
    // The cast starts from shared_from_this, so the screen must already be owned by a shared_ptr,
    // as make() arranges.
    sendReplacingConnection(std::move(request),
                            std::dynamic_pointer_cast<HVAttendeeSignInViewController>(shared_from_this()));
}

void HVAttendeeSignInViewController::failWithErrorDescription(const std::string& description) {
    failWithError(HVError::errorWithCode(HVErrorCodeLocalFailure, description));
}

void HVAttendeeSignInViewController::failWithError(const std::optional<HVError>& error) {
    dismiss(false);
    // One ending only, whatever answers later.
    success_ = nullptr;
    // The block is taken out of the member before it runs, so a call that leads back here cannot
    // run it twice.
    if (auto block = std::exchange(error_, nullptr))
        block(error);
}

void HVAttendeeSignInViewController::finishWithAccessToken(const std::string& accessToken,
                                                           const std::string& refreshToken) {
    dismiss(true);
    error_ = nullptr;
    if (auto block = std::exchange(success_, nullptr))
        block(accessToken, refreshToken);
}

void HVAttendeeSignInViewController::viewWillDisappear(bool animated) {
    HVAttendeeFormViewController::viewWillDisappear(animated);
    // The sign-up screen holds its delegate weakly, so setting it here does not make the two
    // screens own each other.
    if (const auto& signUp = attendeeForm_->signUp())
        signUp->setDelegate(std::dynamic_pointer_cast<HVAttendeeSignInViewController>(shared_from_this()));
}

namespace {

// Why the server refused the log-in, when it said so in an attendee error: a wrong password or an e-mail not
// confirmed yet.
std::optional<std::string> refusalOfLogIn(const HVConnection& connection) {
    // Only a status of 400 or more can be a refusal: a 200 is left to the token reading, a 401
    // goes on to have its body examined.
    if (connection.statusCode() < 400)
        return std::nullopt;
    auto text = HVDataJSON(connection.data());
    if (!text)
        return std::nullopt;
    HVAttendeeError refusal;
    // A body that does not parse, or parses to an unknown identifier, is not reported as a refusal
    // and falls through to the token reading.
    if (!refusal.parseJSON(fnd::parseJSON(*text), nullptr) ||
        refusal.identifier() == HVAttendeeError::Unknown)
        return std::nullopt;
    return refusal.localizedDescription();
}

} // namespace

void HVAttendeeSignInViewController::connectionDidFinishLoading(HVConnection& connection) {
    // Closing the screen can release its last other owner, so this pointer holds it until the
    // method returns.
    auto keep = shared_from_this();
    dropConnection(connection);
    // A refused log-in says why and leaves the form up, so that the attendee can correct it or close it.
    if (auto refusal = refusalOfLogIn(connection)) {
        showFormValidationErrorWithMessage(*refusal);
        return;
    }
    // Any other answer that is not a token answer ends the sign-in.
    std::optional<HVError> error;
    auto tokens = HVAttendeeRequest::tokenInfoWithJSON(HVDataJSON(connection.data()), &error);
    // When the parser fails without filling in an error, the description handed on is empty.
    if (!tokens)
        failWithErrorDescription(error ? error->localizedDescription() : std::string());
    else
        finishWithAccessToken(tokens->accessToken, tokens->refreshToken);
}

void HVAttendeeSignInViewController::connectionDidFailWithError(HVConnection& connection,
                                                                const net::Error& error) {
    auto keep = shared_from_this();
    dropConnection(connection);
    // A transport failure closes the screen, unlike a refused log-in, and its code and message
    // travel on to the error block.
    failWithError(HVError("net", error.code, error.message));
}

void HVAttendeeSignInViewController::didFinishWithAccessToken(const std::string& accessToken,
                                                              const std::string& refreshToken) {
    finishWithAccessToken(accessToken, refreshToken);
}

void HVAttendeeSignInViewController::didFailWithError(HVAttendeeSignUpViewController&,
                                                      const std::optional<HVError>& error) {
    failWithError(error);
}
