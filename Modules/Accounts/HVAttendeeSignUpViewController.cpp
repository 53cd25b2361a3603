/*
 * Checks the sign-up fields, posts them to the attendee API and passes the resulting tokens or
 * failure to a weakly held delegate. The form's button leads to submitSignUpForm and on to
 * signUpWithEmail; the answer arrives in the connection callbacks. Failed answers go through fail,
 * which decides between an alert that leaves the form up and a failure that goes to the delegate.
 * The screen does not close itself in either ending: that is left to the delegate.
 */
#include "Modules/Accounts/HVAttendeeSignUpViewController.h"

#include "Base/Network/HVAttendeeRequest.h"
#include "Modules/Accounts/HVAttendeeForms.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"

std::shared_ptr<HVAttendeeSignUpViewController> HVAttendeeSignUpViewController::make() {
    auto form = std::make_shared<HVAttendeeSignUpForm>();
    auto screen = std::make_shared<HVAttendeeSignUpViewController>(form);
    // The form keeps this callback and the screen keeps the form, so the callback may only hold
    // the screen weakly.
    std::weak_ptr<HVAttendeeSignUpViewController> weak = screen;
    form->submit = [weak](ui::FormFieldCell&) {
        if (auto self = weak.lock())
            self->submitSignUpForm();
    };
    screen->setTitle(fnd::localizedString("global_sign_up"));
    return screen;
}

HVAttendeeSignUpViewController::HVAttendeeSignUpViewController(std::shared_ptr<HVAttendeeSignUpForm> form)
    : HVAttendeeFormViewController(form), signUpForm_(std::move(form)) {}

void HVAttendeeSignUpViewController::submitSignUpForm() {
    const auto& form = *signUpForm_;
    std::string firstName = textOfField(form, "firstName"), lastName = textOfField(form, "lastName");
    std::string email = textOfField(form, "email"), password = textOfField(form, "password");
    std::string repeated = textOfField(form, "repeatPassword");
    // The first test that holds picks the message, so the attendee sees one problem at a time.
    // With only "Ann" typed as the first name, the last name is reported although the other fields
    // are empty too. The comparison comes last, so a mismatch is reported only when both passwords
    // were typed.
    const char* missing = firstName.empty()      ? "global_empty_firstname"
                          : lastName.empty()     ? "global_empty_lastname"
                          : email.empty()        ? "global_empty_email"
                          : password.empty()     ? "global_empty_password"
                          : repeated.empty()     ? "global_empty_firstname_check"
                          : password != repeated ? "global_passwords_do_not_match"
                                                 : nullptr;
    if (missing)
        showFormValidationErrorWithMessage(fnd::localizedString(missing));
    else
        signUpWithEmail(email, password, firstName, lastName);
}

void HVAttendeeSignUpViewController::signUpWithEmail(const std::string& email, const std::string& password,
                                                     const std::string& firstName,
                                                     const std::string& lastName) {
    HVRequest request = HVAttendeeRequest::clientRequest("auth/signup");
    request["firstname"] = firstName;
    request["lastname"] = lastName;
    request["email"] = email;
    // The log-in sends this same digest, so the two must change together, or the server would
    // receive different values for one password.
    request["password"] = crypto::sha1Hex(password);
    sendReplacingConnection(std::move(request),
                            std::dynamic_pointer_cast<HVAttendeeSignUpViewController>(shared_from_this()));
}

void HVAttendeeSignUpViewController::failWithErrorDescription(const std::string& description) {
    failWithError(HVError::errorWithCode(HVErrorCodeLocalFailure, description));
}

void HVAttendeeSignUpViewController::failWithError(const std::optional<HVError>& error) {
    // When the delegate is gone or was never set, the outcome is dropped without a message.
    if (auto delegate = delegate_.lock())
        delegate->didFailWithError(*this, error);
}

void HVAttendeeSignUpViewController::finishWithAccessToken(const std::string& accessToken,
                                                           const std::string& refreshToken) {
    if (auto delegate = delegate_.lock())
        delegate->didFinishWithAccessToken(accessToken, refreshToken);
}

void HVAttendeeSignUpViewController::connectionDidFinishLoading(HVConnection& connection) {
    auto keep = shared_from_this();
    dropConnection(connection);
    // Status 399 still goes to the token reading and 400 does not. There is no transport error to
    // hand on here, hence the empty one.
    if (connection.didFail() || connection.statusCode() > 399) {
        fail(connection, std::nullopt);
        return;
    }
    std::optional<HVError> error;
    auto tokens = HVAttendeeRequest::tokenInfoWithJSON(HVDataJSON(connection.data()), &error);
    if (!tokens)
        failWithErrorDescription(error ? error->localizedDescription() : std::string());
    else
        finishWithAccessToken(tokens->accessToken, tokens->refreshToken);
}

void HVAttendeeSignUpViewController::connectionDidFailWithError(HVConnection& connection,
                                                                const net::Error& error) {
    auto keep = shared_from_this();
    dropConnection(connection);
    // The body is examined for a transport failure as well; the transport error itself is used
    // only when that body is empty.
    fail(connection, HVError("net", error.code, error.message));
}

// Reads the failure body in steps: no text or empty text ends at once, then the JSON must be an
// object with a text "devMsge". For example, {"devMsge":"user_exist"} shows an alert and keeps the
// form, {"devMsge":"closed"} sends "closed" to the delegate, and [] sends the parse message.
void HVAttendeeSignUpViewController::fail(HVConnection& connection, const std::optional<HVError>& error) {
    auto text = HVDataJSON(connection.data());
    if (!text || text->empty()) {
        // Bytes that are not text are no error answer either.
        if (!text)
            failWithErrorDescription("Unable to parse sign up error JSON: ");
        else
            failWithError(error);
        return;
    }
    std::string failure;
    fnd::Value json = fnd::parseJSON(*text, &failure);
    // A parse failure or a value that is not an object gives a null identifier, so both share the
    // branch below with a missing key.
    const fnd::Value* identifier = failure.empty() && json.isDictionary() ? json.find("devMsge") : nullptr;
    if (!identifier || !identifier->isText()) {
        failWithErrorDescription("Unable to parse sign up error JSON: " + HVRedactedJSONText(*text));
        return;
    }
    // These two leave the screen open for another try.
    if (identifier->asText() == "email_not_confirmed")
        showFormValidationErrorWithMessage(
            "This email address has not been confirmed yet. Please check your inbox for a validation link.");
    else if (identifier->asText() == "user_exist")
        showFormValidationErrorWithMessage(
            "This email address already exists. Please sign in or use another email address.");
    else
        failWithErrorDescription(std::string(identifier->asText()));
}
