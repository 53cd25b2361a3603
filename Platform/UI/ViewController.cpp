/*
 * Drives a screen through its life: the view is made on first use, appearance moves through a
 * four-state machine, and layout passes are reported to the screen. Containers and modal
 * presentation both work by pairing beginAppearanceTransition with endAppearanceTransition, and
 * each call is passed down to children whose views are on show. Parents own their children and a
 * presenter owns what it presents, while the links back are weak. A table keyed by window holds
 * the root screens and the observers that turn screen changes into rotation calls and a new frame.
 */
#include "Platform/UI/ViewController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <map>

namespace ui {

namespace {

// The view a screen makes by default: it tells its screen about layout passes.
class ControllerView : public View {
public:
    // Holds a bare pointer back, since the screen owns this view and a shared one would make a
    // cycle. The view can outlive the screen in other hands, so the screen must call detach()
    // before it goes or takes another view.
    ControllerView(const Rect& frame, ViewController& owner) : View(frame), owner_(&owner) {}
    void layoutSubviews() override {
        if (owner_)
            owner_->viewWillLayoutSubviews();
        View::layoutSubviews();
        // Checked again because viewWillLayoutSubviews may call setView, which detaches this view
        // in the middle of the pass.
        if (owner_)
            owner_->viewDidLayoutSubviews();
    }
    std::string className() const override { return "ViewControllerView"; }
    void detach() { owner_ = nullptr; }

private:
    ViewController* owner_;
};

// What a window keeps for its root screen. The shared pointer keeps the screen alive, an observer
// of 0 means none is registered, and orientation is the last one the screen was told of, against
// which a change is measured.
struct RootEntry {
    std::shared_ptr<ViewController> screen;
    std::size_t screenObserver = 0;
    Orientation orientation = Orientation::Portrait;
};

std::map<const Window*, RootEntry>& roots() {
    static std::map<const Window*, RootEntry> map;
    return map;
}

// Climbs to the outermost container, or returns the screen itself when it has no parent. The
// result is not owning: it stays valid only while something else holds that ancestor.
ViewController* rootAncestor(ViewController* screen) {
    while (auto parent = screen->parentViewController())
        screen = parent.get();
    return screen;
}

} // namespace

ViewController::ViewController() {
    // The navigation controller is looked up at each change, so the item follows the screen when
    // it moves to another container.
    navigationItem_.changed = [this] {
        if (auto* nav = navigationController())
            nav->navigationItemChanged(*this);
    };
}

// The view may still be held elsewhere, so both of its bare pointers to this screen are cleared:
// the layout owner and the next responder. The responder is left alone if someone has since
// pointed it at another object.
ViewController::~ViewController() {
    if (auto* view = dynamic_cast<ControllerView*>(view_.get()))
        view->detach();
    if (view_ && view_->nextResponder() == this)
        view_->setNextResponder(nullptr);
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
}

// While loadView runs, loading_ makes a nested view() return null instead of recursing. The flag
// is cleared and view_ filled before viewDidLoad, so that callback can use view() freely.
ViewPtr ViewController::view() {
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        loading_ = false;
        // An override of loadView may leave no view behind; a plain one then stands in, without
        // the white background and flexible size of the default.
        if (!view_)
            view_ = std::make_shared<ControllerView>(Screen::main().bounds(), *this);
        // Needed here because loadView can assign view_ directly, without the responder link that
        // setView makes.
        view_->setNextResponder(this);
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() {
    auto view = std::make_shared<ControllerView>(Screen::main().bounds(), *this);
    view->setBackgroundColor(gfx::Color::white());
    view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view_ = view;
}

// Passing null unloads the view: the old one leaves the tree, and the next view() call loads again
// and repeats viewDidLoad.
void ViewController::setView(ViewPtr view) {
    if (view == view_)
        return;
    ViewPtr old = view_;
    // Without this, a late layout pass of the old view would still call this screen's layout
    // callbacks.
    if (auto* controllerView = dynamic_cast<ControllerView*>(old.get()))
        controllerView->detach();
    view_ = std::move(view);
    if (view_)
        view_->setNextResponder(this);
    if (old) {
        if (old->nextResponder() == this)
            old->setNextResponder(nullptr);
        // The new view takes the old one's place in the tree.
        if (auto superview = old->superview(); superview && view_) {
            view_->setFrame(old->frame());
            // The old view marks the position, so the new one goes in before the old one is
            // removed.
            superview->insertSubviewAbove(view_, old.get());
        }
        old->removeFromSuperview();
    }
}

// The masks combine as bits: all but upside down is 1 + 4 + 8 = 13, and a pad adds the 2 for
// upside down, giving 15.
unsigned ViewController::supportedInterfaceOrientations() const {
    return Screen::main().idiom() == Idiom::Pad ? OrientationMaskAll : OrientationMaskAllButUpsideDown;
}

// Each level tells its direct children, so the news reaches the whole tree as long as overrides
// call the base. The two methods below work the same way.
void ViewController::willRotateToInterfaceOrientation(Orientation orientation, double duration) {
    for (auto& child : childViewControllers())
        child->willRotateToInterfaceOrientation(orientation, duration);
}
void ViewController::willAnimateRotationToInterfaceOrientation(Orientation orientation, double duration) {
    for (auto& child : childViewControllers())
        child->willAnimateRotationToInterfaceOrientation(orientation, duration);
}
void ViewController::didRotateFromInterfaceOrientation(Orientation from) {
    for (auto& child : childViewControllers())
        child->didRotateFromInterfaceOrientation(from);
}
Orientation ViewController::interfaceOrientation() const {
    return Screen::main().orientation();
}

// Passes one half of a transition to the children: begin selects the will half or the did half.
// Nothing is passed on when the screen has no view or an override opts out of forwarding.
void ViewController::forwardAppearance(bool appearing, bool animated, bool begin) {
    if (!shouldAutomaticallyForwardAppearanceMethods() || !view_)
        return;
    // Only children whose views are shown inside ours come and go with us.
    auto children = children_;
    // Walks a copy, because the callbacks may add or remove children.
    for (auto& child : children) {
        // Asks for the view without loading it, so a child that has not been shown yet stays
        // unloaded.
        auto childView = child->viewIfLoaded();
        if (!childView || !childView->isDescendantOf(view_.get()))
            continue;
        if (begin)
            child->beginAppearanceTransition(appearing, animated);
        else
            child->endAppearanceTransition();
    }
}

// Turning round midway is allowed: Appearing goes straight to Disappearing without viewDidAppear,
// and a single end call then settles it as Disappeared. The state changes before the callback, so
// isVisible() already gives the new answer inside it.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing)
            return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing)
            return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    forwardAppearance(appearing, animated, true);
}

