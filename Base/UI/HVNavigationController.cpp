/*
 * Runs the navigation stacks of the app: a plain stack on the phone, a stack plus a row of panels
 * on the pad, one panel, and modal screens. Each push gives the screen its controller through
 * handOver before anything is shown. On the pad, a pushed screen that is itself an HVPanelStack
 * becomes menu_, and from then on other screens are passed to it and open as panels instead of
 * joining the pad's own stack. Pops on the pad therefore deal with the panels as well as the own
 * stack, and menuPopped keeps menu_ in step. Calls qualified with ui::NavigationController act on
 * the own stack alone, while the pad's own viewControllers and topViewController include the
 * panels.
 */
#include "Base/UI/HVNavigationController.h"

#include "Base/UI/HVTabsController.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/Weak.h"

#include <algorithm>

// Works down from the top in two passes: the first skips screens not of the class, the second
// skips the run of the class. For [A, B, X, X] and class X the target is B; for [A, X, C] it is A,
// so C goes too; for [X, X] it is the first X. No match gives nullopt without calling popTo, which
// callers can tell apart from an empty list of popped screens. The stack must hold no null
// entries, since each one visited is dereferenced.
std::optional<std::vector<std::shared_ptr<ui::ViewController>>> HVNavigationController::parentScan(
    const std::vector<std::shared_ptr<ui::ViewController>>& stack,
    const std::function<bool(const ui::ViewController&)>& isOfClass,
    const std::function<std::vector<std::shared_ptr<ui::ViewController>>(const ui::ViewController*)>& popTo) {
    // The size is made signed before the subtraction, so an empty stack starts at -1, skips both
    // loops and ends as nullopt.
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(stack.size()) - 1;
    while (i >= 0 && !isOfClass(*stack[i]))
        --i;
    if (i < 0)
        return std::nullopt;
    while (i >= 0 && isOfClass(*stack[i]))
        --i;
    // A run down to the first screen pops to that first screen.
    const ui::ViewController* parent = stack[i < 0 ? 0 : i].get();
    return popTo(parent);
}

void HVNavigationController::handOver(ui::ViewController& screen,
                                      const std::shared_ptr<ui::NavigationController>& controller) {
    if (auto* hv = dynamic_cast<HVViewController*>(&screen))
        hv->setNavController(controller);
}

// The menu finds the panel to open beside from this pointer. Null comes back as null, because
// dynamic_cast accepts it. The result is borrowed: the local tabs pointer is gone on return, so
// the tabs screen has to be held elsewhere.
ui::ViewController* HVNavigationController::tabsOrScreen(ui::ViewController* screen) {
    if (auto* hv = dynamic_cast<HVViewController*>(screen))
        if (auto tabs = hv->tabsController())
            return tabs.get();
    return screen;
}

std::shared_ptr<HVNavigationControllerIPhone>
HVNavigationControllerIPhone::make(const std::shared_ptr<ui::ViewController>& root) {
    // The root is pushed only after make_shared, because pushViewController hands out a shared
    // pointer to the controller, and none exists while a constructor runs. The other make
    // functions follow the same order.
    auto controller = std::make_shared<HVNavigationControllerIPhone>();
    if (root)
        controller->pushViewController(root, false);
    return controller;
}

// The opener is ignored, since a plain stack has just one place for a new screen. The base call is
// qualified so that it reaches the platform's push and not the two-argument override below, which
// would lead back here.
void HVNavigationControllerIPhone::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                      bool animated, ui::ViewController*) {
    if (!screen)
        return;
    handOver(*screen, fnd::sharedSelf(this));
    ui::NavigationController::pushViewController(screen, animated);
}

void HVNavigationControllerIPhone::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                      bool animated) {
    pushViewController(screen, animated, nullptr);
}

std::optional<std::vector<std::shared_ptr<ui::ViewController>>>
HVNavigationControllerIPhone::popToParentOfFirstViewControllerWithClass(
    const std::function<bool(const ui::ViewController&)>& isOfClass, bool animated) {
    return parentScan(viewControllers(), isOfClass, [&](const ui::ViewController* target) {
        return popToViewController(target, animated);
    });
}

// MARK: The pad root

std::shared_ptr<HVNavigationControllerIPad>
HVNavigationControllerIPad::make(const std::shared_ptr<ui::ViewController>& root) {
    auto controller = std::make_shared<HVNavigationControllerIPad>();
    if (root)
        controller->pushViewController(root, false);
    return controller;
}

