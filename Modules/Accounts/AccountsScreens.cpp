#include "Modules/Accounts/AccountsScreens.h"

#include "Base/UI/HVAttendeeRequest.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVCommentsOpener.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Accounts/HVAttendeeProfileViewController.h"
#include "Modules/Accounts/HVAttendeeSignInViewController.h"
#include "Modules/Accounts/HVCommentTableViewCell.h"
#include "Modules/Accounts/HVCommentsViewController.h"

void registerAccountsScreens(HVScreenRegistry& registry) {
    // ---- attendee accounts
    // Token-protected requests present the sign-in when they find no usable token.
    HVAttendeeRequest::setSignInPresenter(
        [](HVAttendeeRequest::SuccessBlock success, HVAttendeeRequest::ErrorBlock error) {
            HVAttendeeSignInViewController::signInWithSuccess(std::move(success), std::move(error));
        });
    registry.add("goToAttendeeSignIn", [](HVViewController&) {
        HVAttendeeSignInViewController::signInWithSuccess(nullptr, nullptr);
    });
    registry.add("goToAttendeeProfile", [](HVViewController& caller) {
        caller.presentModal(HVAttendeeProfileViewController::make());
    });
    // ---- comments and likes
    registerCellClass<HVCommentTableViewCell>("HVCommentTableViewCell");
    setCommentsScreenFactory([](const std::shared_ptr<HVEntity>& entity, bool focusCommentTextField) {
        return std::static_pointer_cast<HVViewController>(
            HVCommentsViewController::make(entity, focusCommentTextField));
    });
}