// Finishes whichever direction was begun last and does nothing when no transition is open, so a
// surplus end call is harmless. The animated flag comes from the matching begin.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
        forwardAppearance(true, appearanceAnimated_, false);
        // Cleared after viewDidAppear, so isMovingToParentViewController() holds from
        // addChildViewController through the first appearance.
        movingToParent_ = false;
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
        forwardAppearance(false, appearanceAnimated_, false);
    }
}

void ViewController::layoutView() {
    if (!view_)
        return;
    // The default view makes the layout callbacks itself; calling them here too would run them
    // twice. A custom view knows nothing of the screen, so the calls are put around its pass.
    if (dynamic_cast<ControllerView*>(view_.get())) {
        view_->setNeedsLayout();
        view_->layoutIfNeeded();
    } else {
        viewWillLayoutSubviews();
        view_->setNeedsLayout();
        view_->layoutIfNeeded();
        viewDidLayoutSubviews();
    }
}

// Loads the view if needed and lays it out even when the frame is unchanged.
void ViewController::setViewFrame(const Rect& frame) {
    auto v = view();
    if (v->frame() != frame)
        v->setFrame(frame);
    layoutView();
}

void ViewController::setTitle(std::string title) {
    // The copy must come before the move below, which empties the argument.
    title_ = title;
    navigationItem_.setTitle(std::move(title));
}