// Decides between own stack and panels. A pad menu goes onto the own stack even when another menu
// is known; any other screen goes there only while menu_ is empty. With own stack [list, menu],
// pushing A leaves that stack as it is and passes A to the menu.
void HVNavigationControllerIPad::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                    bool animated, ui::ViewController* fromViewController) {
    if (!screen)
        return;
    fromViewController = tabsOrScreen(fromViewController);
    handOver(*screen, fnd::sharedSelf(this));
    // HVPanelStack is not a ui::ViewController, so this casts across to a second base of the same
    // object. The result shares ownership with the screen, and menu_ thereby keeps the menu alive.
    auto padMenu = std::dynamic_pointer_cast<HVPanelStack>(screen);
    if (menu_ && !padMenu) {
        menu_->pushViewController(screen, animated, fromViewController);
        return;
    }
    ui::NavigationController::pushViewController(screen, animated);
    if (padMenu)
        menu_ = padMenu;
}

void HVNavigationControllerIPad::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                    bool animated) {
    pushViewController(screen, animated, nullptr);
}

// With own stack [list, menu] and panels [P1, P2] the result is [list, menu, P1, P2]. It is a
// fresh copy, so changing it does not move any screen.
std::vector<std::shared_ptr<ui::ViewController>> HVNavigationControllerIPad::viewControllers() const {
    auto all = ui::NavigationController::viewControllers();
    if (menu_)
        all.insert(all.end(), menu_->viewControllers().begin(), menu_->viewControllers().end());
    return all;
}

std::shared_ptr<ui::ViewController> HVNavigationControllerIPad::topViewController() const {
    if (menu_)
        if (auto panel = menu_->topViewController())
            return panel;
    return ui::NavigationController::topViewController();
}

// Call this after the platform's stack has changed, because the new menu is read from what is on
// top now. The menu is looked for by the address of panelMenu(), as the popped list holds screens
// and not HVPanelStack pointers. If the menu is not among the popped screens, menu_ stays.
void HVNavigationControllerIPad::menuPopped(const std::vector<std::shared_ptr<ui::ViewController>>& popped) {
    if (!menu_)
        return;
    const ui::ViewController* menu = &menu_->panelMenu();
    if (std::none_of(popped.begin(), popped.end(), [menu](const auto& screen) { return screen.get() == menu; }))
        return;
    // The platform's topViewController is needed here: the override would ask the menu that has
    // just been popped for its last panel.
    menu_ = std::dynamic_pointer_cast<HVPanelStack>(ui::NavigationController::topViewController());
}

// Panels go first, one per call. Once none is open, the pop falls through to the own stack and can
// take the menu itself.
std::shared_ptr<ui::ViewController> HVNavigationControllerIPad::popViewController(bool animated) {
    if (menu_ && !menu_->viewControllers().empty())
        return menu_->popViewController(animated);
    // The platform's pop goes through popToViewController, which updates the menu.
    return ui::NavigationController::popViewController(animated);
}

std::vector<std::shared_ptr<ui::ViewController>> HVNavigationControllerIPad::popToRootViewController(bool animated) {
    // Closes panels until the menu returns null, without animation, so that only the platform's
    // pop is animated. The returned list does not include the panels closed here.
    if (menu_)
        while (menu_->popViewController(false)) {
        }
    return ui::NavigationController::popToRootViewController(animated);
}

// The target may be a panel or a screen of the own stack, so both are tried. With own stack [list,
// menu] and panels [P1, P2], popping to P1 closes P2 and stops at the check below, giving [P2].
// Popping to the menu closes both panels and then finds nothing above the menu on the own stack.
std::vector<std::shared_ptr<ui::ViewController>>
HVNavigationControllerIPad::popToViewController(const ui::ViewController* screen, bool animated) {
    std::vector<std::shared_ptr<ui::ViewController>> result;
    if (menu_)
        result = menu_->popToViewController(screen, animated);
    const auto& own = ui::NavigationController::viewControllers();
    if (std::none_of(own.begin(), own.end(), [screen](const auto& s) { return s.get() == screen; }))
        return result;
    auto popped = ui::NavigationController::popToViewController(screen, animated);
    result.insert(result.end(), popped.begin(), popped.end());
    // When the menu itself was popped, the panels still open in it left the display with it and
    // are reported too. Popping to list in the example gives [menu, P1, P2] if the menu closed no
    // panel for that target. This has to come before menuPopped, which replaces menu_.
    if (menu_) {
        const ui::ViewController* menu = &menu_->panelMenu();
        if (std::any_of(popped.begin(), popped.end(), [menu](const auto& s) { return s.get() == menu; }))
            result.insert(result.end(), menu_->viewControllers().begin(), menu_->viewControllers().end());
    }
    menuPopped(popped);
    return result;
}

