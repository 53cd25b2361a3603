/*
 * Shows a search form and turns its choices into a results screen. The static open builds the
 * controller and, on a pad, hands it the stack it was opened from; viewDidLoad ties the form's
 * submit action to submitConferenceSearchForm, which reads the choices and pushes the results.
 * That stack is held weakly, so the form does not keep it alive, and it has to be set before a
 * search is submitted on a pad.
 */
#include "Modules/Catalogue/HVConferenceSearchViewController.h"

#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Catalogue/HVConferenceSearchForm.h"
#include "Modules/Catalogue/HVConferenceSearchResultsViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/NavigationController.h"

namespace {

bool onPad() {
    return ui::Screen::main().idiom() == ui::Idiom::Pad;
}

} // namespace

HVConferenceSearchViewController::HVConferenceSearchViewController(std::vector<std::string> days,
                                                                   std::vector<std::string> places) {
    setTitle(fnd::localizedString("global_search"));
    auto form = std::make_shared<HVConferenceSearchForm>();
    form->availableDays = std::move(days);
    form->availablePlaces = std::move(places);
    setForm(form);
}

// Null when the base holds no form or one of another type, so callers test the result.
std::shared_ptr<HVConferenceSearchForm> HVConferenceSearchViewController::searchForm() const {
    return std::dynamic_pointer_cast<HVConferenceSearchForm>(form());
}

void HVConferenceSearchViewController::viewDidLoad() {
    ui::FormViewController::viewDidLoad();
    // Bound weakly, so that the form's action does not keep the controller alive.
    if (auto shown = searchForm())
        shown->submit = fnd::bindWeak(this, &HVConferenceSearchViewController::submitConferenceSearchForm);
    if (onPad())
        navigationItem().setRightBarButtonItem(HVViewController::barButtonItemWithImageName(
            "close", fnd::bindWeak(this, &HVConferenceSearchViewController::dismiss)));
}

void HVConferenceSearchViewController::dismiss() {
    // What was presented is the navigation controller that holds the form.
    if (auto* own = navigationController())
        own->dismissViewController(true);
    else
        dismissViewController(true);
}

void HVConferenceSearchViewController::submitConferenceSearchForm(ui::FormFieldCell& sender) {
    auto form = std::dynamic_pointer_cast<HVConferenceSearchForm>(sender.form());
    if (!form)
        return;
    // Built before anything is dismissed, because the form that holds the choices may not outlive
    // the dismissal.
    auto results = std::make_shared<HVConferenceSearchResultsViewController>(form->days, form->places);
    if (!onPad()) {
        if (auto* navigation = dynamic_cast<HVNavigationController*>(navigationController()))
            navigation->pushViewController(results, true, this);
        return;
    }
    // The parent stays alive through the dismissal: the form may go with it.
    auto parent = parentNavigationController();
    // Closed without animation, so that the push below does not compete with a running transition.
    if (auto* own = navigationController())
        own->dismissViewController(false);
    if (!parent)
        return;
    if (auto* navigation = dynamic_cast<HVNavigationController*>(parent.get()))
        navigation->pushViewController(results, true, parent->topViewController().get());
    else
        parent->pushViewController(results, true);
}

void HVConferenceSearchViewController::open(ui::ViewController& from, std::vector<std::string> days,
                                            std::vector<std::string> places) {
    auto search = std::make_shared<HVConferenceSearchViewController>(std::move(days), std::move(places));
    auto* stack = from.navigationController();
    // Without a stack, or with one that is not an HVNavigationController, the cast gives null and
    // nothing opens on a phone.
    if (!onPad()) {
        if (auto* navigation = dynamic_cast<HVNavigationController*>(stack))
            navigation->pushViewController(search, true, &from);
        return;
    }
    // shared_from_this joins the stack's existing ownership, which lets the weak reference be
    // locked later. Without a stack no parent is set, and submitting then closes the form without
    // pushing results.
    if (stack)
        search->setParentNavigationController(
            std::static_pointer_cast<ui::NavigationController>(stack->shared_from_this()));
    from.presentViewController(HVModalNavigationController::make(search), true);
}