void ViewController::setToolbarItems(std::vector<BarButtonItemPtr> items, bool) {
    toolbarItems_ = std::move(items);
    // The items are not part of the navigation item, so its changed callback does not cover them
    // and the controller is told directly.
    if (auto* nav = navigationController())
        nav->navigationItemChanged(*this);
}

// Ignores null, the screen itself and a child it already has. The child leaves its former parent
// first, and willMoveToParentViewController runs before the new link exists. The matching didMove
// call for the new parent is not made here.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this)
        return;
    if (child->parentViewController().get() == this)
        return;
    child->removeFromParentViewController();
    child->movingToParent_ = true;
    child->willMoveToParentViewController(this);
    // The link is weak, and is empty unless this screen is itself held by a shared pointer.
    child->parent_ = weak_from_this();
    children_.push_back(child);
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent)
        return;
    // The parent's list may hold the last reference, so the screen keeps itself alive until the
    // method ends.
    auto self = shared_from_this();
    movingFromParent_ = true;
    std::erase(parent->children_, self);
    parent_.reset();
    // Runs once both links are cut, so parentViewController() is null inside the callback while
    // isMovingFromParentViewController() is still true.
    didMoveToParentViewController(nullptr);
    movingFromParent_ = false;
}

// The search starts at the parent, so a navigation controller does not find itself.
NavigationController* ViewController::navigationController() const {
    for (auto parent = parentViewController(); parent; parent = parent->parentViewController())
        if (auto* nav = dynamic_cast<NavigationController*>(parent.get()))
            return nav;
    return nullptr;
}

// Tries the screen's own view, then climbs through its parent, or through its presenter if it has
// no parent. No view is loaded on the way.
Window* ViewController::hostWindow() const {
    if (view_ && view_->window())
        return view_->window();
    if (auto parent = parentViewController())
        return parent->hostWindow();
    if (auto presenting = presentingViewController())
        return presenting->hostWindow();
    return nullptr;
}

// Gives the window's bounds, or a centred sheet on a pad. In a 1024 by 768 window a form sheet is
// 540 by 620 at x = 512 - 270 = 242, y = 384 - 310 = 74. In a 768 by 1024 window a page sheet
// equals the bounds, so callers treat it as covering.
Rect ViewController::presentationFrame(const Window& window) const {
    Rect bounds = window.bounds();
    bool sheet =
        Screen::main().idiom() == Idiom::Pad && (presentationStyle_ == ModalPresentationStyle::FormSheet ||
                                                 presentationStyle_ == ModalPresentationStyle::PageSheet);
    if (!sheet)
        return bounds;
    gfx::Size size = presentationStyle_ == ModalPresentationStyle::FormSheet
                         ? gfx::Size{540, 620}
                         : gfx::Size{768, bounds.height()};
    // A preferred size counts when both sides are positive, and is still cut to the window below.
    if (preferredContentSize_.width > 0 && preferredContentSize_.height > 0)
        size = preferredContentSize_;
    size.width = std::min(size.width, bounds.width());
    size.height = std::min(size.height, bounds.height());
    return {bounds.midX() - size.width / 2, bounds.midY() - size.height / 2, size.width, size.height};
}

