/*
 * Builds the attendee's profile form and wires its button to signing out, which drops the
 * attendee's tokens and then closes the screen; the button's callback holds the screen weakly, so
 * the form never keeps it alive.
 */
#include "Modules/Accounts/HVAttendeeProfileViewController.h"

#include "Base/Network/HVAttendeeRequest.h"
#include "Modules/Accounts/HVAttendeeForms.h"

std::shared_ptr<HVAttendeeProfileViewController> HVAttendeeProfileViewController::make() {
    auto form = std::make_shared<HVAttendeeProfileForm>();
    auto screen = std::make_shared<HVAttendeeProfileViewController>(form);
    std::weak_ptr<HVAttendeeProfileViewController> weak = screen;
    form->submit = [weak](ui::FormFieldCell&) {
        if (auto self = weak.lock())
            self->signOut();
    };
    return screen;
}

void HVAttendeeProfileViewController::signOut() {
    HVAttendeeRequest::signOut();
    dismiss();
}