void HVNavigationControllerIPad::setViewControllers(const std::vector<std::shared_ptr<ui::ViewController>>& screens,
                                                    bool animated) {
    // The old menu must be emptied and forgotten before the pushes below, or the new screens would
    // open as panels in it. Going through pushViewController lets a new menu take over midway: for
    // [list, menu, A], the first two land on the own stack and A becomes a panel.
    if (menu_)
        while (menu_->popViewController(false)) {
        }
    menu_.reset();
    ui::NavigationController::setViewControllers({}, false);
    for (std::size_t i = 0; i < screens.size(); ++i)
        pushViewController(screens[i], animated && i + 1 == screens.size());
}

std::optional<std::vector<std::shared_ptr<ui::ViewController>>>
HVNavigationControllerIPad::popToParentOfFirstViewControllerWithClass(
    const std::function<bool(const ui::ViewController&)>& isOfClass, bool animated) {
    // The scan covers the combined list, so for open panels the predicate is given the panel
    // controllers themselves and not the screens inside them.
    return parentScan(viewControllers(), isOfClass, [&](const ui::ViewController* target) {
        return popToViewController(target, animated);
    });
}

unsigned HVNavigationControllerIPad::supportedInterfaceOrientations() const {
    if (menu_)
        return menu_->panelMenu().supportedInterfaceOrientations();
    return ui::NavigationController::supportedInterfaceOrientations();
}

// MARK: A panel of the pad menu

std::shared_ptr<HVPanelNavigationController>
HVPanelNavigationController::make(const std::shared_ptr<ui::ViewController>& root) {
    auto controller = std::make_shared<HVPanelNavigationController>();
    if (root)
        controller->pushViewController(root, false);
    return controller;
}

// With a menu, the screen becomes a new panel and this stack stays as it is. Without one, it goes
// onto the own stack, which is how make places the root of a fresh panel.
void HVPanelNavigationController::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                     bool animated, ui::ViewController* fromViewController) {
    if (!screen)
        return;
    fromViewController = tabsOrScreen(fromViewController);
    handOver(*screen, fnd::sharedSelf(this));
    if (auto menu = menu_.lock()) {
        menu->pushViewController(screen, animated, fromViewController);
        return;
    }
    ui::NavigationController::pushViewController(screen, animated);
    // Held weakly, because the menu owns its panels and a strong pointer back would keep both
    // alive forever.
    if (auto padMenu = std::dynamic_pointer_cast<HVPanelStack>(screen))
        menu_ = padMenu;
}

void HVPanelNavigationController::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                     bool animated) {
    pushViewController(screen, animated, nullptr);
}

// Without a living menu nothing is closed and the list is empty.
std::vector<std::shared_ptr<ui::ViewController>>
HVPanelNavigationController::popToViewController(const ui::ViewController* screen, bool animated) {
    if (auto menu = menu_.lock())
        return menu->popToViewController(screen, animated);
    return {};
}

std::optional<std::vector<std::shared_ptr<ui::ViewController>>>
HVPanelNavigationController::popToParentOfFirstViewControllerWithClass(
    const std::function<bool(const ui::ViewController&)>& isOfClass, bool animated) {
    // Scans this panel's own stack, not the whole row. If its single root screen is of the class,
    // the run reaches the bottom and the root is the target, so the panels to the right close and
    // this one stays.
    return parentScan(ui::NavigationController::viewControllers(), isOfClass,
                      [&](const ui::ViewController* target) { return popToViewController(target, animated); });
}

// MARK: Modal screens

std::shared_ptr<HVModalNavigationController>
HVModalNavigationController::make(const std::shared_ptr<ui::ViewController>& root) {
    auto controller = std::make_shared<HVModalNavigationController>();
    if (root)
        controller->pushViewController(root, false);
    return controller;
}

void HVModalNavigationController::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                     bool animated) {
    if (!screen)
        return;
    // Called by its class name because this controller does not derive from
    // HVNavigationController; it has no push that takes an opener.
    HVNavigationController::handOver(*screen, fnd::sharedSelf(this));
    ui::NavigationController::pushViewController(screen, animated);
}

ui::ViewController* childViewControllerForStatusBarStyle(const ui::NavigationController& controller) {
    // The returned pointer is borrowed: it stays valid only as long as something else, such as the
    // stack, holds the screen.
    auto top = controller.topViewController();
    return top.get();
}