// Puts the screen's view straight into the window, above the existing views. Refused calls return
// without running completion; otherwise it runs last, before this returns if nothing is animated.
void ViewController::presentViewController(const std::shared_ptr<ViewController>& screen, bool animated,
                                           std::function<void()> completion) {
    if (!screen || screen.get() == this)
        return;
    if (presented_) {
        fnd::log("Attempt to present {} while a presentation is in progress", screen->title());
        return;
    }
    Window* window = hostWindow();
    if (!window) {
        fnd::log("Attempt to present {} from a screen whose view is not in the window hierarchy",
                 screen->title());
        return;
    }
    auto self = shared_from_this();
    // This screen owns the one it presents. The links are set before the view loads, so
    // viewDidLoad can already see its presenter.
    presented_ = screen;
    screen->presenting_ = self;
    screen->beingPresented_ = true;
    const Rect frame = screen->presentationFrame(*window);
    const bool covers =
        frame == window->bounds() && screen->presentationStyle_ != ModalPresentationStyle::OverFullScreen;
    // A covering screen hides the whole container tree, so the outermost ancestor is the one to
    // disappear. Under a sheet nothing disappears, and this stays null.
    ViewController* under = covers ? rootAncestor(this) : nullptr;

    auto view = screen->view();
    auto windowView = std::static_pointer_cast<View>(window->shared_from_this());
    // Added before the screen's view, so the dimming lies between it and everything else.
    if (!covers) {
        screen->dimmingView_ = std::make_shared<View>(window->bounds());
        screen->dimmingView_->setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.4));
        windowView->addSubview(screen->dimmingView_);
    }
    view->setFrame(frame);
    windowView->addSubview(view);
    screen->layoutView();
    if (under)
        under->beginAppearanceTransition(false, animated);
    screen->beginAppearanceTransition(true, animated);

    // Holds both screens weakly, so a running animation does not prolong their lives.
    auto finish = [weakScreen = std::weak_ptr(screen),
                   weakUnder = under ? under->weak_from_this() : std::weak_ptr<ViewController>(),
                   completion = std::move(completion)](bool) {
        auto screen = weakScreen.lock();
        // A screen closed while it was still sliding in has shown what lies under it again already.
        const bool stays = screen && !screen->beingDismissed_ && screen->presentingViewController();
        // Two tests decide whether the screen stays: beingDismissed_ catches a dismissal still
        // under way, the missing presenter one that has finished. The end call then settles
        // whatever direction was begun last, and a later end from the dismissal finds nothing
        // open.
        if (auto under = weakUnder.lock()) {
            if (auto v = under->viewIfLoaded(); v && stays)
                v->setHidden(true); // nothing of it shows under a full-screen modal
            under->endAppearanceTransition();
        }
        if (screen) {
            screen->beingPresented_ = false;
            screen->endAppearanceTransition();
        }
        if (completion)
            completion();
    };
    if (!animated || !View::areAnimationsEnabled()) {
        finish(true);
        return;
    }
    switch (screen->transitionStyle_) {
    case ModalTransitionStyle::CoverVertical:
        // Starts just below the window: with a height of 1024 and a sheet at y = 202, the offset
        // is 822 and the view begins at y = 1024.
        view->setFrame(frame.offsetBy(0, window->bounds().height() - frame.y()));
        View::animate(
            TransitionDuration, 0, View::AnimationOptions::CurveEaseOut,
            [view, frame] { view->setFrame(frame); }, std::move(finish));
        break;
    case ModalTransitionStyle::CrossDissolve:
        view->setAlpha(0);
        View::animate(
            TransitionDuration, [view] { view->setAlpha(1); }, std::move(finish));
        break;
    case ModalTransitionStyle::FlipHorizontal:
        // The view is already in the window, so it is hidden first and revealed inside the
        // transition, which gives the flip its before and after.
        view->setHidden(true);
        View::transition(
            windowView, TransitionDuration * 2, View::AnimationOptions::TransitionFlipFromRight,
            [view] { view->setHidden(false); }, std::move(finish));
        break;
    }
}

