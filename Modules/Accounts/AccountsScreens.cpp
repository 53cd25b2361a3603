/*
 * Connects the accounts screens to the hooks through which other code reaches them without
 * including their classes. There are three kinds: a presenter for requests that need a token,
 * actions found by name, and typed slots. Most slots here only build and fill a screen and return
 * it, leaving its showing to whoever asked; the authentication slot instead starts its form
 * directly.
 */
#include "Modules/Accounts/AccountsScreens.h"

#include "Base/Network/HVAttendeeRequest.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVCommentsOpener.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVSocialSharing.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Accounts/HVAttendeeProfileViewController.h"
#include "Modules/Accounts/HVAttendeeSignInViewController.h"
#include "Modules/Accounts/HVAuthenticationViewController.h"
#include "Modules/Accounts/HVCommentTableViewCell.h"
#include "Modules/Accounts/HVCommentsViewController.h"
#include "Modules/Accounts/HVSocialNetworkSelectionViewController.h"
#include "Modules/Accounts/HVTextEditViewController.h"

void registerAccountsScreens(HVScreenRegistry& registry) {
    // ---- attendee accounts
    // Token-protected requests present the sign-in when they find no usable token.
    HVAttendeeRequest::setSignInPresenter(
        [](HVAttendeeRequest::SuccessBlock success, HVAttendeeRequest::ErrorBlock error) {
            // The two blocks were received by value, so they can be moved on to the sign-in, which
            // then holds the waiting request's outcome.
            HVAttendeeSignInViewController::signInWithSuccess(std::move(success), std::move(error));
        });
    registry.add("goToAttendeeSignIn", [](HVViewController&) {
        // Opened by name, the sign-in has no request waiting for it, hence no blocks.
        HVAttendeeSignInViewController::signInWithSuccess(nullptr, nullptr);
    });
    registry.add("goToAttendeeProfile", [](HVViewController& caller) {
        caller.presentModal(HVAttendeeProfileViewController::make());
    });
    // ---- visit account and identities
    // Personal actions (planning, notes) wait for the visit account's log-in through this form.
    registry.install<HVAuthenticationSlot>(
        [](const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
            // The delegate travels as a weak pointer, so this slot does not keep the asking screen
            // alive.
            HVAuthenticationViewController::showAuthenticationViewControllerWithDelegate(delegate);
        });
    registry.install<HVSocialNetworkSelectionSlot>([](const HVSocialNetworkSelectionRequest& request) {
        auto list = std::make_shared<HVSocialNetworkSelectionViewController>();
        list->setTitle(request.title);
        list->message = request.message;
        list->delegate = request.delegate;
        // The list itself turns the requested types into its rows.
        list->items = list->arrayWithSocialNetworkTypes(request.types);
        // The cast to the base pointer gives the lambda the general screen type as its return
        // type; ownership is shared as before.
        return std::static_pointer_cast<HVViewController>(list);
    });
    registry.install<HVTextEditSlot>([](const HVTextEditRequest& request) {
        auto composer = std::make_shared<HVTextEditViewController>();
        composer->setModule(request.module);
        composer->setRightButtonTitle(request.rightButtonTitle);
        // The limit is set before the text, so the composer already knows it when the text
        // arrives.
        composer->setMaxCharCount(request.maxCharCount);
        composer->setText(request.text);
        composer->delegate = request.delegate;
        return std::static_pointer_cast<HVViewController>(composer);
    });
    // ---- comments and likes
    registerCellClass<HVCommentTableViewCell>("HVCommentTableViewCell");
    // The focus flag is passed through, letting the caller choose whether the comment field is
    // focused.
    registry.install<HVCommentsScreenSlot>([](const std::shared_ptr<HVEntity>& entity, bool focusCommentTextField) {
        return std::static_pointer_cast<HVViewController>(
            HVCommentsViewController::make(entity, focusCommentTextField));
    });
}
