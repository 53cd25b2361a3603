// The attendee's sign-up: names, e-mail and password twice, sent to the attendee API, whose tokens (or
// failure) go to the delegate, the sign-in screen it was pushed from.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Network/HVConnection.h"
#include "Modules/Accounts/HVAttendeeFormViewController.h"

#include <memory>
#include <optional>
#include <string>

class HVAttendeeSignUpForm;
class HVAttendeeSignUpViewController;

// Both optional.
class HVAttendeeSignUpViewControllerDelegate {
public:
    virtual ~HVAttendeeSignUpViewControllerDelegate() = default;
    virtual void didFinishWithAccessToken(const std::string& accessToken, const std::string& refreshToken) {
        (void)accessToken, (void)refreshToken;
    }
    virtual void didFailWithError(HVAttendeeSignUpViewController& screen,
                                  const std::optional<HVError>& error) {
        (void)screen, (void)error;
    }
};

class HVAttendeeSignUpViewController final : public HVAttendeeFormViewController,
                                             public HVConnectionDelegate {
public:
    static std::shared_ptr<HVAttendeeSignUpViewController> make();
    explicit HVAttendeeSignUpViewController(std::shared_ptr<HVAttendeeSignUpForm> form);

    std::shared_ptr<HVAttendeeSignUpViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVAttendeeSignUpViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<HVAttendeeSignUpForm>& signUpForm() const { return signUpForm_; }

    // Checks the fields in order, each failure in an alert, then sends the sign-up.
    void submitSignUpForm();
    void signUpWithEmail(const std::string& email, const std::string& password, const std::string& firstName,
                         const std::string& lastName);
    void failWithErrorDescription(const std::string& description);
    void failWithError(const std::optional<HVError>& error);
    void finishWithAccessToken(const std::string& accessToken, const std::string& refreshToken);

    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;

private:
    void fail(HVConnection& connection, const std::optional<HVError>& error);

    std::weak_ptr<HVAttendeeSignUpViewControllerDelegate> delegate_;
    std::shared_ptr<HVAttendeeSignUpForm> signUpForm_;
};