// A screen that presents nothing hands the call to its presenter, which then closes it. With no
// presenter either, there is nothing to close and completion runs at once.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    if (!presented_) {
        if (auto presenting = presentingViewController())
            presenting->dismissViewController(animated, std::move(completion));
        else if (completion)
            completion();
        return;
    }
    auto screen = presented_;
    // A second call during a dismissal is ignored, along with its completion.
    if (screen->beingDismissed_)
        return;
    // Whatever the presented screen presents goes first, without animation.
    if (screen->presented_)
        screen->dismissViewController(false);
    // Keeps this screen alive for the rest of the call, whatever the callbacks release.
    auto self = shared_from_this();
    screen->beingDismissed_ = true;
    Window* window = hostWindow();
    ViewController* under = nullptr;
    if (window) {
        const bool covers = screen->presentationFrame(*window) == window->bounds() &&
                            screen->presentationStyle_ != ModalPresentationStyle::OverFullScreen;
        if (covers)
            under = rootAncestor(this);
    }
    // Undoes the hiding done when the presentation finished, before the animation starts, so there
    // is something to see behind the leaving screen.
    if (under) {
        if (auto v = under->viewIfLoaded())
            v->setHidden(false);
        under->beginAppearanceTransition(true, animated);
    }
    screen->beginAppearanceTransition(false, animated);

    // Holds the leaving screen strongly so it lasts to the end of the animation, but the presenter
    // weakly.
    auto finish = [weakSelf = weak_from_this(), screen,
                   weakUnder = under ? under->weak_from_this() : std::weak_ptr<ViewController>(),
                   completion = std::move(completion)](bool) {
        if (auto v = screen->viewIfLoaded()) {
            v->removeFromSuperview();
            // Whole again for the next presentation, whatever the way out did to it.
            v->setAlpha(1);
            v->setHidden(false);
        }
        if (screen->dimmingView_)
            screen->dimmingView_->removeFromSuperview();
        screen->dimmingView_.reset();
        // Comes before the links are cleared, so viewDidDisappear can still ask for the presenter
        // and see isBeingDismissed() as true.
        screen->endAppearanceTransition();
        if (auto under = weakUnder.lock())
            under->endAppearanceTransition();
        if (auto self = weakSelf.lock(); self && self->presented_ == screen)
            self->presented_.reset();
        screen->presenting_.reset();
        screen->beingDismissed_ = false;
        // Runs after presented_ is cleared, so completion can present another screen from here.
        if (completion)
            completion();
    };
    auto view = screen->viewIfLoaded();
    // With no window or no loaded view there is nothing to animate, so the end steps run directly.
    if (!animated || !window || !view || !View::areAnimationsEnabled()) {
        finish(true);
        return;
    }
    switch (screen->transitionStyle_) {
    case ModalTransitionStyle::CoverVertical: {
        Rect to = view->frame().offsetBy(0, window->bounds().height() - view->frame().y());
        View::animate(
            TransitionDuration, 0, View::AnimationOptions::CurveEaseIn, [view, to] { view->setFrame(to); },
            std::move(finish));
        break;
    }
    case ModalTransitionStyle::CrossDissolve:
        View::animate(
            TransitionDuration, [view] { view->setAlpha(0); }, std::move(finish));
        break;
    case ModalTransitionStyle::FlipHorizontal:
        View::transition(
            std::static_pointer_cast<View>(window->shared_from_this()), TransitionDuration * 2,
            View::AnimationOptions::TransitionFlipFromLeft, [view] { view->setHidden(true); },
            std::move(finish));
        break;
    }
}

double ViewController::topLayoutGuideLength() const {
    return topGuide_;
}
double ViewController::bottomLayoutGuideLength() const {
    return bottomGuide_;
}

// Marks the view for a later layout pass instead of laying out now; equal values cause no new
// pass.
void ViewController::setLayoutGuides(double top, double bottom) {
    if (top == topGuide_ && bottom == bottomGuide_)
        return;
    topGuide_ = top;
    bottomGuide_ = bottom;
    if (view_)
        view_->setNeedsLayout();
}

// Bound to a weak reference, so the waiting work does not keep the screen alive.
void ViewController::performAfterDelay(double delay, std::function<void()> fn) {
    fnd::RunLoop::main().performAfterDelay(delay, weak_from_this(), std::move(fn));
}

void ViewController::cancelPreviousPerformRequests() {
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
}

void ViewController::setEditing(bool editing, bool) {
    editing_ = editing;
    if (editButton_) {
        editButton_->setTitle(editing ? "Done" : "Edit");
        editButton_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered);
    }
}

