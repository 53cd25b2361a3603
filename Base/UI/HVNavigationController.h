// The navigation contract every push of a screen goes through, the iPhone root controller that implements
// it, and the controller that wraps modal screens.
#pragma once

#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"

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
