// What the attendee's form screens share: a "close" button that dismisses the whole modal stack, and the
// alert that says what a form is missing.
#pragma once

#include "Base/Network/HVConnection.h"
#include "Platform/UI/FormKit.h"

#include <memory>
#include <string>

class HVAttendeeFormViewController : public ui::FormViewController {
public:
    explicit HVAttendeeFormViewController(std::shared_ptr<ui::Form> form);
    void viewDidLoad() override;

    // Dismisses the modal navigation controller the screen is in.
    virtual void dismiss(bool animated = true);
    void showFormValidationErrorWithMessage(const std::string& message);
    // The request in flight.
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }

protected:
    // Sends the request to the delegate (the screen); only the newest request answers, as an older answer
    // would end the screen a second time.
    void sendReplacingConnection(HVRequest request, std::shared_ptr<HVConnectionDelegate> delegate);
    // Forgets the connection that answered when it is the one in flight.
    void dropConnection(const HVConnection& connection);

    // The text of a field, empty when the field holds none.
    static std::string textOfField(const ui::Form& form, const std::string& key);

private:
    std::shared_ptr<HVConnection> connection_;
};
