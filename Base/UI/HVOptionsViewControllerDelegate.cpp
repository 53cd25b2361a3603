/*
 * Carries a choice made in the options panel over to the screen the panel belongs to. The panel
 * calls in with an option or a search result; closing goes through the callback given at
 * construction, and work that must wait for the closing is put on the main run loop. The screen is
 * held weakly, so each use looks it up again and does nothing when it has gone.
 */
#include "Base/UI/HVOptionsViewControllerDelegate.h"

#include "Base/UI/HVOption.h"
#include "Base/UI/HVScreenOptions.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Object.h"
#include "Platform/UI/NavigationController.h"

HVOptionsViewControllerDelegate::HVOptionsViewControllerDelegate(
    std::weak_ptr<HVViewController> viewController, std::function<void()> closeOptionsPanelBlock)
    : viewController_(std::move(viewController)),
      closeOptionsPanelBlock_(std::move(closeOptionsPanelBlock)) {}

HVOptionsViewControllerDelegate::~HVOptionsViewControllerDelegate() = default;

void HVOptionsViewControllerDelegate::closePanel() const {
    // Calling an empty std::function throws, so a delegate made without a callback skips the
    // closing and carries on.
    if (closeOptionsPanelBlock_)
        closeOptionsPanelBlock_();
}

void HVOptionsViewControllerDelegate::didSelectOption(HVOptionsViewController&,
                                                      const std::shared_ptr<HVOption>& option) {
    if (!option)
        return;
    // The delayed call in the first case captures the option alone, so it doesn't depend on this
    // delegate living until then.
    switch (option->executionOption()) {
    case HVOptionExecution::CloseThenExecute:
        closePanel();
        // The option runs once the screen is back in place; the run loop keeps it until then.
        fnd::RunLoop::main().performAfterDelay(HVScreenOptions::SlideDuration, option.get(),
                                               [option] { option->execute(); });
        break;
    case HVOptionExecution::ExecuteThenClose:
        option->execute();
        closePanel();
        break;
    case HVOptionExecution::ExecuteAndStayOpen:
        option->execute();
        break;
    default:
        break;
    }
}

std::shared_ptr<HVViewController> HVOptionsViewControllerDelegate::menuViewController() const {
    // A released screen and a screen outside a navigation controller end alike, with no menu.
    auto screen = viewController();
    auto navigation = screen ? screen->navController() : nullptr;
    if (!navigation)
        return nullptr;
    for (const auto& controller : navigation->viewControllers())
        if (auto hv = std::dynamic_pointer_cast<HVViewController>(controller); hv && hv->isMenuScreen())
            return hv;
    return nullptr;
}

void HVOptionsViewControllerDelegate::didSelectSearchItem(HVOptionsViewController&,
                                                          const std::shared_ptr<store::Object>& object) {
    closePanel();
    // The wait holds the object strongly but the delegate weakly: if the delegate goes within the
    // 0.2 s, nothing opens.
    fnd::RunLoop::main().performAfterDelay(
        SearchedItemDelay, this, fnd::bindWeak(this, [object](HVOptionsViewControllerDelegate& self) {
            self.handleSearchedItem(object);
        }));
}

void HVOptionsViewControllerDelegate::handleSearchedItem(const std::shared_ptr<store::Object>& object) {
    auto screen = viewController();
    // Checked here, after the wait, because the screen may have gone or the object been deleted
    // since the tap.
    if (!screen || !object || object->isDeleted())
        return;
    if (auto opened = HVScreenRegistry::shared()->itemScreen(object))
        screen->pushScreen(opened, screen.get());
}
