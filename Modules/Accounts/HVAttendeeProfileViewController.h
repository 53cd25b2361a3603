// The attendee's profile: an empty form of names and e-mail with the button that signs out of the event.
#pragma once

#include "Modules/Accounts/HVAttendeeFormViewController.h"

#include <memory>

class HVAttendeeProfileViewController final : public HVAttendeeFormViewController {
public:
    static std::shared_ptr<HVAttendeeProfileViewController> make();
    using HVAttendeeFormViewController::HVAttendeeFormViewController;

    // Removes the attendee's tokens of this event and closes the screen.
    void signOut();
};
