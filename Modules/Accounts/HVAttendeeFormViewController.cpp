/*
 * Gives the attendee's form screens their closing, their alert and their single request slot. A
 * screen sends through sendReplacingConnection, and calls dropConnection once a connection has
 * answered. Between the two, connection_ holds the one request in flight.
 */
#include "Modules/Accounts/HVAttendeeFormViewController.h"

#include "Base/UI/HVViewController.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/NavigationController.h"

HVAttendeeFormViewController::HVAttendeeFormViewController(std::shared_ptr<ui::Form> form)
    : ui::FormViewController(std::move(form)) {}

void HVAttendeeFormViewController::viewDidLoad() {
    ui::FormViewController::viewDidLoad();
    // The bar may keep its item a moment longer than the screen: the action holds the screen weakly.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(HVViewController::barButtonItemWithImageName("close", [weak] {
        // Does nothing when the screen is already gone.
        if (auto screen = std::dynamic_pointer_cast<HVAttendeeFormViewController>(weak.lock()))
            screen->dismiss();
    }));
}

void HVAttendeeFormViewController::dismiss(bool animated) {
    // A screen shown without a navigation controller dismisses itself instead.
    if (auto* navigation = navigationController())
        navigation->dismissViewController(animated);
    else
        dismissViewController(animated);
}

void HVAttendeeFormViewController::showFormValidationErrorWithMessage(const std::string& message) {
    auto alert = std::make_shared<HVAlertView>(fnd::localizedString("global_warning"), message,
                                               fnd::localizedString("global_ok"), std::vector<std::string>{});
    alert->show();
}

std::string HVAttendeeFormViewController::textOfField(const ui::Form& form, const std::string& key) {
    fnd::Value value = form.value(key);
    // Copied into a string because the text is a view into the local value. A value of another
    // type reads as empty too.
    return value.isText() ? std::string(value.asText()) : std::string();
}

void HVAttendeeFormViewController::sendReplacingConnection(HVRequest request,
                                                           std::shared_ptr<HVConnectionDelegate> delegate) {
    // The member is emptied before the cancel, so anything the cancel sets off no longer finds the
    // old connection in flight.
    if (auto older = std::exchange(connection_, nullptr))
        older->cancel();
    connection_ = HVConnection::connectionWithRequest(std::move(request), std::move(delegate));
}

void HVAttendeeFormViewController::dropConnection(const HVConnection& connection) {
    // Compares identity: if B has replaced A, a late call for A leaves B in place.
    if (connection_.get() == &connection)
        connection_.reset();
}
