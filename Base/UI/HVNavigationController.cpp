#include "Base/UI/HVNavigationController.h"

#include "Base/UI/HVViewController.h"

std::optional<std::vector<std::shared_ptr<ui::ViewController>>> HVNavigationController::parentScan(
    const std::vector<std::shared_ptr<ui::ViewController>>& stack,
    const std::function<bool(const ui::ViewController&)>& isOfClass,
    const std::function<std::vector<std::shared_ptr<ui::ViewController>>(const ui::ViewController*)>& popTo) {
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

std::shared_ptr<HVNavigationControllerIPhone>
HVNavigationControllerIPhone::make(const std::shared_ptr<ui::ViewController>& root) {
    auto controller = std::make_shared<HVNavigationControllerIPhone>();
    if (root)
        controller->pushViewController(root, false);
    return controller;
}

void HVNavigationControllerIPhone::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                      bool animated, ui::ViewController*) {
    if (!screen)
        return;
    handOver(*screen, std::static_pointer_cast<ui::NavigationController>(shared_from_this()));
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
    HVNavigationController::handOver(*screen,
                                     std::static_pointer_cast<ui::NavigationController>(shared_from_this()));
    ui::NavigationController::pushViewController(screen, animated);
}

ui::ViewController* childViewControllerForStatusBarStyle(const ui::NavigationController& controller) {
    auto top = controller.topViewController();
    return top.get();
}
