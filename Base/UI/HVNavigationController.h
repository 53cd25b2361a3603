// The navigation contract every push of a screen goes through, the root controllers of the phone and the pad
// that implement it, the controller that wraps one panel of the pad menu, and the controller that wraps modal
// screens.
#pragma once

#include "Platform/UI/Forward.h"
#include "Platform/UI/NavigationController.h"

#include <functional>
#include <memory>
#include <vector>

class HVNavigationController {
public:
    virtual ~HVNavigationController() = default;

    // Shows the screen; `from` is the screen it is opened from.
    virtual void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated,
                                    ui::ViewController* fromViewController) = 0;
    // Pops to the screen below the run of screens of the class nearest the top; the popped screens, or
    // nothing when no screen is of the class.
    virtual std::optional<std::vector<std::shared_ptr<ui::ViewController>>>
    popToParentOfFirstViewControllerWithClass(const std::function<bool(const ui::ViewController&)>& isOfClass,
                                              bool animated) = 0;

    std::shared_ptr<ui::PopoverController> parentPopOverController() const { return popover_.lock(); }
    void setParentPopOverController(const std::shared_ptr<ui::PopoverController>& popover) {
        popover_ = popover;
    }

    // The parent scan over a stack, popping with `popTo`.
    static std::optional<std::vector<std::shared_ptr<ui::ViewController>>> parentScan(
        const std::vector<std::shared_ptr<ui::ViewController>>& stack,
        const std::function<bool(const ui::ViewController&)>& isOfClass,
        const std::function<std::vector<std::shared_ptr<ui::ViewController>>(const ui::ViewController*)>&
            popTo);

    // Calls setNavController on the screen when it is built on HVViewController.
    static void handOver(ui::ViewController& screen,
                         const std::shared_ptr<ui::NavigationController>& controller);
    // A screen shown inside a tabs screen counts as the tabs screen.
    static ui::ViewController* tabsOrScreen(ui::ViewController* screen);

private:
    std::weak_ptr<ui::PopoverController> popover_;
};

// The root controller on a phone: a plain stack.
class HVNavigationControllerIPhone : public ui::NavigationController, public HVNavigationController {
public:
    HVNavigationControllerIPhone() = default;
    static std::shared_ptr<HVNavigationControllerIPhone>
    make(const std::shared_ptr<ui::ViewController>& root);

    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated,
                            ui::ViewController* fromViewController) override;
    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated) override;
    std::optional<std::vector<std::shared_ptr<ui::ViewController>>>
    popToParentOfFirstViewControllerWithClass(const std::function<bool(const ui::ViewController&)>& isOfClass,
                                              bool animated) override;
};

// The panel stack of the pad menu as the pad's navigation controllers reach it: the panels, oldest (leftmost)
// first, each a navigation controller (normally an HVPanelNavigationController wrapping one screen). The pad
// menu implements it.
class HVPanelStack {
public:
    virtual ~HVPanelStack() = default;

    // Opens the screen as the last panel, closing those right of the from-screen's panel first.
    virtual void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated,
                                    ui::ViewController* fromViewController) = 0;
    // Closes the last panel; it, or nothing when no panel is open.
    virtual std::shared_ptr<ui::ViewController> popViewController(bool animated) = 0;
    // Closes the panels after the target (the menu: all of them; a panel or a panel's root screen: those
    // right of it); the closed panels, newest first.
    virtual std::vector<std::shared_ptr<ui::ViewController>> popToViewController(const ui::ViewController* target,
                                                                                 bool animated) = 0;
    virtual const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const = 0;
    std::shared_ptr<ui::ViewController> topViewController() const {
        const auto& panels = viewControllers();
        return panels.empty() ? nullptr : panels.back();
    }
    // The menu screen that holds the panels.
    virtual ui::ViewController& panelMenu() = 0;
};

// The root controller on a pad: a stack of its own (the event list, the menu) while the menu that is pushed
// onto it shows every further screen as a panel beside the others.
class HVNavigationControllerIPad : public ui::NavigationController, public HVNavigationController {
public:
    HVNavigationControllerIPad() = default;
    static std::shared_ptr<HVNavigationControllerIPad> make(const std::shared_ptr<ui::ViewController>& root);

    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated,
                            ui::ViewController* fromViewController) override;
    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated) override;
    std::shared_ptr<ui::ViewController> popViewController(bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToRootViewController(bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToViewController(const ui::ViewController* screen,
                                                                         bool animated) override;
    // Closes every panel, forgets the menu, then pushes the screens in order (only the last one animated).
    void setViewControllers(const std::vector<std::shared_ptr<ui::ViewController>>& screens, bool animated);
    // As seen through the pad root: its own stack followed by the menu's panels, and the last of them. The
    // platform's own stack stays ui::NavigationController::viewControllers().
    std::vector<std::shared_ptr<ui::ViewController>> viewControllers() const;
    std::shared_ptr<ui::ViewController> topViewController() const;
    std::optional<std::vector<std::shared_ptr<ui::ViewController>>>
    popToParentOfFirstViewControllerWithClass(const std::function<bool(const ui::ViewController&)>& isOfClass,
                                              bool animated) override;
    // The menu's orientations once a menu is known (the menu combines those of its panels).
    unsigned supportedInterfaceOrientations() const override;

    // The last pad menu pushed onto its own stack, until it is popped or the stack replaced.
    std::shared_ptr<HVPanelStack> menuViewControllerIPad() const { return menu_; }

private:
    // After its own stack lost screens: the new top becomes the menu when it is a pad menu, else none.
    void menuPopped(const std::vector<std::shared_ptr<ui::ViewController>>& popped);

    std::shared_ptr<HVPanelStack> menu_;
};

// Wraps one panel of the pad menu: its root screen is its only screen, and what that screen pushes opens as a
// new panel right of this one.
class HVPanelNavigationController : public ui::NavigationController, public HVNavigationController {
public:
    HVPanelNavigationController() = default;
    static std::shared_ptr<HVPanelNavigationController> make(const std::shared_ptr<ui::ViewController>& root);

    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated,
                            ui::ViewController* fromViewController) override;
    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated) override;
    // Closes the panels after the target; its own stack stays.
    std::vector<std::shared_ptr<ui::ViewController>> popToViewController(const ui::ViewController* screen,
                                                                         bool animated) override;
    std::optional<std::vector<std::shared_ptr<ui::ViewController>>>
    popToParentOfFirstViewControllerWithClass(const std::function<bool(const ui::ViewController&)>& isOfClass,
                                              bool animated) override;

    std::shared_ptr<HVPanelStack> menuViewControllerIPad() const { return menu_.lock(); }
    void setMenuViewControllerIPad(const std::shared_ptr<HVPanelStack>& menu) { menu_ = menu; }

private:
    std::weak_ptr<HVPanelStack> menu_;
};

// Wraps every modally presented screen; screens in it push with the plain push.
class HVModalNavigationController : public ui::NavigationController {
public:
    HVModalNavigationController() = default;
    static std::shared_ptr<HVModalNavigationController> make(const std::shared_ptr<ui::ViewController>& root);

    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated) override;

    std::shared_ptr<ui::PopoverController> parentPopOverController() const { return popover_.lock(); }
    void setParentPopOverController(const std::shared_ptr<ui::PopoverController>& popover) {
        popover_ = popover;
    }

private:
    std::weak_ptr<ui::PopoverController> popover_;
};

// The last screen of a navigation controller's stack decides the status bar style.
ui::ViewController* childViewControllerForStatusBarStyle(const ui::NavigationController& controller);
