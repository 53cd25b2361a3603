#include "Base/UI/HVFormViewController.h"

#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"

HVFormViewController::HVFormViewController(std::shared_ptr<ui::Form> form)
    : ui::FormViewController(std::move(form)) {
    if (auto event = openEvent())
        design_ = event->designModule();
}

HVFormViewController::~HVFormViewController() = default;

std::shared_ptr<HVEvent> HVFormViewController::openEvent() {
    return HVScreenServices::shared()->event();
}

void HVFormViewController::viewDidLoad() {
    ui::FormViewController::viewDidLoad();
    // The bar may keep its item a moment longer than the screen: the action holds the screen weakly.
    navigationItem().setLeftBarButtonItem(HVViewController::barButtonItemWithImageName(
        "close", fnd::bindWeak(this, &HVFormViewController::dismissItemTap)));
}

bool HVFormViewController::show() {
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(applicationRootViewController());
    if (!navigation)
        return false;
    // The top screen of the stack presents through its navigation controller, as every modal screen here
    // does; a screen presented already presents the form itself (and what it presents in turn, if anything).
    std::shared_ptr<ui::ViewController> presenter = navigation;
    while (auto presented = presenter->presentedViewController())
        presenter = presented;
    auto self = fnd::sharedSelf(this);
    presenter->presentViewController(HVModalNavigationController::make(self), true);
    return true;
}

void HVFormViewController::dismiss() {
    // The visitor's changes are stored before the form goes, even when the form itself changed nothing.
    HVScreenServices::shared()->saveContext();
    if (auto* navigation = navigationController())
        navigation->dismissViewController(true);
    else
        dismissViewController(true);
}

void HVFormViewController::dismissItemTap() {
    dismiss();
}

void HVFormViewController::showProgressHUD() {
    if (hud_) {
        hud_->setShowing(true);
        return;
    }
    auto view = viewIfLoaded();
    if (!view)
        return;
    // In the form's superview, so that it stays in place while the table scrolls under it; just above the
    // form, so that the bars stay above it and the close button keeps working while a request runs.
    ui::ViewPtr over = view->superview();
    hud_ = std::make_shared<ui::ProgressOverlay>(over ? view->frame() : view->bounds());
    if (over)
        over->insertSubviewAbove(hud_, view.get());
    else
        view->addSubview(hud_);
    hud_->setShowing(true);
    hud_->layoutIfNeeded();
}

void HVFormViewController::hideProgressHUD() {
    if (hud_)
        hud_->setShowing(false);
}

void HVFormViewController::showFormValidationErrorWithMessage(const std::string& message) {
    auto alert = std::make_shared<HVAlertView>(fnd::localizedString("global_warning"), message,
                                               fnd::localizedString("global_ok"), std::vector<std::string>{});
    alert->show();
}

void HVFormViewController::viewWillAppear(bool animated) {
    ui::FormViewController::viewWillAppear(animated);
    applyDesignColors();
}

void HVFormViewController::viewWillDisappear(bool animated) {
    ui::FormViewController::viewWillDisappear(animated);
    hideProgressHUD();
}

void HVFormViewController::applyDesignColors() {
    if (design_) {
        applyBarColors(navigationController(), *design_);
        return;
    }
    // Without a design the bars keep their colours and the status bar is light.
    ui::Screen::main().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}
