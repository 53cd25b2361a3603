// What a list does with the visit buttons of its rows: each button remembers the row's object by its
// identifier; a tap remembers the button and object, opens the visit-account log-in first when the account
// has not logged in, and toggles the object once allowed (at once, or after a log-in for "visit"). The
// object is found again when the toggle runs, so one deleted meanwhile changes nothing.
#pragma once

#include "Base/UI/HVAuthenticationGate.h"
#include "Platform/Store/Forward.h"
#include "Platform/Store/ObjectID.h"

#include <memory>

class HVTableViewVisitCell;
class HVViewController;
namespace store {
class Context;
}
namespace ui {
class Button;
}

class HVVisitButtonTarget : public HVAuthenticationViewControllerDelegate {
public:
    // The button calls visitClicked for the object, once, whatever row it showed before.
    void setVisitTarget(ui::Button& button, const store::ObjectPtr& object);
    // The row's visit button, where it has one, plans or unplans `object`; drawn full while it is planned.
    void showVisitButton(HVTableViewVisitCell& row, const store::ObjectPtr& object, bool planned);
    void visitClicked(ui::Button& button, const store::ObjectID& object);
    // Toggles the remembered row's object when it is still there.
    void addToVisit();
    void didAuthenticate(ui::ViewController* form, const std::shared_ptr<HVAccount>& account) override;
    // The button tapped last.
    std::shared_ptr<ui::Button> visitButton() const { return visitButton_.lock(); }

protected:
    // The screen the buttons belong to.
    virtual HVViewController& visitScreen() = 0;
    // The context the objects live in.
    virtual std::shared_ptr<store::Context> visitContext() = 0;
    // Puts the object (and what it stands for) into the plan or takes it out; the button tapped for it, when
    // it is still there, is where the animation starts.
    virtual void toggleVisit(ui::Button* button, const store::ObjectPtr& object) = 0;

private:
    std::weak_ptr<ui::Button> visitButton_;
    store::ObjectID visitObject_;
};
