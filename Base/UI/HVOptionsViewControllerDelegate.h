// What the options panel tells its screen, and the screen's answer: a chosen option runs by its execution
// option, closing the panel before, after or not at all.
#pragma once

#include <functional>
#include <memory>

class HVOption;
class HVOptionsViewController;
class HVViewController;

class HVOptionsViewControllerDelegate {
public:
    // The screen is held weakly; the close callback is the screen's.
    HVOptionsViewControllerDelegate(std::weak_ptr<HVViewController> viewController,
                                    std::function<void()> closeOptionsPanelBlock);
    virtual ~HVOptionsViewControllerDelegate();

    // 0: closes the panel and runs the option 0.3 s later; 1: runs it, then closes; 2: runs it and the panel
    // stays; any other value: nothing.
    virtual void didSelectOption(HVOptionsViewController& panel, const std::shared_ptr<HVOption>& option);

    std::shared_ptr<HVViewController> viewController() const { return viewController_.lock(); }
    const std::function<void()>& closeOptionsPanelBlock() const { return closeOptionsPanelBlock_; }
    // The first event menu among the screens of the screen's navigation controller, or none.
    std::shared_ptr<HVViewController> menuViewController() const;

private:
    void closePanel() const;

    std::weak_ptr<HVViewController> viewController_;
    std::function<void()> closeOptionsPanelBlock_;
};
