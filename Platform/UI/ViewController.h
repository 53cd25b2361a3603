// A screen: owns a view loaded on first use, goes through the load, appear, disappear and layout life cycle,
// contains child screens and presents others modally.
#pragma once

#include "Platform/UI/Application.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class NavigationController;
class Window;

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, OverFullScreen };

// Orientation masks.
enum InterfaceOrientationMask : unsigned {
    OrientationMaskPortrait = 1u << 0,
    OrientationMaskPortraitUpsideDown = 1u << 1,
    OrientationMaskLandscapeLeft = 1u << 2,
    OrientationMaskLandscapeRight = 1u << 3,
    OrientationMaskLandscape = OrientationMaskLandscapeLeft | OrientationMaskLandscapeRight,
    OrientationMaskAllButUpsideDown = OrientationMaskPortrait | OrientationMaskLandscape,
    OrientationMaskAll = OrientationMaskAllButUpsideDown | OrientationMaskPortraitUpsideDown,
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    template <typename T = ViewController, typename... Args> static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // The view, loaded (loadView, then viewDidLoad) on first use.
    ViewPtr view();
    ViewPtr viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    // Replaces the view; the new one is shown where the old one was.
    void setView(ViewPtr view);

    // Life cycle, for subclasses to extend (call the base first).
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // Rotation.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const;
    virtual void willRotateToInterfaceOrientation(Orientation orientation, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(Orientation orientation, double duration);
    virtual void didRotateFromInterfaceOrientation(Orientation from);
    Orientation interfaceOrientation() const;

    // Appearance, driven by containers and presentation: will... now, did... at the end. Nested calls in the
    // same direction are ignored, so a screen never appears twice.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    bool isVisible() const {
        return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing;
    }
    // Whether containers forward appearance to children themselves (true) or leave it to the children's
    // containers.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

    // Lays the view out now, with the layout callbacks around it.
    void layoutView();

    const std::string& title() const { return title_; }
    virtual void setTitle(std::string title);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    // The items a navigation controller's toolbar shows while this screen is on top.
    const std::vector<BarButtonItemPtr>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<BarButtonItemPtr> items, bool animated = false);

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    // The nearest navigation controller among the ancestors.
    NavigationController* navigationController() const;
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // Modal presentation: the presented screen's view covers the window (or a sheet on a pad) with the
    // transition style; completion runs once it is shown or gone.
    void presentViewController(const std::shared_ptr<ViewController>& screen, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this screen presents, or this screen when it was presented.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    static constexpr double TransitionDuration = 0.35;

    // How far the top and bottom bars of the containers reach into the view.
    double topLayoutGuideLength() const;
    double bottomLayoutGuideLength() const;
    // Set by containers.
    void setLayoutGuides(double top, double bottom);
    bool extendedLayoutIncludesOpaqueBars = false;
    bool automaticallyAdjustsScrollViewInsets = true;

    gfx::Size preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(gfx::Size size) { preferredContentSize_ = size; }

    // Delayed work bound to this screen; cancelled together, and never run once the screen is gone.
    void performAfterDelay(double delay, std::function<void()> fn);
    void cancelPreviousPerformRequests();

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // A bar item that toggles editing ("Edit" / "Done").
    BarButtonItemPtr editButtonItem();

    Responder* nextResponder() const override;

    // The window's screen at the root (the view fills the window).
    static void setRootViewController(Window& window, const std::shared_ptr<ViewController>& screen);
    static std::shared_ptr<ViewController> rootViewController(const Window& window);

protected:
    // Containers lay out their children's views here.
    void setViewFrame(const Rect& frame);

private:
    friend class NavigationController;
    friend class Window;
    // A window going away drops its root entry (and with it the root screen) without appearance calls.
    static void forgetRootViewController(const Window& window);
    void forwardAppearance(bool appearing, bool animated, bool begin);
    Window* hostWindow() const;
    Rect presentationFrame(const Window& window) const;

    ViewPtr view_;
    bool loading_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    std::vector<BarButtonItemPtr> toolbarItems_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    bool movingToParent_ = false, movingFromParent_ = false;

    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;

    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    bool beingPresented_ = false, beingDismissed_ = false;
    ViewPtr dimmingView_;

    double topGuide_ = 0, bottomGuide_ = 0;
    gfx::Size preferredContentSize_;
    bool editing_ = false;
    BarButtonItemPtr editButton_;
};
using ViewControllerPtr = std::shared_ptr<ViewController>;

} // namespace ui
