// What the options panel tells its screen, and the screen's answer: a chosen option runs by its execution
// option, closing the panel before, after or not at all; a chosen search result closes the panel and opens
// the object's screen from the screen.
#pragma once

#include <functional>
#include <memory>

class HVOption;
class HVOptionsViewController;
class HVViewController;
namespace store {
class Object;
}

class HVOptionsViewControllerDelegate : public std::enable_shared_from_this<HVOptionsViewControllerDelegate> {
public:
    // How long after the panel starts closing a chosen search result opens.
    static constexpr double SearchedItemDelay = 0.2;

    // The screen is held weakly; the close callback is the screen's.
    HVOptionsViewControllerDelegate(std::weak_ptr<HVViewController> viewController,
                                    std::function<void()> closeOptionsPanelBlock);
    virtual ~HVOptionsViewControllerDelegate();

    // 0: closes the panel and runs the option 0.3 s later; 1: runs it, then closes; 2: runs it and the panel
    // stays; any other value: nothing.
    virtual void didSelectOption(HVOptionsViewController& panel, const std::shared_ptr<HVOption>& option);
    // Closes the panel, and 0.2 s later opens the object's screen.
    virtual void didSelectSearchItem(HVOptionsViewController& panel, const std::shared_ptr<store::Object>& object);
    // Pushes the screen the screen registry's item screen maker makes for the object, from the delegate's
    // screen; an object whose entity has no maker opens nothing.
    void handleSearchedItem(const std::shared_ptr<store::Object>& object);

    std::shared_ptr<HVViewController> viewController() const { return viewController_.lock(); }
    const std::function<void()>& closeOptionsPanelBlock() const { return closeOptionsPanelBlock_; }
    // The first event menu among the screens of the screen's navigation controller, or none.
    std::shared_ptr<HVViewController> menuViewController() const;

private:
    void closePanel() const;

    std::weak_ptr<HVViewController> viewController_;
    std::function<void()> closeOptionsPanelBlock_;
};
