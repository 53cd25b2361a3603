/*
 * Wires a row's visit button to an object and carries a tap through to the toggle. A tap stores
 * button and object in this class, then either goes straight to addToVisit or opens the log-in,
 * whose didAuthenticate callback ends in the same addToVisit. Both paths read the stored pair, so
 * it has to be set before the check for the log-in.
 */
#include "Base/UI/HVVisitButtonTarget.h"

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Object.h"
#include "Platform/UI/Button.h"

void HVVisitButtonTarget::setVisitTarget(ui::Button& button, const store::ObjectPtr& object) {
    HVViewController& screen = visitScreen();
    // A reused row's button still holds the action for its former object; without the removal one
    // tap would toggle both. With a null object the button is left with no action from this
    // screen.
    button.removeTarget(&screen, ui::ControlEventTouchUpInside);
    if (!object)
        return;
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    // The identifier and the weak screen are captured, so a button keeps neither the object nor
    // the screen alive.
    store::ObjectID id = object->objectID();
    button.addTarget(
        &screen,
        [weak, id](ui::Control& sender) {
            auto target = std::dynamic_pointer_cast<HVVisitButtonTarget>(weak.lock());
            if (target)
                target->visitClicked(static_cast<ui::Button&>(sender), id);
        },
        ui::ControlEventTouchUpInside);
}

void HVVisitButtonTarget::visitClicked(ui::Button& button, const store::ObjectID& object) {
    visitButton_ = std::static_pointer_cast<ui::Button>(button.shared_from_this());
    visitObject_ = object;
    HVViewController& screen = visitScreen();
    if (visitAccountNeedsAuthentication(screen.event().get())) {
        showAuthenticationViewControllerWithDelegate(
            std::dynamic_pointer_cast<HVAuthenticationViewControllerDelegate>(screen.shared_from_this()));
        return;
    }
    addToVisit();
}

void HVVisitButtonTarget::didAuthenticate(ui::ViewController*, const std::shared_ptr<HVAccount>& account) {
    auto module = account ? account->module() : nullptr;
    if (module && module->name() == "visit")
        addToVisit();
}

void HVVisitButtonTarget::addToVisit() {
    auto context = visitContext();
    if (!context || !visitObject_)
        return;
    auto object = context->existingObjectWithID(visitObject_);
    if (!object || object->isDeleted())
        return;
    auto button = visitButton();
    toggleVisit(button.get(), object);
}

void HVVisitButtonTarget::showVisitButton(HVTableViewVisitCell& row, const store::ObjectPtr& object,
                                          bool planned) {
    auto button = row.visitButton();
    if (!button)
        return;
    setVisitTarget(*button, object);
    if (planned)
        row.fillVisitButton();
    else
        row.emptyVisitButton();
}
