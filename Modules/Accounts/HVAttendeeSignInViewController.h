// The attendee's sign-in: a modal form of e-mail and password, with the way to the sign-up, that hands the
// tokens of the attendee API (or its failure) to whoever asked.
#pragma once

#include "Base/Network/HVAttendeeRequest.h"
#include "Modules/Accounts/HVAttendeeFormViewController.h"
#include "Modules/Accounts/HVAttendeeSignUpViewController.h"

#include <memory>
#include <optional>
#include <string>

class HVAttendeeForm;

class HVAttendeeSignInViewController final : public HVAttendeeFormViewController,
                                             public HVConnectionDelegate,
                                             public HVAttendeeSignUpViewControllerDelegate {
public:
    using SuccessBlock = HVAttendeeRequest::SuccessBlock;
    using ErrorBlock = HVAttendeeRequest::ErrorBlock;

    // Presents the sign-in in a modal navigation controller over the application's root navigation; nothing
    // when the root is not one. One block is called when it ends, neither when the attendee closes it.
    static std::shared_ptr<HVAttendeeSignInViewController> signInWithSuccess(SuccessBlock success,
                                                                             ErrorBlock error);
    static std::shared_ptr<HVAttendeeSignInViewController> make();
    explicit HVAttendeeSignInViewController(std::shared_ptr<HVAttendeeForm> form);

    const std::shared_ptr<HVAttendeeForm>& attendeeForm() const { return attendeeForm_; }
    void setSuccess(SuccessBlock success) { success_ = std::move(success); }
    void setError(ErrorBlock error) { error_ = std::move(error); }

    // Checks the e-mail, then the password, then sends the log-in; a new log-in replaces one in flight.
    void submitSignInForm();
    void signInWithEmail(const std::string& email, const std::string& password);
    void failWithErrorDescription(const std::string& description);
    void failWithError(const std::optional<HVError>& error);
    void finishWithAccessToken(const std::string& accessToken, const std::string& refreshToken);

    // The pushed sign-up screen reports here once this screen has disappeared under it.
    void viewWillDisappear(bool animated) override;

    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;
    void didFinishWithAccessToken(const std::string& accessToken, const std::string& refreshToken) override;
    void didFailWithError(HVAttendeeSignUpViewController& screen,
                          const std::optional<HVError>& error) override;

private:
    SuccessBlock success_;
    ErrorBlock error_;
    std::shared_ptr<HVAttendeeForm> attendeeForm_;
};