// Made once and kept, so setEditing can update its title and style. The action holds the screen
// weakly, since the screen owns the button, and goes through the virtual setEditing so overrides
// take part.
BarButtonItemPtr ViewController::editButtonItem() {
    if (!editButton_) {
        editButton_ = BarButtonItem::make(editing_ ? "Done" : "Edit", BarButtonItemStyle::Bordered,
                                          [weak = weak_from_this()](BarButtonItem&) {
                                              if (auto self = weak.lock())
                                                  self->setEditing(!self->isEditing(), true);
                                          });
    }
    return editButton_;
}

// Skips the screen's own view, which already passes events to the screen, and goes on to the view
// around it. A modal screen's view sits in the window, so its events go there and not to the
// presenter.
Responder* ViewController::nextResponder() const {
    if (view_ && view_->superviewPointer())
        return view_->superviewPointer();
    if (auto parent = parentViewController())
        return parent.get();
    return nullptr;
}

// Takes the old root through a full disappearance, drops its observer and entry, then brings in
// the new one. Null just removes the root, and setting the same screen again does nothing.
void ViewController::setRootViewController(Window& window, const std::shared_ptr<ViewController>& screen) {
    auto& entry = roots()[&window];
    if (entry.screen == screen)
        return;
    if (entry.screen) {
        entry.screen->beginAppearanceTransition(false, false);
        if (auto v = entry.screen->viewIfLoaded())
            v->removeFromSuperview();
        entry.screen->endAppearanceTransition();
    }
    if (entry.screenObserver)
        Screen::main().removeChangeObserver(entry.screenObserver);
    entry = {};
    if (!screen) {
        roots().erase(&window);
        return;
    }
    // Stored before the view loads, so rootViewController() already finds the screen during
    // viewDidLoad.
    entry.screen = screen;
    entry.orientation = Screen::main().orientation();
    auto view = screen->view();
    view->setFrame(window.bounds());
    screen->beginAppearanceTransition(true, false);
    // The view enters the window and is laid out between the will and did halves, so viewDidAppear
    // sees its final size.
    window.setRootView(view);
    screen->layoutView();
    screen->endAppearanceTransition();
    // Rotation: the screen hears of it and the view follows the window.
    Window* windowPointer = &window;
    // Captures the window's address and looks the entry up on each change, so it does nothing once
    // the entry is gone.
    entry.screenObserver = Screen::main().addChangeObserver([windowPointer] {
        auto it = roots().find(windowPointer);
        if (it == roots().end())
            return;
        // A copy of the pointer, so the screen outlives its own callbacks even if one replaces the
        // root.
        auto root = it->second.screen;
        Orientation from = it->second.orientation, to = Screen::main().orientation();
        if (from != to) {
            root->willRotateToInterfaceOrientation(to, 0.3);
            root->willAnimateRotationToInterfaceOrientation(to, 0.3);
        }
        // Runs on every change, turned or not, so a mere change of size also reaches the view. On
        // a turn from portrait to landscape it falls between the two will calls and didRotate,
        // which is given portrait.
        root->setViewFrame(windowPointer->bounds());
        if (from != to) {
            it->second.orientation = to;
            root->didRotateFromInterfaceOrientation(from);
        }
    });
}

// Removes the observer first, since it would otherwise stay registered after the window is gone.
void ViewController::forgetRootViewController(const Window& window) {
    auto it = roots().find(&window);
    if (it == roots().end())
        return;
    if (it->second.screenObserver)
        Screen::main().removeChangeObserver(it->second.screenObserver);
    // Released after the entry is gone, so that its destructor finds a consistent table.
    auto screen = std::move(it->second.screen);
    roots().erase(it);
}

std::shared_ptr<ViewController> ViewController::rootViewController(const Window& window) {
    auto it = roots().find(&window);
    return it == roots().end() ? nullptr : it->second.screen;
}

} // namespace ui
