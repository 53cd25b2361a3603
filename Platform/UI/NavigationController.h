// A stack of screens with a navigation bar on top and an optional toolbar below: push, pop, and the
// interactive pop from the left edge.
#pragma once

#include "Platform/UI/Forward.h"
#include "Platform/UI/ViewController.h"

#include <optional>

namespace ui {

class PanGestureRecognizer;

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(const std::shared_ptr<ViewController>& root);

    // Delegate: told before and after a screen is shown by a push or pop.
    std::function<void(NavigationController&, ViewController&, bool animated)> willShowViewController;
    std::function<void(NavigationController&, ViewController&, bool animated)> didShowViewController;

    virtual void pushViewController(const std::shared_ptr<ViewController>& screen, bool animated);
    virtual std::shared_ptr<ViewController> popViewController(bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* screen,
                                                                             bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> screens, bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const {
        return stack_.empty() ? nullptr : stack_.back();
    }
    // The top screen, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar& toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // The pan from the left edge that pops the top screen.
    std::shared_ptr<PanGestureRecognizer> interactivePopGestureRecognizer();
    bool isTransitioning() const { return transitioning_; }
    static constexpr double PushDuration = 0.35;

    // Called when a screen's navigation item or toolbar items changed while it is in the stack.
    void navigationItemChanged(ViewController& screen);

    void loadView() override;
    void viewWillLayoutSubviews() override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return true; }
    void willRotateToInterfaceOrientation(Orientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(Orientation from) override;
    unsigned supportedInterfaceOrientations() const override;

private:
    void setBarHidden(const std::shared_ptr<View>& bar, bool& flag, bool hidden, bool animated);
    Rect contentFrame() const;
    void updateBar();
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool push, bool animated, std::vector<std::shared_ptr<ViewController>> removed);
    void layoutBars();
    void runQueued();
    void interactivePop();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    std::vector<std::function<void()>> queued_;
    bool barHidden_ = false, toolbarHidden_ = true;
    bool transitioning_ = false;
    std::shared_ptr<PanGestureRecognizer> popGesture_;
    // The two screens of a pop that follows the finger, while it runs.
    struct Popping {
        std::shared_ptr<ViewController> from, to;
    };
    std::optional<Popping> popping_;
    std::vector<NavigationItem*> barItems_;
};

} // namespace ui
